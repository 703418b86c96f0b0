#pragma once
// Draws one volumetric cloud layer, the layer of one CloudKeyframer. It owns
// the layer's GPU objects: the ring of three keyframe cloud volumes that its
// generator fills, the combined volume mixed from two of them for the
// current time, the cloud shadow and rain map drawn from that volume, and the
// effect "clouds" with its constant buffers. The weather renderer drives it:
// PreRenderUpdate and RenderCloudShadow once a frame, Render once per view.
#include "Clouds/CloudConstants.h"
#include "Clouds/CloudNoiseVolumes.h"
#include "Clouds/CloudQueryResults.h"
#include "Clouds/CloudQueryTable.h"
#include "Clouds/CloudTraceChange.h"
#include "Clouds/CloudTraceInputs.h"
#include "Clouds/FaceDispatch.h"
#include "Sky/CloudShadowStruct.h"
#include "Clouds/CloudVolume.h"
#include "Clouds/KeyframeVolumeGenerator.h"
#include "Math/WrappingSum.h"
#include "Platform/CrossPlatform/AmortizationPattern.h"
#include "Platform/CrossPlatform/ConstantBuffer.h"
#include "Platform/CrossPlatform/DebugConstants.h"
#include "Platform/CrossPlatform/Forward.h"
#include "Platform/CrossPlatform/ShaderResource.h"
#include "Platform/CrossPlatform/StructuredBuffer.h"
#include "Platform/CrossPlatform/ViewStateHolder.h"

#include <cstddef>
#include <map>
#include <optional>
#include <vector>

namespace vanto::base
{
	class MemoryInterface;
}

namespace vanto::sky
{
	class SkyInterface;
	struct LocalFadeTextures;
	struct ScatteringVolume;
}

namespace vanto::clouds
{
	class CloudKeyframer;
	class CloudDensityInterface;
	class GridSizeInterface;
	class TwoResFramebuffer;

	using AmortizationStruct = crossplatform::AmortizationPattern;

	class BaseCloudRenderer : public crossplatform::ViewStateHolder
	{
	public:
		// The ring of keyframe volumes: slot textureCycle holds the earlier
		// keyframe of the current subdivision, the next slot the later one.
		static constexpr int kRingSize = 3;
		// Edge of the mix and mip passes' thread groups.
		static constexpr int kMixGroupEdge = 4;
		// Slice counts from this value up are stored as 255.
		static constexpr int kMaxSlices = 255;
		// A point light not refreshed for more than this many updates is dropped.
		static constexpr int kPointSourceLifetime = 7;

		BaseCloudRenderer(CloudKeyframer *keyframer, base::MemoryInterface *memoryInterface);
		BaseCloudRenderer(const BaseCloudRenderer &) = delete;
		// Copies the other renderer's keyframer into this one's; nothing else.
		BaseCloudRenderer &operator=(const BaseCloudRenderer &other);

		// Assumes InvalidateDeviceObjects has run.
		virtual ~BaseCloudRenderer();
		// Recompiles at once.
		virtual void ReloadShaders();
		virtual void RestoreDeviceObjects(crossplatform::RenderPlatform *renderPlatform);
		virtual void InvalidateDeviceObjects();
		// Once a frame: the ring and the combined volume, the frame's constants.
		// A hidden layer's ring and combined volume go on being made as time
		// passes (its queries read the volume, and shown again the layer is
		// what it would have been), but not its map of empty cells, which
		// only the raytrace reads; it is brought up to date when the layer shows.
		// The real time in seconds is a double: after three weeks a float
		// steps by 1/8 s. The float form takes a float clock.
		virtual void PreRenderUpdate(crossplatform::DeviceContext &deviceContext, double realTime);
		void PreRenderUpdate(crossplatform::DeviceContext &deviceContext, float seconds) { PreRenderUpdate(deviceContext, double(seconds)); }
		// The raytrace into the view's cloud targets, then the light of
		// lightning and point lights on the clouds. True when a light was drawn.
		virtual bool Render(crossplatform::DeviceContext &deviceContext, float exposure, int flags, int layers,
							crossplatform::Texture *depthTexture, sky::ScatteringVolume *scatteringVolume, bool writeAlpha,
							const vec4 *viewportRegion, AmortizationStruct *amortization, TwoResFramebuffer *framebuffer,
							sky::LocalFadeTextures *fadeTextures);
		// Once a frame after PreRenderUpdate: the cloud shadow and the rain map.
		virtual void RenderCloudShadow(crossplatform::DeviceContext &deviceContext);
		virtual void DrawQueryMarkers(crossplatform::DeviceContext &deviceContext);
		virtual void DrawAltitudeBar(crossplatform::DeviceContext &deviceContext, int width, int y);
		virtual const char *GetDebugText() const;
		virtual void RenderCrossSections(crossplatform::DeviceContext &deviceContext, int x0, int y0, int width, int height);
		virtual void RenderNoiseTextures(crossplatform::DeviceContext &deviceContext, int x0, int y0, int width, int height);
		virtual KeyframeVolumeGenerator *GetBaseGpuCloudGenerator();
		// The generator that fills the ring (a BaseGpuCloudGenerator), made
		// through the memory interface and destroyed through it; a renderer
		// whose ring is filled otherwise (uploaded by a host or a test) returns null.
		virtual KeyframeVolumeGenerator *CreateGpuCloudGenerator(base::MemoryInterface *memoryInterface);
		virtual CloudKeyframer *GetCloudKeyframer();
		virtual crossplatform::Texture *GetNoiseTexture3D();
		// The layer's extent in the form hosts have always read it, two units
		// in one vector: x and y the layer's width in thousands of km
		// (0.001 x width km), z the inverse of its height in metres. Read it
		// only through LayerUnitCoordinates, which undoes both.
		virtual vec3 GetCloudScales() const;
		// The layer's lower corner, metres: its grid's corner moved by the
		// keyframe's offset, at the cloud base.
		virtual vec3 GetCloudOrigin() const;
		// A world position (metres) in the layer's unit coordinates, 0 to 1
		// across its width and from its base to its top, given GetCloudOrigin
		// and GetCloudScales: the same coordinates the cloud shadow's matrix gives.
		static vec3 LayerUnitCoordinates(const vec3 &originMetres, const vec3 &scales, const vec3 &worldMetres);
		virtual void RecompileShaders();
		virtual void RenderNoise(crossplatform::DeviceContext &deviceContext);
		virtual void SetCloudConstants(CloudConstants &cc, double realTime);
		void SetCloudConstants(CloudConstants &cc, float seconds) { SetCloudConstants(cc, double(seconds)); }
		virtual void SetCloudPerViewConstants(CloudPerViewConstants &pv, const crossplatform::ViewStruct &view, float exposure,
											  const vec4 *viewportRegion, const mat4 *scatteringMatrix, AmortizationStruct *amortization);
		virtual void UpdateCloudShadowStruct(CloudPerViewConstants &pv, vec3 cameraPosition);
		virtual void EnsureCorrectTextureSizes(crossplatform::DeviceContext &deviceContext);
		virtual void EnsureTexturesAreUpToDate(crossplatform::DeviceContext &deviceContext);
		virtual void ReservedOperation1() {}
		virtual void ReservedOperation2() {}
		// Follows the keyframer's subdivision number round the ring.
		virtual void CycleTexturesForward();

		// Fills the given step count: about slices / 16, raised when the layer
		// holds few vertical steps or the horizontal step is short; even.
		static int GetRaytraceStepCount(int slices, float widthKm, float heightKm, unsigned gridWidth, unsigned gridHeight, vec3 *stepScalesKm);

		static void EnsureEffectsAreBuilt(crossplatform::RenderPlatform *renderPlatform);

		// The raytrace's main and edge techniques for a view (no edge technique: null).
		struct RaytraceTechniques
		{
			const char *main;
			const char *edge;
		};
		static RaytraceTechniques ChooseRaytraceTechniques(bool cubemap, bool useDepth, int targetWidth, bool gridRendering, float rainEffect);
		// A raytrace pass's dispatch over the non-empty face ranges: thread
		// groups of 8 x 8 texels (main pass: amortization cells), each face's
		// groups numbered on from the previous face's.
		struct RaytraceDispatch
		{
			FaceDispatch faces;
			unsigned groups[3] = {0, 0, 0};
		};
		static RaytraceDispatch GetRaytraceDispatch(const int4 ranges[6], int3 amortizationScale, bool edge);

		// The light pass's record of one light (km): its reach is where its
		// irradiance falls to the threshold, or the range when that is given.
		void SetLightpassConstants(vec3 positionKm, float radiusKm, float rangeKm, vec3 irradiance, vec3 cameraKm);
		// Draws the current light into every face of the view's light-pass texture.
		void RenderLightpass(crossplatform::DeviceContext &deviceContext, TwoResFramebuffer *framebuffer, float exposure, AmortizationStruct *amortization);
		// Whether the noise volumes' settings changed since last asked.
		bool NoiseSettingsChanged();
		CloudNoiseSettings GetNoiseSettings() const;
		const CloudNoiseVolumes &GetNoiseVolumes() const { return noiseVolumes; }

		void SetSkyInterface(sky::SkyInterface *s) { skyInterface = s; }
		sky::SkyInterface *GetSkyInterface() const { return skyInterface; }
		void SetIlluminationTexture(crossplatform::Texture *t) { illuminationTexture = t; }
		// The light table and the count of its writes so far (below 0 when
		// nothing counts them: a trace from it is never kept).
		void SetLightTableTexture(crossplatform::Texture *t, int writes = -1)
		{
			lightTableTexture = t;
			lightTableWrites = writes;
		}
		// A host's volume in place of the renderer's own; null allowed. The
		// renderer's own volume is deleted; a host's is only forgotten.
		void SetExternalCloudTexture(crossplatform::Texture *t);
		// Reads the combined volume's width x length x height 32-bit texels
		// into texels, which holds count ints; false, with a report, when the
		// buffer is too short or there is nothing to read. On Vulkan the values
		// are those of a copy made frames earlier.
		bool ReadExternalCloudTexture(int *texels, size_t count);
		const CloudKeyframer *GetCloudKeyframer() const { return cloudKeyframer; }
		void SetNumSlices(int viewId, int numSlices);
		int GetNumSlices(int viewId) const;
		// Forgets the view's slice count and its camera and sun-occlusion queries.
		void ReleaseView(int viewId) override;
		void InvalidateCloudTextures();
		GridSizeInterface *GetCloudGridSizeInterface();
		CloudDensityInterface *GetCloudGridDensityInterface();
		const CloudShadowStruct &GetCloudShadowStruct() const { return cloudShadowStruct; }
		void FillCloudShadowStruct(vec3 cameraPosition);
		void RenderCombinedCloudTexture(crossplatform::DeviceContext &deviceContext);
		// The map of the combined volume's empty cells that the raytrace steps
		// over, made again when the volume, its addressing or the edge noise's
		// reach changed; none (nothing is skipped) for a volume that changes
		// unseen: a host's texture or the simulation's.
		void UpdateEmptyCells(crossplatform::DeviceContext &deviceContext);
		// The texture the raytrace reads as its map of empty cells: the map, or
		// a texture that holds no empty cell.
		crossplatform::Texture *GetEmptyCellTexture() const;
		// Maps of empty cells made so far.
		int GetEmptyCellMapsMade() const { return emptyCellMapsMade; }
		// The cells of kEmptyCellTexels texels a side covering a volume of size texels.
		static int3 EmptyCellCount(const unsigned size[3]);
		// How many cells around a cell the map must find unoccupied before it
		// is empty, per axis: the edge noise moves a sample by up to
		// fractalScales (layer units), and one cell more on a periodic axis
		// whose texels do not fill whole cells.
		static int3 EmptyCellReach(vec3 fractalScales, const unsigned size[3], bool wraps);
		static constexpr int kEmptyCellTexels = 2;
		// Registers or refreshes a point light by id; it lives while refreshed.
		void SetPointSource(int id, vec3 positionMetres, float radiusMetres, float rangeMetres, vec3 irradiance);
		bool HasPointSource(int id) const { return pointSources.count(id) != 0; }
		int GetPointSourceCount() const { return int(pointSources.size()); }

		// ---- Queries, sun occlusion, point lights and the cloud tool ----
		// Each query answers at once with the last result known for its id
		// (validity 0 until one arrives) and has its position evaluated in
		// every update from the next on. Positions in km.
		static constexpr int kCameraQueryIdOffset = 646017338;
		static constexpr int kSunOcclusionQueryIdOffset = 25296;
		// A view's camera and sun-occlusion query ids. A host's view id can be
		// any int: the sums wrap rather than overflow.
		static int MakeQueryId(int viewId) { return math::WrappingSum(viewId, kCameraQueryIdOffset); }
		static int MakeSunOcclusionQueryId(int viewId) { return math::WrappingSum(viewId, kSunOcclusionQueryIdOffset); }
		VolumeQueryResult GetVolumeQuery(int id, vec3 positionKm);
		LineQueryResult GetLineQuery(int id, vec3 startKm, vec3 endKm);
		VolumeQueryResult GetVolumeQueryResult(int id) const { return volumeQueries.Find(id); }
		int GetVolumeQueryCount() const { return volumeQueries.Count(); }
		int GetLineQueryCount() const { return lineQueries.Count(); }
		// The fraction of the sun's light the clouds hide from the position
		// (metres), one query late; 0 without a sky.
		float GetSunOcclusion(crossplatform::DeviceContext &deviceContext, vec3 positionMetres);
		void SetPointLight(int id, vec3 positionMetres, float radiusMetres, float rangeMetres, vec3 irradiance)
		{
			SetPointSource(id, positionMetres, radiusMetres, rangeMetres, irradiance);
		}
		// Reads back the last dispatch's results and dispatches every registered query.
		void FillInQueries(crossplatform::DeviceContext &deviceContext);
		// Moves the keyframer's affector 1 with the cursor's ray where it meets the cloud base.
		void ApplyCloudTool(crossplatform::DeviceContext &deviceContext, int type, vec3 cursorDirection, float strength, float radiusKm);
		void DrawCloudToolGrid(crossplatform::DeviceContext &deviceContext);
		// Outlines each shape the generator places in the layer (subdivision 0's record).
		void DrawCloudVolumes(crossplatform::DeviceContext &deviceContext);
		// The row-vector matrix that takes the cube [-1, 1]^3 to the shape's box
		// in world metres, for a layer box from the corner with the extent.
		static mat4 PlacementVolumeMatrix(const CloudVolume &volume, const float cornerMetres[3], const float extentMetres[3]);
		void DrawMasks(crossplatform::DeviceContext &deviceContext);
		bool IsAboveCloudFloor(vec3 positionMetres) const;
		vec3 GetToolPosition() const { return toolPosition; }
		vec3 GetToolVelocity() const { return toolVelocity; }

		crossplatform::Texture *GetCloudTexture() const { return cloudTexture; }
		crossplatform::Texture *GetRingTexture(int i) const { return i >= 0 && i < kRingSize ? cloudTextures[i] : nullptr; }
		crossplatform::Texture *GetCloudShadowTexture() const { return cloudShadowTexture; }
		crossplatform::Texture *GetRainMapTexture() const { return rainMapTexture; }
		crossplatform::Effect *GetEffect() const { return effect; }
		int GetTextureCycle() const { return textureCycle; }
		int GetUpdateCount() const { return updateCount; }
		vec3 GetWindOffset() const { return vec3(float(windOffset[0]), float(windOffset[1]), float(windOffset[2])); }
		crossplatform::ConstantBuffer<CloudConstants> &GetCloudConstants() { return cloudConstants; }
		crossplatform::ConstantBuffer<CloudStaticConstants> &GetCloudStaticConstants() { return cloudStaticConstants; }
		crossplatform::ConstantBuffer<CloudPerViewConstants> &GetCloudPerViewConstants() { return cloudPerViewConstants; }
		crossplatform::ConstantBuffer<CloudLightpassConstants> &GetCloudLightpassConstants() { return cloudLightpassConstants; }

		bool useKeyframeTime = false;
		bool altShadow = false;
		int worleySize = 128;
		float maxFadeDistanceMetres = 700000.0f;

	protected:
		struct PointSource
		{
			vec3 positionMetres;
			float radiusMetres = 0.0f;
			float rangeMetres = 0.0f;
			vec3 irradiance;
			int lastUpdate = 0;
		};

		void DeleteGenerator();
		// Edge of the square panels of a debug overlay, across of them side by
		// side and down stacked in the rectangle; 0 when none fits or there is no layer.
		int DebugPanelEdge(int width, int height, int across, int down) const;
		// What the view's raytrace traces for now, from the frame's constants.
		CloudTraceState MakeTraceState(const crossplatform::ViewStruct &view, float exposure, bool cubemap) const;
		// What the view's main trace by the technique is made from, with the view's per-view block and targets.
		CloudTraceInputs MakeTraceInputs(const crossplatform::EffectTechnique *technique, const CloudPerViewConstants &perView,
										 crossplatform::Texture *const targets[4], const sky::LocalFadeTextures *fades) const;
		// What a pass of the technique over the layer reads of it: the layer's
		// constants, the effect's build, the sampler and the combined volume
		// with its mixes (unfollowed while a host or the simulation writes it).
		void AddLayerInputs(CloudTraceInputs &inputs, const crossplatform::EffectTechnique *technique) const;
		// The CPU model's cloud density at a point (km).
		float CloudDensityAtKm(vec3 positionKm) const;
		// Lightning and point lights into the light-pass texture; true when one was drawn.
		bool RenderLights(crossplatform::DeviceContext &deviceContext, TwoResFramebuffer *framebuffer, float exposure, AmortizationStruct *amortization,
						  bool useDepth, crossplatform::Texture *depthTexture, vec3 cameraKm);
		void RestoreQueryBuffers();
		void InvalidateQueries();
		void ExpirePointSource();
		crossplatform::SamplerState *CloudSampler() const;
		// Deletes the effect; its techniques and the empty cells found with it go too.
		void ReleaseEffect();

		CloudKeyframer *cloudKeyframer;
		base::MemoryInterface *memoryInterface;
		crossplatform::RenderPlatform *renderPlatform = nullptr;
		sky::SkyInterface *skyInterface = nullptr;
		KeyframeVolumeGenerator *gpuCloudGenerator = nullptr;
		bool recompile = true;
		bool dynamicsActive = false;
		float lastSkyTime = 0.0f;
		double realTime = 0.0;
		// In double: a host that runs for weeks drifts thousands of km, where a
		// float's step is larger than a frame's drift and the clouds would stop.
		double windOffset[3] = {0.0, 0.0, 0.0};
		double lastRealTime = 0.0;
		float realTimeStep = 0.0f;
		std::map<int, PointSource> pointSources;

		crossplatform::Effect *effect = nullptr;
		crossplatform::EffectTechnique *mixCloudsTechnique = nullptr;
		crossplatform::EffectTechnique *cloudShadowTechnique = nullptr;
		crossplatform::EffectTechnique *altCloudShadowTechnique = nullptr;
		crossplatform::EffectTechnique *rainMapTechnique = nullptr;
		crossplatform::EffectTechnique *cloudMipTechnique = nullptr;
		crossplatform::EffectTechnique *lineQueriesTechnique = nullptr;
		crossplatform::EffectTechnique *pointQueriesTechnique = nullptr;
		crossplatform::EffectTechnique *occupiedCellsTechnique = nullptr;
		crossplatform::EffectTechnique *occupiedPairCellsTechnique = nullptr;
		crossplatform::EffectTechnique *emptyCellsTechnique = nullptr;
		std::vector<int3> jitterPattern;

		crossplatform::ShaderResource cloudDensityResource, cloudDensity2Resource, outputTexture3dResource, cloudSamplerStateResource;

		crossplatform::RenderState *blendState = nullptr;
		crossplatform::RenderState *blendStateNoAlpha = nullptr;
		crossplatform::ConstantBuffer<CloudConstants> cloudConstants;
		crossplatform::ConstantBuffer<CloudStaticConstants> cloudStaticConstants;
		crossplatform::ConstantBuffer<CloudPerViewConstants> cloudPerViewConstants;
		crossplatform::ConstantBuffer<CloudLightpassConstants> cloudLightpassConstants;

		int textureCycle = 0;
		unsigned gridSize[3] = {0, 0, 0};
		int updateCount = 0;
		crossplatform::Texture *cloudTextures[kRingSize] = {nullptr, nullptr, nullptr};
		crossplatform::Texture *cloudShadowTexture = nullptr;
		crossplatform::Texture *cloudTexture = nullptr;
		bool externalCloudTexture = false;
		float lastRainMapPrecipitation = 1.0f;
		// The shadow map holds the clear sky's shadow (hidden clouds cast none);
		// it is written once and left alone until the clouds show again.
		bool shadowHoldsClearSky = false;
		// What the shadow map was last drawn from: the layer's constants and
		// its combined volume alone. While they hold, a draw gives the same;
		// unfollowed when the map holds no draw.
		CloudTraceInputs shadowDrawnFrom;
		crossplatform::Texture *rainMapTexture = nullptr;
		CloudNoiseVolumes noiseVolumes;
		// Bound in place of a view's scattering volume when none is given.
		crossplatform::Texture *neutralScatteringVolume = nullptr;
		bool neutralVolumeFilled = false; // its texel is uploaded in the first frame that binds it
		crossplatform::Texture *illuminationTexture = nullptr;
		crossplatform::Texture *lightTableTexture = nullptr;
		int lightTableWrites = -1;
		// Rain-map draws and effect builds so far, for what the trace is made from.
		int rainMapDraws = 0, effectBuilds = 0;
		crossplatform::SamplerState *wrapSamplerState = nullptr;
		crossplatform::SamplerState *clampSamplerState = nullptr;
		std::map<int, int> numSlicesPerView;
		int combinedUpdateStamp = 0, combinedUpdateGrid = 0, combinedUpdateCount = 0, combinedUpdateIndex = 0, combinedUpdateLast = 0;
		// False until a mix has set combinedUpdateStamp, and again after a restore.
		bool combinedUpdateStampValid = false;
		// Two ring volumes and the generator's count of its writes to each.
		struct RingPair
		{
			const crossplatform::Texture *volumes[2] = {nullptr, nullptr};
			uint64_t writes[2] = {0, 0};
			bool operator==(const RingPair &o) const;
		};
		// The ring slot first and the one after it, as they are now; none
		// without a generator that counts its writes.
		std::optional<RingPair> CurrentRingPair(int first) const;
		// What the combined volume was last mixed from, whole: none while it
		// holds anything else (the simulation's, a host's, nothing yet).
		std::optional<RingPair> combinedFrom;
		// Mixes of the combined volume so far, and what the map of empty cells was made from.
		int combinedMixCount = 0;
		struct EmptyCellSource
		{
			const crossplatform::Texture *volume = nullptr;
			unsigned size[3] = {0, 0, 0};
			// The map of a pair covers every mix of it; of the combined volume, one mix.
			std::optional<RingPair> pair;
			int mixCount = -1;
			int3 reach;
			bool wraps = false;
			bool operator==(const EmptyCellSource &o) const;
		};
		EmptyCellSource emptyCellSource;
		bool emptyCellsValid = false;
		int emptyCellMapsMade = 0;
		// The mixes the map has seen, and the frames since the last.
		int emptyCellMixesSeen = -1, framesWithoutMix = 0;
		crossplatform::Texture *occupiedCellTexture = nullptr;
		crossplatform::Texture *emptyCellTexture = nullptr;
		CloudShadowStruct cloudShadowStruct;
		// Frames drawn by each debug panel: they step through mips with it.
		int crossSectionCounter = 0, noiseTextureCounter = 0;
		// The outlines' transform and colour, in the platform's debug block.
		crossplatform::ConstantBuffer<crossplatform::DebugConstants> outlineConstants;
		CloudQueryTable<VolumeQueryResult> volumeQueries;
		CloudQueryTable<LineQueryResult> lineQueries;
		crossplatform::StructuredBuffer<vec4> queryInputBuffer;
		crossplatform::StructuredBuffer<VolumeQueryResult> volumeQueryBuffer;
		crossplatform::StructuredBuffer<LineQueryResult> lineQueryBuffer;
		vec3 toolPosition, toolVelocity;
		float toolStrength = 0.0f;
		float lastToolTime = 0.0f;
	};
}

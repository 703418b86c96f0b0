#pragma once
// The sky renderer: keeps the sky model's scattering tables on the GPU in a
// ring of three slots that its own GpuSkyGenerator fills, blends the two
// slots around the current time into the light table and, per view, into
// 2D fade textures (distance x elevation at the camera's altitude) that the
// cloud and atmospherics renderers read, renders the illumination buffer and
// answers lighting queries. Everything it draws comes from one SkyKeyframer.
//
// Life cycle: construct, RestoreDeviceObjects (creates the device objects and
// loads the effect "sky"), then once a frame PreRenderUpdate and per view
// Render2DFades; InvalidateDeviceObjects releases the device objects and the
// destructor assumes nothing else.
//
// Fade textures: pixel (x, y) of a W x H fade holds the table at the
// coordinates u = (x + 0.5) / W along sqrt(distance / max distance) and
// v = (y + 0.5) / H along (1 - sin(elevation)) / 2, so a linear sampler at
// (u, v) reads what the keyframer's LookupLoss, LookupInscatter and
// LookupSkylight give there.
#include "Base/PolymorphicBase.h"
#include "Sky/CloudShadowStruct.h"
#include "Sky/FadeSource.h"
#include "Sky/GroundLight.h"
#include "Platform/CrossPlatform/ConstantBuffer.h"
#include "Platform/CrossPlatform/Forward.h"
#include "Platform/CrossPlatform/ShaderResource.h"
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"
#include "Platform/CrossPlatform/StructuredBuffer.h"
#include "Platform/CrossPlatform/ViewStateHolder.h"
#include "Sky/Float4.h"
#include "Sky/LightingQueryResult.h"
#include "Sky/SkyConstants.h"

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace vanto::base
{
	class MemoryInterface;
}

namespace vanto::sky
{
	class Ephemeris;
	class GpuSkyGenerator;
	class SkyInterface;
	class SkyKeyframe;
	class SkyKeyframer;
	class CloudOvercastInterface;

	using crossplatform::int3;
	using crossplatform::vec3;
	using crossplatform::vec4;

	// A view's 2D fades: the loss, inscatter and skylight tables at the
	// view's altitude, and the frame they were last drawn in.
	struct LocalFadeTextures
	{
		crossplatform::Texture *lossTexture = nullptr;
		crossplatform::Texture *inscatterTexture = nullptr;
		crossplatform::Texture *skylightTexture = nullptr;
		int64_t lastUsedFrame = 0;
		// What the fades were last drawn from, and a count that moves on
		// whenever a draw (or a restore) may have changed their texels.
		FadeSource source;
		uint64_t version = 0;
		// The composite's table of the air to the fades' end by view (drawn
		// by the weather renderer, kept here to share their life), and what
		// it was drawn from: the fades' version, the phase's constants and
		// its maker's count of shader builds, the camera's height (m), the
		// planet's radius and the fades' length (km).
		crossplatform::Texture *skyAirTexture = nullptr;
		uint64_t skyAirVersion = 0, skyAirShaders = 0;
		vec4 skyAirConstants, skyAirGround;

		LocalFadeTextures() = default;
		LocalFadeTextures(const LocalFadeTextures &) = delete;
		LocalFadeTextures &operator=(const LocalFadeTextures &) = delete;
		~LocalFadeTextures() { InvalidateDeviceObjects(); }
		void RestoreDeviceObjects(crossplatform::RenderPlatform *renderPlatform);
		void InvalidateDeviceObjects();
		// Records a draw from the source: a new version unless it is the same as the last.
		void Drawn(const FadeSource &drawnFrom);
	};

	// The moon or a planet: direction in the sky's world frame, colour and angular radius.
	struct PlanetStruct
	{
		crossplatform::Texture *texture = nullptr; // borrowed
		vec4 direction{1.0f, 0.0f, 0.0f, 0.0f};
		vec4 colour{1.0f, 1.0f, 1.0f, 1.0f};
		float apparentRadius = 0.02f; // radians
		bool doLighting = true;
	};

	// A vertex of the debug lines.
	struct LineVertex
	{
		vec3 position;
		vec4 colour;
	};

	class BaseSkyRenderer : public base::PolymorphicBase, public crossplatform::ViewStateHolder
	{
	public:
		static constexpr int kNumSlots = 3;
		static constexpr int kMoonIndex = 888;
		// Fades unused for more frames than this are dropped, one view a frame.
		static constexpr int kMaxUnusedFrames = 7;
		static constexpr int kIlluminationSize = 128;
		// Threads a group of the light table's blend (the shader's LIGHT_TABLE_GROUP_WIDTH).
		static constexpr int kLightTableGroupWidth = 64;
		static constexpr int kInitialQueryCount = 20;
		// The id of the debug display's lighting query.
		static constexpr int kDebugQueryId = 112;

		BaseSkyRenderer(SkyKeyframer *skyKeyframer, base::MemoryInterface *memoryInterface);
		~BaseSkyRenderer() override;
		BaseSkyRenderer(const BaseSkyRenderer &) = delete;
		// Copies the keyframer only.
		BaseSkyRenderer &operator=(const BaseSkyRenderer &other);

		virtual GpuSkyGenerator *GetGpuSkyGenerator() { return gpuSkyGenerator; }
		// Null when the memory interface gives no memory.
		virtual GpuSkyGenerator *CreateGpuSkyGenerator(base::MemoryInterface *memory);
		virtual void ReloadTextures();
		virtual void RecompileShaders();
		virtual void RestoreDeviceObjects(crossplatform::RenderPlatform *renderPlatform);
		virtual void InvalidateDeviceObjects();
		// Celestial drawing (Sky/BaseSkyRendererCelestial.cpp): additive
		// radiance on the far plane, dimmed by the view's loss fade when the
		// view has one. The viewport is (x, y, width, height) of the target.
		virtual void RenderCosmicBackground(crossplatform::DeviceContext &deviceContext, crossplatform::ViewStruct &view,
											crossplatform::Texture *depthTexture, vec4 viewport, float brightness);
		virtual bool RenderPointStars(crossplatform::DeviceContext &deviceContext, crossplatform::ViewStruct &view,
									  crossplatform::Texture *depthTexture, vec4 viewport, float brightness, float pointSize);
		// Debug display of the tables, the fades and the light.
		virtual bool RenderFades(crossplatform::DeviceContext &deviceContext, int viewId, int x, int y, int width, int height);
		virtual void RenderCelestialDisplay(crossplatform::DeviceContext &deviceContext, float azimuthOffset);
		virtual void ReservedPointerSlot(const void *) {}
		virtual void RenderSun(crossplatform::DeviceContext &deviceContext, crossplatform::ViewStruct &view,
							   crossplatform::Texture *depthTexture, vec4 viewport, float brightness);
		virtual void RenderPlanet(crossplatform::DeviceContext &deviceContext, crossplatform::ViewStruct &view,
								  crossplatform::Texture *texture, crossplatform::Texture *depthTexture, vec4 viewport,
								  float apparentRadius, const vec4 &direction, const vec4 &colour, bool doLighting);
		virtual void EnsureCorrectTextureSizes();
		// Once a frame before any view: the tables, the light table, the
		// illumination buffer, the lighting queries and the purge of unused fades.
		virtual void PreRenderUpdate(crossplatform::DeviceContext &deviceContext);
		virtual void RenderIlluminationBuffer(crossplatform::DeviceContext &deviceContext);
		virtual void EnsureTexturesAreUpToDate(crossplatform::DeviceContext &deviceContext);
		// The context's view's fades at width x height (below 1: the table's
		// distances x elevations); false when nothing was drawn.
		virtual bool Render2DFades(crossplatform::DeviceContext &deviceContext, int width, int height);
		virtual void CycleTexturesForward();
		virtual void OnCycleTextures() {}
		virtual void ReservedIntSlot(int, int, int) {}
		virtual void UpdateTableSize();

		// The planet's ground below the horizon, under the light of the
		// keyframer's current time and the cloud shadow last given, in
		// radiance times the exposure. It is the planet's surface, not a
		// celestial: it is drawn in every view and cube, however small. The
		// albedo is the mean land's unless a skylight's host gives its own.
		void RenderGround(crossplatform::DeviceContext &deviceContext, crossplatform::ViewStruct &view, crossplatform::Texture *depthTexture,
						  vec4 viewport, float exposure, const vec3 &albedo = vec3(kGroundAlbedo, kGroundAlbedo, kGroundAlbedo));
		// The cloud layer's shadow on the ground's sunlight; a record without
		// a shadow texture (no layer, or a hidden one) leaves the sunlight whole.
		void SetCloudShadow(const clouds::CloudShadowStruct &record) { cloudShadow = record; }
		// The moon (from the sky model) and every planet, in id order.
		void RenderPlanets(crossplatform::DeviceContext &deviceContext, crossplatform::ViewStruct &view,
						   crossplatform::Texture *depthTexture, vec4 viewport, float brightness);
		// The constants of a disc or sprite at a direction; false, with a
		// report and the constants unchanged, for a zero direction.
		bool SetConstantsForPlanet(SkyConstants &constants, const crossplatform::ViewStruct &view, const vec4 &direction, float radius,
								   float discBrightness, const vec4 &colour, const vec4 &toSun, const vec4 &viewport);
		// Draws the sun's disc under an occlusion query against the target's
		// depth and combines the hidden part the latest answer gives with the
		// occlusion from other sources: 1 - (1 - occlusion)(1 - hidden).
		float CalcSunOcclusion(crossplatform::DeviceContext &deviceContext, float occlusion);
		float GetSunOcclusion() const { return sunOcclusion; }
		void RenderConstellation(crossplatform::DeviceContext &deviceContext, const char *name);
		int GetNumStarsDrawn() const { return numStars; }

		SkyKeyframer *GetSkyKeyframer() const { return skyKeyframer; }
		SkyInterface *GetSkyInterface();
		const SkyInterface *GetSkyInterface() const;
		Ephemeris *GetEphemerisIfLinked() const;
		void SetCloudKeyframer(CloudOvercastInterface *cloudKeyframer);
		vec4 &GetSunlightAtAltitude(vec4 &out, float altitudeKm);
		vec4 &GetAmbientLightAtAltitude(vec4 &out, float altitudeKm);
		static void EnsureEffectsAreBuilt(crossplatform::RenderPlatform *renderPlatform);

		// A negative id gives null; a new id gets its (unsized) fades.
		LocalFadeTextures *GetFadeTextures(int viewId);
		bool HasFadeTextures(int viewId) const { return fadeTextures.count(viewId) != 0; }
		// Deletes the view's fades.
		void ReleaseView(int viewId) override;
		// Stops asking the lighting query of the id and forgets its result.
		void RemoveLightingQuery(int id);
		crossplatform::Texture *GetLightTableTexture() const { return lightTable2DTexture; }
		// Blends and clears of the light table so far: moves on with its texels.
		int GetLightTableWrites() const { return lightTable2DWrites; }
		// The generator's light table of the three ring slots.
		crossplatform::Texture *GetRingLightTableTexture() const { return lightTableTexture; }
		crossplatform::Texture *GetIlluminationTexture() const { return illuminationTexture; }
		crossplatform::Texture *GetLossTexture(int slot) const { return IsSlot(slot) ? lossTextures[slot] : nullptr; }
		crossplatform::Texture *GetInscatterTexture(int slot) const { return IsSlot(slot) ? inscTextures[slot] : nullptr; }
		crossplatform::Texture *GetSkylightTexture(int slot) const { return IsSlot(slot) ? skylTextures[slot] : nullptr; }
		int GetCycle() const { return cycle; }
		crossplatform::Effect *GetEffect() const { return effect; }
		const SkyConstants &GetSkyConstants() const { return skyConstants; }
		const EarthShadowConstants &GetEarthShadowConstants() const { return earthShadowConstants; }

		void SetBackgroundTexture(crossplatform::Texture *t);
		void SetMoonTexture(crossplatform::Texture *t);
		void SetMoonEnabled(bool enabled);
		bool GetMoonEnabled() const { return moonEnabled; }
		const PlanetStruct *GetPlanet(int id) const;
		int GetNumPlanets() const { return int(planets.size()); }
		void SetPlanet(int id, crossplatform::Texture *texture, float apparentRadius, bool doLighting);
		void SetPlanetTexture(int id, crossplatform::Texture *texture);
		void SetPlanetDirection(int id, const float direction[3]);
		void SetPlanetColour(int id, const float colour[3]);
		void SetPlanetApparentSize(int id, float radius);

		// Fills target (x * y * z elements, element i + x (j + y k)) with the
		// inscatter of the keyframe's sky made on the GPU and read back, and
		// returns true. The device's read-back comes some frames after the
		// table is made: until then this returns false and leaves target
		// untouched, so the caller asks again in a later frame (with the same
		// keyframe and size). False with a report, target untouched, when the
		// size is empty, target is null or the generator cannot make the table.
		bool FillColourTable(crossplatform::DeviceContext &deviceContext, SkyKeyframe *keyframe, int3 size, float4 *target);

		// The result computed for the id on an earlier frame (valid 0 until
		// one has arrived) and the position registered for the next dispatch.
		// A position that is not finite is reported and not registered.
		void GetLightingQuery(LightingQueryResult &out, int id, const vec3 &positionMetres);
		void DoLightingQueries(crossplatform::DeviceContext &deviceContext);
		int GetLightingQueryCapacity() const { return lightingQueryResults.GetCount(); }
		void SetIlluminationConstants(EarthShadowConstants &earthShadow, SkyConstants &sky, const vec4 &cameraPosition);

	protected:
		static bool IsSlot(int slot) { return slot >= 0 && slot < kNumSlots; }
		void LoadShaders();
		void InterpolateLightTable(crossplatform::DeviceContext &deviceContext);
		void PurgeUnusedFades();
		void DeleteRingTextures();
		// Sizes t to width x height in the format and clears it when made anew.
		void EnsureFadeTexture(crossplatform::DeviceContext &deviceContext, crossplatform::Texture *t, int width, int height,
							   crossplatform::PixelFormat format);
		float CurrentInterpolation();
		// A quad of one colour at (x, y, w, h) pixels of the viewport.
		void DrawColourQuad(crossplatform::DeviceContext &deviceContext, int x, int y, int w, int h, const vec4 &colour);
		void ResizeQueryBuffers(int count);
		void UpdateStarBuffer();
		// The host's depth texture as the shaders read it, or the standard far-plane test without one.
		void BindDepth(crossplatform::DeviceContext &deviceContext, const crossplatform::ViewStruct &view, crossplatform::Texture *depthTexture);
		// The view's loss fade, when it has one (sets fadesBound).
		bool BindLossFade(crossplatform::DeviceContext &deviceContext);
		// Whether the view's loss fade holds the two ring slots' loss tables
		// at the view's altitude and the current blend, a texel a table cell.
		bool LossFadeHoldsTableCells(const crossplatform::DeviceContext &deviceContext, const crossplatform::Texture *first,
									 const crossplatform::Texture *second);
		// A quad of the technique's pass on the far plane, where the host's depth shows no surface.
		void DrawFarPlaneQuad(crossplatform::DeviceContext &deviceContext, const crossplatform::ViewStruct &view,
							  crossplatform::Texture *depthTexture, crossplatform::EffectTechnique *technique, const char *pass);
		GpuSkyGenerator *gpuSkyGenerator = nullptr;
		crossplatform::Effect *effect = nullptr;
		crossplatform::EffectTechnique *fadeTechnique = nullptr;
		crossplatform::EffectTechnique *sunTechnique = nullptr;
		crossplatform::EffectTechnique *sunMsaaTechnique = nullptr;
		crossplatform::EffectTechnique *starsTechnique = nullptr;
		crossplatform::EffectTechnique *flareTechnique = nullptr;
		crossplatform::EffectTechnique *planetTechnique = nullptr;
		crossplatform::EffectTechnique *planetUntexturedTechnique = nullptr;
		crossplatform::EffectTechnique *showIlluminationBufferTechnique = nullptr;
		crossplatform::EffectTechnique *showCrossSectionTechnique = nullptr;
		crossplatform::EffectTechnique *showLightTableTechnique = nullptr;
		crossplatform::EffectTechnique *show2DLightTableTechnique = nullptr;
		crossplatform::EffectTechnique *sunQueryTechnique = nullptr;
		crossplatform::EffectTechnique *backgroundTechnique = nullptr;
		crossplatform::EffectTechnique *interpLightTableTechnique = nullptr;
		crossplatform::EffectTechnique *lightingQueriesTechnique = nullptr;
		crossplatform::EffectTechnique *planetMsaaTechnique = nullptr;
		crossplatform::ConstantBuffer<SkyConstants> skyConstants;
		crossplatform::ConstantBuffer<EarthShadowConstants> earthShadowConstants;
		crossplatform::ConstantBuffer<GroundShadowConstants> groundShadowConstants;
		clouds::CloudShadowStruct cloudShadow; // the textures borrowed from the cloud renderer
		crossplatform::Texture *lossTextures[kNumSlots] = {nullptr, nullptr, nullptr};
		crossplatform::Texture *inscTextures[kNumSlots] = {nullptr, nullptr, nullptr};
		crossplatform::Texture *skylTextures[kNumSlots] = {nullptr, nullptr, nullptr};
		std::map<int, LocalFadeTextures *> fadeTextures;
		crossplatform::Texture *lightTable2DTexture = nullptr;
		crossplatform::Texture *lightTableTexture = nullptr;
		crossplatform::Texture *illuminationTexture = nullptr;
		crossplatform::Texture *backgroundTexture = nullptr;
		crossplatform::Texture *externalBackgroundTexture = nullptr;
		crossplatform::ShaderResource fadeTexture1Resource, fadeTexture2Resource, sourceTextureResource, targetTextureResource,
			lightTable2DTextureResource, inscTextureResource, lossTextureResource, depthTextureResource, depthTextureMSResource,
			flareTextureResource, lightingQueryInputsResource, lightingQueryResultsResource, starsResource;
		crossplatform::Query *sunQuery = nullptr;
		base::MemoryInterface *memoryInterface = nullptr;
		crossplatform::RenderPlatform *renderPlatform = nullptr;
		float minimumStarBrightness = 0.05f;
		int cycle = 0;
		int numStars = 0;
		vec4 *starData = nullptr;
		bool moonEnabled = true;
		std::map<int, PlanetStruct> planets;
		SkyKeyframer *skyKeyframer = nullptr;
		float sunOcclusion = 0.0f;
		float sunHidden = 1.0f; // the part of the disc the latest query answer hid
		int numAltitudes = 0, numDistances = 0, numElevations = 0;
		int moonIndex = kMoonIndex;
		std::map<int, LightingQueryResult> lightingQueries;
		crossplatform::StructuredBuffer<LightingQueryResult> lightingQueryResults;
		crossplatform::StructuredBuffer<vec4> lightingQueryInputs;
		crossplatform::Texture *moonTexture = nullptr;
		crossplatform::Texture *externalMoonTexture = nullptr;
		crossplatform::StructuredBuffer<vec4> starsBuffer;
		int64_t frameNumber = 0;
		LineVertex *lineVertices = nullptr;

	private:
		// The ids each query dispatch wrote, in element order, by the dispatch's
		// serial, which travels with the positions (input w) into the results'
		// pos.w: a read-back is matched to the ids of its own dispatch, whatever
		// was registered since.
		std::map<int, std::vector<int>> dispatchedQueryIds;
		int nextQuerySerial = 1;
		// What the blended light table, the illumination buffer and the
		// lighting queries' last dispatch were made from: each is made again
		// only when that changes, as the sky's tables and time stand still
		// for many frames. A restore or a recompile forgets them.
		struct LightTableBlend
		{
			const crossplatform::Texture *source = nullptr;
			int sourceWrites = 0;
			int cycle = 0;
			float interpolation = 0.0f;
			bool operator==(const LightTableBlend &) const = default;
		};
		std::optional<LightTableBlend> lightTableBlend;
		// Counts the blends and clears of the blended light table.
		int lightTable2DWrites = 0;
		// The illumination buffer's inputs as bytes: the earth's shadow, then
		// the sky constants it reads (the fade range, the sun's frame), and
		// the camera's altitude it was drawn for (metres).
		std::vector<unsigned char> illuminationInputs;
		float illuminationAltitude = 0.0f;
		struct LightingQueryDispatch
		{
			std::vector<std::pair<int, vec4>> positions;
			int tableWrites = 0;
			float maxAltitudeKm = 0.0f, minAltitudeKm = 0.0f;
			bool operator==(const LightingQueryDispatch &) const = default;
		};
		std::optional<LightingQueryDispatch> lastQueryDispatch;
		// The serials of the dispatches made since the questions last changed.
		std::vector<int> sameQuerySerials;
		void ForgetMadeFrom();
		// The colour table waiting for its read-back, and what it was made for.
		crossplatform::Texture *colourTableLoss = nullptr;
		crossplatform::Texture *colourTableInsc = nullptr;
		const SkyKeyframe *colourTableKeyframe = nullptr;
		int colourTableChecksum = 0;
		int3 colourTableSize{0, 0, 0};
		void DeleteColourTable();
	};
}

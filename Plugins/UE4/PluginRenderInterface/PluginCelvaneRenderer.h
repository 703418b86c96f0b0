#pragma once
// The render plug-in's one renderer: the frame owner with the environment it
// creates and owns, driven one view of one frame at a time by the C
// interface. It draws the view into the host's target through the weather
// renderer, copies intermediate results into the host's optional targets,
// draws the diagnostic overlays and keeps the profiling report text.
#include "Base/DefaultProfiler.h"
#include "Frame/CelvaneRenderer.h"
#include "Clouds/Environment.h"
#include "Platform/CrossPlatform/TargetsAndViewport.h"
#include "Plugins/UE4/PluginRenderInterface/HostFrameState.h"
#include "Plugins/UE4/PluginRenderInterface/PropertyCodes.h"
#include "Plugins/UE4/PluginRenderInterface/QueryRequest.h"
#include "Clouds/CloudQueryResults.h"

#include <chrono>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace vanto::sky
{
	class MultipleScatteringShelf;
}

namespace vanto
{
	namespace detail
	{
		// A base before the frame owner, so the environment outlives the
		// frame owner's renderers, which hold its keyframers.
		struct EnvironmentOwner
		{
			std::unique_ptr<clouds::Environment> ownedEnvironment;
		};
	}

	class PluginCelvaneRenderer : private detail::EnvironmentOwner, public clouds::CelvaneRenderer
	{
	public:
		// Creates the environment (Initialize); throws what Initialize throws.
		// Renderers given one shelf integrate each multiple-scattering table of
		// the same atmosphere once between them (null: each its own).
		explicit PluginCelvaneRenderer(std::shared_ptr<sky::MultipleScatteringShelf> skyShelf = nullptr);
		~PluginCelvaneRenderer() override;

		// Also gives a cloud renderer made here the Worley volume size the host set.
		void RestoreDeviceObjects(crossplatform::RenderPlatform *platform) override;
		void InvalidateDeviceObjects() override;
		void RecompileShaders() override;
		// One view of one frame. The two viewport pointers each address three
		// viewports: the whole view, the left eye, the right eye. 0 when drawn,
		// 50 when there is no render platform to draw with. Holds the renderer
		// lock for the whole frame, under FrameLockHolder's name.
		virtual int RenderFrame(crossplatform::DeviceContext &deviceContext, crossplatform::Texture *depthTexture,
								const crossplatform::Viewport *depthViewports, const crossplatform::Viewport *targetViewports, int frameFlags,
								float exposure, float gamma, int frameNumber);
		// The same for a caller that holds the renderer lock already (the frame
		// export, whose work on the view's wrappers the lock covers too).
		int RenderLockedFrame(crossplatform::DeviceContext &deviceContext, crossplatform::Texture *depthTexture,
							  const crossplatform::Viewport *depthViewports, const crossplatform::Viewport *targetViewports, int frameFlags,
							  float exposure, float gamma, int frameNumber);
		// "RenderPostTranslucent" for the half after translucent geometry, "Render" for the other.
		static const char *FrameLockHolder(int frameFlags);
		// The diagnostic overlays of the current view, in the right 80 % of its viewport.
		virtual void RenderOverlays(crossplatform::DeviceContext &deviceContext, crossplatform::Texture *depthTexture);
		virtual clouds::Environment *GetEnvironment() { return environment; }
		virtual int Initialize();

		// The two halves of a frame, called by RenderLockedFrame only, with the lock held.
		void Render(crossplatform::DeviceContext &deviceContext, const crossplatform::ViewStruct &view, crossplatform::Texture *depthTexture,
					const crossplatform::Viewport *depthViewports, const crossplatform::Viewport *targetViewports, bool cubemap, float exposure,
					float gamma, int frameNumber, int viewType, bool depthBlend);
		void RenderPostTranslucent(crossplatform::DeviceContext &deviceContext, const crossplatform::ViewStruct &view,
								   crossplatform::Texture *depthTexture, const crossplatform::Viewport *depthViewports,
								   const crossplatform::Viewport *targetViewports, bool cubemap, float exposure, float gamma, int frameNumber,
								   int viewType, bool clear);
		// Rebuilds the on-screen profiling text once 100 frames or half a
		// second have passed since it was last rebuilt: current for a slow
		// host's few frames, rare at a fast host's many.
		void UpdateProfilingText();
		// The GPU profiler's text, the heading "\nCPU\n" and the CPU profiler's
		// report as they stand now.
		std::string BuildProfilingText() const;

		// Keyframes and storms by unique id (PluginCelvaneRendererKeyframes.cpp).
		static constexpr int kInterpolatedSkyKeyframe = 10, kInterpolatedCloudKeyframe = 100, kInterpolated2DCloudKeyframe = 101;
		// The id of a cloud layer's interpolated keyframe, 100 + layer; 0, with
		// a report, for a layer whose id would pass INT_MAX.
		static int InterpolatedCloudKeyframeId(int layer);
		int GetNumKeyframes(int keyframerType);
		int GetKeyframeByIndex(int keyframerType, int index);
		int InsertKeyframe(int keyframerType, float time);
		bool DeleteKeyframe(int uniqueId);
		bool KeyframeHasFloat(int uniqueId, const char *name);
		bool KeyframeHasInt(int uniqueId, const char *name);
		bool KeyframeHasBool(int uniqueId, const char *name);
		float KeyframeGetFloat(int uniqueId, const char *name);
		int KeyframeGetInt(int uniqueId, const char *name);
		bool KeyframeGetBool(int uniqueId, const char *name);
		void KeyframeSetFloat(int uniqueId, const char *name, float value);
		void KeyframeSetInt(int uniqueId, const char *name, int value);
		void KeyframeSetBool(int uniqueId, const char *name, bool value);
		int GetNumStorms();
		int GetStormAtTime(float time);
		int GetStormByIndex(int index);
		// What the frame exports keep for the host's views and frames; a view's
		// part goes with the view.
		HostFrameState &GetHostFrameState() { return hostFrameState; }
		// The CPU profiler the frame exports register for the host's thread
		// while profiling is on.
		base::DefaultProfiler &GetCpuProfiler() { return cpuProfiler; }

		// The host's skylight cubemaps by cube id, wrapped (SkylightExports.cpp).
		std::map<int, std::unique_ptr<crossplatform::Texture>> skylightTextures;

		// Properties by name (PluginRendererGetters.cpp, PluginRendererSetters.cpp).
		// Whole names compare case-insensitively; the prefixes "sky:", "clouds:",
		// "2dclouds:" and "render:" only as written. An unknown name gives false,
		// 0 or the empty text with a warning once per site; a null name is
		// reported and does the same. The getters take no lock (GetString
		// excepted); every setter holds the renderer lock for its whole run.
		bool GetBool(const char *name);
		// params: 32-bit values that some names read, as ints or floats.
		int GetInt(const char *name, const float *params);
		float GetFloat(const char *name);
		// Never null; the text stays valid until the next GetString of the same
		// name (for "profiling", until the next profiling update).
		const char *GetString(const char *name, int *length = nullptr);
		bool HasRenderFloat(const char *name);
		bool HasRenderInt(const char *name);
		// A NaN or infinite value is refused with a report and changes nothing.
		void SetBool(const char *name, bool value);
		void SetInt(const char *name, int value);
		void SetFloat(const char *name, float value);
		void SetString(const char *name, const char *value);
		void SetMatrix4x4(const char *name, const float *matrix16);
		// A host texture by name (PluginRendererHostTextures.cpp); null takes it
		// away. The renderer keeps one wrapper per name. layout: the host's
		// resource state, -1 (or 0xFFFF) when it gives none.
		void SetTexture(const char *name, void *nativeTexture, int width, int height, int pixelFormat, int layout);
		// A named value with count 32-bit parameters ("cloudvolume", "override:...").
		void Set(const char *name, int count, const float *values);
		bool TriggerAction(const char *name);
		void SetPointLight(int id, const float position[3], float radius, float value, const float irradiance[3]);
		// Mode 0 to 2 for the three keyframers; a negative mode re-applies the stored one.
		void SetInterpolationMode(int mode);

		// Properties by code (PluginRendererCodes.cpp). The buffer holds what
		// PropertyBufferSize says; Get writes nothing for a code it cannot read.
		static PropertyEnum GetEnum(const char *name) { return vanto::GetEnum(name); }
		void Get(PropertyEnum code, void *buffer);
		void Set(PropertyEnum code, const void *buffer);
		float GetFloatAtPositionByEnum(PropertyEnum code, const float position[3], int queryId);

		// Queries (PluginRendererQueries.cpp). Positions are in metres. A query
		// answers at once with the result computed for its id on an earlier
		// frame (validity 0 until there is one); a null result does nothing.
		void CloudPointQuery(int id, const float position[3], clouds::VolumeQueryResult *result);
		// Takes the renderer lock.
		void CloudLineQuery(int id, const float start[3], const float end[3], clouds::LineQueryResult *result);
		void LightingQuery(int id, const float position[3], sky::LightingQueryResult *result);
		// "Cloudiness" or "Cloud", "Precipitation", "Rain" or "Snow", "CloudShadow".
		// Takes the renderer lock.
		float GetFloatAtPosition(const char *name, const float position[3]);
		void ProcessQueries(int count, QueryRequest *requests);
		// Fixed query ids of GetFloatAtPosition.
		static constexpr int kCloudinessQueryId = 235097;
		static constexpr int kPrecipitationQueryId = 2134057;
		static constexpr int kCloudShadowQueryId = 2271357;

		// Lightning and cloud placement (PluginRendererLightning.cpp).
		// Bolts now visible, written into at most count records; how many were written.
		int GetLightningBolts(LightningBoltRecord *bolts, int count);
		// A strike in the storm active now (metres), replacing the strike an
		// earlier call spawned there; duration 0 takes the storm's. The strike
		// shines with the storm's brightness times magnitude, in the colour
		// given (the storm's for a null one). The new strike's id, or 0 when no
		// storm is active or a value is negative or not a finite number.
		int SpawnLightning(const float start[3], const float end[3], float magnitude, const float colour[3], float duration);
		// A host texture that places the clouds of a layer; a null texture, or
		// one whose size the platform cannot read, removes the layer's, from the
		// cloud generator too. False, with a report, when a texture was given
		// and not placed (Vulkan cannot read a bare image's size and format).
		bool SetCloudPlacementTexture(int layer, void *nativeTexture, crossplatform::vec2 offset, crossplatform::vec2 scale);
		// Accepted and ignored: this renderer has no cloud spheres and exports no geometry.
		void CloudSphereInteraction(int, void *, void *, float) {}
		void ExportCloudLayerToGeometry(void *) {}

		// The Worley volume size the host set, clamped; kept because the cloud
		// renderer may not exist yet (or be made again), and given to it when made.
		std::optional<int> worleyTextureSize;
		// The last interpolation mode given to the keyframers; -1 before any.
		int interpolationMode = -1;
		// Each frame's update waits for the work it hands to worker threads
		// (the sky's tables), so that what a frame shows does not depend on
		// how fast the machine is: for hosts that compare pictures.
		bool waitForBackgroundWork = false;
		// The frame number at which the profiling text was last rebuilt.
		int lastProfilingTextFrame = 0;
		std::chrono::steady_clock::time_point lastProfilingTextTime;
		// The profiling text last handed to the host: built when asked for, as
		// the on-screen text may be many frames old when a host reads it.
		std::string hostProfilingText;

	private:
		std::shared_ptr<sky::MultipleScatteringShelf> multipleScatteringShelf;
		// What the two halves share before they draw: the viewport fallback,
		// the view's profiling scopes, the view lookup and its resolution.
		// Null when the view was never added: nothing is drawn for it.
		crossplatform::MixedResolutionView *BeginView(crossplatform::DeviceContext &deviceContext, int viewId,
													  const crossplatform::Viewport *&depthViewports, crossplatform::Viewport (&fallback)[3],
													  int profilingKey, bool cubemap, int viewType);
		void EndView(crossplatform::DeviceContext &deviceContext, crossplatform::MixedResolutionView *mixedView, int frameNumber);
		// The environment's time and the once-per-frame update, keeping the host's viewport.
		void UpdateFrame(crossplatform::DeviceContext &deviceContext);
		// The environment's update, finished as waitForBackgroundWork asks.
		void UpdateEnvironment();
		// The cubemap the rain reflects: the host's, else the first skylight's.
		crossplatform::Texture *GetRainCubemap();
		void CopyToHostTargets(crossplatform::DeviceContext &deviceContext, int viewId);
		void CopyWithDebugEffect(crossplatform::DeviceContext &deviceContext, crossplatform::Texture *target, const char *technique,
								 std::initializer_list<std::pair<crossplatform::Texture *, const char *>> sources);
		void DeleteWrappers();

		HostFrameState hostFrameState;
		base::DefaultProfiler cpuProfiler;
		// The profilers key scopes by the label's address: one label per key
		// (view, cubemap, view type and half of the frame) while the renderer lives.
		std::map<int, std::string> profilingLabels;
	};
}

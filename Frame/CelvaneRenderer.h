#pragma once
// The frame owner: the top-level renderer that owns one frame across all
// views. It owns the weather renderer, the HDR renderer and the lens flare
// (and, only when asked at construction, a scene and a terrain renderer),
// the per-view mixed-resolution views and skylights, and the renderer lock;
// it brings its whole tree onto and off a device, reloads the effects, and
// runs the once-per-frame update before any view of a frame is drawn.
//
// Threads: the frame owner starts none. Operations that must not run inside
// a frame take the renderer lock (Lock/Unlock, each holder under its own
// name); construction, destruction and the device-object calls do not. The
// lock lives as long as the frame owner: the host must not destroy the frame
// owner while another thread is inside, or waiting to enter, a locked call.
// The destructor takes the lock once before it tears anything down, so a
// holder still running is waited for instead of being pulled from under.
#include "Base/RenderLock.h"
#include "Base/Timer.h"
#include "Platform/CrossPlatform/ConstantBuffer.h"
#include "Platform/CrossPlatform/DebugConstants.h"
#include "Platform/CrossPlatform/Forward.h"
#include "Platform/CrossPlatform/LightProbeConstants.h"
#include "Platform/CrossPlatform/MixedResolutionViewCache.h"
#include "Platform/CrossPlatform/PixelFormat.h"
#include "Platform/CrossPlatform/StructuredBuffer.h"
#include "Platform/CrossPlatform/TargetsAndViewport.h"
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"
#include "Sky/LightingQueryResult.h"

#include <map>
#include <string>

namespace vanto::base
{
	class MemoryInterface;
}

namespace vanto::crossplatform
{
	class CameraOutputInterface;
	struct CameraViewStruct;
	class HdrRenderer;
	class Mesh;
}

namespace vanto::sky
{
	class OpticsRenderer;
}

namespace vanto::scene
{
	class BaseSceneRenderer;
	class Scene;
}

namespace vanto::terrain
{
	class BaseTerrainRenderer;
}

namespace vanto::clouds
{
	class BaseWeatherRenderer;
	class Environment;
	class Skylight;

	class CelvaneRenderer
	{
	public:
		// The camera lighting query at the origin that every frame refreshes.
		static constexpr int kCameraLightingQueryId = 123091035;
		// A view's own lighting query for the terrain and scene draw: its id plus this.
		static constexpr int kViewLightingQueryBase = 159478074;

		// The environment goes to the weather renderer only; a scene, when
		// given, gets a scene renderer; createTerrain asks for a terrain
		// renderer. Sub-renderers are made through the memory interface (the
		// C heap when null); one whose memory is refused stays null.
		CelvaneRenderer(Environment *environment, scene::Scene *scene, base::MemoryInterface *memoryInterface, bool createTerrain);
		CelvaneRenderer(const CelvaneRenderer &) = delete;
		CelvaneRenderer &operator=(const CelvaneRenderer &) = delete;

		// Virtual operations, in their fixed order.
		virtual ~CelvaneRenderer();
		// Brings the tree onto the platform; the same platform again does
		// nothing, and null only forgets the stored one.
		virtual void RestoreDeviceObjects(crossplatform::RenderPlatform *renderPlatform);
		// Back to the no-device state: all views and skylights are gone.
		virtual void InvalidateDeviceObjects();
		virtual void Hook() {}
		virtual void RecompileShaders();
		// The view's lighting query, then the terrain and the scene.
		virtual void RenderTerrain(crossplatform::DeviceContext &deviceContext, float exposure, float gamma);

		// The once-per-frame update; the caller runs it once per frame number
		// before the frame's first view and then stores that number in frameNumber.
		void PreRenderUpdate(crossplatform::DeviceContext &deviceContext);
		// Drops at most one view and one skylight unused for maxAge frames
		// (skylights: update periods); -1 means maxViewAgeFrames.
		void CleanUp(int maxAge);
		void UpdateSkylights(crossplatform::DeviceContext &deviceContext);

		// The renderer lock: waits without time limit until it is free, then
		// records the holder's name (a string literal, stored, not copied).
		// Not re-entrant: a thread that holds it and asks again is refused
		// with a report, and Lock returns false.
		bool Lock(const char *holderName);
		void Unlock();
		// Meaningful to the thread that holds the lock, or after it let go.
		const char *GetLockHolder() const { return lock.GetHolder(); }
		bool IsLocked() const { return lock.IsHeld(); }
		bool IsLockedByThisThread() const { return lock.IsHeldByThisThread(); }

		// Holds the renderer lock for a scope, so that no return path keeps it.
		class LockGuard : public base::RenderLockGuard
		{
		public:
			LockGuard(CelvaneRenderer &renderer, const char *holderName) : RenderLockGuard(&renderer.lock, holderName) {}
		};

		// Views.
		int AddView(bool useExternalFramebuffer);
		// Takes the renderer lock itself.
		void RemoveView(int viewId);
		void SetAmortization(int viewId, int amortization);
		int GetAmortization(int viewId);
		// The diagnostic overlays' view cycles through the weather renderer's views.
		void SelectNextView();

		// Skylights, one per view id.
		void SetupSkylight(int viewId, int cubeSize, int mipCount, crossplatform::PixelFormat pixelFormat, const float *transform,
						   int shOrder, int updatePeriod, float blend, float exposure, float gamma, const crossplatform::vec3 &colour,
						   int blendAmortization, bool updateAllFaces, bool allMipsEveryUpdate);
		bool CopySkylight(crossplatform::DeviceContext &deviceContext, crossplatform::Texture *target, float *coefficients, int shOrder,
						  const float *transform, int updatePeriod, float blend, float exposure, float gamma,
						  const crossplatform::vec3 *groundColour, int blendAmortization, bool updateAllFaces, bool allMipsEveryUpdate);
		bool ProbeSkylight(crossplatform::DeviceContext &deviceContext, int viewId, int ignored, int z, crossplatform::int2 origin,
						   crossplatform::int2 size, crossplatform::vec4 *colours);

		// Fills x * y * z four-float colours for a sky keyframe; false, with
		// the buffer untouched, for sizes that are not positive or whose
		// product overflows, a null buffer or an unknown keyframe.
		bool FillColourTable(int keyframeUniqueId, int x, int y, int z, float *colours);
		// The same recorded on the given context (its frame number paces the read-back).
		bool FillColourTable(crossplatform::DeviceContext &deviceContext, int keyframeUniqueId, int x, int y, int z, float *colours);

		// Diagnostic overlays of the view just drawn, on the current target; the
		// depth texture is the host's (or null). Nothing is drawn, and no
		// profiling scope opened, while no overlay switch is on.
		void RenderOverlays(crossplatform::DeviceContext &deviceContext, crossplatform::Texture *depthTexture, float exposure, float gamma);

		// The direct path: a whole view drawn by the frame owner itself from the
		// camera registered for it (not owned).
		void SetCamera(int viewId, const crossplatform::CameraOutputInterface *camera);
		void RenderView(crossplatform::DeviceContext &deviceContext);
		void Render(crossplatform::DeviceContext &deviceContext, const crossplatform::CameraViewStruct &settings);
		void RenderMixedResolutionSky(crossplatform::DeviceContext &deviceContext, crossplatform::Texture *depthTexture,
									  const crossplatform::Viewport &depthViewport, float exposure, float gamma);
		void SetViewResolution(int viewId);
		void RenderTransparentTest(crossplatform::DeviceContext &deviceContext);
		// The sun's lens flare over the current target, with the sunlight at
		// the camera times the exposure; the direct path draws it after the sky.
		void RenderLensFlare(crossplatform::DeviceContext &deviceContext, float exposure);
		// Draws view 0 through its camera into a width x height texture (0 means
		// 1920 x 1080) and has the platform save it to the named file. False,
		// with a report, when there is no view 0, no camera for it, the renderer
		// lock is held (the view's removal takes it) or the size is out of range.
		bool SaveScreenshot(const char *filenameUtf8, int width, int height, float exposure, float gamma);

		BaseWeatherRenderer *GetWeatherRenderer() const { return weatherRenderer; }
		crossplatform::HdrRenderer *GetHdrRenderer() const { return hdrRenderer; }
		sky::OpticsRenderer *GetOpticsRenderer() const { return opticsRenderer; }
		terrain::BaseTerrainRenderer *GetTerrainRenderer() const { return terrainRenderer; }
		scene::BaseSceneRenderer *GetSceneRenderer() const { return sceneRenderer; }
		crossplatform::RenderPlatform *GetRenderPlatform() const { return renderPlatform; }
		crossplatform::MixedResolutionViewCache &GetViewCache() { return viewCache; }
		const std::map<int, Skylight *> &GetSkylights() const { return skylights; }
		crossplatform::BaseFramebuffer *GetEnvmapFramebuffer() const { return envmapFramebuffer; }
		crossplatform::BaseFramebuffer *GetMsaaFramebuffer() const { return msaaFramebuffer; }
		crossplatform::Effect *GetLightProbesEffect() const { return lightProbesEffect; }
		crossplatform::Effect *GetSolidEffect() const { return solidEffect; }
		crossplatform::Mesh *GetCubeMesh() const { return cubeMesh; }
		void SetMemoryInterface(base::MemoryInterface *m) { memoryInterface = m; }
		base::MemoryInterface *GetMemoryInterface() const { return memoryInterface; }

		bool computeRealTime = true;
		bool infraRed = false;
		crossplatform::vec3 infraRedParameters = {1000.0f, 2000.0f, 1000.0f};
		bool renderTerrain = true;
		// Off for a host that draws a lens flare of its own.
		bool renderLensFlare = true;
		bool useHdr = true;
		bool showHdrDebug = false;
		bool showCubemaps = false;
		bool showLightningOverlay = false;
		int forcedResolution = 0;
		bool showCompositingOverlay = false;
		bool showDepthOverlay = false;
		float exposureMultiplier = 1.0f;
		int numAntialiasingSamples = 1;
		int maxViewAgeFrames = 240;
		// The view whose weather framebuffer the overlays show; -1 the one being drawn.
		int compositingViewId = -1;
		int overlayCount = 0;
		// Set by PreRenderUpdate from the sky's daytime value; read-only for hosts.
		float referenceSpectralRadiance = 1.0f;

	protected:
		crossplatform::RenderPlatform *renderPlatform = nullptr;
		crossplatform::HdrRenderer *hdrRenderer = nullptr;
		crossplatform::MixedResolutionViewCache viewCache;
		BaseWeatherRenderer *weatherRenderer = nullptr;

	public:
		// Set by the owner after construction; not owned.
		Environment *environment = nullptr;

	protected:
		crossplatform::Effect *lightProbesEffect = nullptr;
		crossplatform::StructuredBuffer<crossplatform::vec4> lightProbeBuffer;
		sky::OpticsRenderer *opticsRenderer = nullptr;
		terrain::BaseTerrainRenderer *terrainRenderer = nullptr;
		scene::BaseSceneRenderer *sceneRenderer = nullptr;
		crossplatform::BaseFramebuffer *envmapFramebuffer = nullptr;
		crossplatform::BaseFramebuffer *msaaFramebuffer = nullptr;
		crossplatform::ConstantBuffer<crossplatform::LightProbeConstants> lightProbeConstants;
		base::MemoryInterface *memoryInterface = nullptr;

	public:
		// Host textures given by name through the plug-in renderer; not owned.
		crossplatform::Texture *loss2DTexture = nullptr;
		crossplatform::Texture *inscatter2DTexture = nullptr;
		crossplatform::Texture *cloudVisibilityTexture = nullptr;
		crossplatform::Texture *cloudShadowTexture = nullptr;
		crossplatform::Texture *skylightCubemapTexture = nullptr;
		crossplatform::Texture *cubemapTexture = nullptr;
		// Cloud-shadow placement properties of the plug-in renderer, in km.
		crossplatform::vec3 cloudShadowOriginKm = {0.0f, 0.0f, 0.0f};
		crossplatform::vec3 cloudShadowScaleKm = {800.0f, 800.0f, 800.0f};

	protected:
		std::map<int, const crossplatform::CameraOutputInterface *> cameras;
		base::Timer timer;

	public:
		std::string profilingText;

	protected:
		crossplatform::Effect *solidEffect = nullptr;
		crossplatform::ConstantBuffer<crossplatform::SolidConstants> solidConstants;
		crossplatform::Mesh *cubeMesh = nullptr;

	public:
		// Seconds, in double (a float steps by 1/8 s after three weeks);
		// passed to the weather renderer's update.
		double realTime = 0.0;
		int maxCpuProfileLevel = 3;
		int maxGpuProfileLevel = 6;
		// The frame number of the last once-per-frame update; -1 forces the next.
		int frameNumber = -1;
		bool renderSky = true;
		bool reverseDepth = true;
		bool recompileShadersPending = false;

	protected:
		// Holds the holder's name too, written only by the thread that holds it.
		base::RenderLock lock;

	public:
		// Wrappers of host textures, owned and filled by the plug-in renderer.
		std::map<std::string, crossplatform::Texture *> hostTextures;
		std::map<int, crossplatform::Texture *> cloudPlacementTextures;
		bool overrideTimeStep = false;
		float overrideTimeStepValue = 1.0f / 60.0f;
		bool onscreenProfiling = false;
		bool profilingEnabled = false;
		// The GPU profiler's timestamps between full barriers (see GpuProfiler::SetTimestampsWait).
		bool profilingBarriers = false;
		bool dumpProfilingText = false;

	protected:
		// Per-view skylight cubemaps, owned, ordered by view id.
		std::map<int, Skylight *> skylights;

	public:
		// Lighting at the origin, refreshed by every PreRenderUpdate.
		sky::LightingQueryResult cameraLighting;

	private:
		// The camera registered for the view, or null.
		const crossplatform::CameraOutputInterface *FindCamera(int viewId) const;
		void RenderSkylightOverlays(crossplatform::DeviceContext &deviceContext);
		void RenderCompositingPanels(crossplatform::DeviceContext &deviceContext, crossplatform::Texture *depthTexture,
									 const crossplatform::Viewport &viewport, int x, int y, int width, int height);
		// The allocator the sub-renderers came from, which gets them back.
		base::MemoryInterface *allocator = nullptr;
		// The skylights' own life cycle, with the skylight operations.
		void DeleteSkylights();
		void RecompileSkylights();
		// Deletes the first skylight, in view-id order, whose age in update periods exceeds maxAge.
		void DropStaleSkylight(int maxAge);
		void DeleteOwnedEffects();
	};
}

/*
 * Forwards Unity's calls to the one UnityGlue and carries the glue's finished frames on to the
 * plug-in's own frame exports. Unity first loads the plug-in with its registry, then fetches
 * callbacks to put into its command buffers. For each view, frame values are set ahead and a
 * callback with the view's event id then draws from them. Calls that reach the glue run inside
 * GuardExport under the name of their entry point.
 */
#include "Plugins/Unity/UnityExports.h"
#include "Plugins/Unity/UnityGlue.h"
#include "Plugins/UE4/PluginRenderInterface/FrameExports.h"
#include "Plugins/UE4/PluginRenderInterface/ExportGuard.h"
#include "Plugins/UE4/PluginRenderInterface/PluginLifeCycle.h"

namespace vanto::unity
{
	namespace
	{
		// The way out of the glue: it knows only the FrameCalls interface, and this class binds
		// that to the exports other hosts use as well. The frame's return code is passed back to
		// the glue.
		class ExportFrameCalls : public FrameCalls
		{
		public:
			int RenderFrame(RenderFrameStruct &frame) override { return StaticRenderFrame2(&frame); }
			void RenderOverlays(void *device, void *context, void *depthTexture, const float *viewMatrix, const float *overlayProjection,
								int viewId, void *colourTarget, const HostViewport *viewport) override
			{
				StaticRenderOverlays(device, context, depthTexture, viewMatrix, overlayProjection, viewId, colourTarget, viewport);
			}
		};

		// Unity's callback is a plain function pointer without user data, so this free function
		// finds the glue through its singleton.
		void OnGraphicsDeviceEvent(int deviceEvent)
		{
			GuardExport("OnGraphicsDeviceEvent", [&] { GetUnityGlue().OnDeviceEvent(deviceEvent); });
		}

		// Unity passes a callback nothing but the event id, so the mode is fixed at compile time:
		// each mode gets a function of its own, and all of them meet in UnityRenderEvent.
		template <int Mode>
		void RenderEventOfMode(int eventId)
		{
			UnityRenderEvent(eventId, Mode, nullptr);
		}

		template <int Mode>
		void RenderEventOfModeWithData(int eventId, void *data)
		{
			UnityRenderEvent(eventId, Mode, data);
		}

		// Gives Unity a valid function pointer to call where the plug-in has nothing to do.
		void StoreState(int) {}
	}

	UnityGlue &GetUnityGlue()
	{
		// Built before the glue, which keeps a reference to it; statics are destroyed in reverse
		// order, so it also outlives the glue.
		static ExportFrameCalls frames;
		static UnityGlue glue(GetPluginLifeCycle(), frames, OnGraphicsDeviceEvent);
		return glue;
	}
}

using vanto::GuardExport;
using vanto::unity::GetUnityGlue;

VANTO_PLUGIN_EXPORT void UnityPluginLoad(vanto::unity::InterfaceRegistry *registry)
{
	GuardExport("UnityPluginLoad", [&] { GetUnityGlue().Load(registry); });
}

VANTO_PLUGIN_EXPORT void UnityPluginUnload()
{
	GuardExport("UnityPluginUnload", [] { GetUnityGlue().Unload(); });
}

VANTO_PLUGIN_EXPORT void UnitySetGraphicsDevice() {}

VANTO_PLUGIN_EXPORT vanto::unity::RenderEventCallback UnityGetRenderEventFunc()
{
	return vanto::unity::RenderEventOfMode<vanto::unity::MODE_FRAME>;
}

VANTO_PLUGIN_EXPORT vanto::unity::RenderEventWithDataCallback UnityGetRenderEventFuncWithData()
{
	return vanto::unity::RenderEventOfModeWithData<vanto::unity::MODE_FRAME>;
}

VANTO_PLUGIN_EXPORT vanto::unity::RenderEventCallback UnityGetOverlayFunc()
{
	return vanto::unity::RenderEventOfMode<vanto::unity::MODE_OVERLAYS>;
}

VANTO_PLUGIN_EXPORT vanto::unity::RenderEventWithDataCallback UnityGetOverlayFuncWithData()
{
	return vanto::unity::RenderEventOfModeWithData<vanto::unity::MODE_OVERLAYS>;
}

VANTO_PLUGIN_EXPORT vanto::unity::RenderEventCallback UnityGetPostTranslucentFunc()
{
	return vanto::unity::RenderEventOfMode<vanto::unity::MODE_POST_TRANSLUCENT>;
}

VANTO_PLUGIN_EXPORT vanto::unity::RenderEventWithDataCallback UnityGetPostTranslucentFuncWithData()
{
	return vanto::unity::RenderEventOfModeWithData<vanto::unity::MODE_POST_TRANSLUCENT>;
}

VANTO_PLUGIN_EXPORT vanto::unity::RenderEventCallback UnityGetStoreStateFunc()
{
	return vanto::unity::StoreState;
}

// Only stores values for the view; drawing waits for a render event whose id names the same view.
VANTO_PLUGIN_EXPORT void UnitySetRenderFrameValues(int viewId, const float *viewMatrices, const float *projectionMatrices,
												   const float *overlayProjection, void *depthTexture, const int *depthViewports,
												   const int *viewports, int flags, float exposure, float gamma, int frameNumber, int options,
												   void **colourTexture)
{
	GuardExport("UnitySetRenderFrameValues", [&] {
		GetUnityGlue().SetRenderFrameValues(viewId, viewMatrices, projectionMatrices, overlayProjection, depthTexture, depthViewports, viewports,
											flags, exposure, gamma, frameNumber, options, colourTexture);
	});
}

// All the callbacks above that draw end here. The forms without data pass null, and the glue then
// works from the stored frame values alone.
VANTO_PLUGIN_EXPORT void UnityRenderEvent(int eventId, int mode, void *data)
{
	GuardExport("UnityRenderEvent", [&] { GetUnityGlue().RenderEvent(eventId, mode, data); });
}

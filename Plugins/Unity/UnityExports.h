#pragma once
// Unity's entry points into the plug-in (see UnityGlue.h).
#include "Plugins/Unity/UnityInterfaces.h"
#include "Plugins/UE4/PluginRenderInterface/PluginEntry.h"

VANTO_PLUGIN_EXPORT void UnityPluginLoad(vanto::unity::InterfaceRegistry *registry);
VANTO_PLUGIN_EXPORT void UnityPluginUnload();
VANTO_PLUGIN_EXPORT void UnitySetGraphicsDevice();
// Render-event callbacks for Unity's command buffers: frames (mode 0),
// overlays (mode 1) and the pass after translucent geometry (mode 2); the
// forms with data take Unity's colour and depth render buffers.
VANTO_PLUGIN_EXPORT vanto::unity::RenderEventCallback UnityGetRenderEventFunc();
VANTO_PLUGIN_EXPORT vanto::unity::RenderEventWithDataCallback UnityGetRenderEventFuncWithData();
VANTO_PLUGIN_EXPORT vanto::unity::RenderEventCallback UnityGetOverlayFunc();
VANTO_PLUGIN_EXPORT vanto::unity::RenderEventWithDataCallback UnityGetOverlayFuncWithData();
VANTO_PLUGIN_EXPORT vanto::unity::RenderEventCallback UnityGetPostTranslucentFunc();
VANTO_PLUGIN_EXPORT vanto::unity::RenderEventWithDataCallback UnityGetPostTranslucentFuncWithData();
// A callback that does nothing.
VANTO_PLUGIN_EXPORT vanto::unity::RenderEventCallback UnityGetStoreStateFunc();
VANTO_PLUGIN_EXPORT void UnitySetRenderFrameValues(int viewId, const float *viewMatrices, const float *projectionMatrices,
												   const float *overlayProjection, void *depthTexture, const int *depthViewports,
												   const int *viewports, int flags, float exposure, float gamma, int frameNumber, int options,
												   void **colourTexture);
VANTO_PLUGIN_EXPORT void UnityRenderEvent(int eventId, int mode, void *data);

#pragma once
// The C exports a host calls every frame: frames and overlays of one view
// drawn into the host's targets, and the host's views.
#include "Plugins/UE4/PluginRenderInterface/PluginEntry.h"
#include "Plugins/UE4/PluginRenderInterface/RenderFrameStruct.h"

namespace vanto
{
	// The record that the exports taking separate arguments fill.
	RenderFrameStruct MakeCallRecord(void *device, void *context, int viewId, const float *view, const float *projection,
									 void *nativeDepthTexture, void *colourTarget);
}

// 0 when drawn or when the call only prepared device objects or the
// renderer; 50 without a device (in the record or handed over), a command
// buffer or the view's matrices.
VANTO_PLUGIN_EXPORT int StaticRenderFrame2(vanto::RenderFrameStruct *frame);
VANTO_PLUGIN_EXPORT int StaticRenderFrame(void *device, void *context, int viewId, const float *viewMatrix, const float *projection,
										  void *nativeDepthTexture, void *colourTarget, const vanto::HostViewport *depthViewports,
										  const vanto::HostViewport *targetViewports, int frameFlags, float exposure, float gamma,
										  int frameNumber, uint64_t lastArgument);
VANTO_PLUGIN_EXPORT void StaticRenderOverlays2(vanto::RenderFrameStruct *frame);
VANTO_PLUGIN_EXPORT void StaticRenderOverlays(void *device, void *context, void *nativeDepthTexture, const float *viewMatrix,
											  const float *projection, int viewId, void *colourTarget, const vanto::HostViewport *viewports);
// The view id of a host's view key, made on first use; -1 without a renderer.
VANTO_PLUGIN_EXPORT int StaticGetOrAddView(const void *viewKey);
VANTO_PLUGIN_EXPORT void StaticRemoveView(int viewId);
VANTO_PLUGIN_EXPORT int StaticTick(float deltaTime);

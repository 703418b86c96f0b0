#pragma once
// The C exports of the host's skylights: a skylight cubemap with its
// spherical-harmonic probe, copied into the host's cubemap and buffer, and
// probed. Each host cube id is drawn as view id cube id + 100000. Codes: 0
// done; 50 without a platform, device objects, renderer or a skylight ready
// to copy; 10 (probe only) for a cube id never copied. A cube id outside 0 to
// INT_MAX - 100000 is reported: a copy answers 100, a probe 10. A copy whose
// exposure, gamma, orientation or ground colour is not finite, or whose
// exposure is negative, answers 100.
#include "Plugins/UE4/PluginRenderInterface/CopySkylightStruct.h"
#include "Plugins/UE4/PluginRenderInterface/PluginEntry.h"

// On Vulkan the context is a pointer to the host's VkCommandBuffer (null: the
// one handed over) and the target a VkImage, which is wrapped only when the
// record gives its cube size and pixel format.
VANTO_PLUGIN_EXPORT int StaticCopySkylight3(const vanto::CopySkylightStruct *copy);
// Version 1 of the record: ground colour given (or black), cube size and pixel format 0.
VANTO_PLUGIN_EXPORT int StaticCopySkylight2(void *context, int cubeId, float *probeColours, int order, void *texture,
											const float *orientation, int updatePeriodFrames, float blend, float exposure, float gamma,
											const float *groundColour);
VANTO_PLUGIN_EXPORT int StaticCopySkylight(void *context, int cubeId, float *probeColours, int order, void *texture,
										   const float *orientation, int updatePeriodFrames, float blend, float exposure, float gamma);
// The sky keyframe's colour table of x by y by z cells, 4 floats each (x
// fastest), read back from the GPU into the host's table of tableFloats
// floats. False, with the table untouched, for bad sizes, a table too small
// for them, an unknown id or while the read-back is still on its way (the
// table arrives a frame later: call again).
// Recorded into the command buffer handed over, like a skylight copy.
VANTO_PLUGIN_EXPORT bool StaticFillColourTable(int uniqueId, int x, int y, int z, float *table, int tableFloats);
// width x height texels of four floats from the skylight's probe at (x, y) of layer z.
VANTO_PLUGIN_EXPORT int StaticProbeSkylight(void *context, int cubeId, int ignored, int z, int x, int y, int width, int height,
											float *output);

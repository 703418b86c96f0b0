#pragma once
// The C exports of keyframes and storms. Keyframer types: 0 sky, 1 clouds,
// 2 2D clouds. Unique ids 10, 100 and 101 name the interpolated keyframes of
// the three keyframers: they can be read, not written or deleted. Without a
// renderer every export answers 0 or false and does nothing.
#include "Plugins/UE4/PluginRenderInterface/PluginEntry.h"

VANTO_PLUGIN_EXPORT int GetInterpolatedSkyKeyframeUniqueId();
VANTO_PLUGIN_EXPORT int GetInterpolatedCloudKeyframeUniqueId(int layer);
VANTO_PLUGIN_EXPORT int StaticRenderGetNumKeyframes(int keyframerType);
VANTO_PLUGIN_EXPORT int StaticRenderGetKeyframeByIndex(int keyframerType, int index);
// time in days; the new keyframe's unique id.
VANTO_PLUGIN_EXPORT int StaticRenderInsertKeyframe(int keyframerType, float time);
VANTO_PLUGIN_EXPORT bool StaticRenderDeleteKeyframe(int uniqueId);
VANTO_PLUGIN_EXPORT bool StaticRenderKeyframeHasFloat(int uniqueId, const char *name);
VANTO_PLUGIN_EXPORT bool StaticRenderKeyframeHasInt(int uniqueId, const char *name);
VANTO_PLUGIN_EXPORT bool StaticRenderKeyframeHasBool(int uniqueId, const char *name);
// A storm's unique id reads and writes the storm's floats and ints.
VANTO_PLUGIN_EXPORT float StaticRenderKeyframeGetFloat(int uniqueId, const char *name);
VANTO_PLUGIN_EXPORT int StaticRenderKeyframeGetInt(int uniqueId, const char *name);
VANTO_PLUGIN_EXPORT bool StaticRenderKeyframeGetBool(int uniqueId, const char *name);
VANTO_PLUGIN_EXPORT void StaticRenderKeyframeSetFloat(int uniqueId, const char *name, float value);
VANTO_PLUGIN_EXPORT void StaticRenderKeyframeSetInt(int uniqueId, const char *name, int value);
VANTO_PLUGIN_EXPORT void StaticRenderKeyframeSetBool(int uniqueId, const char *name, bool value);
VANTO_PLUGIN_EXPORT int GetNumStorms();
// The unique id of the storm active at the time (days), 0 when none.
VANTO_PLUGIN_EXPORT int GetStormAtTime(float time);
VANTO_PLUGIN_EXPORT int GetStormByIndex(int index);

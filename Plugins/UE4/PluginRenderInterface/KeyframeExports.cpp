/*
 * Carries a host's keyframe and storm calls to the plug-in renderer. Each export gives
 * RendererExport or NamedRendererExport its own name, a fallback if it returns a value, and a
 * lambda that makes the call on the renderer. The exports that look up a value by name use the
 * named helper. No state is kept here: a host obtains a unique id from one export and passes it to
 * the others.
 */
#include "Plugins/UE4/PluginRenderInterface/KeyframeExports.h"
#include "Plugins/UE4/PluginRenderInterface/RendererExport.h"

using vanto::NamedRendererExport;
using vanto::PluginCelvaneRenderer;
using vanto::RendererExport;

// The id is a constant, yet it is asked for through RendererExport, so a host gets 0 and not the
// id while there is no renderer.
VANTO_PLUGIN_EXPORT int GetInterpolatedSkyKeyframeUniqueId()
{
	return RendererExport("GetInterpolatedSkyKeyframeUniqueId", 0,
						  [](PluginCelvaneRenderer &) { return PluginCelvaneRenderer::kInterpolatedSkyKeyframe; });
}

VANTO_PLUGIN_EXPORT int GetInterpolatedCloudKeyframeUniqueId(int layer)
{
	// The id is worked out from the layer alone, and the renderer passed in goes unused. Capturing
	// by reference works because the helper returns the lambda's result, so the lambda has run
	// before the argument goes away.
	return RendererExport("GetInterpolatedCloudKeyframeUniqueId", 0,
						  [&](PluginCelvaneRenderer &) { return PluginCelvaneRenderer::InterpolatedCloudKeyframeId(layer); });
}

// An answer of 0 can mean an empty keyframer or no renderer.
VANTO_PLUGIN_EXPORT int StaticRenderGetNumKeyframes(int type)
{
	return RendererExport("StaticRenderGetNumKeyframes", 0, [&](PluginCelvaneRenderer &r) { return r.GetNumKeyframes(type); });
}

// 0 is the fallback, so a caller must test for it before using the answer as an id.
VANTO_PLUGIN_EXPORT int StaticRenderGetKeyframeByIndex(int type, int index)
{
	return RendererExport("StaticRenderGetKeyframeByIndex", 0, [&](PluginCelvaneRenderer &r) { return r.GetKeyframeByIndex(type, index); });
}

VANTO_PLUGIN_EXPORT int StaticRenderInsertKeyframe(int type, float time)
{
	return RendererExport("StaticRenderInsertKeyframe", 0, [&](PluginCelvaneRenderer &r) { return r.InsertKeyframe(type, time); });
}

VANTO_PLUGIN_EXPORT bool StaticRenderDeleteKeyframe(int uniqueId)
{
	return RendererExport("StaticRenderDeleteKeyframe", false, [&](PluginCelvaneRenderer &r) { return r.DeleteKeyframe(uniqueId); });
}

// The name goes to the helper, beside the fallback, and again to the renderer through the lambda.
VANTO_PLUGIN_EXPORT bool StaticRenderKeyframeHasFloat(int uniqueId, const char *name)
{
	return NamedRendererExport("StaticRenderKeyframeHasFloat", name, false,
							   [&](PluginCelvaneRenderer &r) { return r.KeyframeHasFloat(uniqueId, name); });
}

VANTO_PLUGIN_EXPORT bool StaticRenderKeyframeHasInt(int uniqueId, const char *name)
{
	return NamedRendererExport("StaticRenderKeyframeHasInt", name, false,
							   [&](PluginCelvaneRenderer &r) { return r.KeyframeHasInt(uniqueId, name); });
}

VANTO_PLUGIN_EXPORT bool StaticRenderKeyframeHasBool(int uniqueId, const char *name)
{
	return NamedRendererExport("StaticRenderKeyframeHasBool", name, false,
							   [&](PluginCelvaneRenderer &r) { return r.KeyframeHasBool(uniqueId, name); });
}

// A stored 0 and the fallback look the same, so the answer alone does not show that a value was
// read.
VANTO_PLUGIN_EXPORT float StaticRenderKeyframeGetFloat(int uniqueId, const char *name)
{
	return NamedRendererExport("StaticRenderKeyframeGetFloat", name, 0.0f,
							   [&](PluginCelvaneRenderer &r) { return r.KeyframeGetFloat(uniqueId, name); });
}

VANTO_PLUGIN_EXPORT int StaticRenderKeyframeGetInt(int uniqueId, const char *name)
{
	return NamedRendererExport("StaticRenderKeyframeGetInt", name, 0, [&](PluginCelvaneRenderer &r) { return r.KeyframeGetInt(uniqueId, name); });
}

VANTO_PLUGIN_EXPORT bool StaticRenderKeyframeGetBool(int uniqueId, const char *name)
{
	return NamedRendererExport("StaticRenderKeyframeGetBool", name, false,
							   [&](PluginCelvaneRenderer &r) { return r.KeyframeGetBool(uniqueId, name); });
}

// The setters return nothing and so pass no fallback; a host gets no sign that a write was not
// carried out.
VANTO_PLUGIN_EXPORT void StaticRenderKeyframeSetFloat(int uniqueId, const char *name, float value)
{
	NamedRendererExport("StaticRenderKeyframeSetFloat", name, [&](PluginCelvaneRenderer &r) { r.KeyframeSetFloat(uniqueId, name, value); });
}

VANTO_PLUGIN_EXPORT void StaticRenderKeyframeSetInt(int uniqueId, const char *name, int value)
{
	NamedRendererExport("StaticRenderKeyframeSetInt", name, [&](PluginCelvaneRenderer &r) { r.KeyframeSetInt(uniqueId, name, value); });
}

VANTO_PLUGIN_EXPORT void StaticRenderKeyframeSetBool(int uniqueId, const char *name, bool value)
{
	NamedRendererExport("StaticRenderKeyframeSetBool", name, [&](PluginCelvaneRenderer &r) { r.KeyframeSetBool(uniqueId, name, value); });
}

VANTO_PLUGIN_EXPORT int GetNumStorms()
{
	return RendererExport("GetNumStorms", 0, [](PluginCelvaneRenderer &r) { return r.GetNumStorms(); });
}

// No storm at that time and no renderer both give 0.
VANTO_PLUGIN_EXPORT int GetStormAtTime(float time)
{
	return RendererExport("GetStormAtTime", 0, [&](PluginCelvaneRenderer &r) { return r.GetStormAtTime(time); });
}

VANTO_PLUGIN_EXPORT int GetStormByIndex(int index)
{
	return RendererExport("GetStormByIndex", 0, [&](PluginCelvaneRenderer &r) { return r.GetStormByIndex(index); });
}

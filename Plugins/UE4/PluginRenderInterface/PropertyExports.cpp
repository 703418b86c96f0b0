// The property exports: each hands its arguments to the plug-in renderer and
// answers its result, or its fallback while there is no renderer.
#include "Plugins/UE4/PluginRenderInterface/PropertyExports.h"
#include "Plugins/UE4/PluginRenderInterface/RendererExport.h"
#include "Plugins/UE4/PluginRenderInterface/InterfaceCodes.h"
#include "Plugins/UE4/PluginRenderInterface/PluginCelvaneRenderer.h"
#include "Plugins/UE4/PluginRenderInterface/PropertyNameMatching.h"

#include "Base/Reports.h"

#include <algorithm>
#include <cstring>

using vanto::PluginCelvaneRenderer;
using vanto::RendererExport;

VANTO_PLUGIN_EXPORT bool StaticGetRenderBool(const char *name)
{
	return RendererExport("StaticGetRenderBool", false, [&](PluginCelvaneRenderer &r) { return r.GetBool(name); });
}

VANTO_PLUGIN_EXPORT float StaticGetRenderFloat(const char *name)
{
	return RendererExport("StaticGetRenderFloat", 0.0f, [&](PluginCelvaneRenderer &r) { return r.GetFloat(name); });
}

// The unnamed count is dropped here, so GetInt receives params without a length: the caller must
// supply as many values as the name reads.
VANTO_PLUGIN_EXPORT int StaticGetRender(const char *name, int, const float *params)
{
	return RendererExport("StaticGetRender", 0, [&](PluginCelvaneRenderer &r) { return r.GetInt(name, params); });
}

VANTO_PLUGIN_EXPORT int StaticGetRenderInt(const char *name, int count, const float *params)
{
	int answer = 0;
	// Tried first and outside RendererExport, so a host can ask for record sizes before a renderer
	// exists. The bool says whether the name was such a query; any other name falls through to
	// StaticGetRender.
	if (vanto::GuardExport("StaticGetRenderInt", false, [&] { return vanto::AnswerSizeofQuery(name, answer); }))
		return answer;
	return StaticGetRender(name, count, params);
}

VANTO_PLUGIN_EXPORT int StaticGetRenderString(const char *name, char *buffer, int size)
{
	return RendererExport("StaticGetRenderString", 0, [&](PluginCelvaneRenderer &r) {
		int length = 0;
		const char *text = r.GetString(name, &length);
		if (buffer && size > 0)
		{
			// One byte is kept for the terminating zero: a text of 10 characters with a size of 4
			// copies 3 characters and the zero, and a size of 1 writes just the zero.
			const int n = std::min(length, size - 1);
			std::memcpy(buffer, text, size_t(n));
			buffer[n] = 0;
		}
		// The uncut length, 10 in that case, tells a host that the text was truncated (result >=
		// size), or, asked for with a null buffer, how much to allocate: length + 1 bytes.
		return length;
	});
}

// Without a renderer every name is answered false, so a host should not remember a refusal it got
// before the renderer was made.
VANTO_PLUGIN_EXPORT bool StaticHasRenderFloat(const char *name)
{
	return RendererExport("StaticHasRenderFloat", false, [&](PluginCelvaneRenderer &r) { return r.HasRenderFloat(name); });
}

VANTO_PLUGIN_EXPORT bool StaticHasRenderInt(const char *name)
{
	return RendererExport("StaticHasRenderInt", false, [&](PluginCelvaneRenderer &r) { return r.HasRenderInt(name); });
}

VANTO_PLUGIN_EXPORT int StaticGetEnum(const char *name)
{
	return vanto::GuardExport("StaticGetEnum", 0, [&] { return int(vanto::GetEnum(name)); });
}

VANTO_PLUGIN_EXPORT void StaticGet(int code, float *buffer)
{
	if (!buffer)
		return;
	// Without a renderer the value reads as zero, within the code's own size:
	// the caller's buffer is only as large as the code's kind.
	if (!RendererExport("StaticGet", false, [&](PluginCelvaneRenderer &r) {
			// For a code of kind Int, such as 5001, the float pointer is just the address of a
			// 32-bit int. The true below tells a completed read from the fallback, which leads to
			// the zeroing: 12 bytes for 4001, none for 1001.
			r.Get(vanto::PropertyEnum(code), buffer);
			return true;
		}))
		std::memset(buffer, 0, vanto::PropertyBufferSize(code));
}

VANTO_PLUGIN_EXPORT void StaticSet(int code, const float *values)
{
	// values must cover PropertyBufferSize(code) bytes: one float for 2001, three for 4001, one
	// int for 5001.
	RendererExport("StaticSet", [&](PluginCelvaneRenderer &r) { r.Set(vanto::PropertyEnum(code), values); });
}

VANTO_PLUGIN_EXPORT void StaticSetRenderBool(const char *name, bool value)
{
	if (!name)
	{
		VANTO_WARN << "StaticSetRenderBool: no property name" << std::endl;
		return;
	}
	// Matched as a whole name in any case: "DiagnosticMode" is taken here, while
	// "render:DiagnosticMode" goes on to the renderer, because the prefix is not stripped first.
	if (vanto::properties::IsOneOf(name, "diagnosticmode"))
	{
		vanto::GuardExport("StaticSetRenderBool", [&] { vanto::SetDiagnosticMode(value); });
		return;
	}
	RendererExport("StaticSetRenderBool", [&](PluginCelvaneRenderer &r) { r.SetBool(name, value); });
}

// Without a renderer the value is dropped, not kept for later, so a host has to set it again once
// the renderer exists. The same holds for the other setters that go through RendererExport.
VANTO_PLUGIN_EXPORT void StaticSetRenderInt(const char *name, int value)
{
	RendererExport("StaticSetRenderInt", [&](PluginCelvaneRenderer &r) { r.SetInt(name, value); });
}

VANTO_PLUGIN_EXPORT void StaticSetRenderFloat(const char *name, float value)
{
	RendererExport("StaticSetRenderFloat", [&](PluginCelvaneRenderer &r) { r.SetFloat(name, value); });
}

VANTO_PLUGIN_EXPORT void StaticSetRenderString(const char *name, const char *value)
{
	RendererExport("StaticSetRenderString", [&](PluginCelvaneRenderer &r) { r.SetString(name, value); });
}

VANTO_PLUGIN_EXPORT void StaticSetRender(const char *name, int count, const float *values)
{
	RendererExport("StaticSetRender", [&](PluginCelvaneRenderer &r) { r.Set(name, count, values); });
}

VANTO_PLUGIN_EXPORT void StaticSetMatrix4x4(const char *name, const float *matrix16)
{
	RendererExport("StaticSetMatrix4x4", [&](PluginCelvaneRenderer &r) { r.SetMatrix4x4(name, matrix16); });
}

VANTO_PLUGIN_EXPORT bool StaticTriggerAction(const char *name)
{
	return RendererExport("StaticTriggerAction", false, [&](PluginCelvaneRenderer &r) { return r.TriggerAction(name); });
}

VANTO_PLUGIN_EXPORT int StaticSetRenderTexture(const char *name, void *nativeTexture)
{
	return RendererExport("StaticSetRenderTexture", int(vanto::RESULT_NOT_READY), [&](PluginCelvaneRenderer &r) {
		r.SetTexture(name, nativeTexture, 0, 0, 0, int(vanto::ExternalTexture::kUnknownState));
		return int(vanto::RESULT_DONE);
	});
}

VANTO_PLUGIN_EXPORT int StaticSetRenderTexture2(const char *name, const vanto::ExternalTexture *texture)
{
	return RendererExport("StaticSetRenderTexture2", int(vanto::RESULT_NOT_READY), [&](PluginCelvaneRenderer &r) {
		if (!texture)
			VANTO_WARN << "StaticSetRenderTexture2: no texture record; nothing changed" << std::endl;
		else
			r.SetTexture(name, texture->texture, texture->width, texture->height, texture->pixelFormat, int(texture->GetHostState()));
		// RESULT_DONE says that a renderer took the call, not that a texture was set: a null
		// record gives it too.
		return int(vanto::RESULT_DONE);
	});
}

#pragma once
// The C exports that read and write the plug-in renderer's properties by name
// and by code. Without a renderer each answers false, 0 or nothing.
#include "Plugins/UE4/PluginRenderInterface/ExternalTexture.h"
#include "Plugins/UE4/PluginRenderInterface/PluginEntry.h"

VANTO_PLUGIN_EXPORT bool StaticGetRenderBool(const char *name);
VANTO_PLUGIN_EXPORT float StaticGetRenderFloat(const char *name);
// params: the count (not read) and the 32-bit values some names read.
VANTO_PLUGIN_EXPORT int StaticGetRender(const char *name, int count, const float *params);
// Also answers "sizeof:" followed by a record name.
VANTO_PLUGIN_EXPORT int StaticGetRenderInt(const char *name, int count, const float *params);
// Copies at most size - 1 characters and a terminating zero into the buffer
// (when it is not null and size is positive); returns the text's whole length.
VANTO_PLUGIN_EXPORT int StaticGetRenderString(const char *name, char *buffer, int size);
VANTO_PLUGIN_EXPORT bool StaticHasRenderFloat(const char *name);
VANTO_PLUGIN_EXPORT bool StaticHasRenderInt(const char *name);
// Needs no renderer.
VANTO_PLUGIN_EXPORT int StaticGetEnum(const char *name);
// The buffer holds what the code's kind needs (PropertyBufferSize); without a
// renderer that much of it is zeroed.
VANTO_PLUGIN_EXPORT void StaticGet(int code, float *buffer);
VANTO_PLUGIN_EXPORT void StaticSet(int code, const float *values);
// "diagnosticmode" acts on the plug-in itself and needs no renderer.
VANTO_PLUGIN_EXPORT void StaticSetRenderBool(const char *name, bool value);
VANTO_PLUGIN_EXPORT void StaticSetRenderInt(const char *name, int value);
VANTO_PLUGIN_EXPORT void StaticSetRenderFloat(const char *name, float value);
VANTO_PLUGIN_EXPORT void StaticSetRenderString(const char *name, const char *value);
VANTO_PLUGIN_EXPORT void StaticSetRender(const char *name, int count, const float *values);
VANTO_PLUGIN_EXPORT void StaticSetMatrix4x4(const char *name, const float *matrix16);
VANTO_PLUGIN_EXPORT bool StaticTriggerAction(const char *name);
// A host texture by name; 0, or 50 without a renderer. The first form gives no size, format or state.
VANTO_PLUGIN_EXPORT int StaticSetRenderTexture(const char *name, void *nativeTexture);
VANTO_PLUGIN_EXPORT int StaticSetRenderTexture2(const char *name, const vanto::ExternalTexture *texture);

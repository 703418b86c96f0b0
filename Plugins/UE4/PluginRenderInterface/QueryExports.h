#pragma once
// The C exports of the plug-in renderer's queries, lightning, point lights and
// cloud placement. Positions are pointers to three floats in metres. Without
// a renderer a query's result is marked invalid and the others answer 0.
#include "Plugins/UE4/PluginRenderInterface/PluginEntry.h"
#include "Plugins/UE4/PluginRenderInterface/QueryRequest.h"

namespace vanto::clouds
{
	struct VolumeQueryResult;
	struct LineQueryResult;
}
namespace vanto::sky
{
	struct LightingQueryResult;
}

VANTO_PLUGIN_EXPORT void StaticCloudPointQuery(int id, const float *position, vanto::clouds::VolumeQueryResult *result);
VANTO_PLUGIN_EXPORT void StaticCloudLineQuery(int id, const float *start, const float *end, vanto::clouds::LineQueryResult *result);
VANTO_PLUGIN_EXPORT void StaticLightingQuery(int id, const float *position, vanto::sky::LightingQueryResult *result);
// "Cloudiness" or "Cloud", "Precipitation", "Rain" or "Snow", "CloudShadow".
VANTO_PLUGIN_EXPORT float StaticGetRenderFloatAtPosition(const char *name, const float *position);
VANTO_PLUGIN_EXPORT float StaticGetFloatAtPosition(int code, const float *position, int queryId);
VANTO_PLUGIN_EXPORT void StaticProcessQueries(int count, vanto::QueryRequest *requests);
// The new strike's id, or 0 (no storm now, or a null pointer).
VANTO_PLUGIN_EXPORT int StaticSpawnLightning(const float *start, const float *end, float magnitude, const float *colour);
VANTO_PLUGIN_EXPORT int StaticSpawnLightning2(const float *start, const float *end, float magnitude, const float *colour);
// Bolts written; 0 before device objects are ready, for a null buffer or a capacity below 1.
VANTO_PLUGIN_EXPORT int StaticGetLightningBolts(vanto::LightningBoltRecord *bolts, int capacity);
// offset and scale: two floats each, (0, 0) when null. 0 when placed (or, for
// a null texture, removed); 100, with a report, for a texture the platform
// cannot read the size and format of (every bare VkImage); 50 without a renderer.
VANTO_PLUGIN_EXPORT int StaticSetCloudPlacementTexture(int layer, void *nativeTexture, const float *offset, const float *scale);
VANTO_PLUGIN_EXPORT void StaticSetPointLight(int id, const float *position, float radius, float value, const float *irradiance);
// Accepted for hosts that call them; the renderer has no cloud spheres and
// exports no cloud geometry, so both do nothing.
VANTO_PLUGIN_EXPORT void CloudSphereInteraction(int id, void *first, void *second, float value);
VANTO_PLUGIN_EXPORT void StaticExportCloudLayerToGeometry(void *target, int layer);

// The query, lightning, point-light and cloud-placement exports.
#include "Plugins/UE4/PluginRenderInterface/QueryExports.h"
#include "Plugins/UE4/PluginRenderInterface/InterfaceCodes.h"
#include "Plugins/UE4/PluginRenderInterface/PluginCelvaneRenderer.h"
#include "Plugins/UE4/PluginRenderInterface/RendererExport.h"

using vanto::PluginCelvaneRenderer;
using vanto::RendererExport;

namespace
{
	// Without a renderer a result is marked invalid and otherwise left as the host passed it.
	template <typename Result, typename Query>
	void AnswerQuery(const char *exportName, Result *result, Query &&query)
	{
		// The query returns nothing, so the body answers true itself; the fallback false then
		// means that the query did not run to its end.
		const bool answered = RendererExport(exportName, false, [&](PluginCelvaneRenderer &r) {
			query(r);
			return true;
		});
		// A null result is passed over here. After a query that ran, valid stays as the query left
		// it.
		if (!answered && result)
			result->valid = 0;
	}

	// Null gives (0, 0) for a scale as well as for an offset, not (1, 1).
	vanto::crossplatform::vec2 Pair(const float *v) { return v ? vanto::crossplatform::vec2(v[0], v[1]) : vanto::crossplatform::vec2(0.0f, 0.0f); }
}

VANTO_PLUGIN_EXPORT void StaticCloudPointQuery(int id, const float *position, vanto::clouds::VolumeQueryResult *result)
{
	AnswerQuery("StaticCloudPointQuery", result, [&](PluginCelvaneRenderer &r) { r.CloudPointQuery(id, position, result); });
}

VANTO_PLUGIN_EXPORT void StaticCloudLineQuery(int id, const float *start, const float *end, vanto::clouds::LineQueryResult *result)
{
	AnswerQuery("StaticCloudLineQuery", result, [&](PluginCelvaneRenderer &r) { r.CloudLineQuery(id, start, end, result); });
}

VANTO_PLUGIN_EXPORT void StaticLightingQuery(int id, const float *position, vanto::sky::LightingQueryResult *result)
{
	AnswerQuery("StaticLightingQuery", result, [&](PluginCelvaneRenderer &r) { r.LightingQuery(id, position, result); });
}

VANTO_PLUGIN_EXPORT float StaticGetRenderFloatAtPosition(const char *name, const float *position)
{
	return RendererExport("StaticGetRenderFloatAtPosition", 0.0f, [&](PluginCelvaneRenderer &r) { return r.GetFloatAtPosition(name, position); });
}

// Takes a code from StaticGetEnum, so a host that asks often need not pass the name each time. The
// 0 given without a renderer looks the same as a real value of 0.
VANTO_PLUGIN_EXPORT float StaticGetFloatAtPosition(int code, const float *position, int queryId)
{
	return RendererExport("StaticGetFloatAtPosition", 0.0f,
						[&](PluginCelvaneRenderer &r) { return r.GetFloatAtPositionByEnum(vanto::PropertyEnum(code), position, queryId); });
}

VANTO_PLUGIN_EXPORT void StaticProcessQueries(int count, vanto::QueryRequest *requests)
{
	RendererExport("StaticProcessQueries", [&](PluginCelvaneRenderer &r) { r.ProcessQueries(count, requests); });
}

VANTO_PLUGIN_EXPORT int StaticSpawnLightning(const float *start, const float *end, float magnitude, const float *colour)
{
	// The last argument is fixed at 0, as the export has no parameter for it.
	return RendererExport("StaticSpawnLightning", 0, [&](PluginCelvaneRenderer &r) { return r.SpawnLightning(start, end, magnitude, colour, 0.0f); });
}

VANTO_PLUGIN_EXPORT int StaticSpawnLightning2(const float *start, const float *end, float magnitude, const float *colour)
{
	// The pointers are checked before the renderer is looked up, so a null one gives 0, the same
	// answer as no strike.
	return start && end && colour ? StaticSpawnLightning(start, end, magnitude, colour) : 0;
}

VANTO_PLUGIN_EXPORT int StaticGetLightningBolts(vanto::LightningBoltRecord *bolts, int capacity)
{
	// Asked before the renderer is used, and under its own guard because this call lies outside
	// RendererExport. Returning 0 here leaves bolts unwritten.
	if (!vanto::GuardExport("StaticGetLightningBolts", false, [] { return vanto::GetPluginLifeCycle().AreDeviceObjectsReady(); }))
		return 0;
	return RendererExport("StaticGetLightningBolts", 0, [&](PluginCelvaneRenderer &r) { return r.GetLightningBolts(bolts, capacity); });
}

VANTO_PLUGIN_EXPORT int StaticSetCloudPlacementTexture(int layer, void *nativeTexture, const float *offset, const float *scale)
{
	return RendererExport("StaticSetCloudPlacementTexture", int(vanto::RESULT_NOT_READY), [&](PluginCelvaneRenderer &r) {
		// The bool becomes a code in which 0 is success: true gives 0, false 100, and no renderer
		// 50, so a host must compare with 0 rather than test for truth. Both pairs are read inside
		// the body, thus not at all without a renderer.
		return r.SetCloudPlacementTexture(layer, nativeTexture, Pair(offset), Pair(scale)) ? int(vanto::RESULT_DONE) : int(vanto::RESULT_FAILED);
	});
}

VANTO_PLUGIN_EXPORT void StaticSetPointLight(int id, const float *position, float radius, float value, const float *irradiance)
{
	RendererExport("StaticSetPointLight", [&](PluginCelvaneRenderer &r) { r.SetPointLight(id, position, radius, value, irradiance); });
}

VANTO_PLUGIN_EXPORT void CloudSphereInteraction(int id, void *first, void *second, float value)
{
	RendererExport("CloudSphereInteraction", [&](PluginCelvaneRenderer &r) { r.CloudSphereInteraction(id, first, second, value); });
}

// The second parameter is unnamed because its value is ignored; it remains so that the signature
// matches what hosts call.
VANTO_PLUGIN_EXPORT void StaticExportCloudLayerToGeometry(void *target, int)
{
	RendererExport("StaticExportCloudLayerToGeometry", [&](PluginCelvaneRenderer &r) { r.ExportCloudLayerToGeometry(target); });
}

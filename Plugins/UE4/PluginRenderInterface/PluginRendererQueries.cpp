// The host's cloud and lighting queries. A query stores its position under
// the caller's id and answers with what the renderer computed for that id on
// an earlier frame; the first answer for a new id is invalid.
#include "Plugins/UE4/PluginRenderInterface/PluginCelvaneRenderer.h"
#include "Plugins/UE4/PluginRenderInterface/PluginRendererOwners.h"
#include "Plugins/UE4/PluginRenderInterface/PropertyNameMatching.h"

#include "Base/Reports.h"

namespace vanto
{
	using properties::IsOneOf;
	using properties::Owners;

	namespace
	{
		crossplatform::vec3 Kilometres(const float metres[3]) { return crossplatform::vec3(metres[0], metres[1], metres[2]) * 0.001f; }

		// What every query does first: false when there is no result to fill
		// or an input is missing; a result that is given reads invalid until filled.
		template <class Result>
		bool StartQuery(Result *result, bool inputsGiven)
		{
			if (!result)
				return false;
			result->valid = 0;
			return inputsGiven;
		}
	}

	void PluginCelvaneRenderer::CloudPointQuery(int id, const float position[3], clouds::VolumeQueryResult *result)
	{
		if (!StartQuery(result, position != nullptr))
			return;
		if (clouds::BaseCloudRenderer *cloudRenderer = Owners(*this).cloudRenderer)
			*result = cloudRenderer->GetVolumeQuery(id, Kilometres(position));
	}

	void PluginCelvaneRenderer::CloudLineQuery(int id, const float start[3], const float end[3], clouds::LineQueryResult *result)
	{
		LockGuard guard(*this, "CloudLineQuery");
		if (!StartQuery(result, start && end))
			return;
		if (clouds::BaseCloudRenderer *cloudRenderer = Owners(*this).cloudRenderer)
			*result = cloudRenderer->GetLineQuery(id, Kilometres(start), Kilometres(end));
	}

	void PluginCelvaneRenderer::LightingQuery(int id, const float position[3], sky::LightingQueryResult *result)
	{
		if (!StartQuery(result, position != nullptr))
			return;
		if (sky::BaseSkyRenderer *skyRenderer = Owners(*this).skyRenderer)
			skyRenderer->GetLightingQuery(*result, id, crossplatform::vec3(position[0], position[1], position[2]));
	}

	float PluginCelvaneRenderer::GetFloatAtPosition(const char *name, const float position[3])
	{
		enum class Quantity
		{
			None,
			Cloudiness,
			Precipitation,
			CloudShadow
		};
		// The lock covers the query too: the frame writes the answers it reads.
		LockGuard guard(*this, "GetFloatAtPosition");
		Quantity quantity = Quantity::None;
		if (IsOneOf(name, "Cloudiness|Cloud"))
			quantity = Quantity::Cloudiness;
		else if (IsOneOf(name, "Precipitation|Rain|Snow"))
			quantity = Quantity::Precipitation;
		else if (IsOneOf(name, "CloudShadow"))
			quantity = Quantity::CloudShadow;
		else
			VANTO_WARN_ONCE << "PluginCelvaneRenderer::GetFloatAtPosition, value '" << (name ? name : "(null)") << "' not found" << std::endl;
		// An answer not yet computed holds zeros: no cloud, no rain, full shadow.
		clouds::VolumeQueryResult result;
		switch (quantity)
		{
		case Quantity::Cloudiness:
			CloudPointQuery(kCloudinessQueryId, position, &result);
			return result.density;
		case Quantity::Precipitation:
			CloudPointQuery(kPrecipitationQueryId, position, &result);
			return result.precipitation;
		case Quantity::CloudShadow:
			CloudPointQuery(kCloudShadowQueryId, position, &result);
			return 1.0f - result.directLight;
		default:
			return 0.0f;
		}
	}

	void PluginCelvaneRenderer::ProcessQueries(int count, QueryRequest *requests)
	{
		if (!requests)
			return;
		for (int i = 0; i < count; ++i)
		{
			QueryRequest &request = requests[i];
			if (request.type != QueryRequest::kCloudPointQuery)
				continue;
			clouds::VolumeQueryResult result;
			CloudPointQuery(request.queryId, request.position, &result);
			request.precipitation = result.precipitation;
			request.valid = result.valid != 0;
		}
	}
}

// The sky's colours at an altitude, for hosts and tools that light things of
// their own. Each is worked out anew from the sky keyframer and returned by
// value: no value is kept between calls or shared between renderers.
#include "Weather/BaseWeatherRenderer.h"

#include "Sky/SkyKeyframer.h"

namespace vanto::clouds
{
	namespace
	{
		crossplatform::vec4 Opaque(const crossplatform::vec3 &c) { return crossplatform::vec4(c.x, c.y, c.z, 1.0f); }
	}

	crossplatform::vec4 BaseWeatherRenderer::GetSunlightColour(float altitudeKm) const
	{
		sky::SkyKeyframer *sky = GetSkyKeyframer();
		if (!sky || !sky->IsInitialized())
			return crossplatform::vec4(1.0f, 1.0f, 1.0f, 1.0f);
		return Opaque(sky->GetSunlightAt(sky->GetTime(), altitudeKm));
	}

	crossplatform::vec4 BaseWeatherRenderer::GetSkyLookupColour(float altitudeKm) const
	{
		sky::SkyKeyframer *sky = GetSkyKeyframer();
		if (!sky || !sky->IsInitialized())
			return crossplatform::vec4(1.0f, 1.0f, 1.0f, 1.0f);
		const sky::float4 c = sky->GetAmbient(altitudeKm);
		return crossplatform::vec4(c.x, c.y, c.z, c.w);
	}

	crossplatform::vec4 BaseWeatherRenderer::GetMoonlightColour(float altitudeKm) const
	{
		sky::SkyKeyframer *sky = GetSkyKeyframer();
		if (!sky || !sky->IsInitialized())
			return crossplatform::vec4(0.0f, 0.0f, 0.0f, 1.0f);
		return Opaque(sky->GetMoonlightAt(sky->GetTime(), altitudeKm));
	}
}

/*
 * Works out single texels of a slot's light table by asking the atmosphere model for its light at
 * the texel's altitude. The moon's colour is first freed of its phase, then shared by the
 * moonlight and ambient rows.
 */
#include "Sky/SkyLightTable.h"

#include <algorithm>

namespace vanto::sky
{
	using crossplatform::vec3;

	float LightTableAltitudeKm(int x, int width, float baseAltitudeKm, float maxAltitudeKm)
	{
		const float range = std::max(1.0f, maxAltitudeKm - baseAltitudeKm);
		// Texel centres: a width of 4 from 0 to 100 km gives 12.5, 37.5, 62.5 and 87.5 km.
		return baseAltitudeKm + range * (float(x) + 0.5f) / float(std::max(width, 1));
	}

	void GetLightTableTexel(AtmosphereInterface &atmosphere, const SkyGeneratorParameters &p, const float4 &wavelengthsNm,
							int x, int width, float4 rows[kLightTableRows])
	{
		const float h = LightTableAltitudeKm(x, width, p.shadowAltitudeKm, p.maxAltitudeKm);
		const vec3 irradiance(p.sunIrradiance.x, p.sunIrradiance.y, p.sunIrradiance.z);
		// The moon's colour without its phase, as the table cells take it.
		const float phase = atmosphere.GetMoonIlluminationFactor(p.directionToMoon, p.directionToSun);
		// A new moon has phase 0, which would divide by zero, so its colour is black.
		const vec3 moonColour = phase > 0.0f ? p.moonIrradiance / phase : vec3(0.0f, 0.0f, 0.0f);
		const vec3 sun = atmosphere.GetSunlight(h, irradiance, p.directionToSun, p.hazeStruct);
		const vec3 moon = atmosphere.GetMoonlight(h, p.directionToMoon, p.directionToSun, p.hazeStruct) * moonColour * irradiance;
		rows[0] = float4(sun.x, sun.y, sun.z, 0.0f);
		rows[1] = float4(moon.x, moon.y, moon.z, 0.0f);
		rows[2] = atmosphere.GetAmbientLight(wavelengthsNm, h, p.sunIrradiance, moonColour, p.starlight, p.directionToSun,
											 p.directionToMoon, p.hazeStruct, vec3(0.0f, 0.0f, 1.0f));
		// Only the last row carries a meaning in w.
		rows[2].w = 0.0f;
		rows[3] = atmosphere.GetTransmittanceToLight(h, p.directionToSun, p.hazeStruct);
	}
}

/*
 * Turns a viewer's altitude and elevation into distances, altitudes and haze amounts along a ray,
 * and turns transmittance into sun, moon and ambient light. The ray helpers work in double from
 * the planet's centre and read the current radius and thickness at each call, so nothing is cached
 * here. Transmittance, inscatter, skylight and phase come from virtual calls that a derived class
 * answers. The setters for radius, thickness and steps call a hook so that such a class can react.
 */
#include "Sky/AtmosphereModel.h"
#include "Base/StoreIfChanged.h"
#include "Sky/AtmosphericFormulas.h"

#include <algorithm>
#include <cmath>

namespace vanto::sky
{
	void AtmosphereModel::SetPlanetRadiusKm(float radiusKm)
	{
		if (base::StoreClamped(planetRadiusKm, radiusKm, 100.0f, 200000.0f))
			OnPlanetRadiusChanged();
	}

	void AtmosphereModel::SetAtmosphereThicknessKm(float thicknessKm)
	{
		if (base::StoreClamped(atmosphereThicknessKm, thicknessKm, 0.0f, 100.0f))
			OnAtmosphereThicknessChanged();
	}

	void AtmosphereModel::SetIntegrationSteps(int steps)
	{
		if (base::StoreClamped(integrationSteps, steps, 1, 100))
			OnIntegrationStepsChanged();
	}

	void AtmosphereModel::SetSunRadiusArcMinutes(float arcMinutes)
	{
		// No hook here, unlike the setters above: a derived class gets no notice of a new disc
		// size.
		sunRadiusArcMinutes = math::ClampOf(arcMinutes, 0.0f, 3600.0f);
	}

	void AtmosphereModel::SetMoonRadiusArcMinutes(float arcMinutes)
	{
		moonRadiusArcMinutes = math::ClampOf(arcMinutes, 0.0f, 3600.0f);
	}

	vec3 AtmosphereModel::GetDirectionToSunAt(double dayNumber, float latitude, float longitude)
	{
		// Goes through the virtual call, so one override of GetDirectionToSun serves both.
		return GetDirectionToSun(dayNumber, latitude, longitude);
	}

	vec3 AtmosphereModel::GetMoonlight(float altitudeKm, const vec3 &moonDirection, const vec3 &sunDirection,
									   const HazeStruct &haze)
	{
		const float4 transmittance = GetTransmittanceToLight(altitudeKm, moonDirection, haze);
		// One scalar scales all three channels, so any tint in the moonlight comes from the
		// transmittance.
		const float illumination = GetMoonIlluminationFactor(moonDirection, sunDirection);
		return vec3(transmittance.x, transmittance.y, transmittance.z) * illumination;
	}

	vec3 AtmosphereModel::GetSunlight(float altitudeKm, const vec3 &irradiance, const vec3 &sunDirection,
									  const HazeStruct &haze)
	{
		const float4 transmittance = GetTransmittanceToLight(altitudeKm, sunDirection, haze);
		return vec3(irradiance.x * transmittance.x, irradiance.y * transmittance.y, irradiance.z * transmittance.z);
	}

	// The phase is taken at cosine 0, a right angle to the light, wherever the sun and moon stand.
	float4 AtmosphereModel::GetAmbientLight(const float4 &wavelengthsNm, float altitudeKm, const float4 &irradiance,
											const vec3 &moonColour, const float4 &ambient, const vec3 &sunDirection,
											const vec3 &moonDirection, const HazeStruct &haze,
											const vec3 &overcastLayer)
	{
		// One sample of the column straight up, for direct and for sky light.
		constexpr float kUp = 1.5707963f, kWholeColumnKm = 100000.0f;
		const float4 insc = GetInscatter(true, altitudeKm, kUp, 0.0f, kWholeColumnKm, irradiance, moonColour,
										 ambient, sunDirection, moonDirection, haze, wavelengthsNm, overcastLayer,
										 false, 1);
		const float4 sky = GetSkylight(altitudeKm, kUp, 0.0f, kWholeColumnKm, irradiance, moonColour, ambient,
									   sunDirection, moonDirection, haze, wavelengthsNm, overcastLayer, false, 1);
		// The skylight's w (the Mie part of blue of the direct light) is not light.
		return insc * GetPhaseRatio(0.0f, insc.w, haze) + float4(sky.x, sky.y, sky.z, 0.0f);
	}

	float AtmosphereModel::GetLayerFactor(const vec3 &layer, float altitudeKm)
	{
		const float amount = layer.x, base = layer.y, thickness = layer.z;
		if (!(thickness > 0.0f))
			return altitudeKm <= base ? amount : 0.0f;
		// With amount 0.5, base 2 and thickness 4, altitude 1 clamps to the full 0.5 and altitude
		// 5 gives 0.5 * 1/4 = 0.125.
		return amount * math::ClampOf((base + thickness - altitudeKm) / thickness, 0.0f, 1.0f);
	}

	float AtmosphereModel::GetLayerAverage(const vec3 &layer, float h1Km, float h2Km)
	{
		const float amount = layer.x, base = layer.y, thickness = layer.z;
		const float lo = math::MinOf(h1Km, h2Km), hi = math::MaxOf(h1Km, h2Km);
		// Equal altitudes would divide by zero below, so the mean becomes the layer's value at
		// that point.
		if (hi == lo)
		{
			if (!(thickness > 0.0f))
				return lo <= base ? amount : 0.0f;
			return amount * math::ClampOf((base + thickness - lo) / thickness, 0.0f, 1.0f);
		}
		// Full amount below the base, then the linear fade integrated exactly.
		auto intoFade = [&](float h) { return math::MinOf(math::MaxOf(h - base, 0.0f), math::MaxOf(thickness, 0.0f)); };
		const float tLo = intoFade(lo), tHi = intoFade(hi);
		// For amount 1, base 1, thickness 2 and altitudes 0 to 3: 1 km below the base, plus 2 km
		// of fade, minus a correction of 1, over 3 km gives 2/3. Without thickness the fade terms
		// vanish.
		const float fadeCorrection = thickness > 0.0f ? (tLo * tLo - tHi * tHi) / (2.0f * thickness) : 0.0f;
		return amount * ((math::MinOf(hi, base) - math::MinOf(lo, base)) + (tHi - tLo) + fadeCorrection) / (hi - lo);
	}

	float AtmosphereModel::GetDistanceToSphere(float elevation, float altitudeKm, float sphereAltitudeKm,
											   bool farWhenRising) const
	{
		const double r = double(planetRadiusKm) + altitudeKm;
		const double Rs = double(planetRadiusKm) + sphereAltitudeKm;
		// Crossings solve t * t + B * t + C = 0. Straight up from the ground to a 64 km sphere, B
		// = 12756 and q = 12884, so t = 64. Double matters because C is a small difference of
		// large squares.
		const double B = 2.0 * r * std::sin(double(elevation));
		const double C = r * r - Rs * Rs;
		const double D = B * B - 4.0 * C;
		if (D < 0.0)
			return -1.0f;
		const double q = std::sqrt(D);
		// B + q >= 0 puts the near crossing at or behind the viewer, which leaves the far one.
		if ((farWhenRising && elevation >= 0.0f) || B + q >= 0.0)
			return float(0.5 * (q - B));
		return float(-0.5 * (B + q));
	}

	float AtmosphereModel::GetDistanceToSpace(float elevation, float altitudeKm)
	{
		return GetDistanceToSphere(elevation, altitudeKm, atmosphereThicknessKm, false);
	}

	float AtmosphereModel::GetDistanceToBelowGround(float elevation, float altitudeKm)
	{
		// Lying 1 km down, the sphere leaves a viewer on the ground outside it, so looking
		// straight down gives 1.
		return GetDistanceToSphere(elevation, altitudeKm, -1.0f, false);
	}

	double AtmosphereModel::GetPathLengthToTopKm(float elevation, float altitudeKm) const
	{
		const double r0 = double(planetRadiusKm) + altitudeKm;
		const double rTop = double(planetRadiusKm) + atmosphereThicknessKm;
		const double B = 2.0 * r0 * std::sin(double(elevation));
		const double D = B * B - 4.0 * (r0 * r0 - rTop * rTop);
		// Above the top looking away, the ray never enters.
		if (D < 0.0)
			return 0.0;
		// Above the top looking away, a ray whose line still cuts the sphere has both crossings
		// behind it; the clamp makes that 0.
		return math::MaxOf(0.5 * (std::sqrt(D) - B), 0.0);
	}

	double AtmosphereModel::GetAltitudeAlongRayKm(float elevation, float altitudeKm, double distanceKm) const
	{
		// Law of cosines about the planet's centre, so curvature counts: a level ray from the
		// ground is about 0.78 km up after 100 km.
		const double r0 = double(planetRadiusKm) + altitudeKm;
		return std::sqrt(r0 * r0 + distanceKm * distanceKm + 2.0 * r0 * distanceKm * std::sin(double(elevation))) -
			   planetRadiusKm;
	}

	float AtmosphereModel::GetHazeLength(float elevation, float altitudeKm, const HazeStruct &haze)
	{
		const int n = integrationSteps;
		// The step count is 0 until it is first set, and the division below needs at least 1.
		if (n <= 0)
			return 0.0f;
		const double lengthKm = GetPathLengthToTopKm(elevation, altitudeKm);
		const double stepKm = lengthKm / n;
		double sum = 0.0;
		for (int k = 0; k < n; k++)
		{
			// Samples sit mid-step: 4 steps over 64 km read the haze at 8, 24, 40 and 56 km along
			// the ray.
			const double h = GetAltitudeAlongRayKm(elevation, altitudeKm, (k + 0.5) * stepKm);
			sum += GetHazeFactor(float(h), haze) * stepKm;
		}
		return float(math::MaxOf(sum, 0.0));
	}
}

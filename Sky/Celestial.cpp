/*
 * Works out the values with which the sun, stars, moon, planets and galactic background are drawn.
 * The functions keep no changing state and can be called in any order, but some feed others:
 * CalcSunDisc's brightness goes into SunDiscTargetClamp, and StarElement's w into StarFlux.
 * Directions are z up or equatorial vectors, and the null, blank or out-of-range inputs that would
 * break a division or a root are caught where they arise.
 */
#include "Sky/Celestial.h"

#include "Geometry/Orientation.h"
#include "Sky/StarCatalogue.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vanto::sky
{
	using crossplatform::vec2;
	using crossplatform::vec3;
	using crossplatform::vec4;

	SunDisc CalcSunDisc(const vec3 &irradiance, float maxRadiance, bool adjustRadius)
	{
		SunDisc disc;
		vec3 sunlight(irradiance.x * kSunIrradianceToRadiance, irradiance.y * kSunIrradianceToRadiance,
					  irradiance.z * kSunIrradianceToRadiance);
		float m = std::max({sunlight.x, sunlight.y, sunlight.z});
		// Splits bright sunlight into a colour with largest component 1 and a brightness: (4, 2,
		// 1) becomes (1, 0.5, 0.25) times 4. Light already at or below 1 keeps its values with
		// brightness 1.
		if (m > 1.0f)
			sunlight = vec3(sunlight.x / m, sunlight.y / m, sunlight.z / m);
		else
			m = 1.0f;
		if (m > maxRadiance)
		{
			// Area grows with the square of the radius, so a radiance of 40000 capped at 10000
			// doubles the radius: four times the area at a quarter of the radiance.
			disc.radiusScale = adjustRadius && maxRadiance > 0.0f ? std::sqrt(m / maxRadiance) : 1.0f;
			m = maxRadiance;
		}
		disc.colour = vec4(sunlight.x, sunlight.y, sunlight.z, 1.0f);
		disc.discBrightness = m;
		return disc;
	}

	float CalcSunDiscClamp(float discBrightness, float brightness)
	{
		// A disc of 50000 drawn at brightness 0.001 would reach 50, so it is limited to 1000. A
		// zero brightness fails the test and is not divided by.
		return discBrightness * brightness >= 1.0f ? 1.0f / brightness : discBrightness;
	}

	float LargestTargetValue(crossplatform::PixelFormat format)
	{
		using crossplatform::PixelFormat;
		switch (format)
		{
		case PixelFormat::RGBA_32_FLOAT:
		case PixelFormat::RGB_32_FLOAT:
		case PixelFormat::RG_32_FLOAT:
		case PixelFormat::R_32_FLOAT:
		case PixelFormat::R_32_FLOAT_ALT1:
		case PixelFormat::R_32_FLOAT_ALT2:
			return std::numeric_limits<float>::max();
		case PixelFormat::R11G11B10_FLOAT:
			return 65024.0f;
		case PixelFormat::RGBA_8_SNORM:
		case PixelFormat::RGBA_8_UNORM:
		case PixelFormat::BC7_UNORM:
		case PixelFormat::RGBA_8_UNORM_SRGB:
		case PixelFormat::BGRA_8_UNORM:
		case PixelFormat::RGB_8_UNORM:
		case PixelFormat::RGB_8_SNORM:
		case PixelFormat::R_8_UNORM:
		case PixelFormat::R_8_SNORM:
			return 1.0f;
		default:
			return 65504.0f;
		}
	}

	float SunDiscTargetClamp(crossplatform::PixelFormat format, float discBrightness, float brightness)
	{
		const float largest = LargestTargetValue(format);
		// Catches zero, negative and NaN brightness before the division below.
		if (!(brightness > 0.0f))
			return discBrightness;
		if (largest <= 1.0f)
			return CalcSunDiscClamp(discBrightness, brightness);
		// FLT_MAX over a brightness below 1 overflows to infinity; the minimum brings it back to a
		// finite limit.
		return std::min(largest / brightness, std::numeric_limits<float>::max());
	}

	float SunLimbDarkening(float r)
	{
		if (!(r <= 1.0f))
			return 0.0f;
		// The maximum guards the root against a negative rounding result at the rim. The centre
		// comes out at 1 / 0.8 = 1.25 times the mean, the rim at 0.4 / 0.8 = 0.5.
		const float mu = std::sqrt(std::max(0.0f, 1.0f - r * r));
		return (1.0f - kSunLimbDarkening * (1.0f - mu)) / (1.0f - kSunLimbDarkening / 3.0f);
	}

	bool IsBlankStar(const Star &s)
	{
		// All three must be exactly zero, so a star at the origin of the coordinates with any
		// other magnitude is kept.
		return s.declination == 0.0 && s.rightAscension == 0.0 && s.magnitude == 0.0;
	}

	vec3 StarDirection(const Star &s)
	{
		// Angles are in radians, and the products are formed in double before rounding to float.
		const double a = s.rightAscension, e = s.declination;
		return vec3(float(std::cos(e) * std::cos(a)), float(std::cos(e) * std::sin(a)), float(std::sin(e)));
	}

	vec4 StarElement(const Star &s)
	{
		if (IsBlankStar(s))
			return vec4(0.0f, 0.0f, 0.0f, 0.0f);
		const vec3 d = StarDirection(s);
		// Magnitude 2 stores 0.135. Stars brighter than magnitude 0 all store 1, so StarFlux
		// cannot tell them apart.
		return vec4(100.0f * d.x, 100.0f * d.y, 100.0f * d.z, std::min(1.0f, float(std::exp(-s.magnitude))));
	}

	float StarFlux(float w)
	{
		// e^-m to 10^(-0.4 m): the power 0.4 ln 10.
		return std::pow(std::max(w, 0.0f), 0.92103404f);
	}

	float StarFootprint(float dx, float dy)
	{
		// A star centred on a pixel gives it a weight of about 0.44, and each direct neighbour
		// about 0.11.
		const float s2 = kStarFootprintSigma * kStarFootprintSigma;
		return std::exp(-(dx * dx + dy * dy) / (2.0f * s2)) / (2.0f * 3.14159265f * s2);
	}

	float MoonIlluminatedFraction(const vec3 &toSun, const vec3 &toMoon)
	{
		const float ls = std::sqrt(toSun.x * toSun.x + toSun.y * toSun.y + toSun.z * toSun.z);
		const float lm = std::sqrt(toMoon.x * toMoon.x + toMoon.y * toMoon.y + toMoon.z * toMoon.z);
		if (ls <= 0.0f || lm <= 0.0f)
			return 0.0f;
		// The sun is far enough for the directions from the moon and from the
		// observer to be the same: cos(phase angle) = -cos(elongation).
		const float cosElongation = (toSun.x * toMoon.x + toSun.y * toMoon.y + toSun.z * toMoon.z) / (ls * lm);
		// Opposite directions give 1 (full moon), a right angle 0.5, the same direction 0. The
		// clamp absorbs rounding in the quotient.
		return 0.5f * (1.0f - std::clamp(cosElongation, -1.0f, 1.0f));
	}

	math::Matrix4x4 PlanetOrientation(const vec3 &direction)
	{
		math::Orientation o;
		const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
		if (length > 0.0f)
		{
			const vec3 d(direction.x / length, direction.y / length, direction.z / length);
			// Azimuth is measured from +y toward +x, and elevation is negative for directions
			// above the horizon.
			const float azimuth = std::atan2(d.x, d.y), elevation = -std::asin(std::clamp(d.z, -1.0f, 1.0f));
			// The turn about the vertical must come first, because the tilt that follows is about
			// the x axis that this turn has moved.
			o.Rotate(3.14159f - azimuth, math::Vector3(0.0f, 0.0f, 1.0f));
			o.LocalRotate(1.570795f + elevation, math::Vector3(1.0f, 0.0f, 0.0f));
		}
		return o.GetMatrix();
	}

	const math::Matrix4x4 &GalacticToEquatorial()
	{
		// The rows are the galactic axes (centre, l = 90 degrees, north pole)
		// in equatorial coordinates.
		static const math::Matrix4x4 m(-0.0548755604f, -0.8734370902f, -0.4838350155f, 0.0f,
									   0.4941094279f, -0.4448296300f, 0.7469822445f, 0.0f,
									   -0.8676661490f, -0.1980763734f, 0.4559837762f, 0.0f,
									   0.0f, 0.0f, 0.0f, 1.0f);
		return m;
	}

	// z is the sine of the elevation only for a unit direction, so the caller must pass one.
	bool AboveHorizon(const vec3 &direction, float horizonSine) { return direction.z >= horizonSine; }

	vec2 BackgroundTexCoord(const vec3 &g)
	{
		const float longitude = std::atan2(g.y, g.x);
		// The floor under the length lets a null direction through as latitude 0, which lands in
		// the middle of the texture.
		const float latitude = std::asin(std::clamp(g.z / std::max(1e-30f, std::sqrt(g.x * g.x + g.y * g.y + g.z * g.z)), -1.0f, 1.0f));
		// Longitude 90 degrees maps to u = 0.25, and the north pole to v = 0.
		return vec2(0.5f - longitude / (2.0f * 3.14159265f), 0.5f - latitude / 3.14159265f);
	}
}

/*
 * Mixes two sky keyframes into a third. Plain values are mixed linearly, while sun and moon angles
 * pass through direction vectors, which avoids a jump where the azimuth wraps.
 * InterpolateKeyframeValues runs three parts that write separate fields, so a caller may run them
 * in any order with the same inputs. The output may also be one of the two inputs.
 */
#include "Sky/SkyKeyframeInterpolation.h"
#include "Sky/Ephemeris.h"

#include <algorithm>
#include <cmath>

namespace vanto::sky
{
	namespace
	{
		float Lerp(float a, float b, float f)
		{
			// This form gives exactly a at 0 and exactly b at 1. f is not clamped, so values
			// outside that range extrapolate.
			return (1.0f - f) * a + f * b;
		}

		crossplatform::vec3 Lerp(const crossplatform::vec3 &a, const crossplatform::vec3 &b, float f)
		{
			return {Lerp(a.x, b.x, f), Lerp(a.y, b.y, f), Lerp(a.z, b.z, f)};
		}
	}

	void InterpolateAzimuthElevation(float f, float azimuth1, float elevation1, float azimuth2, float elevation2,
									 float &azimuth, float &elevation)
	{
		// Azimuths 3 and -3 at elevation 0 blend halfway to a direction at about pi, where a
		// linear mix would give 0.
		float4 d1 = DirectionFromAzimuthElevation(azimuth1, elevation1);
		float4 d2 = DirectionFromAzimuthElevation(azimuth2, elevation2);
		float4 d = slerp(d1, d2, f);
		// The floor prevents a division by zero: a zero vector stays zero and comes out as azimuth
		// 0, elevation 0.
		d /= std::max(length(d), 1e-7f);
		azimuth = std::atan2(d.x, d.y);
		// Rounding can leave z a hair outside [-1, 1].
		elevation = std::asin(std::clamp(d.z, -1.0f, 1.0f));
	}

	void InterpolateKeyframeValues(SkyKeyframe &out, const SkyKeyframe &k1, const SkyKeyframe &k2, float f)
	{
		InterpolateKeyframeScalars(out, k1, k2, f);
		InterpolateSunAngles(out, k1, k2, f);
		InterpolateMoonAngles(out, k1, k2, f);
	}

	void InterpolateKeyframeScalars(SkyKeyframe &out, const SkyKeyframe &k1, const SkyKeyframe &k2, float f)
	{
		out.daytime = Lerp(k1.daytime, k2.daytime, f);
		out.Haze = Lerp(k1.Haze, k2.Haze, f);
		out.HazeBaseKm = Lerp(k1.HazeBaseKm, k2.HazeBaseKm, f);
		out.HazeScaleKm = Lerp(k1.HazeScaleKm, k2.HazeScaleKm, f);
		out.HazeEccentricity = Lerp(k1.HazeEccentricity, k2.HazeEccentricity, f);
		out.SeaLevelTemperatureK = Lerp(k1.SeaLevelTemperatureK, k2.SeaLevelTemperatureK, f);
		out.StoreAsColours = Lerp(k1.StoreAsColours, k2.StoreAsColours, f);
		out.Mie = k1.Mie * (1.0f - f) + k2.Mie * f;
		out.Horizon = Lerp(k1.Horizon, k2.Horizon, f);
		out.Zenith = Lerp(k1.Zenith, k2.Zenith, f);
		// If either keyframe's Mie was set by hand, the mix computed above has to stand and not be
		// derived from the haze.
		out.AutoMie = k1.AutoMie && k2.AutoMie;
		out.automaticSunPosition = false;
		out.automaticMoonPosition = false;
	}

	void InterpolateSunAngles(SkyKeyframe &out, const SkyKeyframe &k1, const SkyKeyframe &k2, float f)
	{
		// The inputs go by value: out may be k1 or k2.
		InterpolateAzimuthElevation(f, k1.SunAzimuth, k1.SunElevation, k2.SunAzimuth, k2.SunElevation, out.SunAzimuth,
									out.SunElevation);
	}

	void InterpolateMoonAngles(SkyKeyframe &out, const SkyKeyframe &k1, const SkyKeyframe &k2, float f)
	{
		InterpolateAzimuthElevation(f, k1.MoonAzimuth, k1.MoonElevation, k2.MoonAzimuth, k2.MoonElevation, out.MoonAzimuth,
									out.MoonElevation);
	}
}

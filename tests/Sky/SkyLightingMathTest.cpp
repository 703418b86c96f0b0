#include "Sky/AirLightDirection.h"
#include "Sky/SkyLightingMath.h"
#include "Sky/SolarIrradiance.h"
#include "support/Pi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using vanto::crossplatform::vec3;
using vanto::test::kDegrees;
using vanto::test::kPiF;
namespace sky = vanto::sky;

namespace
{
	vec3 FromElevation(float azimuthDegrees, float elevationDegrees)
	{
		const float a = azimuthDegrees * kDegrees, e = elevationDegrees * kDegrees;
		return vec3(std::sin(a) * std::cos(e), std::cos(a) * std::cos(e), std::sin(e));
	}

	float Angle(const vec3 &a, const vec3 &b) { return std::acos(std::clamp(a.x * b.x + a.y * b.y + a.z * b.z, -1.0f, 1.0f)); }

	// A direction arcMinutes away from +y, toward +x.
	vec3 Offset(float arcMinutes)
	{
		float a = arcMinutes * 3.1415927f / 180.0f / 60.0f;
		return vec3(std::sin(a), std::cos(a), 0.0f);
	}
}

TEST(SkyLightingMath, SlerpDirection)
{
	vec3 x(1, 0, 0), y(0, 1, 0);
	vec3 half = sky::SlerpDirection(x, y, 0.5f);
	EXPECT_NEAR(std::sqrt(0.5f), half.x, 1e-6f);
	EXPECT_NEAR(std::sqrt(0.5f), half.y, 1e-6f);
	vec3 end = sky::SlerpDirection(x, y, 1.0f);
	EXPECT_NEAR(0.0f, end.x, 1e-6f);
	EXPECT_NEAR(1.0f, end.y, 1e-6f);
	vec3 same = sky::SlerpDirection(y, y, 0.3f);
	EXPECT_NEAR(1.0f, same.y, 1e-6f);
	vec3 opposite = sky::SlerpDirection(x, vec3(-1, 0, 0), 0.25f);
	EXPECT_NEAR(std::cos(3.1415927f * 0.25f), opposite.x, 1e-5f);
}

// The tables' single scattering takes the phase of the sun through civil
// twilight, where the sunlit air above outshines a moon high in the sky by
// hundreds of times, and turns to the moon with the sky's dominant light,
// without a jump; with the moon down it stays the sun's.
TEST(SkyLightingMath, TheAirTakesThePhaseOfTheLightThatOutshinesTheOther)
{
	const vec3 moon = FromElevation(250.0f, 45.0f), moonDown = FromElevation(250.0f, -10.0f);
	struct Case
	{
		const char *what;
		float sunElevationDegrees;
		vec3 toMoon;
		float towardSun; // 1 the sun's direction, 0 the moon's
	};
	const Case cases[] = {
		{"day", 20.0f, moon, 1.0f},
		{"sunset", 0.0f, moon, 1.0f},
		{"civil twilight", -3.0f, moon, 1.0f},
		{"end of civil twilight", -6.0f, moon, 1.0f},
		{"height -0.19", std::asin(-0.19f) / kDegrees, moon, 1.0f},
		{"height -0.195: half way", std::asin(-0.195f) / kDegrees, moon, 0.5f},
		{"nautical twilight", -12.0f, moon, 0.0f},
		{"night", -40.0f, moon, 0.0f},
		{"night, moon down", -40.0f, moonDown, 1.0f},
		{"civil twilight, moon down", -3.0f, moonDown, 1.0f},
	};
	for (const Case &c : cases)
	{
		const vec3 sun = FromElevation(110.0f, c.sunElevationDegrees);
		const vec3 light = sky::AirLightDirection(sun, c.toMoon);
		const float span = Angle(c.toMoon, sun);
		EXPECT_NEAR(Angle(light, c.toMoon), c.towardSun * span, 2e-3f) << c.what;
		EXPECT_NEAR(Angle(light, sun), (1.0f - c.towardSun) * span, 2e-3f) << c.what;
		EXPECT_NEAR(light.x * light.x + light.y * light.y + light.z * light.z, 1.0f, 1e-5f) << c.what;
	}
	// From nautical twilight to sunset the light moves along the great
	// circle no faster than the sun's height sets (all of the span over 0.01
	// of it), so the sky shows no jump as the sun gives way to the moon.
	const vec3 opposite = FromElevation(290.0f, 10.0f);
	constexpr int kSteps = 1000;
	constexpr float kLow = -0.21f, kHigh = 0.0f;
	auto sunAt = [](float height) { return FromElevation(110.0f, std::asin(height) / kDegrees); };
	vec3 last = sky::AirLightDirection(sunAt(kLow), opposite);
	for (int i = 1; i <= kSteps; i++)
	{
		const float height = kLow + (kHigh - kLow) * float(i) / float(kSteps);
		const vec3 light = sky::AirLightDirection(sunAt(height), opposite);
		EXPECT_LT(Angle(light, last), (kHigh - kLow) / float(kSteps) / 0.01f * kPiF + 1e-3f) << "height " << height;
		last = light;
	}
}

TEST(SkyLightingMath, SunVisibleFraction)
{
	const vec3 sun = Offset(0.0f);
	struct Case
	{
		vec3 moon;
		float expected;
	};
	const Case cases[] = {
		{vec3(0, -1, 0), 1.0f},											   // behind the observer
		{sun, 0.0f},													   // centred
		{Offset(40.0f), 1.0f},											   // apart
		{Offset(16.0f), 1.0f - (2.0f * std::acos(0.5f) - std::sqrt(3.0f) / 2.0f) / kPiF}, // centre on the rim
	};
	for (const Case &c : cases)
		EXPECT_NEAR(c.expected, sky::CalcSunVisibleFraction(sun, 16.0f, c.moon, 16.0f), 2e-3f) << c.moon.x;
	EXPECT_NEAR(0.609f, sky::CalcSunVisibleFraction(sun, 16.0f, Offset(16.0f), 16.0f), 1e-3f);
	// Closer overlaps dim more.
	EXPECT_LT(sky::CalcSunVisibleFraction(sun, 16.0f, Offset(8.0f), 16.0f),
			  sky::CalcSunVisibleFraction(sun, 16.0f, Offset(24.0f), 16.0f));
}

TEST(SkyLightingMath, HazeStructAndColours)
{
	sky::SkyKeyframe k;
	k.Haze = 3.0f;
	k.HazeBaseKm = 1.0f;
	k.SeaLevelTemperatureK = 270.0f;
	sky::HazeStruct h = sky::MakeHazeStruct(k, sky::float4(1, 2, 3, 0), sky::float4(0.06f, 0.04f, 0.01f, 0), 0.05f);
	EXPECT_EQ(3.0f, h.haze);
	EXPECT_EQ(1.0f, h.hazeBaseKm);
	EXPECT_EQ(0.5f, h.hazeScaleKm);
	EXPECT_EQ(0.82f, h.hazeEccentricity);
	EXPECT_EQ(0.0046f, h.mie.x);
	EXPECT_EQ(2.0f, h.rayleigh.y);
	EXPECT_EQ(0.04f, h.ozone.y);
	EXPECT_EQ(0.05f, h.ozoneStrength);
	EXPECT_EQ(270.0f, h.seaLevelTemperatureK);

	sky::float4 w = sky::GetDefaultColourWavelengthsNm();
	EXPECT_EQ(630.0f, w.x);
	EXPECT_EQ(540.0f, w.y);
	EXPECT_EQ(450.0f, w.z);
	EXPECT_EQ(0.0f, w.w);
	vec3 irradiance = sky::GetSolarIrradianceRgb(w);
	EXPECT_FLOAT_EQ(float(sky::SolarIrradianceAtWavelength(630.0)), irradiance.x);
	EXPECT_NEAR(1.66633f, irradiance.x, 1e-4f);
}

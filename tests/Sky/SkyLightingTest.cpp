/*
 * Checks a small sky's keyframer: its light directions, moonlight, shadow altitude, overcast and
 * ambient light. The tests set a time, sun, moon, keyframe or cloud layer, call Update and compare
 * the getters with values worked out from the inputs or the subdivision records. Where records are
 * used, the one at the ring position and the one in slot 1 are blended by the interpolation at the
 * current time, so both must be read after the same Update. Direction overrides are followed by
 * Reset and then Update before a result is read.
 */
#include "Base/RuntimeError.h"
#include "Sky/CloudOvercastInterface.h"
#include "Sky/SkyKeyframer.h"
#include "Sky/SkyLightingMath.h"
#include "SizedSky.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>

#include <cmath>

using vanto::crossplatform::vec2;
using vanto::crossplatform::vec3;
using vanto::sky::float4;
using vanto::sky::SkyKeyframer;
using vanto::sky::SkySubdivision;
using vanto::test::SmallSky;
namespace sky = vanto::sky;

namespace
{
	// Stands in for the cloud layer.
	struct FixedOvercast : sky::CloudOvercastInterface
	{
		vec3 value{0.0f, 0.0f, 1.0f};
		// Mutable so that the const GetOvercast can note its argument; -1 means that nothing has
		// asked yet.
		mutable double askedTime = -1.0;
		vec3 GetOvercast(double t) const override
		{
			askedTime = t;
			return value;
		}
	};

	// A tolerance of 0 demands exact equality, which the checks for zero vectors rely on.
	void ExpectNear(const vec3 &a, const vec3 &b, float tolerance)
	{
		EXPECT_NEAR(a.x, b.x, tolerance);
		EXPECT_NEAR(a.y, b.y, tolerance);
		EXPECT_NEAR(a.z, b.z, tolerance);
	}
}

TEST(SkyLighting, DirectionToLightRefusesToRunBeforeTheFirstUpdate)
{
	SmallSky s;
	EXPECT_THROW(s.k.GetDirectionToLight(), vanto::base::RuntimeError);
	// The lighting state reads as zeros, quietly.
	vanto::test::StreamCapture err(std::cerr);
	ExpectNear(vec3(0.0f, 0.0f, 0.0f), s.k.GetDirectionToSun(), 0.0f);
	EXPECT_EQ("", err.str());
	// Ambient light waits for the ring.
	float4 a = s.k.GetAmbient(0.0f);
	EXPECT_EQ(0.0f, a.x + a.y + a.z + a.w);
}

TEST(SkyLighting, DominantLightTurnsFromSunToMoonJustBelowTheHorizon)
{
	SmallSky s;
	SkyKeyframer &k = s.k;
	const float moonElevation = 0.7f;
	// Sun elevations whose z is -0.19 (all sun), -0.195 (half way) and -0.2 (all moon).
	struct Case
	{
		float sunZ;
		float f;
	} cases[] = {{-0.19f, 1.0f}, {-0.195f, 0.5f}, {-0.2f, 0.0f}, {0.5f, 1.0f}};
	for (const Case &c : cases)
	{
		// The override takes an elevation, so asin turns the wanted height into one and the sun's
		// z comes back as c.sunZ.
		k.OverrideSunDirection(1.0f, std::asin(c.sunZ));
		k.OverrideMoonDirection(-2.0f, moonElevation);
		k.Reset();
		k.Update();
		vec3 sun = k.GetDirectionToSun(), moon = k.GetDirectionToMoon();
		EXPECT_NEAR(c.sunZ, sun.z, 1e-5f);
		// The blend starts at the moon, so a share of 1 gives the sun and 0 the moon. At a height
		// of -0.195 the share is (-0.195 + 0.2) / 0.01 = 0.5.
		vec3 expected = sky::SlerpDirection(moon, sun, c.f);
		ExpectNear(expected, k.GetDirectionToLight(), 2e-3f);
		ExpectNear(expected, k.GetDirectionToLightAt(k.GetTime()), 2e-3f);
		EXPECT_NEAR(c.f, sky::DominantLightSunShare(sun), 1e-3f) << "the share of the sun in the light as the direction turns";
	}
}

TEST(SkyLighting, KeyframeDirectionsAndMissingAtmosphere)
{
	SmallSky s;
	SkyKeyframer &k = s.k;
	sky::SkyKeyframe *kf = k.GetSkyKeyframe(2);
	// With the automatic position left on, the ephemeris would decide and the two angles set next
	// would not be what is tested.
	kf->automaticSunPosition = false;
	kf->SunAzimuth = 0.5f;
	kf->SunElevation = 0.25f;
	vec3 d = k.GetKeyframeDirectionToSun(2);
	// Azimuth turns from +y toward +x and elevation lifts toward +z.
	ExpectNear(vec3(std::sin(0.5f) * std::cos(0.25f), std::cos(0.5f) * std::cos(0.25f), std::sin(0.25f)), d, 1e-6f);
	// Automatic keyframes follow the ephemeris at their daytime.
	vec3 moon = k.GetKeyframeDirectionToMoon(3);
	vec3 truth = k.GetAtmosphere().GetDirectionToMoon(k.GetDayNumber(k.GetKeyframeDaytime(3)), k.GetLatitudeRadians(),
													  k.GetLongitudeRadians());
	ExpectNear(truth, moon, 1e-6f);

	SkyKeyframer none(nullptr, SkyKeyframer::NoAtmosphere(), 8, 8, 300.0f);
	none.CreateKeyframe(0.0f);
	none.CreateKeyframe(0.5f);
	ExpectNear(vec3(0.0f, 0.0f, 0.0f), none.GetDirectionToSunAt(0.25f), 0.0f);
	ExpectNear(vec3(0.0f, 0.0f, 0.0f), none.GetKeyframeDirectionToSun(0), 0.0f);
}

TEST(SkyLighting, UnitBrightnessGivesTheMoonsPlainIrradiance)
{
	SmallSky s;
	SkyKeyframer &k = s.k;
	k.SetBrightnessPower(1.0f);
	k.Update();
	vec3 m = k.GetMoonIrradiance();
	ExpectNear(vec3(3.4f, 3.4f, 3.4f), m, 1e-5f);
	// Moonlight with its phase is that times the illumination factor of the moon.
	const SkySubdivision &r = k.GetSubdivisionRecord(k.GetRingPosition());
	float phase = k.GetAtmosphere().GetMoonIlluminationFactor(r.directionToMoon, r.directionToSun);
	const SkySubdivision &r2 = k.GetSubdivisionRecord(k.GetRing().Slot(1));
	float phase2 = k.GetAtmosphere().GetMoonIlluminationFactor(r2.directionToMoon, r2.directionToSun);
	float t = k.GetSubdivisionAtTime(k.GetTime()).interpolation;
	float4 moonlight = k.GetMoonlight();
	EXPECT_NEAR(3.4f * ((1.0f - t) * phase + t * phase2), moonlight.x, 1e-6f);
	EXPECT_EQ(0.0f, moonlight.w);
}

TEST(SkyLighting, ShadowAltitudeMapsTheShadowToZeroAndTheTopToOne)
{
	SmallSky s;
	SkyKeyframer &k = s.k;
	k.Update();
	vec2 so = k.GetShadowAltitudeScaleOffset();
	const SkySubdivision &r1 = k.GetSubdivisionRecord(k.GetRingPosition());
	const SkySubdivision &r2 = k.GetSubdivisionRecord(k.GetRing().Slot(1));
	float t = k.GetSubdivisionAtTime(k.GetTime()).interpolation;
	float b = (1.0f - t) * r1.shadowAltitudeKm + t * r2.shadowAltitudeKm;
	EXPECT_NEAR(0.0f, so.x * b + so.y, 1e-5f);
	// When less than 1 km lies between the shadow and the top, the scale is held at 1 and the top
	// no longer maps to 1, so the check is skipped.
	if (k.GetMaxAltitudeKm() - b >= 1.0f)
	{
		EXPECT_NEAR(1.0f, so.x * k.GetMaxAltitudeKm() + so.y, 1e-5f);
	}
	// A night sun puts the shadow above the tables: the denominator is held at 1.
	k.OverrideSunDirection(0.0f, -0.5f);
	k.Reset();
	k.Update();
	so = k.GetShadowAltitudeScaleOffset();
	// With a scale of 1, an offset of minus the top altitude means that the blended shadow
	// altitude is the top itself, so the top maps to 0 here.
	EXPECT_FLOAT_EQ(1.0f, so.x);
	EXPECT_FLOAT_EQ(-k.GetMaxAltitudeKm(), so.y);
}

TEST(SkyLighting, OvercastComesFromTheCloudLayer)
{
	SmallSky s;
	SkyKeyframer &k = s.k;
	k.SetTime(0.5f);
	k.Update();
	EXPECT_GT(k.GetKeyframeLightLevel(4), 0.0f);

	FixedOvercast clouds;
	clouds.value = vec3(1.0f, 1.0f, 2.0f);
	k.SetCloudKeyframer(&clouds);
	k.Update();
	// The layer's fraction is scaled by the effect strength.
	EXPECT_FLOAT_EQ(0.5f, k.GetOvercast().x);
	// Of the two components checked, x is halved from 1 to 0.5 while y passes through unchanged.
	EXPECT_FLOAT_EQ(1.0f, k.GetOvercast().y);
	// With the slots' tables made (until then the frame integrates its points directly).
	k.FinishTables();
	float4 cloudyAmbient = k.GetAmbient(1.0f);
	EXPECT_FLOAT_EQ(k.GetTime(), float(clouds.askedTime));
	// The light level of a keyframe asks the layer at the keyframe's time.
	k.GetKeyframeLightLevel(4);
	EXPECT_FLOAT_EQ(k.GetKeyframe(4)->time, float(clouds.askedTime));
	// The ambient light is the model's, for the records and the keyframer's overcast.
	const SkySubdivision &r1 = k.GetSubdivisionRecord(k.GetRingPosition());
	const SkySubdivision &r2 = k.GetSubdivisionRecord(k.GetRing().Slot(1));
	float t = k.GetSubdivisionAtTime(k.GetTime()).interpolation;
	const vec3 irr = k.GetSunIrradiance();
	// Rebuilds one record's ambient light from the keyframer's public inputs; the record's
	// brightness factor is applied last, before the two records are blended.
	auto ambientOf = [&](const SkySubdivision &r) {
		return k.GetAtmosphere().GetAmbientLight(k.GetColourWavelengthsNm(), 1.0f, float4(irr.x, irr.y, irr.z, 0.0f),
												 k.GetMoonColour() * k.GetMoonAlbedo(), k.GetStarlightColour(), r.directionToSun,
												 r.directionToMoon, k.MakeHazeStruct(r.keyframe), k.GetOvercast()) *
			   r.brightnessFactor;
	};
	float4 expected = ambientOf(r1) * (1.0f - t) + ambientOf(r2) * t;
	EXPECT_NEAR(expected.x, cloudyAmbient.x, 1e-5f * std::fabs(expected.x));
	EXPECT_NEAR(expected.z, cloudyAmbient.z, 1e-5f * std::fabs(expected.z));
	// The layer is declared after the sky and so is destroyed first; detaching it keeps the
	// keyframer from holding a dangling pointer.
	k.SetCloudKeyframer(nullptr);
}

// The ground below the horizon: where a view meets the planet, how the
// surface there is lit, and the sky's irradiance on level ground as the
// mean of the keyframer's radiance over the upper hemisphere.
#include "Sky/AtmosphericFormulas.h"
#include "Sky/GroundLight.h"
#include "Sky/SkyKeyframer.h"
#include "support/Pi.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vanto;
using vanto::test::kPiF;
using crossplatform::vec3;

namespace
{
	constexpr float kRadiusKm = 6378.0f;

	vec3 Unit(vec3 v) { return v / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
}

TEST(GroundLight, TheViewMeetsTheGroundWhereTheSphereLies)
{
	struct Case
	{
		const char *what;
		vec3 direction;
		float altitudeKm, distanceKm;
	};
	const Case exact[] = {
		{"straight down", vec3(0.0f, 0.0f, -1.0f), 1.0f, 1.0f},
		{"level: above the horizon", vec3(1.0f, 0.0f, 0.0f), 1.0f, -1.0f},
		{"up", vec3(0.0f, 0.0f, 1.0f), 1.0f, -1.0f},
		{"from the ground itself", vec3(0.0f, 0.0f, -1.0f), 0.0f, 0.0f},
	};
	for (const Case &c : exact)
		EXPECT_NEAR(sky::DistanceToGround(c.direction, c.altitudeKm, kRadiusKm), c.distanceKm, 1e-4f) << c.what;
	// Between straight down and the horizon (whose dip from 1 km is 0.0177
	// radians) the point reached lies on the planet, no farther than where
	// the horizon touches it.
	const float tangentKm = std::sqrt(2.0f * kRadiusKm + 1.0f);
	for (float dip : {1.0f, 0.1f, 0.02f, 0.0178f})
	{
		const vec3 v(std::cos(dip), 0.0f, -std::sin(dip));
		const float d = sky::DistanceToGround(v, 1.0f, kRadiusKm);
		const double x = double(d) * v.x, z = kRadiusKm + 1.0 + double(d) * v.z;
		EXPECT_NEAR(std::sqrt(x * x + z * z), kRadiusKm, 1e-3) << "dip " << dip;
		EXPECT_LE(d, tangentKm) << "dip " << dip;
	}
}

TEST(GroundLight, TheSunLightsTheGroundOnItsOwnTiltAndTheSkyEverywhere)
{
	sky::GroundLight light;
	light.sunlight = vec3(1.0f, 1.0f, 1.0f);
	light.diffuse = vec3(0.1f, 0.2f, 0.3f);
	// The sun on the horizon of the camera: the level ground below it has
	// only the sky's light, and ground 100 km toward the sun is tilted
	// toward it by 100 / R radians.
	light.toSun = vec3(1.0f, 0.0f, 0.0f);
	const vec3 down(0.0f, 0.0f, -1.0f);
	const vec3 below = sky::GroundRadiance(light, down, 1.0f, 1.0f, kRadiusKm);
	EXPECT_NEAR(below.x, 0.1f, 1e-5f);
	EXPECT_NEAR(below.z, 0.3f, 1e-5f);
	const vec3 toward = Unit(vec3(1.0f, 0.0f, -0.03f));
	const float d = sky::DistanceToGround(toward, 1.0f, kRadiusKm);
	ASSERT_GT(d, 0.0f);
	const vec3 far = sky::GroundRadiance(light, toward, d, 1.0f, kRadiusKm);
	EXPECT_NEAR(far.y - 0.2f, std::sin(d * toward.x / kRadiusKm), 2e-3f);
	// Straight under an overhead sun: the whole beam.
	light.toSun = vec3(0.0f, 0.0f, 1.0f);
	EXPECT_NEAR(sky::GroundRadiance(light, down, 1.0f, 1.0f, kRadiusKm).x, 1.1f, 1e-5f);
}

// The irradiance is the cosine-weighted integral of the radiance the
// composite shows: the quick quadrature agrees with a fine one.
TEST(GroundLight, TheSkysIrradianceIsItsRadianceOverTheHemisphere)
{
	sky::SkyKeyframer k(nullptr, nullptr, 32, 16, 300.0f);
	k.SetTime(0.4f);
	k.Update();
	k.FinishTables();
	k.Update();
	const vec3 quick = sky::SkyIrradianceOnLevelGround(k, 0.0f);
	const float maxKm = k.GetMaxDistanceKm();
	const vec3 toSun = k.GetDirectionToSun();
	ASSERT_GT(toSun.z, 0.2f);
	const sky::float4 ratio = k.GetMieRayleighRatio();
	const crossplatform::vec2 mieRatioOverRed(ratio.y / ratio.x, ratio.z / ratio.x);
	constexpr int kSteps = 128;
	vec3 fine(0.0f, 0.0f, 0.0f);
	for (int i = 0; i < kSteps; i++)
	{
		const float e = (float(i) + 0.5f) / float(kSteps) * kPiF / 2.0f;
		const sky::float4 insc = k.LookupInscatter(true, 0.0f, e, maxKm), skyl = k.LookupSkylight(0.0f, e, maxKm);
		for (int j = 0; j < kSteps; j++)
		{
			const float a = 2.0f * kPiF * (float(j) + 0.5f) / float(kSteps);
			const vec3 view(std::cos(e) * std::cos(a), std::cos(e) * std::sin(a), std::sin(e));
			const float cosine = view.x * toSun.x + view.y * toSun.y + view.z * toSun.z;
			const vec3 radiance = sky::PhaseWeightedInscatter(insc, skyl.w, cosine, mieRatioOverRed, k.GetHazeEccentricity()) +
								  vec3(skyl.x, skyl.y, skyl.z);
			// dw = cos(e) de da, weighted by the cosine from the zenith, sin(e).
			fine = fine + radiance * (std::sin(e) * std::cos(e) * (kPiF / 2.0f / kSteps) * (2.0f * kPiF / kSteps));
		}
	}
	EXPECT_GT(fine.z, fine.x) << "a clear sky's light is blue";
	EXPECT_NEAR(quick.x, fine.x, 0.01f * fine.x);
	EXPECT_NEAR(quick.y, fine.y, 0.01f * fine.y);
	EXPECT_NEAR(quick.z, fine.z, 0.01f * fine.z);
}

// A skylight's ground colour is its ground's albedo, each channel held to
// what a surface can give back; black, the colour of a host that names
// none, and a colour with nothing left after the holding keep the land's.
TEST(GroundLight, AGroundColourIsTheAlbedoOfACubesGround)
{
	const float nan = std::nanf("");
	const vec3 land(sky::kGroundAlbedo, sky::kGroundAlbedo, sky::kGroundAlbedo);
	struct Case
	{
		const char *what;
		vec3 colour, albedo;
	};
	const Case cases[] = {
		{"black", vec3(0.0f, 0.0f, 0.0f), land},
		{"a colour", vec3(0.5f, 0.3f, 0.1f), vec3(0.5f, 0.3f, 0.1f)},
		{"one channel", vec3(0.0f, 0.0f, 0.25f), vec3(0.0f, 0.0f, 0.25f)},
		{"beyond white and below black", vec3(3.0f, -1.0f, 0.5f), vec3(1.0f, 0.0f, 0.5f)},
		{"below black throughout", vec3(-1.0f, -0.5f, -2.0f), land},
		{"not a number", vec3(nan, 0.4f, nan), vec3(0.0f, 0.4f, 0.0f)},
	};
	for (const Case &c : cases)
		EXPECT_EQ(sky::GroundAlbedoOf(c.colour), c.albedo) << c.what;
	// The light it gives back per channel is the single albedo's.
	sky::SkyKeyframer keyframer(nullptr, nullptr, 32, 16, 300.0f);
	keyframer.SetTime(0.4f);
	keyframer.Update();
	const sky::GroundLight grey = sky::GetGroundLight(keyframer, 0.5f), tinted = sky::GetGroundLight(keyframer, vec3(0.5f, 0.25f, 0.0f));
	EXPECT_EQ(tinted.sunlight.x, grey.sunlight.x);
	EXPECT_FLOAT_EQ(tinted.diffuse.y, 0.5f * grey.diffuse.y);
	EXPECT_EQ(tinted.sunlight.z, 0.0f);
}

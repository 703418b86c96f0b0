/*
 * Checks direction and keyframe blending against values worked out by hand. Directions must follow
 * the shorter arc, while haze, daytime, Mie and horizon are blended linearly by the fraction f.
 */
#include "Sky/SkyKeyframeInterpolation.h"
#include "support/Pi.h"

#include <gtest/gtest.h>

#include <cmath>

using vanto::sky::SkyKeyframe;
using vanto::test::kPiF;
namespace sky = vanto::sky;

TEST(SkyKeyframeInterpolation, DirectionsTakeTheShortWay)
{
	struct Case
	{
		float f, az1, el1, az2, el2, azimuth, elevation;
	};
	const Case cases[] = {
		{0.5f, 3.0f, 0.0f, -3.0f, 0.0f, kPiF, 0.0f},			// across south, not through north
		{0.5f, 0.0f, 0.0f, kPiF / 2, 0.0f, kPiF / 4, 0.0f},		// north to east
		{0.5f, 0.0f, 0.0f, 0.0f, kPiF / 2, 0.0f, kPiF / 4},		// up to the zenith
		{0.0f, 1.0f, 0.3f, 2.0f, -0.2f, 1.0f, 0.3f},		// ends are exact
		{1.0f, 1.0f, 0.3f, 2.0f, -0.2f, 2.0f, -0.2f},
		{0.25f, -0.5f, 0.1f, -0.5f, 0.1f, -0.5f, 0.1f},		// equal directions
	};
	for (const Case &c : cases)
	{
		float azimuth, elevation;
		sky::InterpolateAzimuthElevation(c.f, c.az1, c.el1, c.az2, c.el2, azimuth, elevation);
		SCOPED_TRACE(testing::Message() << c.az1 << "," << c.el1 << " -> " << c.az2 << "," << c.el2 << " by " << c.f);
		// South is both +pi and -pi, so the signs are dropped: half way from 3.0 to -3.0 may come
		// back as either.
		EXPECT_NEAR(std::fabs(c.azimuth), std::fabs(azimuth), 1e-5f);
		EXPECT_NEAR(c.elevation, elevation, 1e-5f);
	}
}

TEST(SkyKeyframeInterpolation, KeyframeValues)
{
	SkyKeyframe a, b, out;
	a.Haze = 2.0f;
	b.Haze = 6.0f;
	a.daytime = 0.25f;
	b.daytime = 0.75f;
	a.Mie = sky::float4(0.0f, 0.0f, 0.0f, 0.0f);
	b.Mie = sky::float4(4.0f, 8.0f, 12.0f, 16.0f);
	b.Horizon = {4.0f, 0.0f, 0.0f};
	b.StoreAsColours = 1.0f;
	b.AutoMie = false;
	a.SunAzimuth = 0.0f;
	b.SunAzimuth = 3.14159265f / 2;
	out.time = 0.9f;
	// The output's own time and id are noted first, because blending must leave both alone.
	int id = out.uniqueId;
	// At 0.25 the haze is 2 + 0.25 * (6 - 2) = 3 and the daytime 0.25 + 0.25 * 0.5 = 0.375.
	sky::InterpolateKeyframeValues(out, a, b, 0.25f);
	EXPECT_FLOAT_EQ(3.0f, out.Haze);
	EXPECT_FLOAT_EQ(0.375f, out.daytime);
	EXPECT_FLOAT_EQ(2.0f, out.Mie.y);
	EXPECT_FLOAT_EQ(4.0f, out.Mie.w);
	EXPECT_FLOAT_EQ(1.0f, out.Horizon.x);
	EXPECT_FLOAT_EQ(0.25f, out.StoreAsColours);
	// One input with AutoMie off turns it off here. The two automatic positions go off even though
	// both inputs keep their default of on.
	EXPECT_FALSE(out.AutoMie);
	EXPECT_FALSE(out.automaticSunPosition);
	EXPECT_FALSE(out.automaticMoonPosition);
	EXPECT_NEAR(3.14159265f / 8, out.SunAzimuth, 1e-5f);
	EXPECT_EQ(0.9f, out.time);
	EXPECT_EQ(id, out.uniqueId);

	// Writing into one of the inputs reads its angles first.
	sky::InterpolateKeyframeValues(a, a, b, 1.0f);
	EXPECT_NEAR(3.14159265f / 2, a.SunAzimuth, 1e-5f);
	EXPECT_FLOAT_EQ(6.0f, a.Haze);
}

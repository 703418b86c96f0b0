// The interpolated keyframe's daytime follows the time through the whole
// loop, the last interval (whose next subdivision starts the next loop)
// included, as GetDaytimeAt does.
#include "Sky/SkyKeyframer.h"

#include <gtest/gtest.h>

using vanto::sky::SkyKeyframer;

TEST(SkyKeyframerDaytime, TheInterpolatedDaytimeRunsOnThroughTheLastIntervalOfALoop)
{
	SkyKeyframer k(nullptr, SkyKeyframer::NoAtmosphere(), 8, 8, 300.0f);
	k.SetDefaults();
	ASSERT_GE(k.GetNumKeyframes(), 2);
	ASSERT_TRUE(k.DayLoop);
	ASSERT_TRUE(k.GetLinkKeyframeTimeAndDaytime());
	float previous = -1.0f;
	for (float t : {0.5f, 0.9825f, 0.99f, 0.9925f, 0.9999f, 1.0025f})
	{
		k.SetTime(t);
		k.Update();
		EXPECT_NEAR(k.GetDaytime(), k.GetDaytimeAt(t), 1e-4f) << "t " << t;
		EXPECT_GT(k.GetDaytime(), previous) << "t " << t;
		previous = k.GetDaytime();
	}
}

// The plug-in renderer's keyframes and storms by unique id, after loading a
// small sequence: two sky keyframes, one cloud keyframe and one storm. No
// device is needed: the routing only reaches the environment's keyframers.
#include "Plugins/UE4/PluginRenderInterface/PluginCelvaneRenderer.h"

#include "Clouds/CloudKeyframer.h"
#include "Platform/CrossPlatform/Values/TextFileInput.h"
#include "Sky/SkyKeyframer.h"
#include "support/ProgramSkyShelf.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vanto;

namespace
{
	// The keyframe types as the renderer's calls number them; the last test uses -1 and 3 as the
	// nearest values outside this range.
	constexpr int kSky = 0, kClouds = 1, k2DClouds = 2;

	// The times are chosen for the tests: 0.5 falls midway between the sky keyframes and inside
	// the storm's 0.4 to 0.6, while 0.7 falls after the storm. The two haze values differ, so a
	// read routed to the wrong keyframe shows.
	const char *const kSmallSequence = R"(	"skyKeyframer":
	{
		"keyframes":
		[
		{
			"Haze": "2"
			"time": "0.25"
		}
		{
			"Haze": "6"
			"time": "0.75"
		}
		]
	}
	"cloudKeyframer":
	{
		"keyframes":
		[
		{
			"cloudiness": "0.4"
			"time": "0.5"
		}
		]
		"storms":
		[
		{
			"end_time": "0.6"
			"radiusKm": "12"
			"start_time": "0.4"
		}
		]
	}
)";

	// Each test gets its own renderer with the sequence loaded afresh, so keyframes one test edits
	// or deletes are back for the next.
	class KeyframeRouting : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			crossplatform::TextFileInput in;
			in.Load(std::string(kSmallSequence));
			// A fatal failure in SetUp keeps the test body from running, so the tests can take the
			// loaded counts for granted.
			ASSERT_TRUE(environment->LoadFromText(in));
			// The time is set before the update, so that the interpolated sky keyframe stands at
			// 0.5 when a test reads it.
			environment->skyKeyframer->SetTime(0.5f);
			environment->Update();
			ASSERT_EQ(renderer.GetNumKeyframes(kSky), 2);
			ASSERT_EQ(renderer.GetNumKeyframes(kClouds), 1);
			ASSERT_EQ(renderer.GetNumStorms(), 1);
		}

		// The program's shelf: each test's renderer copies the default atmosphere's
		// multiple-scattering table the first one integrated.
		PluginCelvaneRenderer renderer{test::ProgramSkyShelf()};
		// Initialised from the renderer, so it must stay declared after it: members are
		// initialised in the order of their declaration.
		clouds::Environment *environment = renderer.GetEnvironment();
	};
}

TEST_F(KeyframeRouting, TheInterpolatedKeyframesAreReadButNeverWritten)
{
	struct Case
	{
		int uniqueId;
		sky::BaseKeyframer *keyframer;
		const char *name;
	};
	// Each reserved id is paired with the keyframer it should reach and a float that its keyframes
	// have.
	const Case cases[] = {{PluginCelvaneRenderer::kInterpolatedSkyKeyframe, environment->skyKeyframer, "haze"},
						  {PluginCelvaneRenderer::kInterpolatedCloudKeyframe, environment->cloudKeyframer, "cloudiness"},
						  {PluginCelvaneRenderer::kInterpolated2DCloudKeyframe, environment->cloud2DKeyframer, "cloudiness"}};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.uniqueId);
		const sky::BaseKeyframe *interpolated = c.keyframer->GetInterpolatedKeyframe();
		// Read from the keyframer itself, past the renderer, so the routed read has an independent
		// value to be compared with.
		const float before = interpolated->GetFloat(c.name);
		EXPECT_TRUE(renderer.KeyframeHasFloat(c.uniqueId, c.name));
		EXPECT_EQ(renderer.KeyframeGetFloat(c.uniqueId, c.name), before);
		// One more than the present value is sure to differ from it, so a write that got through
		// would be seen below.
		renderer.KeyframeSetFloat(c.uniqueId, c.name, before + 1.0f);
		renderer.KeyframeSetInt(c.uniqueId, "uid", 77);
		EXPECT_EQ(interpolated->GetFloat(c.name), before);
		// The id must still be the keyframe's own, not the 77 just written.
		EXPECT_EQ(renderer.KeyframeGetInt(c.uniqueId, "uid"), interpolated->uniqueId);
		EXPECT_FALSE(renderer.DeleteKeyframe(c.uniqueId));
	}
	// The sky's interpolated keyframe stands at the current time, between the stored ones.
	EXPECT_FLOAT_EQ(renderer.KeyframeGetFloat(PluginCelvaneRenderer::kInterpolatedSkyKeyframe, "time"), 0.5f);
}

TEST_F(KeyframeRouting, StoredKeyframesAreInsertedReadWrittenAndDeletedByUniqueId)
{
	// Indices follow time order: first is the keyframe at 0.25 with haze 2, second the one at 0.75
	// with haze 6. The ids stay with their keyframes when an insertion shifts the indices.
	const int first = renderer.GetKeyframeByIndex(kSky, 0), second = renderer.GetKeyframeByIndex(kSky, 1);
	const int cloud = renderer.GetKeyframeByIndex(kClouds, 0);
	// An id of 0 means no keyframe, so a stored one must never have it.
	EXPECT_NE(first, 0);
	EXPECT_NE(first, second);
	// Indices past either end name no keyframe.
	EXPECT_EQ(renderer.GetKeyframeByIndex(kSky, 2), 0);
	EXPECT_EQ(renderer.GetKeyframeByIndex(kSky, -1), 0);
	// The sequence text says nothing of 2D clouds, so the index just past the end is taken from
	// the count instead of assuming that there are none.
	EXPECT_EQ(renderer.GetKeyframeByIndex(k2DClouds, renderer.GetNumKeyframes(k2DClouds)), 0);

	EXPECT_EQ(renderer.KeyframeGetFloat(first, "haze"), 2.0f);
	// The capital letter is deliberate: names are matched in any case.
	EXPECT_EQ(renderer.KeyframeGetFloat(second, "Haze"), 6.0f);
	EXPECT_FLOAT_EQ(renderer.KeyframeGetFloat(cloud, "cloudiness"), 0.4f);
	EXPECT_EQ(renderer.KeyframeGetInt(cloud, "uid"), cloud);
	renderer.KeyframeSetFloat(second, "haze", 5.0f);
	EXPECT_EQ(renderer.KeyframeGetFloat(second, "haze"), 5.0f);
	// The write went to one id only; the other sky keyframe keeps its loaded value.
	EXPECT_EQ(renderer.KeyframeGetFloat(first, "haze"), 2.0f);
	// A name the keyframe lacks reads 0 and writes nothing.
	EXPECT_FALSE(renderer.KeyframeHasFloat(first, "cloudiness"));
	EXPECT_EQ(renderer.KeyframeGetFloat(first, "cloudiness"), 0.0f);

	// Booleans live in ints.
	EXPECT_FALSE(renderer.KeyframeHasBool(first, "StoreAsColours"));
	// The same name is refused as a bool but found as an int, yet the bool setter and getter below
	// work on it, with true stored as 1.
	ASSERT_TRUE(renderer.KeyframeHasInt(first, "StoreAsColours"));
	renderer.KeyframeSetBool(first, "StoreAsColours", true);
	EXPECT_TRUE(renderer.KeyframeGetBool(first, "StoreAsColours"));
	EXPECT_EQ(renderer.KeyframeGetInt(first, "StoreAsColours"), 1);

	// A new keyframe takes its place in time order.
	const int inserted = renderer.InsertKeyframe(kSky, 0.5f);
	EXPECT_NE(inserted, 0);
	EXPECT_EQ(renderer.GetNumKeyframes(kSky), 3);
	// 0.5 lies between 0.25 and 0.75, so the new keyframe takes index 1 and the later one moves to
	// 2.
	EXPECT_EQ(renderer.GetKeyframeByIndex(kSky, 1), inserted);
	EXPECT_EQ(renderer.KeyframeGetFloat(inserted, "time"), 0.5f);

	EXPECT_TRUE(renderer.DeleteKeyframe(inserted));
	// The id went with its keyframe, so a second deletion finds nothing and reports false.
	EXPECT_FALSE(renderer.DeleteKeyframe(inserted));
	EXPECT_TRUE(renderer.DeleteKeyframe(cloud));
	EXPECT_EQ(renderer.GetNumKeyframes(kSky), 2);
	EXPECT_EQ(renderer.GetNumKeyframes(kClouds), 0);
	// A stale id may still be asked for: it reads 0, as a name the keyframe lacks does.
	EXPECT_EQ(renderer.KeyframeGetFloat(cloud, "cloudiness"), 0.0f);
}

TEST_F(KeyframeRouting, StormsAreFoundByTimeAndIndexAndWrittenThroughTheKeyframeSetters)
{
	const int storm = renderer.GetStormByIndex(0);
	EXPECT_NE(storm, 0);
	// The storm runs from 0.4 to 0.6, so 0.5 finds it and 0.7 gives 0, the answer for no storm.
	EXPECT_EQ(renderer.GetStormAtTime(0.5f), storm);
	EXPECT_EQ(renderer.GetStormAtTime(0.7f), 0);
	EXPECT_EQ(renderer.GetStormByIndex(1), 0);
	EXPECT_EQ(renderer.GetStormByIndex(-1), 0);

	EXPECT_EQ(renderer.KeyframeGetFloat(storm, "radiusKm"), 12.0f);
	renderer.KeyframeSetFloat(storm, "radiusKm", 30.0f);
	// Read from the storm itself, so a setter and getter that agreed on the wrong place would not
	// pass.
	EXPECT_EQ(environment->cloudKeyframer->GetStorm(0)->radiusKm, 30.0f);
	renderer.KeyframeSetInt(storm, "seed", 9);
	EXPECT_EQ(renderer.KeyframeGetInt(storm, "seed"), 9);
	// The has-tests and deletion ask keyframes only.
	EXPECT_FALSE(renderer.KeyframeHasFloat(storm, "radiusKm"));
	EXPECT_FALSE(renderer.DeleteKeyframe(storm));
	// The refused deletion must leave the storm in the sequence.
	EXPECT_EQ(renderer.GetNumStorms(), 1);
}

TEST_F(KeyframeRouting, UnknownTypesAndIdsAndValuesThatAreNotNumbersChangeNothing)
{
	for (int type : {-1, 3})
	{
		EXPECT_EQ(renderer.GetNumKeyframes(type), 0);
		EXPECT_EQ(renderer.GetKeyframeByIndex(type, 0), 0);
		EXPECT_EQ(renderer.InsertKeyframe(type, 0.5f), 0);
	}
	// An id that none of the loaded keyframes is expected to have.
	const int unknown = 987654321;
	EXPECT_FALSE(renderer.KeyframeHasInt(unknown, "uid"));
	EXPECT_EQ(renderer.KeyframeGetInt(unknown, "uid"), 0);
	EXPECT_FALSE(renderer.DeleteKeyframe(unknown));

	const int first = renderer.GetKeyframeByIndex(kSky, 0);
	// Capturing starts only here, so the counts at the end cover just the three bad calls below.
	test::StreamCapture errors(std::cerr);
	const float nan = std::numeric_limits<float>::quiet_NaN(), infinity = std::numeric_limits<float>::infinity();
	renderer.KeyframeSetFloat(first, "haze", nan);
	renderer.KeyframeSetFloat(first, "haze", infinity);
	// Both writes were dropped whole: haze keeps the 2 it was loaded with.
	EXPECT_EQ(renderer.KeyframeGetFloat(first, "haze"), 2.0f);
	EXPECT_EQ(renderer.InsertKeyframe(kSky, nan), 0);
	EXPECT_EQ(renderer.GetNumKeyframes(kSky), 2);
	// One message for each refused write, NaN and infinity. The failed insertion is reported in
	// other words and counted apart.
	EXPECT_EQ(test::CountOf(errors.str(), "refused"), 2);
	EXPECT_EQ(test::CountOf(errors.str(), "no keyframe made"), 1);
}

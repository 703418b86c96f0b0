/*
 * Tests the keyframe list of the sky code: how keyframes get ids, how they are sorted, and how an
 * index or a time is turned into a keyframe with and without a looping day. Most tests create
 * keyframes out of a list of times, sort them, and then query by index, time, id or property name.
 * Lookups by time rely on that sort, since new keyframes are added in creation order. The id
 * counter is shared by the whole process, so the tests compare ids with its current value instead
 * of fixed numbers.
 */
#include "Sky/UniqueIds.h"
#include "TestKeyframer.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

using vanto::sky::BaseKeyframe;
using vanto::sky::KeyframePosition;
using vanto::test::TestKeyframe;
using vanto::test::TestKeyframer;
namespace sky = vanto::sky;

namespace
{
	// Adds a keyframe per time and sorts once at the end, so callers may list the times in any
	// order. Returns the keyframer it was given, not a copy.
	TestKeyframer &WithKeyframes(TestKeyframer &k, std::initializer_list<float> times)
	{
		for (float t : times)
			k.CreateKeyframe(t);
		k.SortKeyframes();
		return k;
	}

	// Keeps each block handed out, with its label, until it is given back. What is left in the map
	// after an owner dies is a leak.
	class CountingMemory : public vanto::base::MemoryInterface
	{
	public:
		void *Allocate(size_t n, size_t, const char *label) override
		{
			// A request for zero bytes still gets one, because malloc(0) may return null or a
			// pointer that cannot serve as a distinct key.
			void *p = malloc(n ? n : 1);
			live[p] = label;
			return p;
		}
		void Deallocate(void *p) override
		{
			if (p)
			{
				// Erasing finds exactly one entry for a block allocated here and still live; a
				// second release or a foreign pointer gives 0 and fails the test.
				EXPECT_EQ(1u, live.erase(p));
			}
			free(p);
		}
		std::map<void *, std::string> live;
	};
}

TEST(UniqueIds, KeyframesTakeConsecutiveIds)
{
	// Declarators are initialised from left to right, so a takes its id before b.
	TestKeyframe a, b;
	EXPECT_EQ(a.uniqueId + 1, b.uniqueId);
	EXPECT_EQ(b.uniqueId + 1, sky::PeekUniqueId());
}

TEST(UniqueIdsDeathTest, CounterStartsAt1000InAFreshProcess)
{
	// The counter is process-wide and other tests move it: check the start in
	// a freshly started copy of this test program.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	// Runs in the child process: the exit code carries the result back, 0 only if the first two
	// ids are 1000 and 1001.
	auto firstIds = [] {
		TestKeyframe a;
		TestKeyframe b;
		std::exit(a.uniqueId == 1000 && b.uniqueId == 1001 ? 0 : 1);
	};
	EXPECT_EXIT(firstIds(), testing::ExitedWithCode(0), "");
}

TEST(UniqueIds, StoredIdsMoveTheCounterPastThem)
{
	int next = sky::PeekUniqueId();
	// The counter's own next value counts as taken once it is stored, so the counter must step
	// over it.
	EXPECT_TRUE(sky::ReserveStoredUniqueId(next));
	EXPECT_EQ(next + 1, sky::PeekUniqueId());
	EXPECT_TRUE(sky::ReserveStoredUniqueId(next + 10));
	EXPECT_EQ(next + 11, sky::PeekUniqueId());
	// An id below the counter leaves it alone.
	EXPECT_TRUE(sky::ReserveStoredUniqueId(5));
	EXPECT_EQ(next + 11, sky::PeekUniqueId());
	// Damaged ids must neither wrap nor exhaust the counter.
	for (int bad : {-1, INT_MIN, INT_MAX, sky::MaxStoredUniqueId + 1})
	{
		EXPECT_FALSE(sky::ReserveStoredUniqueId(bad)) << bad;
		EXPECT_EQ(next + 11, sky::PeekUniqueId());
	}
}

TEST(BaseKeyframe, PropertiesByName)
{
	TestKeyframe k;
	EXPECT_EQ(0, k.checksum);
	EXPECT_TRUE(k.HasFloat("TIME"));
	EXPECT_FALSE(k.HasFloat("uid"));
	k.SetFloat("Time", 0.5f);
	EXPECT_EQ(0.5f, k.GetFloat("time"));
	EXPECT_EQ(0.0f, k.GetFloat("colour"));
	k.SetFloat("colour", 3.0f);
	EXPECT_EQ(0.5f, k.time);

	// Writing an id through a property must not reserve it, so the counter is compared after the
	// loop.
	int before = sky::PeekUniqueId();
	for (const char *alias : {"uid", "UniqueId", "unique_ID"})
	{
		EXPECT_TRUE(k.HasInt(alias));
		k.SetInt(alias, 77);
		EXPECT_EQ(77, k.GetInt("uid"));
		k.SetInt("uid", 1);
		EXPECT_EQ(1, k.GetInt(alias));
	}
	EXPECT_EQ(before, sky::PeekUniqueId());
	EXPECT_FALSE(k.HasInt("time"));
	EXPECT_FALSE(k.HasInt(nullptr));
	EXPECT_EQ(0, k.GetInt("other"));
	EXPECT_FALSE(k.HasValue("time"));
	EXPECT_EQ(0, k.GetValue("time").intValue);
}

TEST(BaseKeyframer, GetKeyframeWrapsAnyIndex)
{
	TestKeyframer k;
	EXPECT_EQ(nullptr, k.GetKeyframe(0));
	// An empty list answers -1, which the added 1 turns into 0.
	EXPECT_EQ(0, k.GetKeyframeIndexAtTime(0.5) + 1);
	WithKeyframes(k, {0.1f, 0.4f, 0.7f});
	EXPECT_EQ(k.GetKeyframe(2), k.GetKeyframe(-1));
	EXPECT_EQ(k.GetKeyframe(0), k.GetKeyframe(3));
	// With three keyframes, -5 + 2 x 3 = 1.
	EXPECT_EQ(k.GetKeyframe(1), k.GetKeyframe(-5));
	k.DayLoop = false;
	EXPECT_EQ(k.GetKeyframe(0), k.GetKeyframe(3));
}

TEST(BaseKeyframer, LoopingTimeLookups)
{
	TestKeyframer k;
	WithKeyframes(k, {0.75f, 0.25f});
	EXPECT_FLOAT_EQ(0.25f, k.GetKeyframeTime(0));
	EXPECT_FLOAT_EQ(1.25f, k.GetKeyframeTime(2));
	EXPECT_FLOAT_EQ(-0.25f, k.GetKeyframeTime(-1));
	// With two keyframes, index -3 is keyframe 1 two loops back: 0.75 - 2 = -1.25.
	EXPECT_FLOAT_EQ(-1.25f, k.GetKeyframeTime(-3));
	struct Case
	{
		double t;
		int index;
		float interpolation;
	};
	// The index counts on through the loops. For t = 0.1 the neighbours are index -1 at -0.25 and
	// index 0 at 0.25, so the factor is 0.35 / 0.5 = 0.7. A time exactly on a keyframe gives that
	// keyframe with factor 0.
	const Case cases[] = {
		{0.75, 1, 0.0f}, {0.1, -1, 0.7f}, {1.1, 1, 0.7f}, {1.3, 2, 0.1f}, {0.25, 0, 0.0f},
		{-0.25, -1, 0.0f}, {-0.75, -2, 0.0f}, {-1.0, -3, 0.5f}, {2.5, 4, 0.5f},
	};
	for (const Case &c : cases)
	{
		KeyframePosition p = k.GetKeyframeInterpolation(c.t);
		EXPECT_EQ(c.index, p.index) << c.t;
		EXPECT_NEAR(c.interpolation, p.interpolation, 1e-5f) << c.t;
		EXPECT_EQ(c.index, k.GetKeyframeIndexAtTime(c.t));
	}
}

TEST(BaseKeyframer, InterpolationBracketsEveryTimeOnALoop)
{
	// Whatever the time, the keyframes found must bracket it and the factor
	// must place it between them; also with a loop that does not start at 0
	// and with a keyframe exactly on the loop's start.
	struct Setup
	{
		float loopStart, loopRange;
		std::initializer_list<float> times;
	};
	const Setup setups[] = {
		{0.0f, 1.0f, {0.25f, 0.75f}},
		{0.0f, 1.0f, {0.0f, 0.5f, 0.9f}},
		{0.5f, 1.0f, {0.6f, 1.2f}},
		{0.0f, 2.0f, {0.0f, 1.5f}},
	};
	for (const Setup &s : setups)
	{
		TestKeyframer k;
		k.LoopStart = s.loopStart;
		k.LoopRange = s.loopRange;
		WithKeyframes(k, s.times);
		// A step of 1/16 is exact in binary, so t lands precisely on times such as 0.25 and on the
		// loop's ends, without drift.
		for (double t = -3.0; t <= 3.0; t += 0.0625)
		{
			KeyframePosition p = k.GetKeyframeInterpolation(t);
			double t0 = k.GetKeyframeTime(p.index), t1 = k.GetKeyframeTime(p.index + 1);
			SCOPED_TRACE(testing::Message() << "loop start " << s.loopStart << " t " << t);
			EXPECT_LE(t0, t + 1e-6);
			// Strict, unlike the lower bound: at a keyframe's own time that keyframe must be the
			// lower one.
			EXPECT_LT(t, t1);
			EXPECT_GE(p.interpolation, 0.0f);
			EXPECT_LT(p.interpolation, 1.0f);
			EXPECT_NEAR(t, t0 + p.interpolation * (t1 - t0), 1e-5);
		}
	}
}

TEST(BaseKeyframer, TimeLookupsWithoutLoop)
{
	TestKeyframer k;
	k.DayLoop = false;
	WithKeyframes(k, {0.25f, 0.75f});
	// Without a loop, an index past either end is clamped to the nearest keyframe.
	EXPECT_FLOAT_EQ(0.75f, k.GetKeyframeTime(5));
	EXPECT_FLOAT_EQ(0.25f, k.GetKeyframeTime(-5));
	KeyframePosition before = k.GetKeyframeInterpolation(0.1);
	EXPECT_EQ(-1, before.index);
	EXPECT_EQ(0.0f, before.interpolation);
	KeyframePosition after = k.GetKeyframeInterpolation(1.1);
	EXPECT_EQ(1, after.index);
	EXPECT_EQ(0.0f, after.interpolation);
	EXPECT_NEAR(0.5f, k.GetKeyframeInterpolation(0.5).interpolation, 1e-6f);

	// A loop range of 0 cannot loop; lookups fall back to the plain list.
	k.DayLoop = true;
	k.LoopRange = 0.0f;
	EXPECT_EQ(1, k.GetKeyframeIndexAtTime(5.0));
	// Comparisons with NaN are false, yet the lookup must still give a usable index, here the
	// last.
	EXPECT_EQ(1, k.GetKeyframeIndexAtTime(std::nan("")));
}

TEST(BaseKeyframer, WrapTime)
{
	EXPECT_NEAR(0.25, sky::BaseKeyframer::WrapTime(1.25, 0.0, 1.0), 1e-12);
	EXPECT_NEAR(0.75, sky::BaseKeyframer::WrapTime(-0.25, 0.0, 1.0), 1e-12);
	// A whole number of ranges below the start comes out at the end of the range, 1.0, not at 0.0.
	EXPECT_NEAR(1.0, sky::BaseKeyframer::WrapTime(-2.0, 0.0, 1.0), 1e-12);
	EXPECT_NEAR(1.2, sky::BaseKeyframer::WrapTime(0.2, 0.5, 1.0), 1e-12);
}

TEST(BaseKeyframer, NeighbourQueriesByName)
{
	TestKeyframer k;
	WithKeyframes(k, {0.2f, 0.5f, 0.8f});
	int first = k.GetKeyframe(0)->uniqueId, second = k.GetKeyframe(1)->uniqueId, last = k.GetKeyframe(2)->uniqueId;
	float t = 0.8f;
	// The time equals the last keyframe's: "next" is strictly later and wraps to the first, while
	// "previous" accepts the equal time.
	EXPECT_EQ(first, k.GetInt("NextKeyframeAfterTime", &t));
	EXPECT_EQ(last, k.GetInt("previouskeyframebeforetime", &t));
	t = 0.3f;
	EXPECT_EQ(first, k.GetInt("PreviousKeyframeBeforeTime", &t));
	EXPECT_EQ(second, k.NextKeyframeAfterTime(0.3));
	// Parameters travel through a float pointer, so the integer's bits are copied into a float
	// unchanged, not converted. Index -1 then wraps to the last keyframe.
	int32_t index = -1;
	float word;
	memcpy(&word, &index, sizeof(word));
	EXPECT_EQ(last, k.GetInt("KeyframeByIndex", &word));
	EXPECT_TRUE(k.HasInt("keyframebyindex"));
	EXPECT_FALSE(k.HasFloat("anything"));

	vanto::test::StreamCapture err(std::cerr);
	EXPECT_EQ(0, k.GetInt("KeyframeByIndex", nullptr));
	EXPECT_EQ(0, k.GetInt("Nonsense", &t));
	EXPECT_EQ(0.0f, k.GetFloat("Nonsense"));
	k.SetInt("Nonsense", 3);
	const std::string log = err.str();
	EXPECT_NE(std::string::npos, log.find("): warning B0001: GetInt Nonsense not found."));
	EXPECT_NE(std::string::npos, log.find("): warning B0001: GetFloat Nonsense not found."));
	EXPECT_NE(std::string::npos, log.find("): warning B0001: SetInt Nonsense not found."));
	EXPECT_NE(std::string::npos, log.find("GetInt KeyframeByIndex needs a parameter."));

	TestKeyframer empty;
	EXPECT_EQ(0, empty.PreviousKeyframeBeforeTime(0.5));
	EXPECT_EQ(0, empty.NextKeyframeAfterTime(0.5));
	EXPECT_EQ(0, empty.GetInt("KeyframeByIndex", &word));
}

TEST(BaseKeyframer, SortIsStableAndSurvivesNan)
{
	TestKeyframer k;
	int a = k.CreateKeyframe(0.5f)->uniqueId;
	int b = k.CreateKeyframe(0.1f)->uniqueId;
	int c = k.CreateKeyframe(0.5f)->uniqueId;
	int d = k.CreateKeyframe(0.3f)->uniqueId;
	EXPECT_FALSE(k.AreKeyframesSorted());
	k.SortKeyframes();
	EXPECT_TRUE(k.AreKeyframesSorted());
	// a and c share the time 0.5; a was created first and must stay ahead.
	const int expected[] = {b, d, a, c};
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(expected[i], k.GetKeyframe(i)->uniqueId);

	// NaN breaks the strict ordering a plain less-than sort requires. Only the count is checked,
	// not where the NaN ends up.
	k.CreateKeyframe(std::nanf(""));
	k.CreateKeyframe(0.0f);
	k.SortKeyframes();
	EXPECT_EQ(6, k.GetNumKeyframes());
}

TEST(BaseKeyframer, LookupAndDeleteByUniqueId)
{
	// Declared outside the inner scope so that it outlives the keyframer, whose destructor returns
	// its blocks here.
	CountingMemory memory;
	{
		TestKeyframer k(&memory);
		EXPECT_EQ(&memory, k.GetMemoryInterface());
		WithKeyframes(k, {0.1f, 0.2f, 0.3f});
		int id = k.GetKeyframe(1)->uniqueId;
		EXPECT_EQ(k.GetKeyframe(1), k.GetKeyframeByUniqueId(id));
		EXPECT_EQ(1, k.GetKeyframeIndexByUniqueId(id));
		EXPECT_EQ(-1, k.GetKeyframeIndexByUniqueId(-5));
		EXPECT_EQ(nullptr, k.GetKeyframeByUniqueId(-5));
		EXPECT_TRUE(k.DeleteKeyframeByUniqueId(id));
		EXPECT_FALSE(k.DeleteKeyframeByUniqueId(id));
		EXPECT_EQ(2, k.GetNumKeyframes());
		// Deletion does not wrap its index as GetKeyframe does: out of range, nothing is removed.
		k.DeleteKeyframe(7);
		k.DeleteKeyframe(-1);
		EXPECT_EQ(2, k.GetNumKeyframes());
		k.DeleteKeyframe(0);
		EXPECT_FLOAT_EQ(0.3f, k.GetKeyframe(0)->time);
		// Keyframes and the list's storage come from the keyframer's interface.
		bool listStorage = false;
		for (const auto &block : memory.live)
			listStorage |= block.second.find("MemoryInterfaceAllocator") != std::string::npos;
		EXPECT_TRUE(listStorage);
		// One block for the remaining keyframe and one for the list's storage.
		EXPECT_EQ(2u, memory.live.size());
	}
	EXPECT_TRUE(memory.live.empty());
}

TEST(BaseKeyframer, SeparateKeyframeKeepsTheGap)
{
	TestKeyframer k;
	WithKeyframes(k, {0.2f, 0.5f});
	BaseKeyframe *moving = k.CreateKeyframe(0.21f);
	// 0.21 is only 0.01 after 0.2, so it moves to 0.2 + 0.05 = 0.25.
	k.SeparateKeyframe(moving, 0.05f);
	EXPECT_FLOAT_EQ(0.25f, moving->time);
	moving->time = 0.5f;
	k.SeparateKeyframe(moving, 0.05f);
	EXPECT_FLOAT_EQ(0.55f, moving->time);
	// 0.02 away from 0.5 already exceeds the gap of 0.01, so the time stays.
	moving->time = 0.48f;
	k.SeparateKeyframe(moving, 0.01f);
	EXPECT_FLOAT_EQ(0.48f, moving->time);
	k.SeparateKeyframe(nullptr, 0.01f);
}

TEST(BaseKeyframer, KeyframesNotInUseAreOutsideTheRing)
{
	TestKeyframer k;
	WithKeyframes(k, {0.0f, 0.25f, 0.5f, 0.75f});
	for (int i = 0; i < 3; i++)
		k.slots[i].time = 0.1f + 0.01f * float(i);
	// The slot times 0.10, 0.11 and 0.12 all lie between keyframes 0 and 1, which leaves 2 and 3
	// unused.
	std::vector<BaseKeyframe *> unused = k.GetKeyframesNotInUse();
	ASSERT_EQ(2u, unused.size());
	EXPECT_EQ(k.GetKeyframe(2), unused[0]);
	EXPECT_EQ(k.GetKeyframe(3), unused[1]);
}

TEST(BaseKeyframer, ChecksumsAndLoopSettings)
{
	class SettingsKeyframer : public TestKeyframer
	{
	public:
		int GetChecksum() const override { return INT_MAX; }
	} k;
	WithKeyframes(k, {0.1f, 0.2f, 0.3f});
	TestKeyframe value;
	EXPECT_EQ(INT_MAX, k.GetKeyframeChecksum(value));
	class Valued : public TestKeyframe
	{
	public:
		int GetChecksum() const override { return 2; }
	} valued;
	// INT_MAX + 2 must wrap round to INT_MIN + 1; plain signed overflow would be undefined
	// behaviour.
	EXPECT_EQ(INT_MIN + 1, k.GetKeyframeChecksum(valued));

	for (int i = 0; i < 3; i++)
		k.GetKeyframe(i)->SetChecksum(5);
	k.ClearChecksums();
	EXPECT_EQ(0, k.GetKeyframe(0)->checksum);
	EXPECT_EQ(0, k.GetKeyframe(1)->checksum);
	EXPECT_EQ(5, k.GetKeyframe(2)->checksum);

	TestKeyframer other;
	other.DayLoop = false;
	other.LoopRange = 3.0f;
	other.LoopStart = 0.5f;
	other.numSubdivisions = 2;
	k.CopyLoopSettings(other);
	EXPECT_FALSE(k.DayLoop);
	EXPECT_EQ(3.0f, k.LoopRange);
	EXPECT_EQ(0.5f, k.LoopStart);
	// The subdivision count is not copied with the loop settings: k keeps 8 although the other has
	// 2.
	EXPECT_EQ(8, k.numSubdivisions);
}

/*
 * Checks how a keyframer cuts time into subdivisions, by game time step, by a count between
 * keyframes or by the real-time clock, and how its three-slot ring follows them. A lookup gives a
 * subdivision's index, start and fraction; UpdateSubdivisions then moves the ring there, and only
 * a later fill gives the exposed slots their new times. The ring's position, subdivision number
 * and generation carry over between steps, so the order of steps inside a test matters.
 */
#include "TestKeyframer.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>

#include <cmath>

using vanto::sky::SubdivisionInterpolation;
using vanto::sky::SubdivisionState;
using vanto::test::TestKeyframer;
namespace sky = vanto::sky;

namespace
{
	// Runs one frame's worth of ring work at time t, as a derived keyframer's
	// update does: fill, move toward t's subdivision, fill what was exposed.
	void Step(TestKeyframer &k, float t, bool relight[3])
	{
		relight[0] = relight[1] = relight[2] = false;
		k.UpdateAllSlots();
		SubdivisionState target = k.GetSubdivisionAtTime(t);
		k.UpdateSubdivisions(relight, t, target);
		k.UpdateAllSlots();
	}
}

TEST(Subdivisions, FixedGameTime)
{
	TestKeyframer k;
	struct Case
	{
		double t;
		int index;
		double start;
		float interpolation;
	};
	const Case cases[] = {
		{0.025, 2, 0.02, 0.5f}, {-0.005, -1, -0.01, 0.5f}, {0.0, 0, 0.0, 0.0f}, {1.234, 123, 1.23, 0.4f}, {-0.015, -2, -0.02, 0.5f},
	};
	for (const Case &c : cases)
	{
		SubdivisionState s = k.GetSubdivisionAtTime(c.t);
		EXPECT_EQ(c.index, s.index) << c.t;
		EXPECT_NEAR(c.start, s.time, 1e-6) << c.t;
		EXPECT_NEAR(c.interpolation, s.interpolation, 1e-3) << c.t;
	}
}

TEST(Subdivisions, FixedNumberBetweenKeyframes)
{
	TestKeyframer k;
	k.subdivisionMethod = sky::FIXED_NUMBER;
	k.CreateKeyframe(0.0f);
	k.CreateKeyframe(0.5f);
	k.SortKeyframes();
	// Each interval holds 8 subdivisions of 0.5 / 8 = 0.0625, so 0.25 is the start of number 4.
	// The second interval runs from 0.5 to the loop's end at 1.0, which puts 0.75 at 8 + 4 = 12.
	SubdivisionState s = k.GetSubdivisionAtTime(0.25);
	EXPECT_EQ(4, s.index);
	EXPECT_NEAR(0.25, s.time, 1e-6);
	EXPECT_NEAR(0.0, s.interpolation, 1e-5);
	s = k.GetSubdivisionAtTime(0.75);
	EXPECT_EQ(12, s.index);
	EXPECT_NEAR(0.75, s.time, 1e-6);
	// A negative multiple of the count lands on the previous interval's end.
	EXPECT_NEAR(-0.5, k.GetSubdivision(-8).time, 1e-6);
	EXPECT_NEAR(-0.5 + 0.5 / 8, k.GetSubdivision(-7).time, 1e-6);

	// Over a whole loop each time lies in its subdivision at the right place.
	for (double t = -1.0; t < 2.0; t += 0.01)
	{
		s = k.GetSubdivisionAtTime(t);
		SubdivisionState next = k.GetSubdivision(s.index + 1);
		EXPECT_LE(s.time, t + 1e-5) << t;
		EXPECT_GE(next.time, t - 1e-5) << t;
		EXPECT_NEAR(t, s.time + s.interpolation * (next.time - s.time), 1e-5) << t;
	}

	// A count below one cannot divide the interval: one subdivision per interval.
	k.numSubdivisions = 0;
	EXPECT_NEAR(0.5, k.GetSubdivision(1).time, 1e-6);
}

TEST(Subdivisions, CacheFollowsTheGeneration)
{
	TestKeyframer k;
	SubdivisionState a = k.GetSubdivisionAtTime(0.025);
	k.gameTimeStep = 0.02f;
	// Same time and generation: the cached record.
	EXPECT_EQ(a.index, k.GetSubdivisionAtTime(0.025).index);
	// The old step still answers until here. Once the generation changes, 0.025 is divided by the
	// new 0.02 and falls in subdivision 1 instead of 2.
	k.InvalidateGeneration();
	EXPECT_EQ(1, k.GetSubdivisionAtTime(0.025).index);
}

TEST(SubdivisionRing, JumpRebuildsEverySlot)
{
	TestKeyframer k;
	bool relight[3];
	SubdivisionState target = k.GetSubdivisionAtTime(0.095);
	ASSERT_EQ(9, target.index);
	relight[0] = relight[1] = relight[2] = false;
	// The slots are not filled before this call, so each fill count below must be exactly 1.
	k.UpdateSubdivisions(relight, 0.095f, target);
	EXPECT_TRUE(relight[0] && relight[1] && relight[2]);
	EXPECT_EQ(0, k.GetRingPosition());
	EXPECT_EQ(9, k.GetSubdivisionNumber());
	k.UpdateAllSlots();
	for (int i = 0; i < 3; i++)
	{
		EXPECT_NEAR(0.09 + 0.01 * i, k.GetSubdivisionKeyframe(i)->time, 1e-6);
		EXPECT_EQ(1, k.fills[i]);
	}
	SubdivisionInterpolation in = k.GetInterpolation(0.095f);
	EXPECT_NEAR(0.5f, in.interpolation, 1e-3f);
	EXPECT_EQ(0, in.currentSlot);
	EXPECT_EQ(1, in.nextSlot);
}

TEST(SubdivisionRing, StepsForwardAndBack)
{
	TestKeyframer k;
	bool relight[3];
	Step(k, 0.095f, relight);
	ASSERT_EQ(9, k.GetSubdivisionNumber());

	// One ahead: only the slot that now holds subdivision 9 + 1 + 2 is exposed.
	const int fillsBefore[3] = {k.fills[0], k.fills[1], k.fills[2]};
	// Ring slot 0 held subdivision 9, which is left behind, so it is reused for 12 while slots 1
	// and 2 keep 10 and 11.
	Step(k, 0.105f, relight);
	EXPECT_EQ(10, k.GetSubdivisionNumber());
	EXPECT_EQ(1, k.GetRingPosition());
	const int exposed = (1 + 2) % 3;
	for (int r = 0; r < 3; r++)
	{
		EXPECT_EQ(r == exposed, relight[r]) << r;
		EXPECT_EQ(fillsBefore[r] + (r == exposed ? 1 : 0), k.fills[r]) << r;
	}
	EXPECT_EQ(12, k.slotSubdivision[exposed]);
	EXPECT_NEAR(0.12, k.GetSubdivisionKeyframe(2)->time, 1e-6);
	SubdivisionInterpolation in = k.GetInterpolation(0.1075f);
	EXPECT_EQ(1, in.currentSlot);
	EXPECT_EQ(2, in.nextSlot);
	EXPECT_NEAR(0.75f, in.interpolation, 1e-3f);

	// Three ahead walks step by step: every slot refilled once more.
	Step(k, 0.135f, relight);
	EXPECT_EQ(13, k.GetSubdivisionNumber());
	EXPECT_EQ(1, k.GetRingPosition());
	EXPECT_TRUE(relight[0] && relight[1] && relight[2]);
	for (int i = 0; i < 3; i++)
		EXPECT_NEAR(0.13 + 0.01 * i, k.GetSubdivisionKeyframe(i)->time, 1e-6);

	// One back: the generation drops, the new current slot is refilled at once.
	int generation = k.GetSubdivisionGeneration();
	Step(k, 0.125f, relight);
	EXPECT_EQ(12, k.GetSubdivisionNumber());
	// Slot 0 held 15, the farthest ahead, and is the one given up for 12; slots 1 and 2 still hold
	// 13 and 14.
	EXPECT_EQ(0, k.GetRingPosition());
	EXPECT_EQ(generation - 1, k.GetSubdivisionGeneration());
	for (int r = 0; r < 3; r++)
		EXPECT_EQ(r == 0, relight[r]) << r;
	for (int i = 0; i < 3; i++)
		EXPECT_NEAR(0.12 + 0.01 * i, k.GetSubdivisionKeyframe(i)->time, 1e-6);

	// A jump back of more than three rebuilds all three.
	Step(k, 0.015f, relight);
	EXPECT_EQ(1, k.GetSubdivisionNumber());
	EXPECT_TRUE(relight[0] && relight[1] && relight[2]);
	for (int i = 0; i < 3; i++)
		EXPECT_NEAR(0.01 + 0.01 * i, k.GetSubdivisionKeyframe(i)->time, 1e-6);
}

TEST(SubdivisionRing, InterpolationPastTheNextSlotMovesTheRing)
{
	TestKeyframer k;
	bool relight[3];
	Step(k, 0.055f, relight);
	vanto::test::StreamCapture err(std::cerr);
	// 0.085 lies beyond the start of the next slot at 0.06, so this call returns a full 1.0 and
	// moves the ring from 5 to 8 as a side effect.
	SubdivisionInterpolation in = k.GetInterpolation(0.085f);
	EXPECT_EQ(1.0f, in.interpolation);
	EXPECT_EQ(8, k.GetSubdivisionNumber());
	// The exposed slots are filled by the next update.
	k.UpdateAllSlots();
	EXPECT_NEAR(0.08, k.GetSubdivisionKeyframe(0)->time, 1e-6);
	EXPECT_NEAR(0.5f, k.GetInterpolation(0.085f).interpolation, 1e-3f);
}

TEST(SubdivisionRing, RealTimeBounds)
{
	TestKeyframer k;
	k.subdivisionMethod = sky::FIXED_REALTIME;
	k.interpolated.time = 0.3f;
	k.SetRealTime(100.0);
	bool relight[3] = {false, false, false};
	SubdivisionState target = k.GetSubdivisionAtTime(0.3);
	// The first move anchors the clock: the current step starts at 100.0 and the next follows 1.25
	// later.
	k.UpdateSubdivisions(relight, 0.3f, target);
	EXPECT_DOUBLE_EQ(100.0, k.GetCurrentSubdivisionRealTime());
	EXPECT_DOUBLE_EQ(101.25, k.GetNextSubdivisionRealTime());
	// In this mode a subdivision carries the interpolated keyframe's time, so index 5 still gives
	// 0.3.
	EXPECT_NEAR(0.3, k.GetSubdivision(5).time, 1e-6);

	vanto::test::StreamCapture err(std::cerr);
	k.SetRealTime(103.0);
	// Bounds move by whole steps from where they were: two steps of 1.25 from 100.0 give 102.5,
	// the last bound before 103.0. Setting the clock back to 99.0 then takes three steps down to
	// 98.75.
	k.UpdateRealTimeSubdivisionTimes();
	EXPECT_DOUBLE_EQ(102.5, k.GetCurrentSubdivisionRealTime());
	EXPECT_DOUBLE_EQ(103.75, k.GetNextSubdivisionRealTime());
	k.SetRealTime(99.0);
	k.UpdateRealTimeSubdivisionTimes();
	EXPECT_DOUBLE_EQ(98.75, k.GetCurrentSubdivisionRealTime());
	EXPECT_DOUBLE_EQ(100.0, k.GetNextSubdivisionRealTime());
	// A time exactly on a bound belongs to the step it starts.
	k.SetRealTime(101.25);
	k.UpdateRealTimeSubdivisionTimes();
	EXPECT_DOUBLE_EQ(101.25, k.GetCurrentSubdivisionRealTime());
	EXPECT_DOUBLE_EQ(102.5, k.GetNextSubdivisionRealTime());
	EXPECT_EQ(std::string::npos, err.str().find("VANTO_ASSERT failed"));
}

TEST(SubdivisionRing, RealTimeRingFollowsTheClock)
{
	TestKeyframer k;
	k.subdivisionMethod = sky::FIXED_REALTIME;
	k.interpolated.time = 0.3f;
	bool relight[3];
	k.SetRealTime(100.0);
	Step(k, 0.3f, relight);
	int start = k.GetSubdivisionNumber();
	k.SetRealTime(100.625);
	Step(k, 0.3f, relight);
	EXPECT_EQ(start, k.GetSubdivisionNumber());
	// Game time stays at 0.3, so the fraction comes from the clock alone: 0.625 / 1.25 = 0.5, and
	// later 0.25 / 1.25 = 0.2.
	EXPECT_NEAR(0.5f, k.GetInterpolation(0.3f).interpolation, 1e-4f);

	k.SetRealTime(101.5);
	Step(k, 0.3f, relight);
	EXPECT_EQ(start + 1, k.GetSubdivisionNumber());
	EXPECT_DOUBLE_EQ(101.25, k.GetCurrentSubdivisionRealTime());
	EXPECT_NEAR(0.2f, k.GetInterpolation(0.3f).interpolation, 1e-4f);
}

TEST(SubdivisionRing, BrokenStepSettingsDoNotDivideByZero)
{
	TestKeyframer k;
	k.gameTimeStep = 0.0f;
	// With no usable step there is nothing to divide by, and the lookup falls back to index 0.
	EXPECT_EQ(0, k.GetSubdivisionAtTime(0.5).index);
	k.subdivisionMethod = sky::FIXED_REALTIME;
	k.realTimeInterval = 0.0f;
	k.SetRealTime(50.0);
	bool relight[3] = {false, false, false};
	SubdivisionState target = k.GetSubdivisionAtTime(0.0);
	k.UpdateSubdivisions(relight, 0.0f, target);
	k.UpdateRealTimeSubdivisionTimes();
	EXPECT_EQ(0, k.GetSubdivisionNumber());
	EXPECT_EQ(0.0f, k.GetInterpolation(0.0f).interpolation);
}

TEST(SubdivisionRing, SlotForPositionStepsAndOffset)
{
	// steps > 0 steps forward, < 0 back, from a new ring (position 0).
	struct Case
	{
		int steps;
		int offset;
		int slot;
	};
	// The slot is (steps + offset) modulo 3, kept non-negative: -4 gives 2, not -1. The largest
	// offsets check that a sum past the range of int still wraps correctly: 1 + 2147483647 leaves
	// 2.
	const Case cases[] = {
		{0, 0, 0},	 {0, 1, 1},	  {0, 2, 2},   {0, 3, 0},	{0, -1, 2},	 {0, -2, 1},  {0, -3, 0},  {0, -4, 2},
		{1, 0, 1},	 {1, 2, 0},	  {1, -1, 0},  {2, 0, 2},	{2, 1, 0},	 {2, -2, 0},  {3, 0, 0},   {4, 2, 0},
		{-1, 0, 2},	 {-1, 1, 0},  {-1, -1, 1}, {-2, 0, 1},	{-4, 0, 2},	 {-4, -5, 0}, {5, 7, 0},   {0, 1 << 30, 1},
		{0, -(1 << 30), 2}, {1, 2147483647, 2}, {2, -2147483647 - 1, 0},
	};
	for (const Case &c : cases)
	{
		sky::SubdivisionRing ring;
		for (int i = 0; i < c.steps; i++)
			ring.StepForward();
		for (int i = 0; i > c.steps; i--)
			ring.StepBack();
		EXPECT_EQ(c.slot, ring.Slot(c.offset)) << "steps " << c.steps << " offset " << c.offset;
		EXPECT_EQ(ring.Slot(0), ring.Position());
	}
}

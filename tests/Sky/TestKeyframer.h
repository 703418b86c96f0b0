/*
 * Fills in the base keyframer's virtual hooks so that tests can watch the ring work. Moving the
 * ring only marks the exposed slot stale; UpdateSubdivisionSlot restamps it later, so slot times
 * are good only once UpdateAllSlots has run. Slot offsets passed in count from the current
 * position, while valid, slotSubdivision and fills are indexed by raw ring slot.
 */
#pragma once
// A minimal derived keyframer: each ring slot holds a keyframe stamped with
// its subdivision's time, and counts how often it was refilled.
#include "Sky/BaseKeyframer.h"

#include <new>

namespace vanto::test
{
	class TestKeyframe : public sky::BaseKeyframe
	{
	public:
		float value = 0.0f;
	};

	class TestKeyframer : public sky::BaseKeyframer
	{
	public:
		explicit TestKeyframer(base::MemoryInterface *mi = nullptr) : BaseKeyframer(mi) {}

		sky::BaseKeyframe *CreateKeyframe(float t) override
		{
			auto *k = new (memoryInterface) TestKeyframe;
			k->time = t;
			keyframes.push_back(k);
			keyframesSorted = false;
			return k;
		}
		float GetDefaultFloat(const char *) const override { return 0.0f; }
		int GetDefaultInt(const char *) const override { return 0; }
		sky::BaseKeyframe *GetInterpolatedKeyframe() override { return &interpolated; }
		sky::BaseKeyframe *GetSubdivisionKeyframe(int i) override { return &slots[ring.Slot(i)]; }
		const sky::BaseKeyframe *GetSubdivisionKeyframe(int i) const override { return &slots[ring.Slot(i)]; }
		void AdvanceSubdivisions() override
		{
			StepRingForward();
			// The slot just left is now offset 2: from position 0, slot 0 gives up subdivision n
			// for n + 3.
			valid[ring.Slot(2)] = false;
		}
		void RetreatSubdivisions() override
		{
			StepRingBack();
			valid[ring.Slot(0)] = false;
		}
		void UpdateSubdivisionSlot(int i) override
		{
			int r = ring.Slot(i);
			if (valid[r])
				return;
			slots[r].time = float(GetSubdivision(subdivisionNumber + i).time);
			slotSubdivision[r] = subdivisionNumber + i;
			valid[r] = true;
			fills[r]++;
		}
		bool IsKeyframeInUse(int index) const override
		{
			int n = GetNumKeyframes();
			if (n == 0)
				return false;
			for (const TestKeyframe &slot : slots)
			{
				sky::KeyframePosition p = GetKeyframeInterpolation(slot.time);
				// A slot's time lies between keyframe p.index and the next, and modulo n joins the
				// last to the first: with n = 3 and p.index = 2, keyframes 2 and 0 are in use.
				if (index % n == p.index % n || index % n == (p.index + 1) % n)
					return true;
			}
			return false;
		}
		void UpdateAllSlots()
		{
			for (int i = 0; i < 3; i++)
				UpdateSubdivisionSlot(i);
		}
		void InvalidateGeneration() { subdivisionGeneration++; }

		TestKeyframe interpolated;
		TestKeyframe slots[3];
		bool valid[3] = {false, false, false};
		int slotSubdivision[3] = {0, 0, 0};
		int fills[3] = {0, 0, 0};
	};
}

// The subdivision ring of BaseKeyframer: subdivision records per method, the
// ring steps toward a target, the real-time bounds and the blend factor.
#include "Base/Reports.h"
#include "Sky/BaseKeyframer.h"

#include <cmath>
#include <cstdlib>

namespace vanto::sky
{
	using std::isnan;

	int BaseKeyframer::SubdivisionsPerInterval() const
	{
		// A count below one would divide by zero; one subdivision is the least.
		return numSubdivisions > 0 ? numSubdivisions : 1;
	}

	double BaseKeyframer::RealTimeStep() const
	{
		return double(realTimeInterval) / double(SubdivisionsPerInterval());
	}

	void BaseKeyframer::StepRingForward()
	{
		// The number and the ring move as a pair; moving one alone would leave the slots holding
		// other subdivisions than subdivisionNumber says.
		subdivisionNumber++;
		ring.StepForward();
	}

	void BaseKeyframer::StepRingBack()
	{
		subdivisionNumber--;
		ring.StepBack();
	}

	SubdivisionState BaseKeyframer::GetSubdivision(int n) const
	{
		SubdivisionState s;
		s.index = n;
		switch (subdivisionMethod)
		{
		case FIXED_NUMBER:
		{
			int count = SubdivisionsPerInterval();
			// Integer division rounds toward zero, so a negative n needs k one lower to keep j
			// from going negative. With count 4, n = 6 gives k = 1 and j = 2, halfway from
			// keyframe 1 to 2; n = -1 gives k = -1 and j = 3. The multiple n = -4 gives k = -2 and
			// j = 4, which is still the time of keyframe -1.
			int k = n / count;
			if (n < 0)
				k--;
			int j = n - k * count;
			float t0 = GetKeyframeTime(k);
			float t1 = GetKeyframeTime(k + 1);
			s.time = t0 + (float(j) / float(count)) * (t1 - t0);
			break;
		}
		case FIXED_REALTIME:
		{
			// Only the current step's bounds are stored, so later steps are extrapolated at its
			// length and earlier ones share its start. Between two earlier ones
			// GetSubdivisionAtTime then finds no span and gives interpolation 0.
			if (n <= subdivisionNumber)
				s.realTime = current_subdivision_time;
			else
				s.realTime = current_subdivision_time + (next_subdivision_time - current_subdivision_time) * double(n - subdivisionNumber);
			// Every real-time subdivision shows the current game time.
			const BaseKeyframe *k = const_cast<BaseKeyframer *>(this)->GetInterpolatedKeyframe();
			s.time = k ? k->time : 0.0;
			break;
		}
		default:
			s.time = float(double(n) * double(gameTimeStep));
			break;
		}
		return s;
	}

	SubdivisionState BaseKeyframer::GetSubdivisionAtTime(double t)
	{
		// In real time the cached answer holds while the clock stands at the last update's time,
		// otherwise while t is the same. Either way a changed subdivisionGeneration forces a new
		// search.
		if (subdivisionMethod == FIXED_REALTIME)
		{
			if (now_real_time == lastUpdateRealTime && cachedSubdivisionGeneration == subdivisionGeneration)
				return cachedSubdivision;
		}
		else if (t == cachedSubdivisionTime && cachedSubdivisionGeneration == subdivisionGeneration)
			return cachedSubdivision;
		cachedSubdivisionTime = t;
		cachedSubdivisionGeneration = subdivisionGeneration;

		int n = 0;
		switch (subdivisionMethod)
		{
		case FIXED_NUMBER:
		{
			KeyframePosition p = GetKeyframeInterpolation(t);
			// x counts keyframe intervals: index 1 with interpolation 0.6 and four subdivisions
			// gives 6.4, so subdivision 6. The extra step down for a negative x keeps the
			// subdivision found at or before t.
			double x = double(p.index) + double(p.interpolation);
			n = SaturateIndex(x * SubdivisionsPerInterval());
			if (x < 0.0)
				n--;
			break;
		}
		case FIXED_REALTIME:
		{
			// With bounds 10 and 10.25 and the clock at 10.6, d / D is 2.4, two steps ahead. At
			// 9.9 it is -0.4, which floor makes a whole step back where trunc would give none.
			double D = next_subdivision_time - current_subdivision_time;
			double d = now_real_time - current_subdivision_time;
			// Before the bounds exist the current subdivision is the target;
			// before them in time, whole steps back.
			if (!(D > 0.0))
				n = subdivisionNumber;
			else if (d >= 0.0)
				n = SaturateIndex(std::trunc(d / D) + subdivisionNumber);
			else
				n = SaturateIndex(std::floor(d / D) + subdivisionNumber);
			break;
		}
		default:
			if (gameTimeStep > 0.0f)
			{
				n = SaturateIndex(t / double(gameTimeStep));
				if (t < 0.0)
					n--;
			}
			break;
		}

		SubdivisionState s = GetSubdivision(n);
		SubdivisionState s2 = GetSubdivision(n + 1);
		// Real-time subdivisions share one game time, so their fraction must come from the real
		// times. Records with equal times give 0 instead of a division by zero.
		if (subdivisionMethod == FIXED_REALTIME)
			s.interpolation = s2.realTime > s.realTime ? float((now_real_time - s.realTime) / (s2.realTime - s.realTime)) : 0.0f;
		else
			s.interpolation = s2.time > s.time ? float((t - s.time) / (s2.time - s.time)) : 0.0f;
		VANTO_ASSERT_WARN_ONCE(s.interpolation>=-0.00001f&&s.interpolation<=1.00001f, "Interpolation warning");
		VANTO_ASSERT_WARN_ONCE(!isnan(s.interpolation), "Interpolation warning");
		if (isnan(s.interpolation) || s.interpolation < 0.0f)
			s.interpolation = 0.0f;
		else if (s.interpolation > 1.0f)
			s.interpolation = 1.0f;
		cachedSubdivision = s;
		return s;
	}

	// The relight flags are indexed by ring slot and are only set here, so the caller clears them
	// first. target is looked up again after each single step, because a step can move the
	// real-time bounds it was found from.
	void BaseKeyframer::UpdateSubdivisions(bool relight[SubdivisionRing::kSlots], float t, SubdivisionState &target)
	{
		if (subdivisionMethod == FIXED_REALTIME && current_subdivision_time >= next_subdivision_time)
		{
			current_subdivision_time = now_real_time;
			next_subdivision_time = now_real_time + RealTimeStep();
		}
		// Widening to long long keeps the difference from overflowing for indices near opposite
		// ends of int. A gap of 3 is still stepped singly; from 4 on the whole ring is relit.
		if (std::llabs((long long)subdivisionNumber - (long long)target.index) > 3)
		{
			// Three steps expose every slot and bring the ring position back.
			AdvanceSubdivisions();
			AdvanceSubdivisions();
			AdvanceSubdivisions();
			UpdateRealTimeSubdivisionTimes();
			relight[0] = relight[1] = relight[2] = true;
			subdivisionNumber = target.index;
		}
		while (subdivisionNumber < target.index)
		{
			AdvanceSubdivisions();
			UpdateRealTimeSubdivisionTimes();
			target = GetSubdivisionAtTime(t);
			relight[ring.Slot(2)] = true;
		}
		while (subdivisionNumber > target.index)
		{
			RetreatSubdivisions();
			subdivisionGeneration--;
			UpdateRealTimeSubdivisionTimes();
			target = GetSubdivisionAtTime(t);
			if (target.index == subdivisionNumber)
				UpdateSubdivisionSlot(0);
			relight[ring.Slot(0)] = true;
		}
		lastUpdateRealTime = now_real_time;
	}

	void BaseKeyframer::UpdateRealTimeSubdivisionTimes()
	{
		double D = RealTimeStep();
		if (subdivisionMethod != FIXED_REALTIME || !(D > 0.0))
			return;
		if (current_subdivision_time > now_real_time)
		{
			// With D 0.25, a start of 10 and the clock at 9.6, 1.6 + 1 truncates to 2 steps,
			// giving the bounds 9.5 and 9.75.
			double k = std::trunc((current_subdivision_time - now_real_time) / D + 1.0);
			current_subdivision_time -= k * D;
			next_subdivision_time = current_subdivision_time + D;
		}
		else if (now_real_time >= next_subdivision_time)
		{
			// The new step starts exactly where the last one ended, so no time is lost between
			// them. After a longer gap whole steps are skipped: bounds 10 and 10.25 with the clock
			// at 10.9 become 10.75 and 11.
			current_subdivision_time = next_subdivision_time;
			next_subdivision_time = current_subdivision_time + D;
			// A time exactly on the new upper bound already belongs to the step after.
			if (now_real_time >= next_subdivision_time)
			{
				current_subdivision_time = next_subdivision_time + std::trunc((now_real_time - next_subdivision_time) / D) * D;
				next_subdivision_time = current_subdivision_time + D;
			}
		}
		else
			return;
		// The asserted condition is strict at the lower bound, but a clock exactly on it is valid,
		// so the outer test keeps that case away from the assert.
		if (now_real_time > current_subdivision_time && !(now_real_time < next_subdivision_time))
			VANTO_ASSERT(now_real_time>current_subdivision_time&&now_real_time<next_subdivision_time);
	}

	SubdivisionInterpolation BaseKeyframer::GetInterpolation(float t)
	{
		SubdivisionInterpolation in;
		in.currentSlot = ring.Slot(0);
		in.nextSlot = ring.Slot(1);
		float t0, t1;
		if (subdivisionMethod == FIXED_REALTIME)
		{
			t0 = float(current_subdivision_time);
			t1 = float(next_subdivision_time);
			t = float(now_real_time);
		}
		else
		{
			const BaseKeyframe *k0 = GetSubdivisionKeyframe(0);
			const BaseKeyframe *k1 = GetSubdivisionKeyframe(1);
			t0 = k0 ? k0->time : 0.0f;
			t1 = k1 ? k1->time : 0.0f;
		}
		in.interpolation = (t1 - t0 <= 0.0f) ? 0.0f : (t - t0) / (t1 - t0);
		if (in.interpolation > 1.0f)
			GetSubdivisionAtTime(t);
		// A NaN would also pass the negated range test, so it is excluded here and reported
		// separately below.
		if (!(in.interpolation >= -0.00001f && in.interpolation <= 1.00001f) && !isnan(in.interpolation))
		{
			VANTO_ASSERT_WARN_ONCE(in.interpolation >=-0.00001f && in.interpolation <= 1.00001f, "Interpolation warning");
			SubdivisionState s = GetSubdivisionAtTime(t);
			bool flags[SubdivisionRing::kSlots] = {false, false, false};
			UpdateSubdivisions(flags, t, s);
		}
		VANTO_ASSERT_WARN_ONCE(!isnan(in.interpolation), "NaN interpolation warning");
		if (isnan(in.interpolation) || in.interpolation < 0.0f)
			in.interpolation = 0.0f;
		else if (in.interpolation > 1.0f)
			in.interpolation = 1.0f;
		return in;
	}
}

namespace vanto::sky
{
	namespace
	{
		// Stores the clamped value when it differs (a NaN always does); true when it stored.
		template <typename T>
		bool StoreChanged(T &member, T value, T lo, T hi)
		{
			// Clamping comes before the comparison: asking for 200 subdivisions stores 128, and
			// asking again counts as no change, so the change handler does not run twice.
			value = value < lo ? lo : value > hi ? hi : value;
			if (member == value)
				return false;
			member = value;
			return true;
		}
	}

	void BaseKeyframer::SetSubdivisionMethod(int method)
	{
		if (StoreChanged(subdivisionMethod, method, 0, 2))
			OnSubdivisionMethodChanged();
	}

	void BaseKeyframer::SetInterpolationTimeDays(float days)
	{
		if (StoreChanged(gameTimeStep, days, 0.0001f, 0.1f))
			OnSubdivisionMethodChanged();
	}

	// No handler runs here. RealTimeStep reads the interval afresh, so bounds already set keep
	// their length until they next move.
	void BaseKeyframer::SetInterpolationTimeSeconds(float seconds) { StoreChanged(realTimeInterval, seconds, 1e-7f, 1000.0f); }

	void BaseKeyframer::SetNumSubdivisions(int number)
	{
		if (StoreChanged(numSubdivisions, number, 4, 128))
			OnNumSubdivisionsChanged();
	}
}

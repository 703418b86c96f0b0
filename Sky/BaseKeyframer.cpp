/*
 * Owns the keyframes and finds them for a time or an index that may run past either end of the
 * list. GetKeyframeIndexAtTime yields an unwrapped index, which GetKeyframe folds back into the
 * list and GetKeyframeTime turns into a time moved by whole loop ranges; GetKeyframeInterpolation
 * builds its blend from those two times. The time search stops at the first later keyframe, so the
 * list must be in time order: call SortKeyframes after appending keyframes or changing their
 * times.
 */
#include "Sky/BaseKeyframer.h"
#include "Base/Reports.h"
#include "Sky/PropertyNames.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vanto::sky
{
	using std::isnan;

	namespace
	{
		// Streaming a null char pointer is undefined, so the warnings pass names through here.
		const char *Printable(const char *name)
		{
			return name ? name : "(null)";
		}
	}

	// Both initialisers test mi itself: keyframes is declared before memoryInterface, so that
	// member is not yet set when the allocator is made.
	BaseKeyframer::BaseKeyframer(base::MemoryInterface *mi)
		: keyframes(base::MemoryInterfaceAllocator<BaseKeyframe *>(mi ? mi : base::GetDefaultMemoryInterface())),
		  memoryInterface(mi ? mi : base::GetDefaultMemoryInterface())
	{
	}

	BaseKeyframer::~BaseKeyframer()
	{
		// Neither this call nor DestroyKeyframe is virtual, so both still work once the derived
		// part is gone. The memory interface must outlive the keyframer.
		DeleteAllKeyframes();
	}

	void BaseKeyframer::CopyLoopSettings(const BaseKeyframer &other)
	{
		DayLoop = other.DayLoop;
		LoopRange = other.LoopRange;
		LoopStart = other.LoopStart;
	}

	bool BaseKeyframer::HasFloat(const char *) const
	{
		return false;
	}

	float BaseKeyframer::GetFloat(const char *name) const
	{
		VANTO_WARN << "GetFloat " << Printable(name) << " not found." << std::endl;
		return 0.0f;
	}

	bool BaseKeyframer::HasInt(const char *name) const
	{
		return NamesEqual(name, "KeyframeByIndex") || NamesEqual(name, "NextKeyframeAfterTime") ||
			   NamesEqual(name, "PreviousKeyframeBeforeTime");
	}

	int BaseKeyframer::GetInt(const char *name, const float *params) const
	{
		if (HasInt(name) && !params)
		{
			VANTO_WARN << "GetInt " << name << " needs a parameter." << std::endl;
			return 0;
		}
		if (NamesEqual(name, "KeyframeByIndex"))
		{
			// The host passes the index's own 32 bits in the float slot.
			int32_t index;
			// Converting the float would lose the index: the bits of 3 read as a float are about
			// 4.2e-45, which casts to 0.
			memcpy(&index, params, sizeof(index));
			const BaseKeyframe *k = GetKeyframe(index);
			return k ? k->uniqueId : 0;
		}
		if (NamesEqual(name, "NextKeyframeAfterTime"))
			return NextKeyframeAfterTime(params[0]);
		if (NamesEqual(name, "PreviousKeyframeBeforeTime"))
			return PreviousKeyframeBeforeTime(params[0]);
		VANTO_WARN << "GetInt " << Printable(name) << " not found." << std::endl;
		return 0;
	}

	void BaseKeyframer::SetInt(const char *name, int)
	{
		VANTO_WARN << "SetInt " << Printable(name) << " not found." << std::endl;
	}

	// Unlike SetInt, drops an unknown name without a warning.
	void BaseKeyframer::SetFloat(const char *, float) {}

	const BaseKeyframe *BaseKeyframer::GetKeyframe(int index) const
	{
		int n = int(keyframes.size());
		if (n == 0)
			return nullptr;
		// The remainder takes the sign of the index, so negatives need the added n: with n = 4, -1
		// stays -1 and becomes 3.
		index %= n;
		if (index < 0)
			index += n;
		return keyframes[size_t(index)];
	}

	BaseKeyframe *BaseKeyframer::GetKeyframe(int index)
	{
		// The cast selects the const overload, still dispatched virtually, so the wrapping rule
		// lives in one place.
		return const_cast<BaseKeyframe *>(static_cast<const BaseKeyframer *>(this)->GetKeyframe(index));
	}

	BaseKeyframe *BaseKeyframer::AppendLoadedKeyframe(float time)
	{
		BaseKeyframe *k = CreateKeyframe(time);
		// CreateKeyframe may insert anywhere in the list, so the pointer is looked up and moved to
		// the end.
		auto i = std::find(keyframes.begin(), keyframes.end(), k);
		if (i != keyframes.end())
		{
			keyframes.erase(i);
			keyframes.push_back(k);
		}
		return k;
	}

	void BaseKeyframer::SortKeyframes()
	{
		// NaN times order after every other, so the comparison stays a strict
		// weak order whatever the times hold.
		std::stable_sort(keyframes.begin(), keyframes.end(), [](const BaseKeyframe *a, const BaseKeyframe *b) {
			return a->time < b->time || (!isnan(a->time) && isnan(b->time));
		});
		keyframesSorted = true;
	}

	int BaseKeyframer::GetNumKeyframes() const
	{
		return int(keyframes.size());
	}

	bool BaseKeyframer::LoopsTimes() const
	{
		// A zero or broken range cannot loop: lookups then run unlooped.
		return DayLoop && LoopRange > 0.0f && std::isfinite(LoopRange) && std::isfinite(LoopStart);
	}

	float BaseKeyframer::GetKeyframeTime(int index) const
	{
		int n = int(keyframes.size());
		if (n == 0)
			return 0.0f;
		int cycle = 0;
		if (index < 0 || index >= n)
		{
			if (DayLoop)
			{
				if (index >= 0)
				{
					cycle = index / n;
					index %= n;
				}
				else
				{
					// Floor division, in 64 bits so that index - n cannot overflow. With n = 4,
					// index -1 gives -4 / 4 = cycle -1 and index 3; index -5 gives -8 / 4 = cycle
					// -2, again index 3.
					cycle = int((int64_t(index) - n + 1) / n);
					index -= cycle * n;
				}
			}
			else
				index = index < 0 ? 0 : n - 1;
		}
		return float(cycle) * LoopRange + keyframes[size_t(index)]->time;
	}

	double BaseKeyframer::WrapTime(double t, double start, double range)
	{
		double a = (t - start) / range;
		double k = std::trunc(a);
		if (a < 0.0)
			k -= 1.0;
		return (a - k) * range + start;
	}

	// With keyframes at 0, 0.25, 0.5 and 0.75 looping over 1 from 0, t = -0.1 lies in cycle -1:
	// base is -4, t becomes 0.9, no keyframe is later, and the result is -1, the 0.75 keyframe one
	// cycle back.
	int BaseKeyframer::GetKeyframeIndexAtTime(double t) const
	{
		int n = int(keyframes.size());
		double base = 0.0;
		double shift = 0.0;
		if (LoopsTimes() && n > 0)
		{
			// The cycle is the floor of the loop position measured from
			// LoopStart, so that a time exactly on a keyframe in an earlier
			// cycle, or before LoopStart, finds the keyframe of its own cycle.
			double a = (t - LoopStart) / LoopRange;
			double cycle = std::floor(a);
			if (std::isfinite(cycle))
			{
				base = cycle * n;
				t = (a - cycle) * LoopRange + LoopStart;
			}
			// Keyframes placed outside the first loop range are compared as if
			// moved into it, a whole number of ranges.
			double first = keyframes[0]->time;
			// A first keyframe at 1.25 with range 1 and start 0 gives a shift of 1, so it is
			// compared as 0.25. The one shift serves the whole list.
			double firstCycle = std::floor((first - LoopStart) / LoopRange);
			if (std::isfinite(firstCycle))
				shift = firstCycle * LoopRange;
		}
		// A t before the first keyframe returns base - 1, the last keyframe of the cycle before;
		// an empty list gives -1.
		for (int i = 0; i < n; i++)
			if (double(keyframes[size_t(i)]->time) - shift > t)
				return SaturateIndex(base + i - 1);
		return SaturateIndex(base + n - 1);
	}

	KeyframePosition BaseKeyframer::GetKeyframeInterpolation(double t) const
	{
		KeyframePosition p;
		p.index = GetKeyframeIndexAtTime(t);
		if (keyframes.empty())
			return p;
		double t0 = GetKeyframeTime(p.index);
		double t1 = GetKeyframeTime(p.index + 1);
		// Equal times, or an index clamped at an unlooped end, leave no span to divide by, so the
		// interpolation keeps its initial value.
		if (t1 - t0 <= 0.0)
			return p;
		// With keyframes at 0, 0.25, 0.5 and 0.75 looping over 1, t = 0.875 has t0 = 0.75 and t1 =
		// 1, the first keyframe a cycle on, which gives 0.5.
		float interp = float((t - t0) / (t1 - t0));
		VANTO_ASSERT_WARN_ONCE(!isnan(interp), "Interpolation warning");
		p.interpolation = interp;
		return p;
	}

	BaseKeyframe *BaseKeyframer::GetKeyframeByUniqueId(int id)
	{
		return const_cast<BaseKeyframe *>(static_cast<const BaseKeyframer *>(this)->GetKeyframeByUniqueId(id));
	}

	const BaseKeyframe *BaseKeyframer::GetKeyframeByUniqueId(int id) const
	{
		int i = GetKeyframeIndexByUniqueId(id);
		return i < 0 ? nullptr : keyframes[size_t(i)];
	}

	int BaseKeyframer::GetKeyframeIndexByUniqueId(int id) const
	{
		// SetInt can give two keyframes the same id; the first in list order is then found.
		for (size_t i = 0; i < keyframes.size(); i++)
			if (keyframes[i]->uniqueId == id)
				return int(i);
		return -1;
	}

	int BaseKeyframer::PreviousKeyframeBeforeTime(double t) const
	{
		const BaseKeyframe *k = GetKeyframe(GetKeyframeIndexAtTime(t));
		return k ? k->uniqueId : 0;
	}

	int BaseKeyframer::NextKeyframeAfterTime(double t) const
	{
		const BaseKeyframe *k = GetKeyframe(GetKeyframeIndexAtTime(t) + 1);
		return k ? k->uniqueId : 0;
	}

	// The pointers stay owned by the keyframer and dangle once their keyframes are deleted.
	std::vector<BaseKeyframe *> BaseKeyframer::GetKeyframesNotInUse()
	{
		std::vector<BaseKeyframe *> unused;
		for (size_t i = 0; i < keyframes.size(); i++)
			if (!IsKeyframeInUse(int(i)))
				unused.push_back(keyframes[i]);
		return unused;
	}

	void BaseKeyframer::DestroyKeyframe(BaseKeyframe *k)
	{
		base::DeleteWithMemoryInterface(k, memoryInterface);
	}

	void BaseKeyframer::DeleteKeyframe(int index)
	{
		if (index < 0 || index >= int(keyframes.size()))
			return;
		BaseKeyframe *k = keyframes[size_t(index)];
		// Leaves the list before it is destroyed, so the list holds no dangling pointer meanwhile.
		// Later keyframes move down one index.
		keyframes.erase(keyframes.begin() + index);
		DestroyKeyframe(k);
	}

	bool BaseKeyframer::DeleteKeyframeByUniqueId(int id)
	{
		int i = GetKeyframeIndexByUniqueId(id);
		if (i < 0)
			return false;
		DeleteKeyframe(i);
		return true;
	}

	void BaseKeyframer::DeleteAllKeyframes()
	{
		for (BaseKeyframe *k : keyframes)
			DestroyKeyframe(k);
		keyframes.clear();
	}

	void BaseKeyframer::SeparateKeyframe(BaseKeyframe *k, float minimumGap)
	{
		if (!k)
			return;
		for (BaseKeyframe *q : keyframes)
		{
			if (q == k)
				continue;
			float d = k->time - q->time;
			// Equal times would make d / fabs(d) NaN; the tiny positive d sends k to the later
			// side.
			if (d == 0.0f)
				d = 1e-8f;
			// With q at 0.5, k at 0.495 and a gap of 0.01, d is negative and k moves to 0.49.
			if (std::fabs(d) < minimumGap)
				k->time = q->time + minimumGap * d / std::fabs(d);
		}
	}

	int BaseKeyframer::GetKeyframeChecksum(const BaseKeyframe &keyframe) const
	{
		// Added unsigned because signed overflow is undefined.
		return int(uint32_t(GetChecksum()) + uint32_t(keyframe.GetChecksum()));
	}

	void BaseKeyframer::ClearChecksums()
	{
		// Written as i + 1 because size() - 1 would wrap to a huge value on an empty list. A
		// single keyframe keeps its checksum.
		for (size_t i = 0; i + 1 < keyframes.size(); i++)
			keyframes[i]->SetChecksum(0);
	}
}

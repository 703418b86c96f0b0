// Settings-text save and load of keyframes and keyframer lists.
#include "Base/Reports.h"
#include "Platform/CrossPlatform/Values/TextInput.h"
#include "Platform/CrossPlatform/Values/TextOutput.h"
#include "Sky/BaseKeyframer.h"
#include "Sky/SequenceLimits.h"
#include "Sky/UniqueIds.h"

namespace vanto::sky
{
	// The current value doubles as the default, so a missing key gives it back; a time that fails
	// IsSensibleTime is reported and dropped in its favour.
	float TimeFromText(const crossplatform::TextInput &in, const char *name, float current)
	{
		const float t = in.Get(name, current);
		if (IsSensibleTime(t))
			return t;
		VANTO_WARN << "Settings text time " << name << " = " << t << " lies beyond the sequence time limit; it keeps the value "
				   << current << std::endl;
		return current;
	}

	void BaseKeyframe::SaveToText(crossplatform::TextOutput &out) const
	{
		out.Set("time", time);
		out.Set("uid", uniqueId);
	}

	void BaseKeyframe::LoadFromText(crossplatform::TextInput &in)
	{
		// A missing time becomes 0, and nothing checks the range here: BaseKeyframer::LoadFromText
		// does that after each call.
		time = in.Get("time", 0.0f);
		if (!in.Has("uid"))
		{
			uniqueId = TakeUniqueId();
			return;
		}
		int id = in.Get("uid", PeekUniqueId());
		if (ReserveStoredUniqueId(id))
		{
			uniqueId = id;
			return;
		}
		// Taking a damaged id would wrap the shared counter or run it out.
		uniqueId = TakeUniqueId();
		VANTO_WARN << "Keyframe uid " << id << " is out of range; the keyframe takes the new id " << uniqueId << "." << std::endl;
	}

	void BaseKeyframer::SaveToText(crossplatform::TextOutput &out, bool withKeyframes) const
	{
		if (withKeyframes)
		{
			std::vector<crossplatform::TextOutput *> &array = out.GetArray("keyframes", int(keyframes.size()));
			for (size_t i = 0; i < keyframes.size() && i < array.size(); i++)
				if (array[i])
					keyframes[i]->SaveToText(*array[i]);
		}
		out.Set("DayLoop", DayLoop);
		out.Set("LoopRange", LoopRange);
		out.Set("LoopStart", LoopStart);
	}

	void BaseKeyframer::LoadFromText(crossplatform::TextInput &in)
	{
		// Returning before the delete keeps the present keyframes when the input is not good.
		if (!in.Good())
			return;
		keyframesSorted = false;
		DeleteAllKeyframes();
		if (in.HasArray("keyframes"))
		{
			const crossplatform::TextInput &constIn = in;
			const std::vector<crossplatform::TextInput *> &array = constIn.GetArray("keyframes");
			size_t n = array.size();
			for (size_t i = 0; i < n; i++)
			{
				// Entry i of n starts at i / n, so four entries get 0, 0.25, 0.5 and 0.75. A null
				// entry keeps that time and a loaded time beyond the limit falls back to it, while
				// an entry with no time key has been given 0 by BaseKeyframe::LoadFromText.
				const float provisional = float(i) / float(n);
				BaseKeyframe *k = AppendLoadedKeyframe(provisional);
				if (k && array[i])
				{
					k->LoadFromText(*array[i]);
					if (!IsSensibleTime(k->time))
					{
						VANTO_WARN << "Keyframe " << i << " has the time " << k->time
								   << ", beyond the sequence time limit; it takes the time " << provisional << std::endl;
						k->time = provisional;
					}
				}
			}
		}
		// This call comes before the loop settings are read and before SortKeyframes, so it can't
		// rely on either.
		OnKeyframesLoaded();
		DayLoop = in.Get("DayLoop", DayLoop);
		LoopRange = TimeFromText(in, "LoopRange", LoopRange);
		LoopStart = TimeFromText(in, "LoopStart", LoopStart);
		SortKeyframes();
	}
}

// Settings-text save and load of keyframes and keyframer lists.
#include "Base/Reports.h"
#include "Platform/CrossPlatform/TextInput.h"
#include "Platform/CrossPlatform/TextOutput.h"
#include "Sky/BaseKeyframer.h"
#include "Sky/UniqueIds.h"

namespace vanto::sky
{
	void BaseKeyframe::SaveToText(crossplatform::TextOutput &out) const
	{
		out.Set("time", time);
		out.Set("uid", uniqueId);
	}

	void BaseKeyframe::LoadFromText(crossplatform::TextInput &in)
	{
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
				BaseKeyframe *k = CreateKeyframe(float(i) / float(n));
				if (k && array[i])
					k->LoadFromText(*array[i]);
			}
		}
		OnKeyframesLoaded();
		DayLoop = in.Get("DayLoop", DayLoop);
		LoopRange = in.Get("LoopRange", LoopRange);
		LoopStart = in.Get("LoopStart", LoopStart);
		SortKeyframes();
	}
}

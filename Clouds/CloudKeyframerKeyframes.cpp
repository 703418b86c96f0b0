// The keyframe list, storms, cloud volumes, overcast and lightning of a cloud layer.
#include "Base/Reports.h"
#include "Clouds/CloudKeyframer.h"
#include "Sky/UniqueIds.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vanto::clouds
{
	namespace
	{
		// exp that is exactly 0 below -10.
		float ClampedExp(float x)
		{
			return x < -10.0f ? 0.0f : std::exp(x);
		}
	}

	int CloudKeyframer::GetNumKeyframes() const
	{
		return int(keyframes.size());
	}

	// Never returns null: the base lookup's null for an index without a keyframe is replaced by
	// the layer's clearKeyframe, so GetOvercast can read a pair of neighbours without testing
	// them.
	const CloudKeyframe *CloudKeyframer::GetKeyframe(int index) const
	{
		const sky::BaseKeyframe *k = BaseKeyframer::GetKeyframe(index);
		return k ? static_cast<const CloudKeyframe *>(k) : &clearKeyframe;
	}

	// An index without a keyframe gives the one clearKeyframe shared by all such lookups. Check
	// the index before writing through the result, or the edit lands in that shared fallback.
	CloudKeyframe *CloudKeyframer::GetKeyframe(int index)
	{
		sky::BaseKeyframe *k = BaseKeyframer::GetKeyframe(index);
		return k ? static_cast<CloudKeyframe *>(k) : &clearKeyframe;
	}

	CloudKeyframe *CloudKeyframer::NewDefaultKeyframe(float time)
	{
		CloudKeyframe *k = new (memoryInterface) CloudKeyframe();
		// The template's values, but the keyframe keeps the fresh id it was given.
		const int id = k->uniqueId;
		*k = defaultKeyframe;
		k->uniqueId = id;
		// The assignment above also copied the template's checksum, which does not belong to the
		// new keyframe.
		k->checksum = 0;
		k->time = time;
		return k;
	}

	// Appends whatever the time is and leaves the offsets alone, unlike CreateKeyframe. A loader
	// has to call SortKeyframes once the keyframes are in, which restores the order and the
	// offsets together.
	CloudKeyframe *CloudKeyframer::AppendLoadedKeyframe(float time)
	{
		CloudKeyframe *k = NewDefaultKeyframe(time);
		keyframes.push_back(k);
		keyframesSorted = false;
		return k;
	}

	// The first keyframe takes the default values; a later one starts from the values interpolated
	// at its time. Its time is set before that call because the interpolation is given nothing but
	// the keyframe itself.
	CloudKeyframe *CloudKeyframer::CreateKeyframe(float time)
	{
		const int i = GetKeyframeIndexAtTime(time) + 1;
		CloudKeyframe *k = nullptr;
		if (keyframes.empty())
			k = NewDefaultKeyframe(time);
		else
		{
			k = new (memoryInterface) CloudKeyframe();
			k->time = time;
			InterpolateKeyframeAtItsTime(*k);
		}
		// With three keyframes, a found index of 1 gives i = 2 and inserts before the third, while
		// a found index of 2 gives i = 3 and appends. The max keeps the iterator inside the list
		// should the index be below -1.
		if (i < int(keyframes.size()))
			keyframes.insert(keyframes.begin() + std::max(i, 0), k);
		else
			keyframes.push_back(k);
		keyframesSorted = false;
		if (!ExplicitOffsets)
			RecalculateOffsets();
		return k;
	}

	void CloudKeyframer::SortKeyframes()
	{
		BaseKeyframer::SortKeyframes();
		// Runs after the sort so that the offsets are worked out over the final order. Explicit
		// offsets are the user's own values and must not be overwritten.
		if (!ExplicitOffsets)
			RecalculateOffsets();
	}

	void CloudKeyframer::DeleteKeyframe(int index)
	{
		BaseKeyframer::DeleteKeyframe(index);
		// The three slots may have been built from the keyframe that has just gone, so each is
		// brought up to date with the shortened list.
		UpdateSubdivisionSlot(0);
		UpdateSubdivisionSlot(1);
		UpdateSubdivisionSlot(2);
	}

	// Cheap to call repeatedly: the offsets are redone only when the current wind stamp differs
	// from the stored one, and not at all while the wind is overridden.
	void CloudKeyframer::RefreshWindOffsets()
	{
		if (!OverrideWind && GetWindStamp() != windStamp)
			RecalculateOffsets();
	}

	// Replaces the whole list, so pointers to earlier keyframes are dead afterwards. A count of
	// zero or less leaves the layer without keyframes but still sets the loop.
	void CloudKeyframer::CreateEvenlySpacedKeyframes(int count, float range)
	{
		ClearKeyframes();
		LoopStart = 0.0f;
		LoopRange = range;
		float t = 0.0f;
		// Dividing by count, not count - 1, leaves the end of the range free, since in a loop it
		// is the same moment as the start. Four keyframes over a range of 24 fall at 0, 6, 12 and
		// 18.
		const float step = count > 0 ? range / float(count) : 0.0f;
		for (int k = 0; k < count; ++k)
		{
			CloudKeyframe *keyframe = new (memoryInterface) CloudKeyframe();
			const int id = keyframe->uniqueId;
			*keyframe = defaultKeyframe;
			keyframe->uniqueId = id;
			keyframe->checksum = 0;
			keyframes.push_back(keyframe);
			keyframe->time = t;
			keyframe->windSpeed = cloudGrid.GetWrap() ? 5.0f : 0.0f;
			t += step;
		}
		// Must follow the wind speeds set in the loop, because this call also recalculates the
		// offsets unless they are explicit.
		SortKeyframes();
	}

	// Returns null for an empty list, unlike GetKeyframe, so a caller never edits the clear
	// keyframe by mistake.
	CloudKeyframe *CloudKeyframer::GetNextModifiableKeyframe()
	{
		const int count = int(keyframes.size());
		if (count == 0)
			return nullptr;
		int i = GetKeyframeIndexAtTime(interpolatedKeyframe.time) + 1;
		// Past the last of three keyframes i is 3: a day loop wraps it to 0, otherwise it stays on
		// the last one, 2.
		if (DayLoop)
			i = i % count;
		else
			i = std::clamp(i, 0, count - 1);
		if (i < 0 || i >= count)
			return nullptr;
		return GetKeyframe(i);
	}

	// ---- Storms ----

	CloudKeyframer::Storm *CloudKeyframer::AddStorm(float startTime, float endTime, crossplatform::vec2 centreKm,
													float radiusKm)
	{
		// The layer owns the storm and frees it through the same memory interface in DeleteStorm;
		// the returned pointer is only borrowed.
		Storm *storm = new (memoryInterface) Storm(random);
		storm->uniqueId = sky::TakeUniqueId();
		// Before the last storm that starts later, so overlapping storms keep their order.
		auto position = storms.end();
		for (auto it = storms.begin(); it != storms.end(); ++it)
			if ((*it)->start_time > startTime)
				position = it;
		storms.insert(position, storm);
		storm->start_time = startTime;
		storm->end_time = endTime;
		storm->centreKm = centreKm;
		storm->radiusKm = radiusKm;
		return storm;
	}

	// Both ends are exclusive: a storm from 10 to 20 is not found at exactly 10 or 20. Where
	// storms overlap, the first in the list wins.
	CloudKeyframer::Storm *CloudKeyframer::GetStormAtTime(float t)
	{
		for (Storm *storm : storms)
			if (storm->start_time < t && t < storm->end_time)
				return storm;
		return nullptr;
	}

	const CloudKeyframer::Storm *CloudKeyframer::GetStormAtTime(float t) const
	{
		// The cast only lets both overloads share one search, which does not modify the layer.
		return const_cast<CloudKeyframer *>(this)->GetStormAtTime(t);
	}

	CloudKeyframer::Storm *CloudKeyframer::GetStormByUniqueId(int id)
	{
		for (Storm *storm : storms)
			if (storm->uniqueId == id)
				return storm;
		return nullptr;
	}

	CloudKeyframer::Storm *CloudKeyframer::GetStorm(int index)
	{
		if (index < 0 || index >= int(storms.size()))
			return nullptr;
		return storms[size_t(index)];
	}

	void CloudKeyframer::DeleteStorm(int index)
	{
		if (index < 0 || index >= int(storms.size()))
			return;
		// The storm is freed while its slot still holds the pointer; erasing then moves later
		// storms down by one index.
		base::DeleteWithMemoryInterface(storms[size_t(index)], memoryInterface);
		storms.erase(storms.begin() + index);
	}

	LightningProperties CloudKeyframer::GetLightningProperties(float time, float realTime) const
	{
		const Storm *storm = GetStormAtTime(time);
		if (!storm)
			return LightningProperties();
		LightningProperties p = storm->FillLightningProperties(time, realTime);
		const float d = GetOpticalDepth(math::Vector3(p.startPos.x, p.startPos.y, p.startPos.z),
										math::Vector3(0.0f, 0.0f, 1.0f), time);
		// Looks straight up from the strike's start. With no optical depth above it there is no
		// cloud to strike from, and zero levels is the mark GetLightningStrikes reads as nothing
		// to draw.
		if (std::clamp(d / 1000.0f, 0.0f, 1.0f) == 0.0f)
			p.numLevels = 0;
		return p;
	}

	bool CloudKeyframer::GetLightningStrikes(LightningStrikeRecord *out, int n, float time, float realTime) const
	{
		if (!out || n <= 0)
			return false;
		const LightningProperties p = GetLightningProperties(time, realTime);
		// On success only the first record is written and the rest of the array keeps its
		// contents. Otherwise all n records get zero brightness and seed, so old strikes do not
		// linger.
		if (p.numLevels != 0)
		{
			out[0].seed = p.seed;
			out[0].startPos = p.startPos;
			out[0].endPos = p.endPos;
			out[0].brightness = p.brightness;
			out[0].colour = p.colour;
			return true;
		}
		for (int i = 0; i < n; ++i)
		{
			out[i].brightness = 0.0f;
			out[i].seed = 0;
		}
		return false;
	}

	// ---- Cloud volumes ----

	void CloudKeyframer::SetCloudVolume(int id, int type, const float transform[16], const float extents[3],
										crossplatform::vec2 value)
	{
		// Creates the entry for a new id and overwrites the one for a known id. A null transform
		// or extents is stored as all zeros, not as an identity.
		CloudVolume &volume = cloudVolumes[id];
		volume.type = type;
		for (int i = 0; i < 16; ++i)
			volume.transform[i] = transform ? transform[i] : 0.0f;
		for (int i = 0; i < 3; ++i)
			volume.extents[i] = extents ? extents[i] : 0.0f;
		volume.value[0] = value.x;
		volume.value[1] = value.y;
		checksumSnapshot = 0;
	}

	void CloudKeyframer::RemoveCloudVolume(int id)
	{
		if (cloudVolumes.erase(id))
			checksumSnapshot = 0;
	}

	// ---- Overcast ----

	crossplatform::vec3 CloudKeyframer::GetOvercast(double time) const
	{
		crossplatform::vec3 result(0.0f, 0.0f, 1.0f);
		if (!Visible)
			return result;
		const int i = GetKeyframeIndexAtTime(time);
		const CloudKeyframe *k1 = GetKeyframe(i);
		const CloudKeyframe *k2 = GetKeyframe(i + 1);
		const float f = GetKeyframeInterpolation(interpolatedKeyframe.time).interpolation;
		// In double: keyframes at the float range's end would overflow the
		// products (thickness, optical depth) to infinity and then NaN.
		auto lerp = [f](float a, float b) { return double(a) + (double(b) - double(a)) * double(f); };
		const double c = lerp(k1->cloudiness, k2->cloudiness);
		const double base = lerp(k1->cloudBase, k2->cloudBase);
		const double thickness = lerp(k1->cloudHeight, k2->cloudHeight) * lerp(k1->distributionBaseLayer, k2->distributionBaseLayer);
		const double e = lerp(k1->extinction, k2->extinction);
		double thicknessMetres = thickness * 1000.0;
		// Two of the grid's layers are left out of the thickness: 10 layers keep 0.8 of it.
		// Without a size interface or a positive height the full thickness counts.
		if (sizeInterface && sizeInterface->GetGridHeight() > 0)
		{
			const double h = double(sizeInterface->GetGridHeight());
			// A grid of one layer would give a negative thickness: no overcast, as for two.
			thicknessMetres *= std::max(0.0, (h - 2.0) / h);
		}
		const double tau = c * (e * thicknessMetres * double(overcastScale) / 12.566371);
		auto toFloat = [](double v) {
			constexpr double kMax = std::numeric_limits<float>::max();
			// Converting a double outside the float range is undefined, hence the clamp; NaN has
			// to be caught first because clamp would let it through.
			return std::isnan(v) ? 0.0f : float(std::clamp(v, -kMax, kMax));
		};
		// The first value is the covered fraction, 0 at zero depth and exactly 1 once tau exceeds
		// 10. The others are in kilometres: a base of 2 and a thickness of 4 give 3 and 3.
		return crossplatform::vec3(1.0f - ClampedExp(toFloat(-tau)), toFloat(base + 0.25 * thickness), toFloat(0.75 * thickness));
	}
}

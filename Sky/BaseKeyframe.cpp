/*
 * Serves a keyframe's time and id by property name, with base answers that derived keyframes can
 * override. Each getter and setter tests the name itself, so none depends on HasFloat or HasInt
 * being asked first.
 */
#include "Sky/BaseKeyframe.h"
#include "Sky/PropertyNames.h"
#include "Sky/UniqueIds.h"

namespace vanto::sky
{
	bool BaseKeyframe::IsUniqueIdName(const char *name)
	{
		return NamesEqual(name, "uid") || NamesEqual(name, "uniqueid") || NamesEqual(name, "unique_id");
	}

	// Copies do not come through here: the defaulted copy operations carry over the source's id.
	BaseKeyframe::BaseKeyframe() : uniqueId(TakeUniqueId()) {}

	bool BaseKeyframe::HasFloat(const char *name) const
	{
		return NamesEqual(name, "time");
	}

	bool BaseKeyframe::HasInt(const char *name) const
	{
		return IsUniqueIdName(name);
	}

	float BaseKeyframe::GetFloat(const char *name) const
	{
		return NamesEqual(name, "time") ? time : 0.0f;
	}

	void BaseKeyframe::SetFloat(const char *name, float value)
	{
		if (NamesEqual(name, "time"))
			time = value;
	}

	void BaseKeyframe::SetInt(const char *name, int value)
	{
		if (IsUniqueIdName(name))
			uniqueId = value;
	}

	int BaseKeyframe::GetInt(const char *name) const
	{
		return IsUniqueIdName(name) ? uniqueId : 0;
	}

	bool BaseKeyframe::HasValue(const char *) const
	{
		return false;
	}

	void BaseKeyframe::SetValue(const char *, const float *) {}

	KeyframeValue BaseKeyframe::GetValue(const char *) const
	{
		KeyframeValue v;
		// Zero in all 32 bits also reads as 0 through floatValue.
		v.intValue = 0;
		return v;
	}

	void BaseKeyframe::GetVector(const char *, float4 &) const {}
}

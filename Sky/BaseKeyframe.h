#pragma once
// One keyframe on a timeline measured in days: its time, a process-wide
// unique id and the checksum of the state it was generated from (0 = changed,
// whatever depends on it must be regenerated). Sky and cloud keyframes derive
// from it and add their values, addressed by property name.
#include "Sky/Float4.h"

#include <cstdint>

namespace vanto::crossplatform
{
	class TextInput;
	class TextOutput;
}

namespace vanto::base
{
	class MemoryInterface;
}

namespace vanto::sky
{
	class Input;
	class Output;

	// One property's value: an int or a float in the same 32 bits.
	union KeyframeValue
	{
		int32_t intValue;
		float floatValue;
	};

	class BaseKeyframe
	{
	public:
		// Takes its unique id from the process-wide counter.
		BaseKeyframe();
		BaseKeyframe(const BaseKeyframe &) = default;
		BaseKeyframe &operator=(const BaseKeyframe &) = default;
		virtual ~BaseKeyframe() = default;

		// Sets the value limits of a derived keyframe's properties.
		virtual void InitialiseLimits() {}
		// Checksum of the keyframe's own values.
		virtual int GetChecksum() const { return 0; }
		// "time" and "uid". A stored uid moves the process-wide counter past
		// it; a missing one takes a fresh id; a damaged one (negative or above
		// MaxStoredUniqueId) is reported and replaced by a fresh id.
		virtual void LoadFromText(crossplatform::TextInput &in);
		virtual void SaveToText(crossplatform::TextOutput &out) const;
		// The binary record of the sequence file. Load returns false when the
		// record is truncated or damaged (reported); the id is never stored.
		virtual void Save(Output &out) const;
		virtual bool Load(Input &in, base::MemoryInterface *memoryInterface);

		// Names are compared case-insensitively: float "time"; int "uid",
		// "uniqueid", "unique_id". Unknown names read as 0 and are ignored
		// when set, silently.
		static bool IsUniqueIdName(const char *name);
		virtual bool HasFloat(const char *name) const;
		virtual bool HasInt(const char *name) const;
		virtual float GetFloat(const char *name) const;
		virtual void SetFloat(const char *name, float value);
		// Setting the id does not touch the process-wide counter.
		virtual void SetInt(const char *name, int value);
		virtual int GetInt(const char *name) const;
		virtual bool HasValue(const char *name) const;
		virtual void SetValue(const char *name, const float *values);
		virtual KeyframeValue GetValue(const char *name) const;
		virtual void GetVector(const char *name, float4 &result) const;
		virtual void ResetChecksum(int, int) {}

		void SetChecksum(int c) { checksum = c; }

		int checksum = 0;
		float time = 0.0f;
		int uniqueId;
	};
}

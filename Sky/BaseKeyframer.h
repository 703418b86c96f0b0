#pragma once
// An owned, time-ordered list of keyframes on a timeline in days, optionally
// looping, with lookups by index, id and time, queries by property name, and
// the ring of three subdivision slots through which renderers regenerate
// their tables over several frames. The sky and cloud keyframers derive from
// it and supply the keyframe kind and the contents of the ring slots.
#include "Base/MemoryInterface.h"
#include "Base/MemoryInterfaceAllocator.h"
#include "Math/SaturatingCast.h"
#include "Sky/BaseKeyframe.h"
#include "Sky/Subdivision.h"
#include "Sky/SubdivisionRing.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace vanto::sky
{
	class ChunkReader;
	class Input;
	class Output;

	class BaseKeyframer
	{
	public:
		using KeyframeList = std::vector<BaseKeyframe *, base::MemoryInterfaceAllocator<BaseKeyframe *>>;

		// A null interface means the default one; keyframes are made and freed through it.
		explicit BaseKeyframer(base::MemoryInterface *memoryInterface = nullptr);
		BaseKeyframer(const BaseKeyframer &) = delete;
		BaseKeyframer &operator=(const BaseKeyframer &) = delete;
		virtual ~BaseKeyframer();

		virtual void CopyLoopSettings(const BaseKeyframer &other);

		// Properties by name, compared case-insensitively. Unknown names read
		// as 0 with a warning; the base knows the int queries "KeyframeByIndex"
		// (params[0] holds the index's 32 bits), "NextKeyframeAfterTime" and
		// "PreviousKeyframeBeforeTime" (params[0] is a time in days).
		virtual bool HasFloat(const char *name) const;
		virtual float GetFloat(const char *name) const;
		virtual bool HasInt(const char *name) const;
		virtual int GetInt(const char *name, const float *params) const;
		virtual void SetInt(const char *name, int value);
		virtual float GetDefaultFloat(const char *name) const = 0;
		virtual int GetDefaultInt(const char *name) const = 0;
		virtual void SetFloat(const char *name, float value);

		// Null when the list is empty; any other index wraps around the list.
		virtual const BaseKeyframe *GetKeyframe(int index) const;
		virtual BaseKeyframe *GetKeyframe(int index);
		// Makes a keyframe of the derived kind at this time, filled from the
		// sequence there, inserts it and clears keyframesSorted.
		virtual BaseKeyframe *CreateKeyframe(float time) = 0;
		// A keyframe that a load is about to read: the keyframer's default
		// keyframe at this time, appended so the list keeps the stored order,
		// in constant time. The load settles the derived state once at its end.
		virtual BaseKeyframe *AppendLoadedKeyframe(float time);
		// Stable: keyframes with equal times keep their order.
		virtual void SortKeyframes();
		virtual int GetNumKeyframes() const;
		// Loop-aware: with DayLoop an index past either end lies in another cycle.
		virtual float GetKeyframeTime(int index) const;
		int GetSubdivisionNumber() const { return subdivisionNumber; }
		// The index of the last keyframe at or before t (in days), loop-aware:
		// it may lie outside [0, n) and then names a keyframe of another cycle.
		virtual int GetKeyframeIndexAtTime(double t) const;
		virtual void OnKeyframesLoaded() {}
		// Replaces the whole list with the "keyframes" array (each made with
		// AppendLoadedKeyframe at i/n and then read), then reads "DayLoop",
		// "LoopRange" and "LoopStart" and sorts. An input that is not good
		// leaves everything as it was.
		virtual void LoadFromText(crossplatform::TextInput &in);
		// The "keyframes" array only when withKeyframes; the loop keys always.
		virtual void SaveToText(crossplatform::TextOutput &out, bool withKeyframes) const;
		// The keyframer chunk of the sequence file: the keyframes, then the loop
		// settings. Load replaces the list; false when the chunk is truncated or
		// damaged (reported).
		virtual void Save(Output &out) const;
		virtual bool Load(Input &in);
		virtual KeyframePosition GetKeyframeInterpolation(double t) const;
		// Checksum of the keyframer's own settings.
		virtual int GetChecksum() const { return 0; }

		// What the derived keyframer supplies for the ring: the interpolated
		// keyframe (its time is the current game time), the keyframe of the
		// ring slot at offset i, the ring steps and slot refresh.
		virtual BaseKeyframe *GetInterpolatedKeyframe() = 0;
		virtual BaseKeyframe *GetSubdivisionKeyframe(int i) = 0;
		virtual const BaseKeyframe *GetSubdivisionKeyframe(int i) const = 0;
		virtual void AdvanceSubdivisions() = 0;
		virtual void RetreatSubdivisions() = 0;
		virtual void UpdateSubdivisionSlot(int i) = 0;
		virtual void OnSubdivisionMethodChanged() {}
		virtual void OnNumSubdivisionsChanged() {}
		// True when the keyframe at this index brackets the time of a ring slot.
		virtual bool IsKeyframeInUse(int index) const = 0;

		BaseKeyframe *GetKeyframeByUniqueId(int id);
		const BaseKeyframe *GetKeyframeByUniqueId(int id) const;
		int GetKeyframeIndexByUniqueId(int id) const;
		// Ids of the keyframe at or before t, and of the one after it; 0 with no keyframes.
		int PreviousKeyframeBeforeTime(double t) const;
		int NextKeyframeAfterTime(double t) const;
		// The keyframes no ring slot depends on, in list order.
		std::vector<BaseKeyframe *> GetKeyframesNotInUse();

		// Out-of-range indices do nothing.
		void DeleteKeyframe(int index);
		bool DeleteKeyframeByUniqueId(int id);
		void DeleteAllKeyframes();
		// Moves k to at least minimumGap days from every other keyframe, on its
		// own side of each; the list is not re-sorted.
		void SeparateKeyframe(BaseKeyframe *k, float minimumGap);

		// The keyframer's settings checksum plus the keyframe's, with wrap-around.
		int GetKeyframeChecksum(const BaseKeyframe &keyframe) const;
		// Marks every keyframe but the last as changed.
		void ClearChecksums();
		void SetRealTime(double seconds) { now_real_time = seconds; }

		base::MemoryInterface *GetMemoryInterface() const { return memoryInterface; }
		bool AreKeyframesSorted() const { return keyframesSorted; }

		// Subdivisions (the methods are SubdivisionMethod).
		SubdivisionState GetSubdivision(int n) const;
		// The subdivision containing t with t's position in it, clamped to
		// [0, 1]. Cached by time (by real time under FIXED_REALTIME) and
		// subdivisionGeneration.
		SubdivisionState GetSubdivisionAtTime(double t);
		// Moves the ring until the current subdivision is the target's, setting
		// relight[slot] for each slot whose contents must be regenerated; a jump
		// of more than three rebuilds all three. target follows the ring.
		void UpdateSubdivisions(bool relight[SubdivisionRing::kSlots], float t, SubdivisionState &target);
		// FIXED_REALTIME: moves the real-time bounds to bracket now_real_time.
		void UpdateRealTimeSubdivisionTimes();
		// The blend between the current and the next slot at t; a t outside the
		// two slots is reported once, moves the ring, and clamps.
		SubdivisionInterpolation GetInterpolation(float t);

		int GetRingPosition() const { return ring.Position(); }
		const SubdivisionRing &GetRing() const { return ring; }
		int GetSubdivisionGeneration() const { return subdivisionGeneration; }
		double GetCurrentSubdivisionRealTime() const { return current_subdivision_time; }
		double GetNextSubdivisionRealTime() const { return next_subdivision_time; }

		// a = (t - start) / range, wrapped into one range; an exactly negative
		// whole a gives start + range.
		static double WrapTime(double t, double start, double range);

		bool DayLoop = true;
		float LoopStart = 0.0f;
		float LoopRange = 1.0f;
		// Subdivision settings: each setter clamps, stores a changed value and
		// runs its hook (the method and the game-time interval the subdivision
		// hook, the number its own; the real-time interval none).
		void SetSubdivisionMethod(int method);			 // [0, 2]
		void SetInterpolationTimeDays(float days);		 // [0.0001, 0.1]
		void SetInterpolationTimeSeconds(float seconds); // [1e-7, 1000]
		void SetNumSubdivisions(int number);			 // [4, 128]

		int subdivisionMethod = FIXED_GAMETIME;
		int numSubdivisions = 8;
		float gameTimeStep = 0.01f;
		float realTimeInterval = 10.0f;
		// Tables are updated over the subdivisions rather than all at once.
		bool gradualUpdate = true;

	protected:
		// The ring step bookkeeping that AdvanceSubdivisions and
		// RetreatSubdivisions perform; the derived keyframer then marks the
		// exposed slot, ring.Slot(2) or ring.Slot(0), invalid.
		void StepRingForward();
		void StepRingBack();
		// Keyframe and subdivision indices from times, saturated to +-2^30 so
		// that a step or two either way never overflows; NaN gives 0.
		static int SaturateIndex(double v) { return math::SaturatingCast<int>(v, -(1 << 30), 1 << 30); }
		// Destroys a keyframe through the memory interface.
		void DestroyKeyframe(BaseKeyframe *k);
		// The keyframe list of a keyframer chunk: the count, then each keyframe's record.
		void SaveKeyframeList(Output &out) const;
		// Replaces the list with the n records that follow in r's chunk, each
		// read into the keyframe append(j) has put at the list's end. False,
		// with r failed, when n records cannot fit in what is left of the
		// chunk; a record that fails to load (or a null keyframe) stops the
		// list there and fails r.
		bool LoadKeyframeList(ChunkReader &r, Input &in, uint32_t n, const std::function<BaseKeyframe *(uint32_t j)> &append);

		SubdivisionRing ring;
		KeyframeList keyframes;
		bool keyframesSorted = false;
		base::MemoryInterface *memoryInterface;

		int subdivisionNumber = 0;
		double current_subdivision_time = 0.0;
		double next_subdivision_time = 0.0;
		double now_real_time = 0.0;
		double lastUpdateRealTime = 0.0;
		int subdivisionGeneration = 0;

	private:
		bool LoopsTimes() const;
		int SubdivisionsPerInterval() const;
		double RealTimeStep() const;

		SubdivisionState cachedSubdivision;
		double cachedSubdivisionTime = -1000000.0;
		int cachedSubdivisionGeneration = 0;
	};
}

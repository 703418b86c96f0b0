#pragma once
// Measures GPU time in named, nested scopes with a pair of timestamp queries
// inside a timestamp-disjoint query per scope, and smooths the times over
// frames, however long they are. A scope issues its queries once a frame and
// keeps the frames whose answers are outstanding; each EndFrame reads, in
// order, those the GPU has answered, each pair of timestamps from its own
// frame. An answer the GPU gives late is read late, never dropped, and a scope
// issues nothing while its queries' ring still holds an unread frame. A scope
// that does not run in every frame of its parent (an amortized update) takes
// zero for each measured frame of the parent it was not opened in, so that
// its time is its share of the parent's and the children add up to it.
#include "Base/Timer.h"
#include "Platform/CrossPlatform/GpuProfilingInterface.h"

#include <cstdint>
#include <deque>
#include <string>

namespace vanto::crossplatform
{
	class Query;
	class RenderPlatform;

	// What a timestamp-disjoint query's GetData writes (16 bytes).
	struct TimestampDisjointData
	{
		uint64_t frequency = 0; // timestamp ticks per second
		int32_t disjoint = 0;	// non-zero: the timestamps are unreliable
	};
	static_assert(sizeof(TimestampDisjointData) == 16, "the disjoint record is 16 bytes");

	struct GpuProfileData : public base::ProfileData
	{
		~GpuProfileData() override;
		// Owned; null until the scope is first measured.
		Query *disjointQuery = nullptr;
		Query *startQuery = nullptr;
		Query *endQuery = nullptr;
		// The last results could not be turned into a time: the timestamps
		// were disjoint, ran backwards (the counter overflowed) or came with no
		// frequency. The smoothed time is then the one from before.
		bool unmeasured = false;
		// The frames whose queries were issued and not yet read, oldest first.
		std::deque<int64_t> pendingFrames;
		// The recent frames the scope was opened in, oldest first, whether
		// or not its queries were issued.
		std::deque<int64_t> openedFrames;
	};

	class GpuProfiler : public GpuProfilingInterface
	{
	public:
		GpuProfiler();
		~GpuProfiler() override;

		base::ProfileData *CreateProfileData() const override;
		// Children of the root (parent null) or of an updated node, by position;
		// null past the end and for nodes not updated in the last frame.
		base::ProfileData *GetChild(base::ProfileData *parent, int index) override;
		void InvalidateDeviceObjects() override;
		void Begin(DeviceContext &deviceContext, const char *name) override;
		void End(DeviceContext &deviceContext) override;
		void StartFrame(DeviceContext &deviceContext) override;
		void EndFrame(DeviceContext &deviceContext) override;
		// The report, then the time spent waiting for queries, then the scopes
		// whose last results could not be measured, when there are any, by
		// name in quotes (so that no reader takes the line for a scope's time).
		const std::string &GetDebugText(int format) override;
		virtual void RestoreDeviceObjects(RenderPlatform *renderPlatform);

		float GetQueryWaitTime() const { return queryWaitTime; }
		// Each timestamp between full barriers: it waits for the work
		// recorded before it, and the work after it for the timestamp, so
		// that a scope's time is its own work's alone (no pass overlaps the
		// next, which costs the GPU what overlapping would win). Off, the
		// timestamps are taken wherever the GPU has got to, cheaper for an
		// overlay but with time booked to whichever scope is open.
		void SetTimestampsWait(bool wait) { timestampsWait = wait; }
		// Every scope's time as a new scope's, and the answers of the frames
		// before it never read: what the profiler reports after it is of the
		// frames after it alone (a host that changes what it draws calls it).
		void ForgetTimes();

		// The weight of a new sample, shared by every GPU profiler; it drifts
		// from 0.9 towards 0.5 as nodes are visited.
		static float GetSmoothingFactor();
		static void SetSmoothingFactor(float mix);

	private:
		void ReadResults(DeviceContext &deviceContext, GpuProfileData *node);
		void ReadAnswers(DeviceContext &deviceContext, GpuProfileData *node);
		// Ends the query as a timestamp, between barriers when timestamps wait.
		void WriteTimestamp(DeviceContext &deviceContext, Query &query);
		void Measure(GpuProfileData *node, int64_t frame, uint64_t start, uint64_t end, const TimestampDisjointData &disjointData);
		// The names of the node's descendants that were not measured, quoted and comma-separated.
		static void AppendUnmeasured(std::string &names, const base::ProfileData *node);

		base::Timer queryTimer;
		float queryWaitTime = 0.0f;
		RenderPlatform *renderPlatform = nullptr;
		bool enabled = false;
		bool timestampsWait = false;
	};
}

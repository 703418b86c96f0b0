#pragma once
// Measures GPU time in named, nested scopes with a pair of timestamp queries
// inside a timestamp-disjoint query per scope, and smooths the times over
// frames. Each scope has at most one set of queries in flight: its results
// are asked for in the EndFrame of the frame that ended them, and a scope
// whose results are still outstanding issues no new queries.
#include "Base/Timer.h"
#include "Platform/CrossPlatform/GpuProfilingInterface.h"

#include <cstdint>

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
		const std::string &GetDebugText(int format) override;
		virtual void RestoreDeviceObjects(RenderPlatform *renderPlatform);

		float GetQueryWaitTime() const { return queryWaitTime; }

		// The weight of a new sample, shared by every GPU profiler; it drifts
		// from 0.9 towards 0.5 as nodes are visited.
		static float GetSmoothingFactor();
		static void SetSmoothingFactor(float mix);

	private:
		void ReadResults(DeviceContext &deviceContext, GpuProfileData *node);
		void MeasureNode(DeviceContext &deviceContext, GpuProfileData *node);

		base::Timer queryTimer;
		float queryWaitTime = 0.0f;
		RenderPlatform *renderPlatform = nullptr;
		bool enabled = false;
	};
}

#pragma once
// A timestamp-disjoint query for APIs that have none (Vulkan): timestamps are
// never disjoint there and tick at a fixed rate given by the device's
// timestamp period, so the query answers at once with that frequency. Back
// ends return it from CreateQuery for QUERY_TIMESTAMP_DISJOINT, and the GPU
// profiler reads it like any other.
#include "Platform/CrossPlatform/Query.h"

namespace vanto::crossplatform
{
	class EmulatedDisjointQuery : public Query
	{
	public:
		// Nanoseconds per timestamp tick, as the device reports it.
		explicit EmulatedDisjointQuery(float timestampPeriodNs);

		void RestoreDeviceObjects(RenderPlatform *) override {}
		void InvalidateDeviceObjects() override {}
		void Begin(DeviceContext &) override { started = true; }
		void End(DeviceContext &) override { finished = true; }
		// Writes a TimestampDisjointData; false when the size does not fit it
		// or the period gives no usable frequency.
		bool GetData(DeviceContext &deviceContext, void *data, size_t size) override;

		unsigned long long GetFrequency() const { return frequency; }

	private:
		unsigned long long frequency = 0;
	};
}

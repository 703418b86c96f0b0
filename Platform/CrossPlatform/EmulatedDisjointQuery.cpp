/*
 * Turns a fixed tick period into a frequency once, at construction, and answers each read from
 * that number without using the device context.
 */
#include "Platform/CrossPlatform/EmulatedDisjointQuery.h"
#include "Base/Reports.h"
#include "Platform/CrossPlatform/GpuProfiler.h"

#include <cmath>
#include <cstring>

namespace vanto::crossplatform
{
	EmulatedDisjointQuery::EmulatedDisjointQuery(float timestampPeriodNs) : Query(QUERY_TIMESTAMP_DISJOINT)
	{
		// Ticks per second are 1e9 over the period: 10 ns gives 100000000. A NaN fails the first
		// test, and the frequency then stays 0, which GetData refuses.
		if (timestampPeriodNs > 0.0f && std::isfinite(timestampPeriodNs))
			frequency = static_cast<unsigned long long>(std::llround(1.0e9 / double(timestampPeriodNs)));
		else
			VANTO_WARN << "Timestamp period " << timestampPeriodNs << " ns gives no timestamp frequency." << std::endl;
	}

	bool EmulatedDisjointQuery::GetData(DeviceContext &, void *data, size_t size)
	{
		if (!data || size < sizeof(TimestampDisjointData) || frequency == 0)
			return false;
		TimestampDisjointData result;
		result.frequency = frequency;
		result.disjoint = 0;
		std::memcpy(data, &result, sizeof(result));
		return true;
	}
}

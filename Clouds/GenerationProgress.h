#pragma once
#include <cstdint>

namespace vanto::clouds
{
	// How far the generation of one ring slot's cloud volume has gone: cells
	// finished by each phase, and the checksum of the generation record they
	// belong to.
	struct GenerationProgress
	{
		int32_t densityDone = 0;
		int32_t secondaryDone = 0;
		int32_t lightingDone = 0;
		int32_t transformDone = 0;
		int32_t checksum = 0;

		// The four counters start again; the checksum stays.
		void Clear()
		{
			densityDone = secondaryDone = lightingDone = transformDone = 0;
		}
	};
}

#pragma once
// What a sequence (a file, a text, the editor) may ask of the keyframers.
// Values beyond these are refused or reduced with a report when read, so a
// hostile or damaged sequence can neither stall a frame nor exhaust memory.
#include <cmath>

namespace vanto::crossplatform
{
	class TextInput;
}

namespace vanto::sky
{
	// Keyframe and keyframer times, loop starts and ranges, in days. A float
	// resolves about an hour at this magnitude; anything larger is damage.
	constexpr double LargestSequenceTimeDays = 1.0e6;

	inline bool IsSensibleTime(double days)
	{
		return std::isfinite(days) && std::fabs(days) <= LargestSequenceTimeDays;
	}

	// The time of the given name in settings text, or current when the text
	// has none or one beyond the limit (reported).
	float TimeFromText(const crossplatform::TextInput &in, const char *name, float current);

	// Cells of one sky table (elevations x distances x altitudes). Each slot of
	// the sky keyframer's ring holds several such tables of 16-byte cells.
	constexpr long long LargestSkyTableCells = 1 << 19;
}

#pragma once
// The colour of the sky over a day, for the timeline's strip: from the sun's
// elevation at each time and the colour of the sunlight that reaches the
// ground then, so dawn and dusk show warm, noon blue and night dark.
#include <QColor>

#include <vector>

namespace vanto::sky
{
	class SkyKeyframer;
}

namespace vanto::palavex
{
	std::vector<QColor> SkyColoursOverTheDay(sky::SkyKeyframer &keyframer, int samples);
}

#include "Platform/CrossPlatform/AmortizationPattern.h"
#include "Math/RandomNumberGenerator.h"

#include <algorithm>
#include <limits>

namespace vanto::crossplatform
{
	int3 AmortizationPattern::GetScale() const
	{
		// Factors below 1 mean "no amortization" and get the 1 x 1 grid of factor 1.
		int a = std::max(amortization, 1);
		int x = a / 2 + 1;
		int y = x - ((a + 1) % 2);
		if (y == 0)
			y = 1;
		return int3(x, y, 1);
	}

	int3 AmortizationPattern::GetJitterOffset() const
	{
		if (pattern.empty() || amortization <= 1)
			return int3(0, 0, 0);
		int steps = std::max(framesPerStep, 1);
		int index = (frameCounter / steps) % patternLength;
		if (index < 0)
			index += patternLength;
		return pattern[index];
	}

	int AmortizationPattern::NextFrame(int x, int y, int w, int h)
	{
		updateRegion = int4(x, y, w, h);
		// Wraps instead of overflowing after 2^31 frames.
		frameCounter = frameCounter == std::numeric_limits<int>::max() ? 0 : frameCounter + 1;
		return frameCounter;
	}

	void AmortizationPattern::SetAmortization(int factor)
	{
		if (factor == amortization)
			return;
		pattern.clear();
		// A fresh generator with the default seeding, so each factor always
		// yields the same order.
		math::RandomNumberGenerator random;
		amortization = factor;
		if (factor <= 1)
			return;
		int3 scale = GetScale();
		std::vector<int3> cells;
		for (int i = 0; i < scale.x; i++)
			for (int j = 0; j < scale.y; j++)
				cells.push_back(int3(i, j, 0));
		patternLength = int(cells.size());
		pattern.reserve(cells.size());
		while (!cells.empty())
		{
			unsigned index = random.URand(unsigned(cells.size()));
			pattern.push_back(cells[index]);
			cells.erase(cells.begin() + index);
		}
	}
}

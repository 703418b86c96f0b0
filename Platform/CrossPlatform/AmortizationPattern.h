#pragma once
// Spreads the update of a full-resolution image over several frames: each
// frame one cell of a small grid of pixel offsets is current, visited in a
// shuffled order that is fixed for each amortization factor.
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

#include <vector>

namespace vanto::crossplatform
{
	class AmortizationPattern
	{
	public:
		AmortizationPattern() = default;

		// A factor of 1 or less switches amortization off. An unchanged factor costs nothing.
		void SetAmortization(int factor);
		int GetAmortization() const { return amortization; }
		// The grid size: always at least as many cells as the factor.
		int3 GetScale() const;
		// The current cell, (0, 0, 0) without amortization.
		int3 GetJitterOffset() const;
		// Records the region updated this frame and advances; returns the new count.
		int NextFrame(int x, int y, int w, int h);
		void ResetCounter() { frameCounter = 0; }

		int4 GetUpdateRegion() const { return updateRegion; }
		int GetFrameCounter() const { return frameCounter; }
		int GetPatternLength() const { return patternLength; }
		const std::vector<int3> &GetPattern() const { return pattern; }

		// How many frames each offset stays current.
		int framesPerStep = 1;

	private:
		int amortization = 1;
		int4 updateRegion;
		int frameCounter = 0;
		std::vector<int3> pattern;
		int patternLength = 1;
	};
}

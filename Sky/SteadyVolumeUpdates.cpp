/*
 * Tells a caller, frame by frame, whether a volume must be recomputed: NeedsUpdate is asked before
 * the update and Updated reports after it.
 */
#include "Sky/SteadyVolumeUpdates.h"

namespace vanto::sky
{
	bool SteadyVolumeUpdates::NeedsUpdate(const ScatteringVolumeInputs &inputs, bool complete)
	{
		if (!complete || !holding || !inputs.Matches(held))
		{
			held = inputs;
			holding = true;
			settled = false;
			framesSinceChange = 0;
			factor = framesAtFactor = 0;
			return true;
		}
		framesSinceChange++;
		if (!settled)
			return true;
		if (++framesSinceUpdate < kSettledFramesPerUpdate)
			return false;
		framesSinceUpdate = 0;
		return true;
	}

	void SteadyVolumeUpdates::Updated(bool whole, int f, int patternLength)
	{
		if (settled || framesSinceChange < kCatchUpFrames)
			return;
		// A new factor restarts the count at 1, so only consecutive updates at one factor add up.
		framesAtFactor = f == factor ? framesAtFactor + 1 : 1;
		factor = f;
		if (whole || framesAtFactor >= patternLength)
		{
			settled = true;
			framesSinceUpdate = 0;
		}
	}
}

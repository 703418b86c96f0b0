#pragma once
// Which frames update a view's scattering volume while its inputs hold still.
// The volume is laid out around the camera along every direction, so a view
// that only turns, under a sun and clouds that hold, reads the same volume
// frame after frame. Once every cell has been filled from the inputs that
// still hold (a whole update, or one pass of the amortization's cells at one
// factor, after the frames in which the textures the inputs name catch up),
// another update would write what the cells hold: the volume is then updated
// one frame in kSettledFramesPerUpdate, which heals, cell by cell, what a
// texture might change behind its version's back. Any change of the inputs
// brings back the update of every frame.
#include "Sky/ScatteringVolumeInputs.h"

namespace vanto::sky
{
	class SteadyVolumeUpdates
	{
	public:
		static constexpr int kCatchUpFrames = 3;
		static constexpr int kSettledFramesPerUpdate = 8;

		// Before a frame's update of a volume (complete or not): whether it
		// runs. Remembers the inputs when they changed.
		bool NeedsUpdate(const ScatteringVolumeInputs &inputs, bool complete);
		// After the frame's update: whole, or one cell of the pattern of
		// patternLength cells that the amortization factor makes.
		void Updated(bool whole, int factor, int patternLength);
		bool IsSettled() const { return settled; }

	private:
		ScatteringVolumeInputs held;
		bool holding = false;
		bool settled = false;
		int framesSinceChange = 0;
		int factor = 0, framesAtFactor = 0;
		int framesSinceUpdate = 0;
	};
}

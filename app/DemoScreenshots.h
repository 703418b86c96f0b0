#pragma once
// Screenshots of a sequence drawn by the frame owner itself: a headless
// Vulkan device (lavapipe where there is no GPU), the frame owner with its
// terrain, a camera facing the sun's side of the sky, and for each time of
// day a screenshot saved by the frame owner (a Radiance file) and a
// tone-mapped PNG made from it.
#include "app/DemoOptions.h"

namespace vanto::clouds
{
	class Environment;
}

namespace vanto::demo
{
	// The hours at which the sun stands at the given elevation (radians),
	// rising when rising is true (searched from midnight to noon) or setting
	// (from noon to midnight); false when it never does that day.
	bool FindSunElevationTime(clouds::Environment &environment, float elevation, bool rising, float &hours);

	// Draws and saves the screenshots of every time in options; false after
	// a report line on the standard error stream when anything could not be
	// drawn or written.
	bool SaveDemoScreenshots(clouds::Environment &environment, const DemoOptions &options);
}

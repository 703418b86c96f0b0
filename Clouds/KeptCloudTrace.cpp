#include "Clouds/KeptCloudTrace.h"

#include <algorithm>

namespace vanto::clouds
{
	KeptCloudTrace::Mode KeptCloudTrace::Keep(const CloudTraceInputs &inputs, const crossplatform::Texture *depth,
											  const crossplatform::Texture *previousDepth, int depthSwaps, int jitterFrame, int patternFrames)
	{
		const bool depthHeld = depth ? heldDepth == previousDepth && depthSwaps == heldSwaps + 1 : heldDepth == nullptr;
		// An amortized trace's cells are visited in turn only frame after frame.
		const bool inTurn = patternFrames <= 1 || jitterFrame == heldJitterFrame + 1;
		const bool chained = traces > 0 && depthHeld && inTurn && inputs.SameAs(held);
		const int earlier = chained ? traces : 0;
		// The camera stays the one of the first trace in the row.
		const crossplatform::vec3 camera = chained ? held.GetCameraKm() : inputs.GetCameraKm();
		held = inputs;
		held.SetCameraKm(camera);
		heldDepth = depth;
		heldSwaps = depthSwaps;
		heldJitterFrame = jitterFrame;
		// Counted only as far as any pattern reaches.
		traces = inputs.IsFollowed() ? std::min(earlier + 1, kCountedTraces) : 0;
		if (earlier == 0)
			return kTrace;
		return earlier >= patternFrames ? kKeep : kCompare;
	}
}

#pragma once
// Records of the keyframe timeline and the subdivision ring.

namespace vanto::sky
{
	// How a keyframer cuts its timeline into subdivisions.
	enum SubdivisionMethod
	{
		FIXED_NUMBER = 0,	// numSubdivisions between each pair of neighbouring keyframes
		FIXED_GAMETIME = 1, // one every gameTimeStep days
		FIXED_REALTIME = 2	// one every realTimeInterval / numSubdivisions real seconds
	};

	// Where a time falls in the keyframe list: the keyframe at or before it and
	// the (unclamped) fraction of the way to the next one.
	struct KeyframePosition
	{
		int index = 0;
		float interpolation = 0.0f;
	};

	struct SubdivisionState
	{
		int index = 0;				// the subdivision number
		float interpolation = 0.0f; // position of the queried time inside it, 0..1
		double time = 0.0;			// its start in days
		double realTime = 0.0;		// its start in real seconds (FIXED_REALTIME only)
	};

	// The blend the renderers apply between the current and the next ring slot.
	struct SubdivisionInterpolation
	{
		float interpolation = 0.0f;
		int currentSlot = 0;
		int nextSlot = 1;
	};
}

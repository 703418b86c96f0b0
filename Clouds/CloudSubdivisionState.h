#pragma once
#include "Clouds/CloudKeyframe.h"
#include "Clouds/LightSpaceSetup.h"
#include "Math/Vector3.h"

namespace vanto::clouds
{
	// One slot of a cloud layer's ring: the smoothed keyframe generated for its
	// subdivision, its light space and how far its volume has been generated.
	struct CloudSubdivisionState
	{
		// 0: the slot must be regenerated; otherwise the stamp it was made from.
		int checksum = 0;
		// Largest texel count the slot has been sized for.
		int capacity = 0;
		int progress = 0;
		math::Vector3 sunDirection{0.0f, 0.0f, 1.0f};
		math::Vector3 moonDirection{0.0f, 0.0f, 1.0f};
		LightSpaceSetup lightSpace;
		bool complete = false;
		// Share of the slot's generation that should be done by now.
		float generationTarget = 0.0f;
		CloudKeyframe keyframe;

		void Reset()
		{
			checksum = 0;
			generationTarget = 0.0f;
			complete = false;
		}
	};
}

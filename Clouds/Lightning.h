#pragma once
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

#include <cstdint>

namespace vanto::clouds
{
	// One lightning strike of a storm. Times are in the storm's clock: days, or
	// real seconds for a real-time storm.
	struct Strike
	{
		int32_t seed = 0;
		crossplatform::vec3 startPos; // metres; z is height
		crossplatform::vec3 endPos;
		float startTime = 0.0f;
		float duration = 0.0f;
		// While less than this has passed the strike shines fully and builds up.
		float buildUpTime = 0.0f;
		bool cloudToCloud = false;
		// A host's strike: its brightness scale and, when given, its colour in
		// place of the storm's.
		float magnitude = 1.0f;
		bool hasOwnColour = false;
		crossplatform::vec3 ownColour;
	};

	// The bolt the lightning renderer draws: a strike and how to draw it; every
	// field not set is 0.
	struct LightningProperties : Strike
	{
		float progress = 0.0f;
		float brightness = 0.0f;
		int32_t fractalSeed = 0;
		float branchAngleRadians = 0.0f;
		float cosBranchAngle = 0.0f;
		float sinBranchAngle = 0.0f;
		float strikeThicknessMetres = 0.0f;
		float roughness = 0.0f;
		float motion = 0.0f;
		// 0: nothing to draw.
		int32_t numLevels = 0;
		int32_t numBranches = 0;
		int32_t branchMask = 0;
		int32_t branchLevels = 0;
		crossplatform::vec3 colour;
		float maxRadiance = 0.0f;
		float minPixelWidth = 0.0f;
	};

	// An element of the strike array the weather renderer asks for.
	struct LightningStrikeRecord
	{
		int32_t seed = 0;
		crossplatform::vec3 startPos;
		crossplatform::vec3 endPos;
		float brightness = 0.0f;
		crossplatform::vec3 colour;
	};
}

/*
 * Turns a bolt's shape into plain numbers without touching the device: the per-level plan that
 * drives the compute passes, the vertex counts that size the buffers, and the clamp that keeps a
 * storm's shape within them. A separate function works out how much of a point's light gets
 * through the clouds. Nothing is kept between calls.
 */
#include "Weather/LightningFractal.h"

#include "Base/Reports.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace vanto::clouds
{
	float LightningCloudTransmittance(float distance, float nearDistance, float meanDistance, float opacity)
	{
		const float transmittance = std::clamp(1.0f - opacity, 0.0f, 1.0f);
		const float depth = 2.0f * std::max(meanDistance - nearDistance, 0.0f);
		// With no depth to spread over, the clouds act as a thin sheet at the near distance.
		// Otherwise near 2, mean 3 and a point at 3 give half; an opacity of 0.75 then passes
		// 0.25^0.5 = 0.5.
		const float inFront = depth > 0.0f ? std::clamp((distance - nearDistance) / depth, 0.0f, 1.0f) : (distance > nearDistance ? 1.0f : 0.0f);
		if (transmittance > 0.0f)
			return std::pow(transmittance, inFront);
		return inFront > 0.0f ? 0.0f : 1.0f;
	}

	int IntPower(int base, int exponent)
	{
		int r = 1;
		for (int i = 0; i < exponent; i++)
			r *= base;
		return r;
	}

	int LightningVertexCount(int level)
	{
		return level == 0 ? (1 << kMainChannelSegmentsLog2) + 2 : kBranchVertexStride * IntPower(kMaxLightningBranches, level);
	}

	void ClampLightningShape(int &numLevels, int &numBranches)
	{
		const int levels = std::clamp(numLevels, 0, kMaxLightningLevels), branches = std::clamp(numBranches, 0, kMaxLightningBranches);
		if (levels != numLevels || branches != numBranches)
			VANTO_WARN_ONCE << "Lightning with " << numLevels << " levels and " << numBranches << " branches is drawn with " << levels << " and "
							<< branches << ": the bolt's buffers hold " << kMaxLightningLevels << " levels of at most " << kMaxLightningBranches
							<< " branches." << std::endl;
		numLevels = levels;
		numBranches = branches;
	}

	std::vector<LightningLevel> PlanLightningLevels(int numLevels, int numBranches, float length, float roughness, int seed)
	{
		std::vector<LightningLevel> plan;
		if (numLevels <= 0)
			return plan;
		LightningLevel l;
		l.groups = 1;
		l.segmentsLog2 = kMainChannelSegmentsLog2;
		l.length = length;
		l.roughness = roughness;
		l.seed = seed;
		plan.push_back(l);
		for (int i = 1; i < numLevels && numBranches > 0; i++)
		{
			// The spacing splits the parent's segments among its branches.
			l.branchSpacing = std::max(1, (1 << l.segmentsLog2) / numBranches);
			l.segmentsLog2 = kBranchSegmentsLog2;
			l.length *= 0.5f;
			l.roughness *= 0.5f;
			l.seed += 1;
			l.level = i;
			l.parentCount = IntPower(numBranches, i - 1);
			l.groups = IntPower(numBranches, i);
			plan.push_back(l);
		}
		return plan;
	}
}

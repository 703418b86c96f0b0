#pragma once
// How a lightning bolt is built level by level on the GPU, apart from any
// device. Level 0 is the main channel of 2^7 segments, made in one group;
// each further level splits every channel of the level above into
// numBranches branches of 2^5 segments, one group a branch, each half as long
// and half as rough as its parent.
#include <vector>

namespace vanto::clouds
{
	constexpr int kMaxLightningLevels = 5;	 // the five vertex buffers
	constexpr int kMaxLightningBranches = 12; // branches a channel
	constexpr int kMainChannelSegmentsLog2 = 7;
	constexpr int kBranchSegmentsLog2 = 5;
	// Vertices a branch channel takes in its level's buffer.
	constexpr int kBranchVertexStride = (1 << kBranchSegmentsLog2) + 1;

	// base^exponent for small whole numbers; 1 for exponent 0.
	int IntPower(int base, int exponent);
	// Elements of the vertex buffer of a level: 130 for the main channel, 33 x 12^level after.
	int LightningVertexCount(int level);

	// The storm's level and branch counts within what the buffers hold: levels
	// 0 to 5, branches 0 to 12. Reports once when either had to change.
	void ClampLightningShape(int &numLevels, int &numBranches);

	// One compute level's settings.
	struct LightningLevel
	{
		int level = 0;
		int groups = 0;			   // channels of this level, one group each
		int parentCount = 0;	   // channels of the level above
		int branchSpacing = 0;	   // parent segments between branch starts
		int segmentsLog2 = 0;
		float length = 0.0f;	   // of one channel, metres
		float roughness = 0.0f;
		int seed = 0;
	};

	// The compute levels of a clamped shape, level 0 first; empty when numLevels is 0.
	std::vector<LightningLevel> PlanLightningLevels(int numLevels, int numBranches, float length, float roughness, int seed);

	// The share of a bolt point's light that passes the clouds in front of it,
	// from the clouds along the view: their nearest and mean distance (any one
	// unit) and their opacity. Their optical depth is taken as spread evenly
	// from the near distance to twice the mean's depth past it.
	float LightningCloudTransmittance(float distance, float nearDistance, float meanDistance, float opacity);
}

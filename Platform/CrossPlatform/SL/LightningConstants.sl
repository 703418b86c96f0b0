// Constants of the "lightning" effect (slot 10, 112 bytes), shared with the
// engine's LightningConstants record.
#ifndef LIGHTNING_CONSTANTS_SL
#define LIGHTNING_CONSTANTS_SL

CONSTANT_BUFFER(LightningConstants, 10)
{
	vec3 colour;                    // 0
	float branchAngleRadians;       // 12
	vec3 startPos;                  // 16: metres
	int segmentsLog2;               // 28
	vec3 endPos;                    // 32
	float strikeThicknessMetres;    // 44
	float roughness;                // 48
	float motion;                   // 52
	int numLevels;                  // 56
	int numBranches;                // 60
	int parentCount;                // 64
	float channelLength;            // 68: metres (the record's length)
	int branchSpacing;              // 72
	float motionPhase;              // 76
	int seed;                       // 80
	float maxRadiance;              // 84
	float progress;                 // 88: 0 once the leader is complete
	float lightningReserved0;       // 92
	int firstVertex;                // 96
	int level;                      // 100
	vec2 lightningReserved1;        // 104
};

#endif

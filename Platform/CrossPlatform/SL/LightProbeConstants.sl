// Constants of the "light_probes" effect (slot 9, 88 bytes), shared with the
// engine's LightProbeConstants record.
#ifndef LIGHT_PROBE_CONSTANTS_SL
#define LIGHT_PROBE_CONSTANTS_SL

CONSTANT_BUFFER(LightProbeConstants, 9)
{
	mat4 invViewProj;  // 0: of the cube face being drawn
	int numSHBands;    // 64
	float alpha;       // 68: 1 - blend
	int face;          // 72
	int mip;           // 76: the mip being written
	int numMips;       // 80
	float roughness;   // 84
};

#endif

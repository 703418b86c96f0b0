// Constants of the "sky" effect's ground pass (slot 11, 80 bytes): the
// cloud layer's shadow on the ground's sunlight, shared with the engine's
// GroundShadowConstants record.
#ifndef GROUND_SHADOW_CONSTANTS_SL
#define GROUND_SHADOW_CONSTANTS_SL

CONSTANT_BUFFER(GroundShadowConstants, 11)
{
	mat4 groundToCloudShadow;  // 0: ground offset from the camera (m, z 0) to the layer's coordinates at the cloud base
	float groundCloudShadow;   // 64: 1 when the shadow map is bound
	float groundCloudWrap;     // 68: 1 when the layer repeats
	vec2 groundShadowReserved; // 72
};

#endif

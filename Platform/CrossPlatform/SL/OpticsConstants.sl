// Constants of the "optics" effect (slot 10, 320 bytes), shared with the
// engine's OpticsConstants record.
#ifndef OPTICS_CONSTANTS_SL
#define OPTICS_CONSTANTS_SL

CONSTANT_BUFFER(OpticsConstants, 10)
{
	mat4 worldViewProj;          // 0: the sprite's frame x view x projection
	vec4 colour;                 // 64: xyz radiance scale, w visibility
	mat4 view;                   // 80
	mat4 invProj;                // 144
	mat4 invViewProj;            // 208
	vec3 direction;              // 272
	float radius;                // 284: angular radius
	vec4 depthToDistanceParams;  // 288
	float flareConstant1;        // 304
	float flareConstant2;        // 308
	float opticsReserved0;       // 312
	float opticsReserved1;       // 316
};

#endif

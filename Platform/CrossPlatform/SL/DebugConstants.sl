// Constants of the "debug" effect (slot 7, 240 bytes); the field order and
// offsets are shared with the engine's DebugConstants record.
#ifndef DEBUG_CONSTANTS_SL
#define DEBUG_CONSTANTS_SL

CONSTANT_BUFFER(DebugConstants, 7)
{
	mat4 debugWorldViewProj;        // 0
	vec4 rect;                      // 64: left, bottom, width, height in clip space
	vec4 multiplier;                // 80
	vec4 debugReserved0;            // 96
	int latitudes;                  // 112
	int longitudes;                 // 116
	float radius;                   // 120
	float debugReserved1;           // 124
	vec4 viewportTexCoords;         // 128
	vec4 debugColour;               // 144
	vec4 depthToLinFadeDistParams;  // 160
	vec4 frustumTangents;           // 176
	ivec4 clearTextureSize;         // 192: textureSize in the engine record (the GLSL name is a built-in)
	float displayLod;               // 208
	float displayLayer;             // 212
	ivec2 queryPos;                 // 216
	float gamma;                    // 224
	float debugReserved2;           // 228
	vec2 debugReserved3;            // 232
};

#endif

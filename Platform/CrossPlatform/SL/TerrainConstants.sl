// Constants of the "terrain" effect (slot 10, 272 bytes), shared with the
// engine's TerrainConstants record.
#ifndef TERRAIN_CONSTANTS_SL
#define TERRAIN_CONSTANTS_SL

CONSTANT_BUFFER(TerrainConstants, 10)
{
	mat4 worldViewProj;             // 0
	vec4 eyePosition;               // 64
	vec3 lightDir;                  // 80
	float terrainReserved0;
	vec3 sunlight;                  // 96
	float terrainReserved1;
	vec3 ambientLight;              // 112
	float terrainReserved2;
	vec4 cloudShadowOriginScale;    // 128: xy origin, zw size, metres
	vec4 aerialPerspective;         // 144: x maximum distance (m), y tables bound
	vec4 textureScale;              // 160: x metres per texture repeat
	vec3 moonlight;                 // 176
	float sunShare;                 // 188: the dominant light is mix(moonlight, sunlight, sunShare)
	vec3 skyIrradiance;             // 192: on a level surface
	float terrainReserved4;
	vec4 terrainReserved5;          // 208
	vec2 terrainReserved6;          // 224
	float cloudShadowRange;         // 232
	float cloudShadowStrength;      // 236
	vec3 lightningPosition;         // 240
	float terrainReserved7;
	vec3 lightningColour;           // 256
	float terrainReserved8;
};

#endif

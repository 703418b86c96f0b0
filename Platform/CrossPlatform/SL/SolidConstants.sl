// Constants of the "solid" effect (slot 13, 208 bytes).
#ifndef SOLID_CONSTANTS_SL
#define SOLID_CONSTANTS_SL

CONSTANT_BUFFER(SolidConstants, 13)
{
	mat4 worldViewProj;   // 0
	mat4 world;           // 64
	vec4 solidReserved0;  // 128
	vec4 depthToLinFadeDistParams; // 144: depth to distance over the fade tables' range (x, y, z)
	vec3 lightIrradiance; // 160
	float solidReserved2;
	vec3 lightDir;        // 176
	float solidReserved3;
	vec3 cameraPosition;  // 192
	float solidReserved5;
};

#endif

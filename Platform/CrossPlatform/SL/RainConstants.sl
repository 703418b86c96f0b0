// Constants of the "rain" effect (slot 10, 208 bytes), shared with the
// engine's RainConstants record.
#ifndef RAIN_CONSTANTS_SL
#define RAIN_CONSTANTS_SL

CONSTANT_BUFFER(RainConstants, 10)
{
	mat4 rainMapMatrix;             // 0: world metres to unit cloud-layer coordinates
	mat4 cubemapTransform;          // 64
	vec4 lightColour;               // 128: sun and moon irradiance
	vec3 lightDir;                  // 144
	float particleSize;             // 156: diameter, metres
	vec3 fallVelocity;              // 160: metres per second
	float intensity;                // 172
	float waver;                    // 176: metres
	float brightnessScale;          // 180
	float phasePrevious;            // 184
	float phase;                    // 188
	float timeStepSeconds;          // 192
	float precipitationRadiusMetres; // 196
	float skyIrradiance;            // 200: sky light on an upward surface
	float skyRadiance;              // 204: the sky's mean radiance all round
};

#endif

// The frame's constants of the "atmospherics" effect (slot 11, 128 bytes),
// shared with the engine's AtmosphericsUniforms record.
#ifndef ATMOSPHERICS_UNIFORMS_SL
#define ATMOSPHERICS_UNIFORMS_SL

CONSTANT_BUFFER(AtmosphericsUniforms, 11)
{
	vec3 lightDirection;           // 0: toward the sun or the moon, whichever lights the sky
	float cloudBaseKm;             // 12
	vec3 mieRayleighRatio;         // 16
	float cloudTopKm;              // 28
	vec2 zero;                     // 32
	float hazeEccentricity;        // 40
	float shadowRangeMetres;       // 44: half the side of the god-ray volume's square
	vec3 cloudOrigin;              // 48
	float cloudWrap;               // 60: 1 when the cloud layer repeats
	vec3 cloudScales;              // 64
	float cloudLightAsymmetry;     // 76: the clouds' phase eccentricity, for their diffuse light
	float overcastAmount;          // 80: the sky's overcast layer, which its fades hold
	float maxDistanceMetres;       // 84
	float overcastBaseKm;          // 88
	float overcastThicknessKm;     // 92
	vec3 shadowDirection;          // 96: toward the sun, as the cloud shadow follows it
	float uniformsReserved4;       // 108
	vec3 directionToSun;           // 112
	float planetRadiusKm;          // 124
};

#endif

// The phase functions of the air and the clouds, and the radiance of the
// sky tables' inscatter toward a view: one definition for every effect.
// The C++ twins are in Clouds/CloudRaytrace.cpp.
#ifndef VANTO_PHASE_GLSL
#define VANTO_PHASE_GLSL

float RayleighPhase(float cosine)
{
	return 0.0596831 * (1.0 + cosine * cosine);
}

float HenyeyGreenstein(float g, float cosine)
{
	float d = 1.0 + g * g - 2.0 * g * cosine;
	return (1.0 - g * g) / (12.566371 * pow(d, 1.5));
}

// The share of the haze's scattered light in the forward peak of its phase
// function (delta-Eddington, g^2): along a view it stays in the beam.
float ForwardPeakFraction(float eccentricity)
{
	return eccentricity * eccentricity;
}

// The sky tables' inscatter holds the light scattered once (Rayleigh and Mie
// together, before their phase functions) in rgb and the Mie part of red in
// w. The radiance toward a view at the given cosine from the light: each
// part with its own phase function. mieRatioOverRed is the Mie to Rayleigh
// scattering ratio of green and blue over that of red.
vec3 PhaseWeightedInscatter(vec4 inscatter, float cosine, vec2 mieRatioOverRed, float eccentricity)
{
	float mieLight = inscatter.w, rayleighLight = inscatter.x - inscatter.w;
	float ratio = 0.0;
	if (mieLight > 0.0)
		ratio = rayleighLight > 1e-6 * inscatter.x ? mieLight / rayleighLight : 1e6;
	vec3 mieOverRayleigh = ratio * vec3(1.0, mieRatioOverRed);
	float mie = HenyeyGreenstein(eccentricity, cosine), rayleigh = RayleighPhase(cosine);
	return inscatter.rgb * (mieOverRayleigh * mie + rayleigh) / (mieOverRayleigh + 1.0);
}

#endif

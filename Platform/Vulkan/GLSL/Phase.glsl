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

// Mie over Rayleigh light from a channel's light and its Mie part; all Mie:
// large enough that the Mie phase alone remains.
float MieOverRayleighLight(float light, float mieLight)
{
	if (!(mieLight > 0.0))
		return 0.0;
	return light - mieLight > 1e-6 * light ? mieLight / (light - mieLight) : 1e6;
}

// The same with the Mie part of blue of the once-scattered light, which the
// skylight's w holds: blue's Mie to Rayleigh light as it is, green's between
// red's and blue's, geometrically, as far as its coefficients' ratio lies
// between theirs. Without a Mie part of blue, green and blue follow red's.
// The C++ twin is in Sky/AtmosphericFormulas.cpp.
// greenBlend: the part that depends on the ratios alone, which a caller
// with uniform ratios works out once (GreenMieBlend, or its C++ twin in
// Sky/AtmosphericFormulas.h): (green's exponent, 1 when green lies between).
vec3 PhaseWeightedInscatterBlended(vec4 inscatter, float mieBlue, float cosine, vec2 mieRatioOverRed, vec2 greenBlend, float eccentricity)
{
	float red = MieOverRayleighLight(inscatter.x, inscatter.w), blue = MieOverRayleighLight(inscatter.z, mieBlue);
	vec3 m = red * vec3(1.0, mieRatioOverRed);
	if (red > 0.0 && blue > 0.0 && greenBlend.y > 0.5)
		m.yz = vec2(red * pow(blue / red, greenBlend.x), blue);
	float mie = HenyeyGreenstein(eccentricity, cosine), rayleigh = RayleighPhase(cosine);
	return inscatter.rgb * (m * mie + rayleigh) / (m + 1.0);
}

vec2 GreenMieBlend(vec2 mieRatioOverRed)
{
	bool between = mieRatioOverRed.x > 0.0 && mieRatioOverRed.y > 0.0 && abs(log(mieRatioOverRed.y)) > 1e-3;
	return between ? vec2(log(mieRatioOverRed.x) / log(mieRatioOverRed.y), 1.0) : vec2(0.0);
}

vec3 PhaseWeightedInscatter(vec4 inscatter, float mieBlue, float cosine, vec2 mieRatioOverRed, float eccentricity)
{
	return PhaseWeightedInscatterBlended(inscatter, mieBlue, cosine, mieRatioOverRed, GreenMieBlend(mieRatioOverRed), eccentricity);
}

#endif

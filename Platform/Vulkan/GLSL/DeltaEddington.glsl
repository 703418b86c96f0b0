// Delta-Eddington fluxes of a conservative plane-parallel cloud slab, shared
// by the 2D cloud layer and the air under a cloud deck. C++ twin:
// Sky/DeltaEddington.cpp.
#ifndef VANTO_DELTA_EDDINGTON_GLSL
#define VANTO_DELTA_EDDINGTON_GLSL

// The share of the light's flux that a slab of vertical optical depth tau
// lit at cosine muLight sends back to the light's side.
float DeltaEddingtonReflectance(float tau, float muLight, float g)
{
	// The forward peak (g^2 of the phase function) counted as unscattered.
	float f = g * g, scaledG = g / (1.0 + g), scaledTau = (1.0 - f) * tau;
	float a = 0.75 * (1.0 - scaledG) * scaledTau;
	return max((a + (0.5 - 0.75 * muLight) * (1.0 - exp(-scaledTau / muLight))) / (1.0 + a), 0.0);
}

#endif

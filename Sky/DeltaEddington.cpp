// Delta-Eddington fluxes of a conservative slab.
#include "Sky/DeltaEddington.h"

#include <cmath>

namespace vanto::sky
{
	float DeltaEddingtonReflectance(float tau, float muLight, float g)
	{
		// The forward peak (g^2 of the phase function) counted as unscattered.
		const float f = g * g, scaledG = g / (1.0f + g), scaledTau = (1.0f - f) * tau;
		const float a = 0.75f * (1.0f - scaledG) * scaledTau;
		return std::fmax((a + (0.5f - 0.75f * muLight) * (1.0f - std::exp(-scaledTau / muLight))) / (1.0f + a), 0.0f);
	}
}

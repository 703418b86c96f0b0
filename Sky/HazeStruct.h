#pragma once
// The haze and air optics the atmosphere model integrates with; the sky
// keyframer fills it from the interpolated keyframe and its own settings.
#include "Sky/Float4.h"

namespace vanto::sky
{
	// Defaults: no haze, no scattering, no ozone, a standard sea-level temperature.
	struct HazeStruct
	{
		// Multiplies the Mie coefficients.
		float haze = 0.0f;
		// Haze is at full density below the base and falls off exponentially above.
		float hazeBaseKm = 0.0f;
		float hazeScaleKm = 0.0f;
		// Henyey-Greenstein g of haze scattering.
		float hazeEccentricity = 0.0f;
		// Scattering per km for the three colour wavelengths (x, y, z).
		float4 mie{0.0f, 0.0f, 0.0f, 0.0f};
		float4 rayleigh{0.0f, 0.0f, 0.0f, 0.0f}; // at sea level
		float4 ozone{0.0f, 0.0f, 0.0f, 0.0f};	 // absorption per km at unit ozone density
		float ozoneStrength = 0.0f;
		float seaLevelTemperatureK = 288.15f;
	};
}

#pragma once
// The haze and air optics the atmosphere model integrates with; the sky
// keyframer fills it from the interpolated keyframe and its own settings.
#include "Sky/Float4.h"

namespace vanto::sky
{
	struct HazeStruct
	{
		// Multiplies the Mie coefficients.
		float haze;
		// Haze is at full density below the base and falls off exponentially above.
		float hazeBaseKm;
		float hazeScaleKm;
		// Henyey-Greenstein g of haze scattering.
		float hazeEccentricity;
		// Scattering per km for the three colour wavelengths (x, y, z).
		float4 mie;
		float4 rayleigh; // at sea level
		float4 ozone;	 // absorption per km at unit ozone density
		float ozoneStrength;
		float seaLevelTemperatureK;
	};
}

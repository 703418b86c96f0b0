#pragma once
// Physical formulas under the sky model: standard atmosphere, ozone profile,
// Rayleigh and Mie coefficients, phase functions and Planck's law.
// Units: altitude km, wavelength nm, temperature K, coefficients per km.
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"
#include "Sky/Float4.h"

#include <cmath>

namespace vanto::sky
{
	// e^x with the argument clipped: 0 below -10 (so thin layers vanish
	// exactly) and e^10 above 10.
	inline float ClampedExp(float x)
	{
		if (x < -10.0f)
			return 0.0f;
		return std::exp(x > 10.0f ? 10.0f : x);
	}
	double ClampedExp(double x);
	float Clamp01(float x);

	// The 1976 standard atmosphere's temperature profile, scaled by the
	// ratio of the given sea-level temperature to the standard 288.15 K.
	float StandardAtmosphereTemperature(float seaLevelTemperatureK, float altitudeKm);
	// Air density relative to sea level (1 at 0 km) from the same layers.
	float StandardAtmosphereDensity(float altitudeKm);
	// Ozone density relative to the ozone layer's peak: a floor, a Gaussian
	// layer and a small near-ground bump.
	float GetOzoneDensity(float altitudeKm);

	// Rayleigh scattering coefficient per km of a gas of the given density
	// (kg/m3), molar mass (kg/mol), refractive index and depolarisation.
	double RayleighCoefficient(double wavelengthNm, double densityKgPerM3, double molarMassKgPerMol,
							   double refractiveIndex, double depolarisationFactor);
	// Sea-level air's Rayleigh coefficient per km.
	float AirRayleighCoefficient(float wavelengthNm);
	// Sea-level air's Rayleigh coefficients per km for three wavelengths
	// (x, y, z in nm); w is 0.
	float4 RayleighScatteringCoefficients(const float4 &wavelengthsNm);
	// The turbidity formula's K for the x, y and z colour channels.
	constexpr double kMieChannelFactors[3] = {0.68455, 0.673323, 0.6691485};
	// Mie coefficient per km from a haze amount (turbidity 1 + haze, Junge
	// exponent 4); channelFactor is the colour channel's K.
	float MieCoefficientFromHaze(float wavelengthNm, float haze, double channelFactor);
	// Mie coefficients per km for three wavelengths (x, y, z in nm); w is 0.
	float4 MieCoefficientsFromHaze(const float4 &wavelengthsNm, float haze);

	// Henyey-Greenstein phase function per steradian for the cosine of the
	// scattering angle; g is the asymmetry.
	float HenyeyGreenstein(float g, float cosine);
	// Rayleigh phase function per steradian, 3 (1 + c^2) / (16 pi).
	float RayleighPhase(float cosine);
	// Radiance of the sky tables' inscatter (light before the phase
	// functions, the Mie part of red in w) toward a view at the cosine from
	// the light; mieRatioOverRed: the Mie to Rayleigh ratio of green and blue
	// over that of red. The shaders' twin is Phase.glsl's.
	crossplatform::vec3 PhaseWeightedInscatter(const float4 &inscatter, float cosine, const crossplatform::vec2 &mieRatioOverRed,
											   float eccentricity);
	// The same with the Mie part of blue of the once-scattered light, which
	// the skylight's w holds: along long low paths the channels' Mie and
	// Rayleigh light are dimmed very differently, so the Mie to Rayleigh
	// light of blue is taken as it is and that of green between red's and
	// blue's, geometrically, as far as its coefficients' ratio lies between
	// theirs. Without a Mie part of blue, green and blue follow red's.
	crossplatform::vec3 PhaseWeightedInscatter(const float4 &inscatter, float mieBlue, float cosine,
											   const crossplatform::vec2 &mieRatioOverRed, float eccentricity);
	// The part of that green blend that depends on the ratios alone: (the
	// exponent of blue's Mie to Rayleigh light over red's that gives green's,
	// 1 when green's ratio lies between), else (0, 0). Shaders whose ratios
	// are uniform take it from their constants (Phase.glsl's twin).
	crossplatform::vec2 GreenMieBlend(const crossplatform::vec2 &mieRatioOverRed);

	// Planck's spectral radiance in W / (m2 sr nm). The denominator's
	// exponential is clipped like ClampedExp, so at short wavelengths and low
	// temperatures the result is 2hc^2/l^5 / (e^10 - 1).
	float BlackBodyRadiance(float temperatureK, float wavelengthNm);
}

/*
 * Evaluates closed formulas for air, ozone, scattering coefficients, phase functions and thermal
 * radiance, with no state that changes between calls. The profiles work by altitude and the
 * coefficients by wavelength. ClampedExp sits under the isothermal density, the ozone profile and
 * the radiance, so its cut-offs show in their results. The phase part splits each channel's light
 * into Mie and Rayleigh shares, then weighs the two phase functions by them.
 */
#include "Sky/AtmosphericFormulas.h"

#include <algorithm>
#include <cmath>

namespace vanto::sky
{
	namespace
	{
		// The ozone layer: peak altitude, width and the floor it sits on.
		float ozoneLayerAltitudeKm = 22.0f;
		// A full width: GetOzoneDensity halves it, so the Gaussian falls to 1/e at 5 km from the
		// peak, at 17 and 27 km.
		float ozoneLayerWidthKm = 10.0f;
		float ozoneFloor = 0.1f;

		// 2 pi and pi as they come out of single precision; the coefficient
		// formulas are defined with these.
		constexpr double kTwoPiAsFloat = 6.2831854820251465;
		constexpr double kPiAsFloat = 3.1415927410125732;
	}

	double ClampedExp(double x)
	{
		if (x < -10.0)
			return 0.0;
		if (x > 10.0)
			return std::exp(10.0);
		return std::exp(x);
	}

	float Clamp01(float x)
	{
		return std::clamp(x, 0.0f, 1.0f);
	}

	float StandardAtmosphereTemperature(float seaLevelTemperatureK, float altitudeKm)
	{
		const float T0 = seaLevelTemperatureK;
		// Each temperature gradient is scaled by s too, so the whole profile stays proportional to
		// the sea-level value and continuous at the layer edges. For 288.15 K it gives 216.65 K
		// from 11 to 20 km, 228.65 K at 32 km and 270.65 K from 47 km up.
		const float s = T0 / 288.15f;
		const float z = 1000.0f * altitudeKm;
		if (altitudeKm < 0.0f)
			return T0;
		if (altitudeKm <= 11.0f)
			return T0 - 0.0065f * s * z;
		const float T11 = T0 - 71.5f * s;
		if (altitudeKm <= 20.0f)
			return T11;
		if (altitudeKm <= 32.0f)
			return T11 + 0.001f * s * (z - 20000.0f);
		const float T32 = T11 + 0.001f * s * 12000.0f;
		if (altitudeKm <= 47.0f)
			return T32 + 0.0028f * s * (z - 32000.0f);
		return T32 + 0.0028f * s * 15000.0f;
	}

	float StandardAtmosphereDensity(float altitudeKm)
	{
		constexpr float Rstar = 8314.32f, g0 = 9.80665f, M = 28.9644f;
		if (altitudeKm < 0.0f)
			return 1.0f;
		const float z = 1000.0f * altitudeKm;
		float hb, Tb, L, rhob;
		// Each layer starts from the density at its base, found by calling this function at the
		// top of the layer below, which keeps the profile continuous. The inclusive upper bounds
		// end the recursion: 11 km must fall in the first layer, or the call for 11 km would
		// repeat itself forever. Above 47 km the calls nest four deep.
		if (altitudeKm <= 11.0f)
			hb = 0.0f, Tb = 288.15f, L = -0.0065f, rhob = 1.0f;
		else if (altitudeKm <= 20.0f)
			hb = 11000.0f, Tb = 216.65f, L = 0.0f, rhob = StandardAtmosphereDensity(11.0f);
		else if (altitudeKm <= 32.0f)
			hb = 20000.0f, Tb = 216.65f, L = 0.001f, rhob = StandardAtmosphereDensity(20.0f);
		else if (altitudeKm <= 47.0f)
			hb = 32000.0f, Tb = 228.65f, L = 0.0028f, rhob = StandardAtmosphereDensity(32.0f);
		else
			hb = 47000.0f, Tb = 270.65f, L = 0.0f, rhob = StandardAtmosphereDensity(47.0f);
		// A layer of constant temperature needs the exponential form, as the power form divides by
		// L. In the top layer the clipped exponential makes the density exactly 0 above about 126
		// km.
		if (L == 0.0f)
			return rhob * ClampedExp(-g0 * M * (z - hb) / (Rstar * Tb));
		// With a gradient the density follows a power of the temperature ratio: at 11 km, (288.15
		// / 216.65)^-4.256 is about 0.297.
		return std::max(rhob * std::pow(Tb / (Tb + L * (z - hb)), 1.0f + g0 * M / (Rstar * L)), 0.0f);
	}

	float GetOzoneDensity(float altitudeKm)
	{
		const float layer = (altitudeKm - ozoneLayerAltitudeKm) / (ozoneLayerWidthKm / 2.0f);
		const float ground = altitudeKm / 2.0f;
		// At 22 km the sum is 1; at the ground the layer term is clipped to 0, leaving 0.1 + 0.2 =
		// 0.3. The floor has no upper end, so callers must cut the ozone off at the top of the air
		// themselves.
		return ozoneFloor + (1.0f - ozoneFloor) * ClampedExp(-layer * layer) + 0.2f * ClampedExp(-ground * ground);
	}

	double RayleighCoefficient(double wavelengthNm, double densityKgPerM3, double molarMassKgPerMol,
							   double refractiveIndex, double depolarisationFactor)
	{
		// Molecules per m3, with 1e-36 turning nm^4 into m^4 and 1e-3 giving per km.
		const double N = 6.02214085774e23 * densityKgPerM3 / molarMassKgPerMol * 1e-39;
		const double n2m1 = refractiveIndex * refractiveIndex - 1.0;
		const double l2 = wavelengthNm * wavelengthNm;
		const double kingFactor = (6.0 + 3.0 * depolarisationFactor) / (6.0 - 7.0 * depolarisationFactor);
		// N is in the denominator while the refractive index is taken as given, so the index must
		// belong to the density passed in, and the density must not be 0. The fourth power of
		// wavelength makes 400 nm scatter 16 times as strongly as 800 nm.
		return kTwoPiAsFloat * kTwoPiAsFloat * kTwoPiAsFloat * n2m1 * n2m1 / (3.0 * N * l2 * l2) * kingFactor;
	}

	float AirRayleighCoefficient(float wavelengthNm)
	{
		return float(RayleighCoefficient(wavelengthNm, 1.225, 0.0289644, 1.000293, 0.0035));
	}

	float4 RayleighScatteringCoefficients(const float4 &wavelengthsNm)
	{
		return {AirRayleighCoefficient(wavelengthsNm.x), AirRayleighCoefficient(wavelengthsNm.y),
				AirRayleighCoefficient(wavelengthsNm.z), 0.0f};
	}

	float MieCoefficientFromHaze(float wavelengthNm, float haze, double channelFactor)
	{
		double c = (0.6544 * (1.0 + double(haze)) - 0.651) * 1e-16;
		// Above a haze of 1 the division makes the coefficient level off instead of growing: the
		// factor before 1e-16 is 0.6578 at haze 1 and 0.6561 at haze 2. Both branches agree at 1,
		// so there is no jump.
		if (haze > 1.0f)
			c /= haze;
		c = std::max(c, 0.0);
		const double k = kTwoPiAsFloat / (double(wavelengthNm) * 1e-9);
		return float(0.434 * c * kPiAsFloat * std::pow(k, 4.0 - 2.0) * channelFactor);
	}

	float4 MieCoefficientsFromHaze(const float4 &wavelengthsNm, float haze)
	{
		// The channel factor goes by position, not by wavelength, so the wavelengths must come in
		// the channel order of kMieChannelFactors.
		return {MieCoefficientFromHaze(wavelengthsNm.x, haze, kMieChannelFactors[0]),
				MieCoefficientFromHaze(wavelengthsNm.y, haze, kMieChannelFactors[1]),
				MieCoefficientFromHaze(wavelengthsNm.z, haze, kMieChannelFactors[2]), 0.0f};
	}

	float HenyeyGreenstein(float g, float cosine)
	{
		const float g2 = g * g;
		// The divisor holds 4 pi, so g of 0 gives the uniform 1 / (4 pi). The size of g must stay
		// below 1: at g = 1 and cosine 1 this is 0 / 0.
		return (1.0f - g2) / (12.566371f * std::pow(1.0f + g2 - 2.0f * g * cosine, 1.5f));
	}

	float RayleighPhase(float cosine)
	{
		return 0.0596831f * (1.0f + cosine * cosine);
	}

	namespace
	{
		// Mie over Rayleigh light from a channel's light and its Mie part;
		// all Mie: large enough that the Mie phase alone remains.
		float MieOverRayleighLight(float light, float mieLight)
		{
			if (!(mieLight > 0.0f))
				return 0.0f;
			return light - mieLight > 1e-6f * light ? mieLight / (light - mieLight) : 1e6f;
		}
	}

	crossplatform::vec2 GreenMieBlend(const crossplatform::vec2 &mieRatioOverRed)
	{
		// A blue ratio close to 1 has a logarithm near 0 and would blow up the quotient, so it
		// counts as no blend. Ratios (0.5, 0.25) give the exponent 0.5.
		const bool between = mieRatioOverRed.x > 0.0f && mieRatioOverRed.y > 0.0f && std::fabs(std::log(mieRatioOverRed.y)) > 1e-3f;
		return between ? crossplatform::vec2(std::log(mieRatioOverRed.x) / std::log(mieRatioOverRed.y), 1.0f) : crossplatform::vec2(0.0f, 0.0f);
	}

	crossplatform::vec3 PhaseWeightedInscatter(const float4 &inscatter, float mieBlue, float cosine,
											   const crossplatform::vec2 &mieRatioOverRed, float eccentricity)
	{
		const float red = MieOverRayleighLight(inscatter.x, inscatter.w), blue = MieOverRayleighLight(inscatter.z, mieBlue);
		float m[3] = {red, red * mieRatioOverRed.x, red * mieRatioOverRed.y};
		const crossplatform::vec2 blend = GreenMieBlend(mieRatioOverRed);
		if (red > 0.0f && blue > 0.0f && blend.y > 0.5f)
		{
			// Geometric step from red to blue: with red 4, blue 1 and exponent 0.5, green gets 4 *
			// 0.25^0.5 = 2.
			m[1] = red * std::pow(blue / red, blend.x);
			m[2] = blue;
		}
		const float mie = HenyeyGreenstein(eccentricity, cosine), rayleigh = RayleighPhase(cosine);
		const float light[3] = {inscatter.x, inscatter.y, inscatter.z};
		float out[3];
		// m / (m + 1) is the Mie share and 1 / (m + 1) the Rayleigh share, so m = 4 weighs the
		// phases 0.8 to 0.2.
		for (int c = 0; c < 3; c++)
			out[c] = light[c] * (m[c] * mie + rayleigh) / (m[c] + 1.0f);
		return crossplatform::vec3(out[0], out[1], out[2]);
	}

	crossplatform::vec3 PhaseWeightedInscatter(const float4 &inscatter, float cosine, const crossplatform::vec2 &mieRatioOverRed,
											   float eccentricity)
	{
		const float mieLight = inscatter.w, rayleighLight = inscatter.x - inscatter.w;
		float ratio = 0.0f;
		// The same limits as MieOverRayleighLight, written out here; the two overloads must keep
		// them equal to agree when no Mie part of blue is given.
		if (mieLight > 0.0f)
			ratio = rayleighLight > 1e-6f * inscatter.x ? mieLight / rayleighLight : 1e6f;
		const float mie = HenyeyGreenstein(eccentricity, cosine), rayleigh = RayleighPhase(cosine);
		const float m[3] = {ratio, ratio * mieRatioOverRed.x, ratio * mieRatioOverRed.y};
		const float light[3] = {inscatter.x, inscatter.y, inscatter.z};
		float out[3];
		for (int c = 0; c < 3; c++)
			out[c] = light[c] * (m[c] * mie + rayleigh) / (m[c] + 1.0f);
		return crossplatform::vec3(out[0], out[1], out[2]);
	}

	float BlackBodyRadiance(float temperatureK, float wavelengthNm)
	{
		constexpr double c = 299792458.0, h = 6.62606957e-34, k = 1.3806488e-23;
		const double l = double(wavelengthNm) * 1e-9;
		const double l5 = l * l * l * l * l;
		// Per metre of wavelength to per nanometre.
		return float(2.0 * h * c * c / l5 * (1.0 / (ClampedExp(h * c / (l * k * double(temperatureK))) - 1.0)) * 1e-9);
	}
}

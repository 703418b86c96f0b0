// The 2D cloud layer's shader maths on the CPU, as the shader computes it.
#include "Clouds/Cloud2DMath.h"

#include "Math/Constants.h"
#include "Sky/AtmosphereOptics.h"
#include "Sky/AtmosphericFormulas.h"
#include "Sky/DeltaEddington.h"

#include <algorithm>
#include <cmath>

namespace vanto::clouds
{
	namespace
	{

		float Dot(const vec3 &a, const vec3 &b)
		{
			return a.x * b.x + a.y * b.y + a.z * b.z;
		}

		vec3 Normalize(const vec3 &v)
		{
			const float l = std::sqrt(Dot(v, v));
			// A zero vector comes back unchanged, which avoids dividing by zero. For a zero light
			// direction, Cloud2DLayerRadiance then gets muLight 0 and both scatter functions
			// return 0.
			return l > 0.0f ? vec3(v.x / l, v.y / l, v.z / l) : v;
		}
	}

	bool Cloud2DLayerHit(const vec3 &camera, const vec3 &d, float baseMetres, float planetRadius, float &t, vec3 &up)
	{
		// Set before the tests, so a miss leaves t at 0 and up at the zenith; a hit on the plane
		// keeps that same up.
		t = 0.0f;
		up = vec3(0.0f, 0.0f, 1.0f);
		if (!(planetRadius > 0.0f))
		{
			const float h = baseMetres - camera.z;
			// Rejects a ray parallel to the plane or leading away from it, and a camera lying in
			// it, so d.z is not zero in the division.
			if (h * d.z <= 0.0f)
				return false;
			t = h / d.z;
			return true;
		}
		const float R = planetRadius;
		const float zc = R + camera.z;
		const float horizontal2 = camera.x * camera.x + camera.y * camera.y;
		const float r = std::sqrt(zc * zc + horizontal2);
		// This is r - (R + baseMetres), with r - zc written as horizontal2 / (r + zc): subtracting
		// two planet-sized floats directly would lose metres.
		const float rMinusRl = (camera.z - baseMetres) + horizontal2 / (r + zc);
		const float cc = rMinusRl * (r + R + baseMetres);
		const float b = d.z * zc + camera.x * d.x + camera.y * d.y;
		const float disc = b * b - cc;
		if (disc < 0.0f)
			return false;
		const float s = std::sqrt(disc);
		// Inside the sphere one root lies ahead, s - b. For b > 0 it would subtract nearly equal
		// numbers, hence the quotient: with R = 6000000, base 1000 and a camera at the origin
		// looking straight up, b = 6000000, s = 6001000 and t = 1000.
		if (cc < 0.0f)
			t = b > 0.0f ? cc / (-(b + s)) : s - b;
		else
		{
			if (b >= 0.0f)
				return false;
			t = cc / (s - b);
		}
		up = Normalize(vec3(camera.x + t * d.x, camera.y + t * d.y, zc + t * d.z));
		return true;
	}

	float Cloud2DSingleScatter(float tau, float tauLight, float muView, float muLight, bool viewerAcross)
	{
		if (!(tau > 0.0f) || !(muLight > 0.0f))
			return 0.0f;
		// Chosen so that tau / mu0 equals tauLight / muLight, the depth along the light's own
		// path: tauLight twice tau at muLight 1 gives mu0 = 0.5.
		const float mu0 = tauLight > 0.0f ? muLight * tau / tauLight : 1e6f;
		const float mu = std::fmax(muView, 1e-4f);
		if (viewerAcross)
		{
			const float difference = mu - mu0;
			// Equal cosines would make the formula below 0 / 0, so its limit is used.
			if (std::fabs(difference) < 1e-4f * mu)
				return tau / mu0 * std::exp(-tau / mu0);
			return mu0 / difference * (std::exp(-tau / mu) - std::exp(-tau / mu0));
		}
		return mu0 / (mu + mu0) * (1.0f - std::exp(-tau * (1.0f / mu + 1.0f / mu0)));
	}

	float Cloud2DForwardShare(float g)
	{
		// The closed form divides by g, so near zero its linear expansion takes over.
		if (std::fabs(g) < 1e-3f)
			return 0.5f + 0.75f * g;
		return (1.0f + g) / (2.0f * g) - (1.0f - g * g) / (2.0f * g * std::sqrt(1.0f + g * g));
	}

	float Cloud2DReflectance(float tau, float muLight, float g)
	{
		return sky::DeltaEddingtonReflectance(tau, muLight, g);
	}

	float Cloud2DMultipleScatter(float tau, float muLight, float g, bool viewerAcross)
	{
		if (!(tau > 0.0f) || !(muLight > 0.0f))
			return 0.0f;
		// The scalings below break down for a phase function all in one direction.
		g = std::clamp(g, -0.95f, 0.95f);
		const float direct = std::exp(-tau / muLight);
		// The cap keeps 1 - reflected - direct, the diffuse share crossing the slab, from going
		// negative.
		const float reflected = std::fmin(Cloud2DReflectance(tau, muLight, g), 1.0f - direct);
		const float forward = Cloud2DForwardShare(g);
		const float spread = std::sqrt(muLight * muLight + 0.49f * (1.0f - g) * (1.0f - g));
		// For a grazing beam muLight / spread tends to 0, and the split evens out to one half per
		// side.
		const float farShare = 0.5f + (forward - 0.5f) * (muLight / spread) * (muLight / spread);
		const float a = 1.0f / muLight, b = 1.0f / spread;
		const float once = viewerAcross ? farShare * (a - b < 1e-4f * a ? tau * std::exp(-tau * a) : (std::exp(-tau * b) - direct) / (a - b))
										: (1.0f - farShare) * (1.0f - std::exp(-tau * (a + b))) / (a + b);
		const float flux = muLight * (viewerAcross ? 1.0f - reflected - direct : reflected) - once;
		return std::fmax(flux, 0.0f) / math::kPiF;
	}

	vec3 Cloud2DDirectLight(const std::vector<vec3> &table, float minElevation, float elevation)
	{
		const int n = int(table.size());
		if (n < 2)
			return n == 1 ? table[0] : vec3(0.0f, 0.0f, 0.0f);
		const float x = sky::LightPathColumnCoordinate(elevation, n, minElevation) * float(n);
		// Stopping at n - 2 keeps i + 1 inside the table: with n = 512, x = 511 gives i = 510 and
		// f = 1, the last texel.
		const int i = std::min(int(x), n - 2);
		const float f = x - float(i);
		const vec3 &a = table[size_t(i)], &b = table[size_t(i) + 1];
		return vec3(a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f);
	}

	vec4 Cloud2DLayerRadiance(const Cloud2DLighting &l, const vec3 &d, const vec3 &up, float density, float densityTowardLight)
	{
		const float tau = l.extinction * density;
		const float tauLight = l.extinction * densityTowardLight;
		const float cosView = Dot(d, up);
		const float muView = std::fabs(cosView);
		const float transmittance = std::exp(-tau / std::fmax(muView, 1e-4f));
		const vec3 light = Normalize(l.directionToLight);
		const float muLight = Dot(light, up);
		// A light below the sheet's plane lights it from underneath: the
		// slab is the same seen from its other side.
		const bool viewerAcross = (cosView > 0.0f) == (muLight > 0.0f);
		const float phase = sky::HenyeyGreenstein(l.lightAsymmetry, Dot(d, light));
		// The phase function weights only the single scattering; the multiple scattering is
		// already a Lambertian radiance.
		const float direct = l.directFactor * (phase * Cloud2DSingleScatter(tau, tauLight, muView, std::fabs(muLight), viewerAcross) +
											   Cloud2DMultipleScatter(tau, std::fabs(muLight), l.lightAsymmetry, viewerAcross));
		const vec3 sunIrradiance = l.directLightTable.empty() ? l.sunIrradiance
															  : Cloud2DDirectLight(l.directLightTable, l.directLightMinElevation,
																				   std::asin(std::clamp(muLight, -1.0f, 1.0f)));
		const float hidden = 1.0f - transmittance;
		const vec3 &f = l.irIntegrationFactors;
		const vec3 emission = f.x != 0.0f || f.y != 0.0f || f.z != 0.0f ? l.irRadiance : vec3(0.0f, 0.0f, 0.0f);
		vec4 out;
		const float *sun = &sunIrradiance.x, *sky = &l.ambientRadiance.x, *ir = &emission.x, *loss = &l.loss.x, *insc = &l.inscatter.x;
		float *o = &out.x;
		for (int c = 0; c < 3; c++)
		{
			const float radiance = sun[c] * direct + sky[c] * (l.indirectFactor * hidden) + ir[c] * hidden;
			// At density 0 both direct and hidden are 0, so the sheet adds no colour and
			// transmittance is 1.
			o[c] = l.exposure * (loss[c] * radiance + hidden * insc[c]);
		}
		out.w = transmittance;
		return out;
	}
}

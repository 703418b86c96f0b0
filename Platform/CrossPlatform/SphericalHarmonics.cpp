/*
 * Evaluates the real spherical-harmonic basis and uses it to integrate cubemaps and to rebuild
 * values from the coefficients. ProjectCubemapOntoSh walks the texels, takes the direction and
 * solid angle of each, and adds colour times basis into sums that become one vec4 per basis
 * function. EvaluateSh and ShIrradiance go the other way, from such coefficients and a direction
 * to a value. Both ways share the ShIndex order, and nothing is kept between calls.
 */
#include "Platform/CrossPlatform/SphericalHarmonics.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vanto::crossplatform
{
	namespace
	{
		double Factorial(int n)
		{
			double f = 1.0;
			for (int i = 2; i <= n; i++)
				f *= i;
			return f;
		}

		// Associated Legendre polynomial P_l^m(x) for m >= 0, without the
		// Condon-Shortley phase, by the standard recurrences.
		double Legendre(int l, int m, double x)
		{
			// P_m^m is the product of the first m odd numbers times s^m: for m = 2 the loop gives
			// 1 s x 3 s = 3 s^2.
			double pmm = 1.0;
			if (m > 0)
			{
				double s = std::sqrt(std::max(0.0, (1.0 - x) * (1.0 + x)));
				double f = 1.0;
				for (int i = 1; i <= m; i++)
				{
					pmm *= f * s;
					f += 2.0;
				}
			}
			if (l == m)
				return pmm;
			double pmmp1 = x * (2.0 * m + 1.0) * pmm;
			if (l == m + 1)
				return pmmp1;
			double pll = 0.0;
			for (int ll = m + 2; ll <= l; ll++)
			{
				// Climbs in degree with m fixed, pmm and pmmp1 holding the two degrees below ll.
				// For l = 2, m = 0 this gives (3 x^2 - 1) / 2.
				pll = ((2.0 * ll - 1.0) * x * pmmp1 - (ll + m - 1.0) * pmm) / (ll - m);
				pmm = pmmp1;
				pmmp1 = pll;
			}
			return pll;
		}

		double Normalisation(int l, int m)
		{
			return std::sqrt((2.0 * l + 1.0) * Factorial(l - m) / (4.0 * std::numbers::pi * Factorial(l + m)));
		}

		// Integral of the solid-angle density from the face centre to corner (x, y).
		double AreaElement(double x, double y)
		{
			return std::atan2(x * y, std::sqrt(x * x + y * y + 1.0));
		}
	}

	int EvaluateShBasis(int bands, const vec3 &dir, float *out)
	{
		bands = std::clamp(bands, 0, kMaxReferenceShBands);
		if (!out)
			return 0;
		// Rounding can push z past 1, hence the clamp. At the poles phi has no meaning, but
		// Legendre is zero there for m > 0, so it drops out.
		const double cosTheta = std::clamp(double(dir.z), -1.0, 1.0);
		const double phi = std::atan2(double(dir.y), double(dir.x));
		for (int l = 0; l < bands; l++)
		{
			for (int m = -l; m <= l; m++)
			{
				const int am = std::abs(m);
				const double k = Normalisation(l, am) * Legendre(l, am, cosTheta);
				double y;
				if (m > 0)
					y = std::numbers::sqrt2 * k * std::cos(m * phi);
				else if (m < 0)
					y = std::numbers::sqrt2 * k * std::sin(am * phi);
				else
					y = k;
				out[ShIndex(l, m)] = float(y);
			}
		}
		return bands * bands;
	}

	vec3 CubeTexelDirection(int face, int x, int y, int size)
	{
		// Texel centres, not edges: for size 2 they lie at -0.5 and 0.5.
		const float s = 2.0f * (float(x) + 0.5f) / float(size) - 1.0f;
		const float t = 2.0f * (float(y) + 0.5f) / float(size) - 1.0f;
		vec3 d;
		switch (face)
		{
		case 0: d = vec3(1.0f, -t, -s); break;
		case 1: d = vec3(-1.0f, -t, s); break;
		case 2: d = vec3(s, 1.0f, t); break;
		case 3: d = vec3(s, -1.0f, -t); break;
		case 4: d = vec3(s, -t, 1.0f); break;
		default: d = vec3(-s, -t, -1.0f); break;
		}
		const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
		return vec3(d.x / len, d.y / len, d.z / len);
	}

	double CubeTexelSolidAngle(int x, int y, int size)
	{
		const double inv = 1.0 / size;
		const double x0 = 2.0 * x * inv - 1.0, x1 = x0 + 2.0 * inv;
		const double y0 = 2.0 * y * inv - 1.0, y1 = y0 + 2.0 * inv;
		// The rectangle's integral from its four corners. At size 1 each term contributes pi / 6,
		// giving 2 pi / 3, a sixth of the sphere.
		return AreaElement(x0, y0) - AreaElement(x0, y1) - AreaElement(x1, y0) + AreaElement(x1, y1);
	}

	std::vector<vec4> ProjectCubemapOntoSh(int bands, int faceSize, const CubeTexelFunction &texel)
	{
		bands = std::clamp(bands, 0, kMaxReferenceShBands);
		const int n = bands * bands;
		std::vector<double> sum(size_t(n) * 4, 0.0);
		float basis[kMaxReferenceShBands * kMaxReferenceShBands];
		// Without a texel function or a positive face size the sums stay zero, and the result
		// still has bands² entries.
		if (texel && faceSize > 0)
		{
			for (int face = 0; face < 6; face++)
				for (int y = 0; y < faceSize; y++)
					for (int x = 0; x < faceSize; x++)
					{
						const vec4 c = texel(face, x, y);
						const double w = CubeTexelSolidAngle(x, y, faceSize);
						EvaluateShBasis(bands, CubeTexelDirection(face, x, y, faceSize), basis);
						for (int i = 0; i < n; i++)
						{
							const double b = w * basis[i];
							sum[i * 4 + 0] += b * c.x;
							sum[i * 4 + 1] += b * c.y;
							sum[i * 4 + 2] += b * c.z;
							sum[i * 4 + 3] += b * c.w;
						}
					}
		}
		std::vector<vec4> result(static_cast<size_t>(n));
		for (int i = 0; i < n; i++)
			result[i] = vec4(float(sum[i * 4]), float(sum[i * 4 + 1]), float(sum[i * 4 + 2]), float(sum[i * 4 + 3]));
		return result;
	}

	namespace
	{
		// The whole bands that count coefficients fill.
		int BandsOf(size_t count)
		{
			// Ten coefficients give three bands and the tenth is ignored. The cap keeps the
			// callers' fixed basis arrays from overflowing.
			int bands = 0;
			while (size_t(bands + 1) * size_t(bands + 1) <= count && bands < kMaxReferenceShBands)
				bands++;
			return bands;
		}
	}

	vec4 EvaluateSh(const std::vector<vec4> &coefficients, const vec3 &dir)
	{
		float basis[kMaxReferenceShBands * kMaxReferenceShBands];
		const int n = EvaluateShBasis(BandsOf(coefficients.size()), dir, basis);
		vec4 r;
		for (int i = 0; i < n; i++)
		{
			r.x += coefficients[i].x * basis[i];
			r.y += coefficients[i].y * basis[i];
			r.z += coefficients[i].z * basis[i];
			r.w += coefficients[i].w * basis[i];
		}
		return r;
	}

	double ClampedCosineBand(int l)
	{
		if (l == 0)
			return std::numbers::pi;
		if (l == 1)
			return 2.0 * std::numbers::pi / 3.0;
		if (l < 0 || l % 2)
			return 0.0;
		// 2 pi (-1)^(l/2 - 1) / ((l + 2)(l - 1)) x l! / (2^l ((l/2)!)^2)
		const double sign = (l / 2) % 2 ? 1.0 : -1.0;
		const double half = Factorial(l / 2);
		// For l = 2: 2 pi / 4 x 2 / (4 x 1 x 1) = pi / 4.
		return 2.0 * std::numbers::pi * sign / double((l + 2) * (l - 1)) * Factorial(l) / (std::ldexp(1.0, l) * half * half);
	}

	vec3 ShIrradiance(const std::vector<vec4> &coefficients, const vec3 &dir)
	{
		float basis[kMaxReferenceShBands * kMaxReferenceShBands];
		const int bands = BandsOf(coefficients.size());
		EvaluateShBasis(bands, dir, basis);
		vec3 e;
		for (int l = 0; l < bands; l++)
		{
			// The lobe depends on l alone, so one factor serves the band's 2l + 1 coefficients.
			const float lobe = float(ClampedCosineBand(l));
			for (int m = -l; m <= l; m++)
			{
				const int i = ShIndex(l, m);
				e.x += lobe * coefficients[size_t(i)].x * basis[i];
				e.y += lobe * coefficients[size_t(i)].y * basis[i];
				e.z += lobe * coefficients[size_t(i)].z * basis[i];
			}
		}
		return e;
	}
}

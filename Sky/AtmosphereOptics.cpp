#include "Sky/AtmosphereOptics.h"
#include "Math/Constants.h"
#include "Sky/Float4Operators.h"

#include <algorithm>
#include <cmath>

namespace vanto::sky
{
	namespace
	{
		constexpr float kHalfPi = 1.5707963f;
		using math::kPiF;

		// exp of a non-positive argument, 0 well before it would underflow.
		float DecayExp(float x)
		{
			return x < -80.0f ? 0.0f : std::exp(x);
		}
	}

	float DensityTableAltitudeKm(int i, int n, float thicknessKm)
	{
		return n > 1 ? thicknessKm * float(i) / float(n - 1) : 0.0f;
	}

	float LightPathColumnElevation(int j, int n, float horizonElevation)
	{
		const float u = n > 1 ? float(j) / float(n - 1) : 0.0f;
		return horizonElevation + (kHalfPi - horizonElevation) * u * u;
	}

	float LightPathColumnCoordinate(float elevation, int n, float horizonElevation)
	{
		if (n < 1)
			return 0.0f;
		const float span = kHalfPi - horizonElevation;
		const float f = span > 0.0f ? math::ClampOf((elevation - horizonElevation) / span, 0.0f, 1.0f) : 0.0f;
		return std::sqrt(f) * float(n - 1) / float(n);
	}

	float HorizonElevation(float planetRadiusKm, float altitudeKm)
	{
		if (!(altitudeKm > 0.0f))
			return 0.0f;
		return -std::acos(math::MinOf(planetRadiusKm / (planetRadiusKm + altitudeKm), 1.0f));
	}

	float VisibleDiscFraction(float elevation, float horizonElevation, float discRadius)
	{
		const float d = elevation - horizonElevation;
		if (d < -discRadius)
			return 0.0f;
		if (d < discRadius)
			return math::MaxOf(1.0f - (discRadius - d) / (2.0f * discRadius), 0.0f);
		return 1.0f;
	}

	float ScaledErfc(float y)
	{
		y = math::MaxOf(y, 0.0f);
		if (y < 2.5f)
		{
			// erfc(y) = t P(t) exp(-y^2) with t = 1 / (1 + p y): the exponential cancels.
			const float t = 1.0f / (1.0f + 0.3275911f * y);
			return t * (0.254829592f + t * (-0.284496736f + t * (1.421413741f + t * (-1.453152027f + t * 1.061405429f))));
		}
		// The asymptotic series, good to 0.3 % from 2.5 on.
		const float s = 1.0f / (y * y);
		return 0.56418958f / y * (1.0f - 0.5f * s * (1.0f - 1.5f * s * (1.0f - 2.5f * s)));
	}

	float HazeColumnKm(float planetRadiusKm, float altitudeKm, float elevation, float baseKm, float scaleKm)
	{
		return HazeColumnKm(planetRadiusKm, altitudeKm, elevation, baseKm, scaleKm, HorizonElevation(planetRadiusKm, altitudeKm));
	}

	float HazeColumnKm(float planetRadiusKm, float altitudeKm, float elevation, float baseKm, float scaleKm,
					   float horizonElevation)
	{
		return HazeColumnFrom(planetRadiusKm, altitudeKm, baseKm, scaleKm, horizonElevation)(elevation);
	}

	HazeColumnFrom::HazeColumnFrom(float planetRadiusKm, float altitudeKm, float baseKm, float scaleKm, float horizonElevation)
		: r0(planetRadiusKm + altitudeKm), rBase(planetRadiusKm + baseKm), H(scaleKm),
		  horizon(horizonElevation), scale0(0.0f), root0(0.0f), scaleBase(0.0f), rootBase(0.0f)
	{
		if (!(H > 0.0f))
			return;
		// The Chapman function of a large sphere from radius r, but for the cosine's factor.
		auto chapman = [&](float r, float &scale, float &root) {
			const float x = r / (2.0f * H);
			scale = H * DecayExp(-(r - rBase) / H) * std::sqrt(kPiF * x);
			root = std::sqrt(x);
		};
		// From r0 only at or above the base (below it, its exponential could overflow).
		if (r0 >= rBase)
			chapman(r0, scale0, root0);
		chapman(rBase, scaleBase, rootBase);
	}

	float HazeColumnFrom::ToBaseSphere(float r, float m) const
	{
		const float disc = (rBase - r) * (rBase + r) + r * r * m * m;
		return -r * m + std::sqrt(math::MaxOf(disc, 0.0f));
	}

	float HazeColumnFrom::operator()(float elevation) const
	{
		// The planet hides rays below the horizon: take the grazing one instead.
		float mu = std::sin(math::MaxOf(elevation, horizon));
		if (!(H > 0.0f))
			return r0 < rBase ? ToBaseSphere(r0, mu) : 0.0f;
		// Column of the exponential part up along cosine m >= 0 from r0 or the base.
		auto upward = [](float scale, float root, float m) { return scale * ScaledErfc(m * root); };
		if (r0 < rBase)
		{
			// Full density out to the base sphere, then the exponential above it.
			const float d = ToBaseSphere(r0, mu);
			const float muExit = math::ClampOf((r0 * mu + d) / rBase, 0.0f, 1.0f);
			return d + upward(scaleBase, rootBase, muExit);
		}
		if (mu >= 0.0f)
			return upward(scale0, root0, mu);
		// Descending: down to the tangent point and up again. Radius of the
		// tangent point above the base, without cancellation.
		const float m = -mu;
		const float tangentAboveBase = (r0 - rBase) - r0 * m * m / (1.0f + std::sqrt(math::MaxOf(1.0f - m * m, 0.0f)));
		if (tangentAboveBase >= 0.0f)
		{
			const float rt = rBase + tangentAboveBase;
			const float level = H * DecayExp(-tangentAboveBase / H) * std::sqrt(kPiF * rt / (2.0f * H));
			return 2.0f * level - upward(scale0, root0, m);
		}
		// The ray dips into the full-density layer: down to it, the chord
		// through it, and out above it.
		const float rt = rBase + tangentAboveBase;
		const float halfChord = std::sqrt(math::MaxOf((rBase - rt) * (rBase + rt), 0.0f));
		const float muBase = halfChord / rBase;
		return 2.0f * upward(scaleBase, rootBase, muBase) - upward(scale0, root0, m) + 2.0f * halfChord;
	}

	float MultipleScatteringCellSine(int i, int X, float minSine)
	{
		return minSine + (1.0f - minSine) * float(i) / float(math::MaxOf(X - 1, 1));
	}

	float MultipleScatteringCellAltitudeKm(int j, int Y, float thicknessKm)
	{
		const float f = float(j) / float(math::MaxOf(Y - 1, 1));
		return thicknessKm * f * f;
	}

	float MultipleScatteringSineCoordinate(float sinLightElevation, int X, float minSine)
	{
		const float s = math::ClampOf((sinLightElevation - minSine) / (1.0f - minSine), 0.0f, 1.0f);
		return X > 0 ? s * float(X - 1) / float(X) : 0.0f;
	}

	float MultipleScatteringAltitudeCoordinate(float altitudeKm, int Y, float thicknessKm)
	{
		const float a = thicknessKm > 0.0f ? math::ClampOf(altitudeKm / thicknessKm, 0.0f, 1.0f) : 0.0f;
		return Y > 0 ? std::sqrt(a) * float(Y - 1) / float(Y) : 0.0f;
	}

	float4 MultipleScatteringSineBlend(const float4 &low, const float4 &high, float weight)
	{
		return ToFloat4(MultipleScatteringSineBlend(Lanes(low), Lanes(high), weight));
	}

	FloatLanes MultipleScatteringSineBlend(FloatLanes low, FloatLanes high, float weight)
	{
		FloatLanes r = {0.0f, 0.0f, 0.0f, 0.0f};
		for (int c = 0; c < 3; c++)
		{
			const float p = low[c], q = high[c];
			if (p > 0.0f && q > 0.0f)
			{
				const float logP = std::log2(p);
				r[c] = std::exp2((std::log2(q) - logP) * weight + logP);
			}
			else
				r[c] = (q - p) * weight + p;
		}
		return r;
	}

	float InscatterMieMultiplier(const float4 &inscatter, const HazeStruct &haze)
	{
		const float mieLight = inscatter.w, rayleighLight = inscatter.x - inscatter.w;
		if (!(mieLight > 0.0f) || !(haze.mie.x > 0.0f))
			return 0.0f;
		// All Mie: a multiplier large enough that the Mie phase alone remains.
		const float ratio = rayleighLight > 1e-6f * inscatter.x ? mieLight / rayleighLight : 1e6f;
		return ratio * haze.rayleigh.x / haze.mie.x;
	}
}

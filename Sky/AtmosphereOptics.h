#pragma once
// Pure pieces of the atmosphere's ray optics, shared by the CPU integrals and
// their GPU ports: where the cells of the density and light-path tables lie,
// the visible part of a light's disc at the horizon and the haze column to
// space over the curved planet. Plain inputs, no state.

#include "Math/FloatHelpers.h"
#include "Sky/ExpLanes.h"
#include "Sky/HazeStruct.h"

#include <algorithm>

namespace vanto::sky
{
	// Density table: cell i of n holds altitude thickness * i / (n - 1), so the
	// last cell sits at the top. The coordinate for a lookup that puts cell i
	// at i / n (Texture1D4::Linear).
	float DensityTableAltitudeKm(int i, int n, float thicknessKm);
	inline float DensityTableCoordinate(float altitudeKm, int n, float thicknessKm)
	{
		if (n < 1)
			return 0.0f;
		const float f = thicknessKm > 0.0f ? math::ClampOf(altitudeKm / thicknessKm, 0.0f, 1.0f) : 1.0f;
		return f * float(n - 1) / float(n);
	}

	// Light-path table columns, dense near the horizon: column j of n is at the
	// elevation horizon + (pi/2 - horizon) * (j / (n - 1))^2, from the
	// geometric horizon of its row (column 0) to the zenith (the last column).
	// Elevations below the horizon read column 0. The coordinate puts column j
	// at j / n (Texture2D4::Bilinear).
	float LightPathColumnElevation(int j, int n, float horizonElevation);
	float LightPathColumnCoordinate(float elevation, int n, float horizonElevation);

	// Elevation of the geometric horizon seen from an altitude (0 at or below
	// the ground).
	float HorizonElevation(float planetRadiusKm, float altitudeKm);

	// The part of a light's disc of angular radius discRadius above the
	// horizon, a linear fade over the disc's diameter.
	float VisibleDiscFraction(float elevation, float horizonElevation, float discRadius);

	// exp(y^2) erfc(y) for y >= 0, to a few parts in a thousand, in single
	// precision without under- or overflow.
	float ScaledErfc(float y);

	// Column of haze (km at full density) from a point at altitudeKm along a
	// ray at the elevation to space, for haze at full density below baseKm and
	// falling as exp(-(h - base) / scaleKm) above, over a sphere of
	// planetRadiusKm. Rays below the geometric horizon are taken along the
	// horizon (the planet hides what lies further down).
	float HazeColumnKm(float planetRadiusKm, float altitudeKm, float elevation, float baseKm, float scaleKm);
	// The same with the point's horizon elevation (HorizonElevation) already known.
	float HazeColumnKm(float planetRadiusKm, float altitudeKm, float elevation, float baseKm, float scaleKm,
					   float horizonElevation);
	// HazeColumnKm from one point toward any elevation, the terms that depend
	// on the point alone found once: the same to the bit.
	class HazeColumnFrom
	{
	public:
		HazeColumnFrom(float planetRadiusKm, float altitudeKm, float baseKm, float scaleKm, float horizonElevation);
		float operator()(float elevation) const;

	private:
		// Distance from radius r along cosine m (inside the base sphere) out to it.
		float ToBaseSphere(float r, float m) const;
		float r0, rBase, H, horizon;
		// The exponential part's column up from r0 and from the base along a
		// cosine m: scale * ScaledErfc(m * root).
		float scale0, root0, scaleBase, rootBase;
	};

	// Multiple-scattering table: cell (i, j) of X sines by Y altitudes holds
	// the light at the altitude thickness * (j / (Y - 1))^2, square-root
	// spaced, with the light at the elevation of sine minSine + (1 - minSine)
	// * i / (X - 1). The coordinates of a lookup put cell (i, j) at (i / X, j / Y).
	float MultipleScatteringCellSine(int i, int X, float minSine);
	float MultipleScatteringCellAltitudeKm(int j, int Y, float thicknessKm);
	float MultipleScatteringSineCoordinate(float sinLightElevation, int X, float minSine);
	float MultipleScatteringAltitudeCoordinate(float altitudeKm, int Y, float thicknessKm);
	// Between two sines the light is blended geometrically where both are
	// lit: in twilight it falls about exponentially as the light sinks, and
	// a linear blend over a column's width overstates it several times.
	// Otherwise linearly; w is 0.
	float4 MultipleScatteringSineBlend(const float4 &low, const float4 &high, float weight);
	// The same in lanes, for the inner loops that read the table.
	FloatLanes MultipleScatteringSineBlend(FloatLanes low, FloatLanes high, float weight);

	// Inscatter holds the light scattered once in x, y, z (Rayleigh and Mie
	// together, before their phase functions) and the Mie part of x in w.
	// The Mie multiplier that GetPhaseRatio weighs the two phase functions
	// with for it: Mie over Rayleigh in red, relative to the coefficients'
	// ratio; green and blue follow by the ratio of the coefficients. 0 without
	// Mie light.
	float InscatterMieMultiplier(const float4 &inscatter, const HazeStruct &haze);
}

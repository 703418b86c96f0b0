#pragma once
// Real spherical harmonics on the CPU: the orthonormal basis, its index
// order (l, m) -> l(l+1) + m, and a brute-force projection of a cubemap onto
// it that weighs every texel by its solid angle. The GPU light-probe passes
// are checked against this projection.
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

#include <functional>
#include <vector>

namespace vanto::crossplatform
{
	// The bands the GPU passes encode (16 coefficients).
	inline constexpr int kMaxShBands = 4;
	// The bands the CPU reference goes to, to measure what the GPU's bands
	// leave out.
	inline constexpr int kMaxReferenceShBands = 8;

	inline constexpr int ShIndex(int l, int m) { return l * (l + 1) + m; }

	// Writes the bands² basis values Y_lm(dir) for a unit direction; bands is
	// clamped to 0..kMaxReferenceShBands. Returns the number of values written.
	int EvaluateShBasis(int bands, const vec3 &dir, float *out);

	// Unit direction through the centre of texel (x, y) of a size x size cube
	// face in the usual face order +X, -X, +Y, -Y, +Z, -Z, row 0 at the top.
	vec3 CubeTexelDirection(int face, int x, int y, int size);

	// Solid angle of texel (x, y) of a size x size cube face.
	double CubeTexelSolidAngle(int x, int y, int size);

	using CubeTexelFunction = std::function<vec4(int face, int x, int y)>;

	// Integral over the sphere of texel colour times each basis function,
	// summed texel by texel; bands² coefficients.
	std::vector<vec4> ProjectCubemapOntoSh(int bands, int faceSize, const CubeTexelFunction &texel);

	// The reconstruction sum of coefficients times basis in a direction.
	vec4 EvaluateSh(const std::vector<vec4> &coefficients, const vec3 &dir);

	// The clamped cosine's zonal coefficient for band l, the factor by which
	// convolving with it scales that band: pi, 2 pi / 3, pi / 4, 0, -pi / 24,
	// 0, pi / 64 ...; the odd bands above 1 vanish.
	double ClampedCosineBand(int l);

	// Irradiance on a surface facing dir under the radiance the coefficients
	// hold (as many whole bands as there are): each band convolved with the
	// clamped cosine, as the irradiance map of the "light_probes" effect does
	// it for its four bands before dividing by pi.
	vec3 ShIrradiance(const std::vector<vec4> &coefficients, const vec3 &dir);
}

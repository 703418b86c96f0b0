/*
 * Computes cloud density from a generation record, and light paths through a finished grid.
 * CellDensity turns noise, height profile, cloudiness and masks into a raw density, erodes it and
 * lastly lets cloud volumes raise it. Grid collects these values in the x-fastest layout that
 * DensityPath and TransformTexel index. The record is held by reference and must outlive the
 * object; erosion has no effect until SetWorleyVolume is called.
 */
#include "Clouds/GpuCloudDensity.h"

#include "Clouds/BaseGpuCloudGenerator.h"
#include "Clouds/CloudNoiseMaths.h"
#include "Clouds/CloudOpticalDepth.h"
#include "Math/Constants.h"

#include <algorithm>
#include <cmath>

namespace vanto::clouds
{
	using crossplatform::int3;
	using crossplatform::vec3;
	using crossplatform::vec4;

	namespace
	{
		float DensityLerp(float a, float b, float t)
		{
			return a * (1.0f - t) + b * t;
		}

		float DensityClamp01(float v)
		{
			return std::clamp(v, 0.0f, 1.0f);
		}

		float SmoothStep(float e0, float e1, float x)
		{
			const float t = DensityClamp01((x - e0) / (e1 - e0));
			return t * t * (3.0f - 2.0f * t);
		}
	}

	// Grid size and octave normalisation are taken once here while the rest is read live, so a
	// change to the record's size, octaves or persistence needs a new object.
	GpuCloudDensity::GpuCloudDensity(const CloudGeneratorParameters &record)
		: r(record), grid(record.densityGridSize[0], record.densityGridSize[1], record.densityGridSize[2]),
		  octaveNormalisation(BaseGpuCloudGenerator::OctaveNormalisation(record.noiseOctaves, record.persistence))
	{
	}

	void GpuCloudDensity::SetWorleyVolume(const unsigned char *rgba, int size)
	{
		worley = rgba;
		worleySize = size;
	}

	float GpuCloudDensity::MaskRemoval(int i, int j) const
	{
		if (!r.masks)
			return 0.0f;
		// The mask pass's pixel centre, through the layer matrix: corner plus extent times the fraction.
		const float u = (float(i) + 0.5f) / float(grid.x), v = (float(j) + 0.5f) / float(grid.y);
		const float wx = r.extentMetres[0] * u + r.cornerMetres[0], wy = r.extentMetres[1] * v + r.cornerMetres[1];
		float removal = 0.0f;
		for (const auto &[id, mask] : *r.masks)
		{
			const float radius = mask.radius * 1000.0f;
			const float d = std::hypot(wx - mask.x * 1000.0f, wy - mask.y * 1000.0f);
			// With a radius of 2 km and thickness 0.8, removal is 0.8 up to 1000 m from the
			// centre, 0.4 at 1500 m and 0 from 2000 m. Taking the maximum keeps overlapping masks
			// from adding up.
			removal = std::max(removal, DensityClamp01(mask.thickness) * (1.0f - SmoothStep(radius * 0.5f, radius, d)));
		}
		return removal;
	}

	float GpuCloudDensity::NoiseEntry(int i, int j, int k) const
	{
		const int n = r.noiseResolution;
		return r.noiseValues[size_t(WrapLattice(i, n)) + size_t(n) * (size_t(WrapLattice(j, n)) + size_t(n) * size_t(WrapLattice(k, n)))];
	}

	float GpuCloudDensity::CentredNoiseSample(float x, float y, float z) const
	{
		// Table entries sit at half-integer positions: 0.5 gives entry 0 exactly, and 0 blends
		// entries -1 and 0 equally, which is why the lookup wraps.
		x -= 0.5f;
		y -= 0.5f;
		z -= 0.5f;
		const int i = int(std::floor(x)), j = int(std::floor(y)), k = int(std::floor(z));
		const float fx = x - float(i), fy = y - float(j), fz = z - float(k);
		const float x00 = DensityLerp(NoiseEntry(i, j, k), NoiseEntry(i + 1, j, k), fx);
		const float x10 = DensityLerp(NoiseEntry(i, j + 1, k), NoiseEntry(i + 1, j + 1, k), fx);
		const float x01 = DensityLerp(NoiseEntry(i, j, k + 1), NoiseEntry(i + 1, j, k + 1), fx);
		const float x11 = DensityLerp(NoiseEntry(i, j + 1, k + 1), NoiseEntry(i + 1, j + 1, k + 1), fx);
		return DensityLerp(DensityLerp(x00, x10, fy), DensityLerp(x01, x11, fy), fz);
	}

	float GpuCloudDensity::AnimatedNoise(float x, float y, float z) const
	{
		if (r.noiseResolution < 1 || !r.noiseValues || r.noiseOctaves <= 0)
			return 0.0f;
		const float n = float(r.noiseResolution);
		const float sy = float(grid.y) / float(grid.x), sz = float(grid.z) / float(grid.x);
		// Scaling y and z by the grid's proportions gives the same lattice step per cell on every
		// axis: 128 x 128 x 16 cells with a table of 8 step by 0.0625 each way.
		float px = (1.0f + x) * n, py = (1.0f + y) * n * sy, pz = z * n * sz;
		float sum = 0.0f, amplitude = 0.5f, ph = r.noisePhase;
		for (int o = 0; o < r.noiseOctaves; o++)
		{
			const float v = CentredNoiseSample(px, py, pz);
			// The sum of value and phase counts in turns. Because the phase doubles with the
			// frequency, raising noisePhase by 1 stays a whole number of turns in each octave and
			// brings the same field back.
			sum += amplitude * std::cos(math::kTwoPiF * (v + ph));
			amplitude *= r.persistence;
			px *= 2.0f;
			py *= 2.0f;
			pz *= 2.0f;
			ph *= 2.0f;
		}
		return sum * octaveNormalisation;
	}

	float GpuCloudDensity::HeightProfile(float h) const
	{
		// With base 0.2, transition 0.2 and upper density 0.5, m is 1 up to h = 0.2, 0.75 at 0.3
		// and 0.5 from 0.4; the last factor then takes up to a quarter off near the top.
		const float t1 = DensityClamp01((h - r.distributionBaseLayer) / r.distributionTransition);
		const float m = (1.0f - t1) + r.upperDensity * t1;
		const float t2 = DensityClamp01((1.0f - h) / r.distributionTransition);
		return m * (0.75f + 0.25f * t2);
	}

	float GpuCloudDensity::WorleyErosion(float x, float y, float z) const
	{
		if (!worley || worleySize < 1)
			return 0.0f;
		const float s = r.WorleyScale > 0.0f ? r.WorleyScale : 1.0f;
		auto texel = [&](float c) {
			const float f = c * s - std::floor(c * s);
			// Rounding can bring f times the size up to the size itself, so the index is held to
			// the last texel.
			return std::min(int(std::floor(f * float(worleySize))), worleySize - 1);
		};
		const size_t index = size_t(texel(x)) + size_t(worleySize) * (size_t(texel(y)) + size_t(worleySize) * size_t(texel(z)));
		return float(worley[index * 4 + 1]) / 255.0f;
	}

	float GpuCloudDensity::CloudVolumeDensity(float x, float y, float z, float density) const
	{
		if (!r.cloudVolumes)
			return density;
		for (const auto &[id, v] : *r.cloudVolumes)
		{
			// Row-major transform applied to the column (x, y, z, 1).
			float local[3];
			// Dividing by the extents makes them half-sizes: the test below is against a unit ball
			// for type 1 and a cube from -1 to 1 otherwise.
			for (int row = 0; row < 3; row++)
				local[row] = (v.transform[4 * row] * x + v.transform[4 * row + 1] * y + v.transform[4 * row + 2] * z + v.transform[4 * row + 3]) /
							 std::max(v.extents[row], 1e-6f);
			const bool inside = v.type == 1 ? local[0] * local[0] + local[1] * local[1] + local[2] * local[2] <= 1.0f
											: std::fabs(local[0]) <= 1.0f && std::fabs(local[1]) <= 1.0f && std::fabs(local[2]) <= 1.0f;
			if (inside)
				density = std::max(density, DensityClamp01(v.value[0]));
		}
		return density;
	}

	float GpuCloudDensity::CellDensity(int i, int j, int k) const
	{
		if (i < 0 || j < 0 || k < 0 || i >= grid.x || j >= grid.y || k >= grid.z)
			return 0.0f;
		if (!r.wrap && (i <= 0 || j <= 0 || i >= grid.x - 1 || j >= grid.y - 1))
			return 0.0f;
		// Grids of one or two layers are exempt, as they would otherwise have no filled layer
		// left.
		if (grid.z > 2 && (k == 0 || k >= grid.z - 1))
			return 0.0f;
		const float x = (float(i) + 0.5f) / float(grid.x), y = (float(j) + 0.5f) / float(grid.y), z = (float(k) + 0.5f) / float(grid.z);
		const float n = AnimatedNoise(x, y, z);
		const float kept = 1.0f - DensityClamp01(MaskRemoval(i, j));
		const float h = r.cloudiness * HeightProfile(float(k) / float(grid.z)) * kept;
		// Cloud appears where the noise exceeds 1 - 2h. With n = 0.2, h = 0.5 and diffusivity 0.4
		// the density is 0.5.
		float v = (n + 2.0f * h - 1.0f) / r.diffusivity;
		// The negated test also turns NaN, such as 0 / 0, into 1; a plain v > 1 would let it
		// through.
		if (!(v <= 1.0f))
			v = 1.0f;
		v = std::max(v, 0.0f);
		if (r.WorleyNoise > 0.0f)
		{
			const float e = DensityClamp01(r.WorleyNoise) * WorleyErosion(x, y, z);
			// Rescaling keeps full density at 1 while thin cloud vanishes: e = 0.25 turns 0.4 into
			// 0.2. At e = 1 the divisor would be zero.
			v = e < 1.0f ? DensityClamp01((v - e) / (1.0f - e)) : 0.0f;
		}
		return CloudVolumeDensity(x, y, z, v);
	}

	std::vector<float> GpuCloudDensity::Grid() const
	{
		std::vector<float> cells;
		cells.reserve(size_t(grid.x) * size_t(grid.y) * size_t(grid.z));
		for (int k = 0; k < grid.z; k++)
			for (int j = 0; j < grid.y; j++)
				for (int i = 0; i < grid.x; i++)
					cells.push_back(CellDensity(i, j, k));
		return cells;
	}

	float GpuCloudDensity::DensityPath(const std::vector<float> &density, const int3 &g, const vec3 &extentKm, const vec3 &direction, bool wrap,
									   int i, int j, int k)
	{
		const float perKm[3] = {direction.x / (extentKm.x / float(g.x)), direction.y / (extentKm.y / float(g.y)),
								direction.z / (extentKm.z / float(g.z))};
		const float largest = std::max({std::fabs(perKm[0]), std::fabs(perKm[1]), std::fabs(perKm[2])});
		if (largest <= 0.0f)
			return 0.0f;
		// One step moves a whole cell along the axis crossed fastest. At 3 cells per km in x and 8
		// in z, a step is 0.125 km and moves 0.375 cells in x.
		const float stepKm = 1.0f / largest;
		const float delta[3] = {perKm[0] * stepKm, perKm[1] * stepKm, perKm[2] * stepKm};
		float p[3] = {float(i) + 0.5f, float(j) + 0.5f, float(k) + 0.5f};
		// The light crosses the half of the cell beyond its centre too.
		float sum = 0.5f * density[size_t(i) + size_t(g.x) * (size_t(j) + size_t(g.y) * size_t(k))] * stepKm;
		// The step limit ends a level path through a wrapping grid, which would otherwise never
		// leave through the bottom or top.
		for (int n = 0; n < g.x + g.y + g.z; n++)
		{
			for (int a = 0; a < 3; a++)
				p[a] += delta[a];
			int t[3] = {int(std::floor(p[0])), int(std::floor(p[1])), int(std::floor(p[2]))};
			if (t[2] < 0 || t[2] >= g.z)
				break;
			if (wrap)
			{
				t[0] = WrapLattice(t[0], g.x);
				t[1] = WrapLattice(t[1], g.y);
			}
			else if (t[0] < 0 || t[1] < 0 || t[0] >= g.x || t[1] >= g.y)
				break;
			sum += density[size_t(t[0]) + size_t(g.x) * (size_t(t[1]) + size_t(g.y) * size_t(t[2]))] * stepKm;
		}
		return sum;
	}

	vec4 GpuCloudDensity::TransformTexel(const std::vector<float> &density, const int3 &g, const vec3 &extentKm, const vec3 &lightDirection,
										 float extinctionPerKm, bool wrap, int i, int j, int k)
	{
		const float d = density[size_t(i) + size_t(g.x) * (size_t(j) + size_t(g.y) * size_t(k))];
		const float light = EncodeOpticalDepth(extinctionPerKm * DensityPath(density, g, extentKm, lightDirection, wrap, i, j, k));
		const float sky = EncodeOpticalDepth(extinctionPerKm * DensityPath(density, g, extentKm, vec3(0.0f, 0.0f, 1.0f), wrap, i, j, k));
		return vec4(d, light, sky, 1.0f);
	}
}

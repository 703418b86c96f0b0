/*
 * Turns integer lattice coordinates into repeatable random values by hashing, and places Worley
 * feature points from them. Nothing is stored, so equal inputs give equal points.
 */
#include "Clouds/CloudNoiseMaths.h"

namespace vanto::clouds
{
	HashWords HashPcg3d(uint32_t x, uint32_t y, uint32_t z)
	{
		x = x * 1664525u + 1013904223u;
		y = y * 1664525u + 1013904223u;
		z = z * 1664525u + 1013904223u;
		x += y * z;
		y += z * x;
		z += x * y;
		x ^= x >> 16u;
		y ^= y >> 16u;
		z ^= z >> 16u;
		x += y * z;
		y += z * x;
		z += x * y;
		return {x, y, z};
	}

	crossplatform::vec4 RandomTexel(int x, int y, int z)
	{
		const HashWords a = HashPcg3d(uint32_t(x), uint32_t(y), uint32_t(z));
		const HashWords b = HashPcg3d(uint32_t(x) ^ 0x9E3779B9u, uint32_t(y) ^ 0x7F4A7C15u, uint32_t(z) ^ 0x85EBCA6Bu);
		// Dropping 8 bits leaves 24, which a float holds exactly, so the largest result is
		// 16777215 / 16777216, still below 1.
		constexpr float scale = 1.0f / 16777216.0f;
		return {float(a.x >> 8u) * scale, float(a.y >> 8u) * scale, float(a.z >> 8u) * scale, float(b.x >> 8u) * scale};
	}

	int WrapLattice(int l, int period)
	{
		// The remainder of a negative number is negative, so -1 with period 4 goes from -1 to 3.
		return ((l % period) + period) % period;
	}

	crossplatform::vec3 WorleyFeaturePoint(int x, int y, int z, int cells, int randomSize)
	{
		const int wx = WrapLattice(WrapLattice(x, cells), randomSize);
		const int wy = WrapLattice(WrapLattice(y, cells), randomSize);
		const int wz = WrapLattice(WrapLattice(z, cells), randomSize);
		const crossplatform::vec4 r = RandomTexel(wx, wy, wz);
		return {float(x) + r.x, float(y) + r.y, float(z) + r.z};
	}
}

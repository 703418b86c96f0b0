// The cloud noise volumes, every one periodic at its own size so that it
// tiles without seams:
// - the random volume: four hashed uniform values per texel;
// - the 3D noise: value-noise fBm on the random volume's lattice, one mip at
//   a time, each mip with fewer octaves and half the amplitude;
// - the Perlin-Worley volume: red is the base shape, gradient-noise fBm
//   remapped by inverted Worley fBm; green, blue and alpha are Worley fBm at
//   one, two and four times the base frequency, for erosion;
// - the small Worley volume: red, green and blue are the distances (in cells)
//   to the nearest feature point of lattices of 4, 8 and 16 cells a side;
//   alpha is the inverted Worley fBm of the octaves and persistence given.
// Feature points are the random volume's values, so the CPU twin
// (Clouds/CloudNoiseMaths.cpp) reproduces them exactly.
#include "Bindings.glsl"
#include "RendernoiseConstants.sl"
#include "CloudNoise.glsl"

TEXTURE_BINDING(0) uniform texture3D random_texture_3d;
RW_TEXTURE_BINDING(0, rgba32f) uniform writeonly image3D targetTexture32;
RW_TEXTURE_BINDING(1, rgba8_snorm) uniform writeonly image3D targetTexture8;
RW_TEXTURE_BINDING(2, rgba8) uniform writeonly image3D targetTextureU8;

layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

// The invocation's texel, or false past the volume's edge.
bool TexelOfInvocation(out ivec3 p)
{
	p = ivec3(gl_GlobalInvocationID);
	return all(lessThan(p, ivec3(volumeSize)));
}

// The texel's centre as a fraction of the volume: [0, 1) on every axis.
vec3 VolumeCoordinate(ivec3 p)
{
	return (vec3(p) + 0.5) / float(volumeSize);
}

vec4 RandomAt(ivec3 l)
{
	return texelFetch(random_texture_3d, WrapLattice(l, textureSize(random_texture_3d, 0).x), 0);
}

// The squared distance from q to the nearest feature point of the cells up
// to reach cells from cell c along each axis. An axis's lattice index is
// wrapped once for its plane or row, not again for every cell.
float NearestFeatureSquared(vec3 q, ivec3 c, int reach, int cells)
{
	int size = textureSize(random_texture_3d, 0).x;
	float best = 1e30;
	for (int z = -reach; z <= reach; z++)
	{
		int wz = WrapLattice(WrapLattice(c.z + z, cells), size);
		for (int y = -reach; y <= reach; y++)
		{
			int wy = WrapLattice(WrapLattice(c.y + y, cells), size);
			for (int x = -reach; x <= reach; x++)
			{
				ivec3 cell = c + ivec3(x, y, z);
				int wx = WrapLattice(WrapLattice(cell.x, cells), size);
				vec3 d = vec3(cell) + texelFetch(random_texture_3d, ivec3(wx, wy, wz), 0).xyz - q;
				best = min(best, dot(d, d));
			}
		}
	}
	return best;
}

// Distance in cells from q (cell units) to the nearest feature point of a
// lattice of the given cells a side, periodic. The 27 cells around q hold the
// nearest point unless it lies further than the block's nearest face; then
// the 125 cells around q are searched, which always hold it.
float WorleyDistance(vec3 q, int cells)
{
	ivec3 c = ivec3(floor(q));
	vec3 f = q - vec3(c);
	float best = NearestFeatureSquared(q, c, 1, cells);
	vec3 margin = min(f, 1.0 - f) + 1.0;
	float m = min(margin.x, min(margin.y, margin.z));
	if (best > m * m)
		best = NearestFeatureSquared(q, c, 2, cells);
	return sqrt(best);
}

// Inverted Worley fBm: near 1 at feature points, three octaves at twice the frequency each.
float WorleyFbm(vec3 u, int cells)
{
	return 0.625 * (1.0 - clamp(WorleyDistance(u * float(cells), cells), 0.0, 1.0)) +
		   0.25 * (1.0 - clamp(WorleyDistance(u * float(2 * cells), 2 * cells), 0.0, 1.0)) +
		   0.125 * (1.0 - clamp(WorleyDistance(u * float(4 * cells), 4 * cells), 0.0, 1.0));
}

#if defined(CS_Random)
void CS_Random()
{
	ivec3 p;
	if (!TexelOfInvocation(p))
		return;
	imageStore(targetTexture32, p, RandomTexel(p));
}
#elif defined(CS_Noise)
// Value noise on the random volume's lattice with a quintic blend, four
// independent channels.
vec4 ValueNoise(vec3 q, int octave)
{
	ivec3 l = ivec3(floor(q));
	vec3 w = QuinticFade(q - vec3(l));
	// Each octave reads the table at an offset of its own.
	ivec3 shift = octave * ivec3(7, 13, 29);
	vec4 v[8];
	for (int c = 0; c < 8; c++)
		v[c] = RandomAt(l + ivec3(c & 1, (c >> 1) & 1, (c >> 2) & 1) + shift);
	vec4 x00 = mix(v[0], v[1], w.x), x10 = mix(v[2], v[3], w.x);
	vec4 x01 = mix(v[4], v[5], w.x), x11 = mix(v[6], v[7], w.x);
	return mix(mix(x00, x10, w.y), mix(x01, x11, w.y), w.z);
}

void CS_Noise()
{
	ivec3 p;
	if (!TexelOfInvocation(p))
		return;
	vec3 u = VolumeCoordinate(p);
	float lattice = float(frequency);
	vec4 sum = vec4(0.0);
	float weight = 0.0, a = 1.0;
	for (int k = 0; k < max(octaves, 1); k++)
	{
		sum += a * (2.0 * ValueNoise(u * lattice, k) - 1.0);
		weight += a;
		a *= persistence;
		lattice *= 2.0;
	}
	imageStore(targetTexture8, p, clamp(amplitude * sum / weight, -1.0, 1.0));
}
#elif defined(CS_PerlinWorley)
void CS_PerlinWorley()
{
	ivec3 p;
	if (!TexelOfInvocation(p))
		return;
	vec3 u = VolumeCoordinate(p);
	int cells = max(frequency, 1);
	float sum = 0.0, weight = 0.0, a = 1.0;
	int period = cells;
	for (int k = 0; k < clamp(octaves, 1, 8); k++)
	{
		sum += a * PeriodicGradientNoise(u * float(period), period, uint(k));
		weight += a;
		a *= clamp(persistence, 0.0, 1.0);
		period *= 2;
	}
	float perlin = clamp(0.5 + 0.5 * sum / weight, 0.0, 1.0);
	float worley = WorleyFbm(u, cells);
	// The gradient noise remapped from [worley - 1, 1]: cells carve billows into it.
	float shape = clamp((perlin + 1.0 - worley) / (2.0 - worley), 0.0, 1.0);
	imageStore(targetTextureU8, p, vec4(shape, worley, WorleyFbm(u, 2 * cells), WorleyFbm(u, 4 * cells)));
}
#elif defined(CS_Worley)
void CS_Worley()
{
	ivec3 p;
	if (!TexelOfInvocation(p))
		return;
	vec3 u = VolumeCoordinate(p);
	vec3 d;
	for (int k = 0; k < 3; k++)
	{
		int cells = 4 << k;
		d[k] = clamp(WorleyDistance(u * float(cells), cells), 0.0, 1.0);
	}
	float sum = 0.0, weight = 0.0, a = 1.0;
	for (int k = 0; k < clamp(octaves, 1, 4); k++)
	{
		int cells = 4 << k;
		sum += a * (1.0 - clamp(WorleyDistance(u * float(cells), cells), 0.0, 1.0));
		weight += a;
		a *= clamp(persistence, 0.0, 1.0);
	}
	imageStore(targetTextureU8, p, vec4(d, sum / weight));
}
#endif

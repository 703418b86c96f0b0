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

// The distance in cells from q (cell units) to the nearest feature point of
// a periodic lattice of the given cells a side, clamped to 1 as every volume
// stores it. Any cell beyond the 27 around q lies at least one cell away, so
// those 27 decide the clamped distance. Each axis's three lattice indices are
// wrapped once; the feature points are the random volume's texels, hashed
// here as the random pass hashed them (the same 24-bit values), which costs
// less than fetching them.
float WorleyDistance(vec3 q, int cells)
{
	ivec3 c = ivec3(floor(q));
	int size = textureSize(random_texture_3d, 0).x;
	ivec3 w[3];
	for (int k = 0; k < 3; k++)
		w[k] = WrapLattice(WrapLattice(c + (k - 1), cells), size);
	float best = 1e30;
	for (int z = 0; z < 3; z++)
		for (int y = 0; y < 3; y++)
			for (int x = 0; x < 3; x++)
			{
				vec3 r = vec3(HashPcg3d(uvec3(w[x].x, w[y].y, w[z].z)) >> 8u) * (1.0 / 16777216.0);
				vec3 d = vec3(c + ivec3(x - 1, y - 1, z - 1)) + r - q;
				best = min(best, dot(d, d));
			}
	return min(sqrt(best), 1.0);
}

// Inverted Worley fBm from the distances at one, two and four times a
// lattice's frequency: near 1 at feature points.
float WorleyFbm(float d1, float d2, float d4)
{
	return 0.625 * (1.0 - d1) + 0.25 * (1.0 - d2) + 0.125 * (1.0 - d4);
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
	// Each octave reads the table at an offset of its own; each axis's two
	// lattice indices are wrapped once for the eight corners.
	ivec3 shift = octave * ivec3(7, 13, 29);
	int size = textureSize(random_texture_3d, 0).x;
	ivec3 lo = WrapLattice(l + shift, size), hi = WrapLattice(l + shift + 1, size);
	vec4 v[8];
	for (int c = 0; c < 8; c++)
		v[c] = texelFetch(random_texture_3d, ivec3((c & 1) != 0 ? hi.x : lo.x, (c & 2) != 0 ? hi.y : lo.y, (c & 4) != 0 ? hi.z : lo.z), 0);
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
	// The three fBm channels share lattices: five distances serve all of them.
	float d[5];
	for (int k = 0; k < 5; k++)
		d[k] = WorleyDistance(u * float(cells << k), cells << k);
	float worley = WorleyFbm(d[0], d[1], d[2]);
	// The gradient noise remapped from [worley - 1, 1]: cells carve billows into it.
	float shape = clamp((perlin + 1.0 - worley) / (2.0 - worley), 0.0, 1.0);
	imageStore(targetTextureU8, p, vec4(shape, worley, WorleyFbm(d[1], d[2], d[3]), WorleyFbm(d[2], d[3], d[4])));
}
#elif defined(CS_Worley)
void CS_Worley()
{
	ivec3 p;
	if (!TexelOfInvocation(p))
		return;
	vec3 u = VolumeCoordinate(p);
	// The fBm's octaves are the same lattices: the fourth alone is searched again.
	float d[4];
	for (int k = 0; k < 3; k++)
		d[k] = WorleyDistance(u * float(4 << k), 4 << k);
	int count = clamp(octaves, 1, 4);
	d[3] = count > 3 ? WorleyDistance(u * 32.0, 32) : 1.0;
	float sum = 0.0, weight = 0.0, a = 1.0;
	for (int k = 0; k < count; k++)
	{
		sum += a * (1.0 - d[k]);
		weight += a;
		a *= clamp(persistence, 0.0, 1.0);
	}
	imageStore(targetTextureU8, p, vec4(d[0], d[1], d[2], sum / weight));
}
#endif

// Periodic noise for the cloud volumes: an integer hash, value and gradient
// noise on a lattice that wraps with a period, and the distance to the
// nearest feature point of a periodic Worley lattice. CPU twin:
// Clouds/CloudNoiseMaths.cpp, same arithmetic, same names.
#ifndef VANTO_CLOUD_NOISE_GLSL
#define VANTO_CLOUD_NOISE_GLSL

// Three rounds of multiply and mix: every input bit reaches every output word.
uvec3 HashPcg3d(uvec3 v)
{
	v = v * 1664525u + 1013904223u;
	v.x += v.y * v.z;
	v.y += v.z * v.x;
	v.z += v.x * v.y;
	v ^= v >> 16u;
	v.x += v.y * v.z;
	v.y += v.z * v.x;
	v.z += v.x * v.y;
	return v;
}

// Four uniform values in [0, 1) for a texel of the random volume, each with
// 24 bits, so that the float conversion is exact.
vec4 RandomTexel(ivec3 p)
{
	uvec3 a = HashPcg3d(uvec3(p));
	uvec3 b = HashPcg3d(uvec3(p) ^ uvec3(0x9E3779B9u, 0x7F4A7C15u, 0x85EBCA6Bu));
	return vec4(uvec4(a >> 8u, b.x >> 8u)) * (1.0 / 16777216.0);
}

// l modulo the period (at least 1), in [0, period), for |l| below 2^23, as
// the twin's ((l % period) + period) % period. Without integer division,
// which CPU devices do lane by lane: the float quotient is within one of the
// true one, and the remainder is then brought into range.
ivec3 WrapLattice(ivec3 l, int period)
{
	ivec3 r = l - period * ivec3(floor(vec3(l) / float(period)));
	r += period * ivec3(lessThan(r, ivec3(0)));
	return r - period * ivec3(greaterThanEqual(r, ivec3(period)));
}

int WrapLattice(int l, int period)
{
	int r = l - period * int(floor(float(l) / float(period)));
	r += r < 0 ? period : 0;
	return r - (r >= period ? period : 0);
}

vec3 QuinticFade(vec3 t)
{
	return t * t * t * (t * (t * 6.0 - 15.0) + 10.0);
}

// One of the twelve edge directions of a cube, chosen by the hash of a lattice point.
const vec3 kEdgeGradients[12] = vec3[12](vec3(1, 1, 0), vec3(-1, 1, 0), vec3(1, -1, 0), vec3(-1, -1, 0), vec3(1, 0, 1), vec3(-1, 0, 1),
										 vec3(1, 0, -1), vec3(-1, 0, -1), vec3(0, 1, 1), vec3(0, -1, 1), vec3(0, 1, -1), vec3(0, -1, -1));

// Gradient noise at lattice coordinates q, periodic with the period, in about
// [-1, 1]. Each corner's gradient is one of the twelve above, chosen by the
// hash of its wrapped lattice point; the two lattice indices of each axis are
// wrapped once for all eight corners.
float PeriodicGradientNoise(vec3 q, int period, uint seed)
{
	ivec3 l = ivec3(floor(q));
	vec3 f = q - vec3(l);
	vec3 w = QuinticFade(f);
	uvec3 lo = uvec3(WrapLattice(l, period)) + uvec3(seed);
	uvec3 hi = uvec3(WrapLattice(l + 1, period)) + uvec3(seed);
	float n[8];
	for (int c = 0; c < 8; c++)
	{
		ivec3 o = ivec3(c & 1, (c >> 1) & 1, (c >> 2) & 1);
		uvec3 corner = uvec3(o.x != 0 ? hi.x : lo.x, o.y != 0 ? hi.y : lo.y, o.z != 0 ? hi.z : lo.z);
		n[c] = dot(kEdgeGradients[HashPcg3d(corner).x % 12u], f - vec3(o));
	}
	float x00 = mix(n[0], n[1], w.x), x10 = mix(n[2], n[3], w.x);
	float x01 = mix(n[4], n[5], w.x), x11 = mix(n[6], n[7], w.x);
	return mix(mix(x00, x10, w.y), mix(x01, x11, w.y), w.z);
}

#endif

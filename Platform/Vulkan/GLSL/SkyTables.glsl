// The sky tables' ring slots as the sky keyframer reads its CPU tables
// (Sky/SkyKeyframerTables.cpp): texel (altitude, elevation, distance),
// trilinear between cells placed at i / N, clamped at the edges. A table
// coordinate is (sqrt(distance / max distance), (1 - sin(elevation)) / 2,
// the altitude's coordinate).
#ifndef VANTO_SKY_TABLES_GLSL
#define VANTO_SKY_TABLES_GLSL

#include "SkyScattering.glsl"

// One table at (distance, elevation, altitude) coordinates in [0, 1], as
// Texture3D4::Trilinear reads the keyframer's tables.
vec4 TableCell(texture3D table, ivec3 n, int i, int j, int k)
{
	return texelFetch(table, ivec3(clamp(k, 0, n.x - 1), clamp(j, 0, n.y - 1), clamp(i, 0, n.z - 1)), 0);
}

vec4 TableLookup(texture3D table, vec3 uvw)
{
	ivec3 n = textureSize(table, 0);
	if (n.x < 1 || n.y < 1 || n.z < 1)
		return vec4(0.0);
	AxisSample a = FloorIndex(uvw.x, n.z);
	AxisSample b = FloorIndex(uvw.y, n.y);
	AxisSample c = FloorIndex(uvw.z, n.x);
	vec4 p = mix(TableCell(table, n, a.i1, b.i1, c.i1), TableCell(table, n, a.i2, b.i1, c.i1), a.weight);
	vec4 q = mix(TableCell(table, n, a.i1, b.i2, c.i1), TableCell(table, n, a.i2, b.i2, c.i1), a.weight);
	vec4 lower = mix(p, q, b.weight);
	p = mix(TableCell(table, n, a.i1, b.i1, c.i2), TableCell(table, n, a.i2, b.i1, c.i2), a.weight);
	q = mix(TableCell(table, n, a.i1, b.i2, c.i2), TableCell(table, n, a.i2, b.i2, c.i2), a.weight);
	vec4 upper = mix(p, q, b.weight);
	return mix(lower, upper, c.weight);
}

// The same read through a sampler's trilinear filter (linear, clamped at
// the edges): the sampler's texel i sits at (i + 0.5) / n, half a texel on
// from the table's cell, and its clamp is the cells' own. One filtered read
// in place of eight fetches and seven blends.
vec4 TableSample(texture3D table, sampler linearClamp, vec3 uvw)
{
	ivec3 n = textureSize(table, 0);
	if (n.x < 1 || n.y < 1 || n.z < 1)
		return vec4(0.0);
	return textureLod(sampler3D(table, linearClamp), uvw.zyx + 0.5 / vec3(n), 0.0);
}

#endif

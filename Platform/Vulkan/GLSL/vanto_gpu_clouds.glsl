// The GPU cloud generator: the density of a layer's cells, the masks and
// placement textures that take cloud away, and the keyframe volume made from
// the density; and the cloud dynamics (a stable-fluids step on the density
// grid). CPU twin of the generator's arithmetic: Clouds/GpuCloudDensity.cpp,
// same order of operations and names.
#include "Bindings.glsl"
#include "QuadPass.glsl"
#include "GpuCloudConstants.sl"
#include "CloudNoise.glsl"
#include "CloudOpticalDepth.glsl"

TEXTURE_BINDING(0) uniform texture3D volumeNoiseTexture;
TEXTURE_BINDING(1) uniform texture2D maskTexture;
TEXTURE_BINDING(2) uniform texture3D worleyTexture3D;
TEXTURE_BINDING(3) uniform texture3D densityTexture;
STRUCTURED_BUFFER_BINDING(4) cloudVolumes
{
	GpuCloudVolume cloudVolumeList[];
};
// The dynamics: the volumes a pass reads, its output and the affectors.
TEXTURE_BINDING(5) uniform texture3D inputTexture3D;
TEXTURE_BINDING(6) uniform texture3D inputTexture3DB;
TEXTURE_BINDING(7) uniform texture3D inputTexture3DC;
TEXTURE_BINDING(8) uniform texture3D inputTexture3DD;
STRUCTURED_BUFFER_BINDING(9) cloudAffectors
{
	CloudAffector cloudAffectorList[];
};
RW_TEXTURE_BINDING(0, r32f) uniform writeonly image3D targetTexture1;
RW_TEXTURE_BINDING_ANY_FORMAT(1) uniform writeonly image3D targetTexture;
RW_TEXTURE_BINDING(2, rgba32f) uniform writeonly image3D outputTexture;

float Lerp(float a, float b, float t)
{
	return a * (1.0 - t) + b * t;
}

// Cloud taken away at a point of the layer (world metres) by a mask: all of
// its thickness within half its radius, fading to none at the radius.
float MaskRemoval(vec2 worldMetres)
{
	float d = distance(worldMetres, maskCentre);
	return clamp(maskThickness, 0.0, 1.0) * (1.0 - smoothstep(maskHalfRadius, maskRadius, d));
}

#ifdef VANTO_PIXEL_SHADER
layout(location = 0) out vec4 colour;

// The mask texture's red channel is the cloud taken away over the layer;
// passes blend by maximum.
void PS_Mask()
{
	vec4 world = transformMatrix * vec4(texCoords, 0.0, 1.0);
	colour = vec4(MaskRemoval(world.xy), 0.0, 0.0, 0.0);
}

// A placement texture keeps cloud where its red channel is bright: offset
// (maskCentre) and scale (extentKm.xy) place it over the layer in metres.
void PS_Placement()
{
	vec4 world = transformMatrix * vec4(texCoords, 0.0, 1.0);
	vec2 t = (world.xy - maskCentre) / extentKm.xy;
	float removal = 0.0;
	if (all(greaterThanEqual(t, vec2(0.0))) && all(lessThan(t, vec2(1.0))))
	{
		ivec2 size = textureSize(maskTexture, 0);
		removal = 1.0 - clamp(texelFetch(maskTexture, min(ivec2(t * vec2(size)), size - 1), 0).r, 0.0, 1.0);
	}
	colour = vec4(removal, 0.0, 0.0, 0.0);
}
#endif

#ifdef VANTO_COMPUTE_SHADER
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

// The invocation's cell, or false past the grid.
bool CellOfInvocation(ivec3 grid, out ivec3 cell)
{
	cell = ivec3(gl_GlobalInvocationID) + threadOffset;
	return all(lessThan(cell, grid));
}

float NoiseEntry(ivec3 l)
{
	return texelFetch(volumeNoiseTexture, WrapLattice(l, int(noiseDimension)), 0).x;
}

// Trilinear sample with lattice values at cell centres, as CloudNoise3D's.
float CentredNoiseSample(vec3 q)
{
	q -= 0.5;
	ivec3 i = ivec3(floor(q));
	vec3 f = q - vec3(i);
	float x00 = Lerp(NoiseEntry(i), NoiseEntry(i + ivec3(1, 0, 0)), f.x);
	float x10 = Lerp(NoiseEntry(i + ivec3(0, 1, 0)), NoiseEntry(i + ivec3(1, 1, 0)), f.x);
	float x01 = Lerp(NoiseEntry(i + ivec3(0, 0, 1)), NoiseEntry(i + ivec3(1, 0, 1)), f.x);
	float x11 = Lerp(NoiseEntry(i + ivec3(0, 1, 1)), NoiseEntry(i + ivec3(1, 1, 1)), f.x);
	return Lerp(Lerp(x00, x10, f.y), Lerp(x01, x11, f.y), f.z);
}

// The layer's animated noise at a cell centre x (fractions of the grid), in [-1, 1].
float AnimatedNoise(vec3 x, float phase)
{
	if (noiseDimension < 1.0 || octaves <= 0)
		return 0.0;
	float n = noiseDimension;
	vec3 p = vec3((1.0 + x.x) * n, (1.0 + x.y) * n * noiseScale.y, x.z * n * noiseScale.z);
	float sum = 0.0, amplitude = 0.5, ph = phase;
	for (int o = 0; o < octaves; o++)
	{
		float v = CentredNoiseSample(p);
		sum += amplitude * cos(6.2831855 * (v + ph));
		amplitude *= persistence;
		p *= 2.0;
		ph *= 2.0;
	}
	return sum * octaveNormalisation;
}

// The default humidity profile over the height fraction h.
float HeightProfile(float h)
{
	float t1 = clamp((h - baseLayer) / transition, 0.0, 1.0);
	float m = (1.0 - t1) + upperDensity * t1;
	float t2 = clamp((1.0 - h) / transition, 0.0, 1.0);
	return m * (0.75 + 0.25 * t2);
}

// The erosion channel of the Perlin-Worley volume at a cell centre, repeated worleyScale times over the layer.
float WorleyErosion(vec3 x)
{
	int w = textureSize(worleyTexture3D, 0).x;
	if (w < 1)
		return 0.0;
	float s = worleyScale > 0.0 ? worleyScale : 1.0;
	ivec3 t = min(ivec3(floor(fract(x * s) * float(w))), ivec3(w - 1));
	return texelFetch(worleyTexture3D, t, 0).y;
}

float CloudVolumeDensity(vec3 x, float density)
{
	for (int i = 0; i < cloudVolumeCount; i++)
	{
		GpuCloudVolume v = cloudVolumeList[i];
		vec3 local = (v.transform * vec4(x, 1.0)).xyz / max(v.extents, vec3(1e-6));
		bool inside = v.type == 1 ? dot(local, local) <= 1.0 : all(lessThanEqual(abs(local), vec3(1.0)));
		if (inside)
			density = max(density, clamp(v.value.x, 0.0, 1.0));
	}
	return density;
}

float CellDensity(ivec3 c, ivec3 grid)
{
#ifndef WRAP
	// A layer that does not wrap keeps its outer ring empty.
	if (c.x <= 0 || c.y <= 0 || c.x >= grid.x - 1 || c.y >= grid.y - 1)
		return 0.0;
#endif
	if (grid.z > 2 && (c.z == 0 || c.z >= grid.z - 1))
		return 0.0;
	vec3 x = (vec3(c) + 0.5) / vec3(grid);
	float n = AnimatedNoise(x, noisePhase);
	float kept = 1.0 - clamp(texelFetch(maskTexture, c.xy, 0).r, 0.0, 1.0);
	float h = cloudiness * HeightProfile(float(c.z) / float(grid.z)) * kept;
	float v = (n + 2.0 * h - 1.0) / diffusivity;
	if (!(v <= 1.0))
		v = 1.0;
	v = max(v, 0.0);
	if (worleyNoise > 0.0)
	{
		float e = clamp(worleyNoise, 0.0, 1.0) * WorleyErosion(x);
		v = e < 1.0 ? clamp((v - e) / (1.0 - e), 0.0, 1.0) : 0.0;
	}
	return CloudVolumeDensity(x, v);
}

#if defined(CS_Density)
void CS_Density()
{
	ivec3 grid = imageSize(targetTexture1);
	ivec3 c;
	if (!CellOfInvocation(grid, c))
		return;
	imageStore(targetTexture1, c, vec4(CellDensity(c, grid), 0.0, 0.0, 0.0));
}
#endif

// Optical depth (density times km) from the centre of cell c toward a unit
// direction: half a step in the cell itself, then a texel of the dominant
// axis a step, until the path leaves the layer (across x and y only when it
// does not wrap).
float DensityPath(texture3D densities, ivec3 c, ivec3 grid, vec3 direction)
{
	vec3 texelKm = extentKm / vec3(grid);
	vec3 perKm = direction / texelKm;
	float largest = max(abs(perKm.x), max(abs(perKm.y), abs(perKm.z)));
	if (largest <= 0.0)
		return 0.0;
	float stepKm = 1.0 / largest;
	vec3 delta = perKm * stepKm;
	vec3 p = vec3(c) + 0.5;
	// The light crosses the half of the cell beyond its centre too.
	float sum = 0.5 * texelFetch(densities, c, 0).x * stepKm;
	for (int n = 0; n < grid.x + grid.y + grid.z; n++)
	{
		p += delta;
		ivec3 t = ivec3(floor(p));
		if (t.z < 0 || t.z >= grid.z)
			break;
		if (wrap != 0)
			t.xy = ((t.xy % grid.xy) + grid.xy) % grid.xy;
		else if (t.x < 0 || t.y < 0 || t.x >= grid.x || t.y >= grid.y)
			break;
		sum += texelFetch(densities, t, 0).x * stepKm;
	}
	return sum;
}

// A keyframe-volume texel: (density, optical depth toward the light, optical
// depth straight up, 1), the depths encoded for eight bits.
vec4 VolumeTexel(texture3D densities, ivec3 c, ivec3 grid)
{
	float d = texelFetch(densities, c, 0).x;
	float light = EncodeOpticalDepth(extinctions.x * DensityPath(densities, c, grid, lightDirection));
	float sky = EncodeOpticalDepth(extinctions.x * DensityPath(densities, c, grid, vec3(0.0, 0.0, 1.0)));
	return vec4(clamp(d, 0.0, 1.0), light, sky, 1.0);
}

#if defined(CS_Transform)
void CS_Transform()
{
	ivec3 grid = textureSize(densityTexture, 0);
	ivec3 c;
	if (!CellOfInvocation(grid, c))
		return;
	imageStore(targetTexture, c, VolumeTexel(densityTexture, c, grid));
}
#endif

#include "CloudDynamics.glsl"
#endif

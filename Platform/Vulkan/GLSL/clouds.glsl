// The volumetric cloud layer's once-a-frame volumes.
//
// A cloud volume covers one period of the layer: texture coordinates (u, v, w)
// are the layer's unit coordinates, u east and v north across the layer's
// width from its lower corner, w from the cloud base (0) to the top (1). Each
// texel holds (density, optical depth toward the light, optical depth straight
// up, 1), the depths in CloudOpticalDepth.glsl's code, as the GPU cloud
// generator writes them; the extinction coefficient at a texel is its
// density times `extinction` per metre.
//
// mix_clouds blends the two keyframe volumes of the current subdivision into
// the combined volume (CPU twin: Clouds/CloudVolumeMath.cpp, MixCloudTexel);
// cloud_mip averages a mip down; cloud_shadow integrates the optical depth of
// the combined volume along the sun direction from each point of the cloud
// base (CPU twin: CloudShadowOpticalDepth), alt_cloud_shadow straight up,
// and rain_map marks where rain leaves the cloud base.
//
// The raytrace group draws the layer into a view's low-resolution cube
// faces (CS_Raytrace, maths in CloudRaytrace.glsl), and lightpass_draw adds
// the light of lightning and point lights scattered by the clouds.
//
// Debug views, drawn into the rect the platform's quad drawing sets:
// cross_section shows a vertical or horizontal section of a cloud volume,
// show_3d_noise a slice of a noise volume and show_shadow a top-down map;
// cloud_placement_volume outlines a shape the generator places in the layer.
#include "Bindings.glsl"
#include "Quad.glsl"
#include "CubeFace.glsl"
#include "CloudConstants.sl"
#include "SkyFade.glsl"
#include "CloudRaytrace.glsl"
#include "InverseTrigonometry.glsl"

TEXTURE_BINDING(0) uniform texture3D cloudDensity;
TEXTURE_BINDING(1) uniform texture3D cloudDensity2;
RW_TEXTURE_BINDING(0, rgba8) uniform writeonly image3D outputTexture3d;
SAMPLER_BINDING(7) uniform sampler cloudSamplerState;

#if defined(CS_MixClouds) || defined(CS_CloudMip) || defined(CS_OccupiedCells) || defined(CS_OccupiedPairCells) || defined(CS_EmptyCells)
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;

// The texel of this invocation: one per cell of the amortization grid, the
// frame's jitter choosing the texel within it.
ivec3 AmortizedTexel()
{
	return ivec3(gl_GlobalInvocationID) * max(amortizationScale, ivec3(1)) + jitterOffset;
}

void CS_MixClouds()
{
	ivec3 pos = AmortizedTexel();
	if (any(greaterThanEqual(pos, imageSize(outputTexture3d))))
		return;
	vec4 earlier = texelFetch(cloudDensity, pos, 0);
	vec4 later = texelFetch(cloudDensity2, pos, 0);
	imageStore(outputTexture3d, pos, mix(earlier, later, interpolation));
}

// cloudDensity is bound at the finer mip; each texel of the coarser one
// averages the up to eight texels it covers.
void CS_CloudMip()
{
	ivec3 pos = ivec3(gl_GlobalInvocationID);
	if (any(greaterThanEqual(pos, imageSize(outputTexture3d))))
		return;
	ivec3 fine = textureSize(cloudDensity, 0);
	vec4 sum = vec4(0.0);
	float count = 0.0;
	for (int i = 0; i < 8; i++)
	{
		ivec3 p = pos * 2 + ivec3(i & 1, (i >> 1) & 1, (i >> 2) & 1);
		if (all(lessThan(p, fine)))
		{
			sum += texelFetch(cloudDensity, p, 0);
			count += 1.0;
		}
	}
	imageStore(outputTexture3d, pos, sum / max(count, 1.0));
}

// An index into a periodic or clamped range of count (the sampler's
// addressing); GLSL leaves % of a negative number undefined.
int AddressIndex(int i, int count, bool wraps)
{
	int period = int(floor(float(i) / float(count)));
	return wraps ? i - period * count : clamp(i, 0, count - 1);
}

// The density the map is made from at a texel: the combined volume's
// (cloudDensity), or the larger of a keyframe pair's (cloudDensity and
// cloudDensity2), which has density wherever any mix of the two has.
float MappedDensity(ivec3 a)
{
#ifdef CS_OccupiedPairCells
	return max(texelFetch(cloudDensity, a, 0).x, texelFetch(cloudDensity2, a, 0).x);
#else
	return texelFetch(cloudDensity, a, 0).x;
#endif
}

// The map of empty cells (see CloudRaytrace.glsl): first 1 in each cell of
// kEmptyCellTexels texels a side where any texel a trilinear sample inside
// the cell can read (one further each way) has density. gridWraps says how
// the sampler addresses the volume.
void OccupiedCells()
{
	ivec3 cell = ivec3(gl_GlobalInvocationID);
	if (any(greaterThanEqual(cell, imageSize(outputTexture3d))))
		return;
	ivec3 size = textureSize(cloudDensity, 0);
	bool wraps = gridWraps != 0;
	float occupied = 0.0;
	for (int z = -1; z <= kEmptyCellTexels; z++)
		for (int y = -1; y <= kEmptyCellTexels; y++)
			for (int x = -1; x <= kEmptyCellTexels; x++)
			{
				ivec3 t = cell * kEmptyCellTexels + ivec3(x, y, z);
				ivec3 a = ivec3(AddressIndex(t.x, size.x, wraps), AddressIndex(t.y, size.y, wraps), AddressIndex(t.z, size.z, wraps));
				occupied = max(occupied, MappedDensity(a) > 0.0 ? 1.0 : 0.0);
			}
	imageStore(outputTexture3d, cell, vec4(occupied));
}

void CS_OccupiedCells()
{
	OccupiedCells();
}

void CS_OccupiedPairCells()
{
	OccupiedCells();
}

const int kMaxEmptyCellReach = 2;

// Then 1 in each cell none of whose neighbours within amortizationScale
// cells (the edge noise's reach, BaseCloudRenderer::EmptyCellReach) is
// occupied, in three passes, one along each axis (jitterOffset.x: x, y,
// then z), each reading the map of the pass before (cloudDensity; the first
// pass's for x): the box's maximum is the maximum along z of the maxima
// along y of those along x, five reads a pass in place of a box's 125. The
// pass along z writes the empty cells, the others the occupied ones.
void CS_EmptyCells()
{
	ivec3 cell = ivec3(gl_GlobalInvocationID);
	ivec3 cells = imageSize(outputTexture3d);
	if (any(greaterThanEqual(cell, cells)))
		return;
	bool wraps = gridWraps != 0;
	ivec3 along = ivec3(equal(ivec3(clamp(jitterOffset.x, 0, 2)), ivec3(0, 1, 2)));
	int reach = amortizationScale.x * along.x + amortizationScale.y * along.y + amortizationScale.z * along.z;
	// Constant bounds, the neighbourhood picked out by selects; a reach
	// past them keeps the cell.
	float occupied = reach > kMaxEmptyCellReach ? 1.0 : 0.0;
	for (int o = -kMaxEmptyCellReach; o <= kMaxEmptyCellReach; o++)
	{
		ivec3 t = cell + along * o;
		ivec3 a = ivec3(AddressIndex(t.x, cells.x, wraps), AddressIndex(t.y, cells.y, wraps), AddressIndex(t.z, cells.z, wraps));
		float v = texelFetch(cloudDensity, a, 0).x;
		occupied = abs(o) <= reach ? max(occupied, v) : occupied;
	}
	imageStore(outputTexture3d, cell, vec4(along.z != 0 ? (occupied > 0.0 ? 0.0 : 1.0) : occupied));
}
#endif

#if defined(CS_Raytrace) || defined(PS_Lightpass)
// The edge noise (signed, four channels) and the small Worley volume, both
// periodic; the sky's fades at the camera's altitude and its light table.
TEXTURE_BINDING(2) uniform texture3D noiseTexture3D;
TEXTURE_BINDING(3) uniform texture3D smallWorleyTexture3D;
TEXTURE_BINDING(4) uniform texture2D lossTexture;
TEXTURE_BINDING(5) uniform texture2D inscTexture;
TEXTURE_BINDING(6) uniform texture2D skylTexture;
// The view's combined depth: per cube texel (nearest, farthest, edge, seen).
TEXTURE_BINDING(7) uniform texture2DArray depthTexture;
// Rows: sunlight, moonlight, ambient light, transmittance toward the sun.
TEXTURE_BINDING(8) uniform texture2D lightTableTexture;
TEXTURE_BINDING(9) uniform texture2D rainMapTexture;
TEXTURE_BINDING(10) uniform texture3D volumeInscatterTexture;
// 1 where a cell of the combined volume is sure to give no density (the
// map of CS_EmptyCells); 0, or a one-texel stand-in holding 0, skips nothing.
TEXTURE_BINDING(11) uniform texture3D emptyCellTexture;
TEXTURE_BINDING(12) uniform texture2DArray updateTexture;
// The view's combined depth of the frame before (the depth downscale swaps two).
TEXTURE_BINDING(13) uniform texture2DArray previousDepthTexture;
SAMPLER_BINDING(1) uniform sampler clampSamplerState;
SAMPLER_BINDING(5) uniform sampler wrapSamplerState;

// Distance (km) of a stored depth in the view's convention.
float DepthToDistanceKm(float depth)
{
	vec4 p = depthToDistanceParameters;
	return (p.x / (depth * p.y + p.z) + depth * p.w) * maxFadeDistanceKm;
}

vec3 LightTableRow(float u, int row)
{
	return textureLod(sampler2D(lightTableTexture, clampSamplerState), vec2(u, (float(row) + 0.5) / 4.0), 0.0).rgb;
}

// The layer's unit coordinates of a point (km).
vec3 LayerCoordinates(vec3 pointKm)
{
	return vec3((pointKm.xy - cornerPosKm.xy) * inverseScales.xy, (pointKm.z - cornerPosKm.z) * inverseScales.z);
}

// The cloud texel at a point: (density, optical depth toward the sun,
// optical depth straight up, 1; the depths encoded), with the edge noise and erosion.
vec4 CloudSample(vec3 pointKm)
{
	vec3 unit = LayerCoordinates(pointKm);
#ifndef GRID_CELLS
	vec3 noiseAt = pointKm * noiseScales + noiseOffset;
	unit += fractalScales * textureLod(sampler3D(noiseTexture3D, wrapSamplerState), noiseAt, 0.0).xyz;
#endif
	vec4 texel = textureLod(sampler3D(cloudDensity, cloudSamplerState), unit, 0.0);
	bool outside = any(bvec2(any(lessThan(unit.xy, vec2(0.0))), any(greaterThan(unit.xy, vec2(1.0)))));
	texel.x = all(bvec2(gridWraps == 0, outside)) ? 0.0 : texel.x;
#ifndef GRID_CELLS
	// Erosion leaves no cloud as it is; the texel's density keeps the
	// condition from resting on the constants alone.
	if (all(bvec2(texel.x > 0.0, edgeWorleyNoise > 0.0)))
	{
		float worley = textureLod(sampler3D(smallWorleyTexture3D, wrapSamplerState), noiseAt * detailScale, 0.0).x;
		texel.x = ErodeDensity(texel.x, worley, edgeWorleyNoise);
	}
#endif
	return texel;
}

// How hard it rains from the cloud above a point, 0 to 1.
float RainDarkening(vec3 pointKm)
{
#ifdef RAIN
	float rain = textureLod(sampler2D(rainMapTexture, cloudSamplerState), LayerCoordinates(pointKm).xy, 0.0).x;
	return clamp(rainEffect, 0.0, 1.0) * clamp(rain / max(precipitation, 1e-3), 0.0, 1.0);
#else
	return 0.0;
#endif
}

// Where the ray leaves the empty cell that holds the point t km along it,
// or t when the cell may hold cloud or the point lies outside the map. In
// texels of the combined volume: the cells' grid starts at its corner, and
// on a periodic layer the point is brought into the first period.
float EmptyCellLeaveKm(vec3 pointKm, vec3 direction, float t)
{
	vec3 size = vec3(textureSize(cloudDensity, 0));
	ivec3 cells = textureSize(emptyCellTexture, 0);
	vec3 q = LayerCoordinates(pointKm) * size;
	q = gridWraps != 0 ? q - size * floor(q / size) : q;
	ivec3 cell = ivec3(floor(q / float(kEmptyCellTexels)));
	bool inside = all(bvec2(all(greaterThanEqual(cell, ivec3(0))), all(lessThan(cell, cells))));
	float empty = texelFetch(emptyCellTexture, clamp(cell, ivec3(0), cells - 1), 0).x;
	vec3 perKm = direction * inverseScales * size;
	vec3 lo = vec3(cell * kEmptyCellTexels), hi = lo + float(kEmptyCellTexels);
	vec3 face = mix(lo, hi, greaterThan(perKm, vec3(0.0)));
	bvec3 moves = greaterThan(abs(perKm), vec3(1e-9));
	vec3 toFace = mix(vec3(1e30), (face - q) / mix(vec3(1.0), perKm, moves), moves);
	float leave = t + max(min(min(toFace.x, toFace.y), toFace.z), 0.0);
	return all(bvec2(inside, empty > 0.5)) ? leave : t;
}

struct CloudRay
{
	vec3 radiance;		// sent toward the camera, before the air in between
	float transmittance;
	float nearKm;		// first cloud met, or the march's end
	float meanKm;		// where the light comes from, weighted by what the layer hides
};

// The march of the file's comment along a unit direction, no further than limitKm.
CloudRay MarchCloudRay(vec3 cameraKm, vec3 direction, float limitKm, float dither, int maxSteps)
{
	CloudRay r;
	r.radiance = vec3(0.0);
	r.transmittance = 1.0;
	r.nearKm = limitKm;
	r.meanKm = 0.0;
	float baseKm = cornerPosKm.z, topKm = cornerPosKm.z + 1.0 / inverseScales.z;
	float t0, t1;
	if (!LayerSegment(cameraKm, direction, baseKm, topKm, t0, t1))
		return r;
	t1 = min(t1, min(limitKm, maxCloudDistanceKm));
	if (!(t1 > t0))
		return r;
	float lengthKm = t1 - t0;
	float naturalKm = NaturalStepKm(direction, stepScalesKm);
	int n = MarchStepCount(lengthKm, naturalKm, maxSteps);
	bool crowded = MarchCrowded(lengthKm, naturalKm, n);
	float extinctionPerKm = extinction * 1000.0;
	float cosine = dot(direction, CloudLightDirection(directionToSun, directionToMoon));
	float direct = 4.0 * lightResponse.x, indirect = 4.0 * kCloudPi * lightResponse.y, ambient = lightResponse.w;
	vec4 lobes = SunScatteringLobes(cosine, lightAsymmetry, indirect);
	float hidden = 0.0, weighted = 0.0;
	bool met = false;
	for (int i = 0; i < n; i++)
	{
		// The samples inside empty cells find no density: step over them
		// before this iteration's sample. A loop runs until its slowest lane
		// leaves it, so skipping here takes whole iterations off the march.
		for (int k = 0; k < kEmptyCellsPerStep; k++)
		{
			float skipT, skipDs;
			MarchStep(i, n, dither, crowded, t0, lengthKm, skipT, skipDs);
			float leaveKm = EmptyCellLeaveKm(cameraKm + direction * skipT, direction, skipT);
			if (!(leaveKm > skipT))
				break;
			i = max(i + 1, FirstMarchStepFrom(leaveKm, n, dither, crowded, t0, lengthKm));
			if (i >= n)
				break;
		}
		if (i >= n)
			break;
		float ds, t;
		MarchStep(i, n, dither, crowded, t0, lengthKm, t, ds);
		vec3 p = cameraKm + direction * t;
		vec4 texel = CloudSample(p);
		if (!(texel.x > 0.0))
			continue;
		float rain = RainDarkening(p);
		float sigma = texel.x * extinctionPerKm * (1.0 + kRainExtinctionGain * rain);
		float u = LightTableCoordinate(p.z, sunlightTableScale, sunlightTableOffset);
		vec3 source = (LightTableRow(u, 0) + LightTableRow(u, 1)) * SunScattering(lobes, lightAsymmetry, DecodeOpticalDepth(texel.y), direct, indirect) +
					  LightTableRow(u, 2) * (ambient * DiffuseTransmittance(DecodeOpticalDepth(texel.z), lightAsymmetry));
		source *= 1.0 - kRainDarkening * rain;
		float stepTransmittance = exp(-sigma * ds);
		float absorbed = r.transmittance * (1.0 - stepTransmittance);
		r.radiance += source * absorbed;
		hidden += absorbed;
		weighted += absorbed * t;
		if (!met)
		{
			r.nearKm = t;
			met = true;
		}
		r.transmittance *= stepTransmittance;
		// Nearly opaque: what lies behind no longer shows.
		if (r.transmittance < kOpaqueTransmittance)
		{
			r.transmittance = 0.0;
			break;
		}
	}
	r.meanKm = hidden > 0.0 ? weighted / hidden : r.nearKm;
	return r;
}

// The light whose phase the air's inscatter takes, as the sky's tables mix
// them (the C++ AirLightDirection): while the moon is up, the sky's dominant
// light, the sun down to a height of -0.19 turning along the great circle to
// the moon by -0.2; the sun while the moon is down.
vec3 AirLightDirection()
{
	if (!(directionToMoon.z > 0.0))
		return directionToSun;
	float f = clamp((directionToSun.z + 0.2) / 0.01, 0.0, 1.0);
	float c = clamp(dot(directionToMoon, directionToSun), -1.0, 1.0);
	float angle = ArcCos(c) * f;
	vec3 r = directionToSun - directionToMoon * c;
	r = r / max(length(r), 1e-4);
	return directionToMoon * cos(angle) + r * sin(angle);
}

// The clouds seen through the air between them and the camera.
vec3 AerialPerspective(CloudRay r, vec3 direction)
{
	if (!(r.transmittance < 1.0))
		return r.radiance;
	vec2 uv = FadeTexelCoordinates(FadeCoordinates(r.meanKm, maxFadeDistanceKm, direction.z), textureSize(lossTexture, 0));
	vec3 loss = textureLod(sampler2D(lossTexture, clampSamplerState), uv, 0.0).rgb;
	vec4 insc = textureLod(sampler2D(inscTexture, clampSamplerState), uv, 0.0);
	vec2 ratio = mieRayleighRatio.yz / mieRayleighRatio.x;
	vec2 mieRatioOverRed = mieRayleighRatio.x > 0.0 ? ratio : vec2(0.0);
	vec4 skyl = textureLod(sampler2D(skylTexture, clampSamplerState), uv, 0.0);
	vec3 path = PhaseWeightedInscatter(insc, skyl.w, dot(direction, AirLightDirection()), mieRatioOverRed, hazeEccentricity) +
				skyl.rgb;
	return r.radiance * loss + path * (1.0 - r.transmittance);
}
#endif

#if defined(CS_Raytrace)
#include "FaceDispatch.glsl"
// Runs every frame: no branch of the march rests on the constant blocks
// alone (lavapipe would compile the pass anew, with those values folded in,
// each time a frame binds it, and keep the code).
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

RW_TEXTURE_BINDING(1, rgba16f) uniform writeonly image2DArray outputTexture1;
RW_TEXTURE_BINDING(2, rgba16f) uniform writeonly image2DArray outputTexture3;

// Each face's groups follow the previous face's (FaceDispatch.glsl). The
// edge pass runs one invocation per texel of its face's range.
bool EdgeTexelOfInvocation(out ivec3 pos)
{
	uvec4 entry;
	FACE_DISPATCH_ENTRY(activeFaces, entry);
	int face = int(entry.x);
	ivec4 range = faceRegions[face];
	ivec2 p = range.xy + ivec2(FaceDispatchInvocation(entry, 8u));
	pos = ivec3(p, face);
	return all(lessThan(p, range.zw)) && all(lessThan(uvec2(p), targetSize));
}

void TraceTexel(ivec3 pos)
{
	vec2 st = (vec2(pos.xy) + 0.5) / vec2(targetSize) * 2.0 - 1.0;
	vec3 direction = normalize(FaceDirection(pos.z, st));
	int maxSteps = stepCount;
#ifdef SKYLIGHT
	maxSteps = max(stepCount / 2, 2);
#endif
	float limitKm = 1e9;
	float nearLimitKm = 1e9;
#ifdef DEPTH
	vec4 depth = texelFetch(depthTexture, pos, 0);
	if (depth.w > 0.5)
	{
		limitKm = DepthToDistanceKm(depth.y);
		nearLimitKm = DepthToDistanceKm(depth.x);
	}
#endif
	float dither = DitherOffset(uvec3(pos));
	// A second element holds the clouds in front of the nearest geometry,
	// for the pixels of an edge texel that see it: a second march, where the
	// nearest geometry is nearer than the farthest. Both marches are one
	// call in a loop (a software device runs a branch's body masked for all).
	bool nearElement = imageSize(outputTexture1).z >= 12;
	int marches = all(bvec2(nearElement, nearLimitKm < limitKm)) ? 2 : 1;
	CloudRay r = CloudRay(vec3(0.0), 1.0, limitKm, 0.0);
	vec4 colour = vec4(0.0), nearColour = vec4(0.0);
	for (int m = 0; m < marches; m++)
	{
		CloudRay c = MarchCloudRay(viewPosKm, direction, m == 0 ? limitKm : nearLimitKm, dither, maxSteps);
		nearColour = vec4(AerialPerspective(c, direction) * exposure, c.transmittance);
		if (m == 0)
		{
			r = c;
			colour = nearColour;
		}
	}
	imageStore(outputTexture1, pos, colour);
	if (nearElement)
		imageStore(outputTexture1, pos + ivec3(0, 0, 6), nearColour);
#ifndef CUBEMAP
	imageStore(outputTexture3, pos, vec4(r.nearKm, r.meanKm, 0.0, 1.0 - r.transmittance));
#endif
}

// Whether the combined depth of the cell's texels is the one the last trace
// read: the values the march takes its limits from.
bool DepthAsTraced(ivec2 lo, ivec2 extent, int face)
{
	bool same = true;
#ifdef DEPTH
	for (int k = 0; k < extent.x * extent.y; k++)
	{
		ivec3 p = ivec3(lo + ivec2(k % extent.x, k / extent.x), face);
		vec4 now = texelFetch(depthTexture, p, 0), before = texelFetch(previousDepthTexture, p, 0);
		same = all(bvec2(same, all(equal(now.xyw, before.xyw))));
	}
#endif
	return same;
}

// Whether the amortization cell of a texel of the face's range (clipped to
// it, as in the main pass below) lies inside the range the last trace traced
// with a texel under another depth than it was traced under.
bool KeptCellUnderNewDepth(ivec3 pos)
{
	ivec4 range = faceRegions[pos.z];
	ivec2 scale = max(amortizationScale.xy, ivec2(1));
	ivec2 cell = (pos.xy / scale) * scale;
	ivec2 lo = max(cell, range.xy), hi = min(min(cell + scale, range.zw), ivec2(targetSize));
	ivec4 traced = previousRegions[pos.z];
	bool inside = all(bvec2(all(greaterThanEqual(lo, traced.xy)), all(lessThanEqual(hi, traced.zw))));
	return all(bvec2(inside, !DepthAsTraced(lo, hi - lo, pos.z)));
}

void CS_Raytrace()
{
#ifdef EDGE
	ivec3 pos;
	if (!EdgeTexelOfInvocation(pos))
		return;
	// Only where the host's geometry has an edge: elsewhere the main pass's
	// amortized result stands, and without depth there are no edges. While
	// the main pass's texels are kept (keepTraced 2) the main technique runs
	// only over the cells that came into the range (a dispatch of it over
	// the whole range cost a software device several milliseconds with
	// every cell returning at once): this pass traces, a texel an
	// invocation, the kept cells under another depth.
	bool trace = false;
#ifdef DEPTH
	trace = texelFetch(depthTexture, pos, 0).z >= 0.5;
#endif
	if (keepTraced == 2)
		trace = trace || KeptCellUnderNewDepth(pos);
	if (trace)
		TraceTexel(pos);
#else
	// One invocation per amortization cell. The cells lie on a grid fixed to
	// the face, not to the range, which moves as the view turns: the jitter
	// then visits every texel of a cell in turn. A cell with a texel the last
	// trace's range did not hold (it came into view since) is traced whole,
	// so that no texel waits for its turn with nothing in it.
	uvec4 entry;
	FACE_DISPATCH_ENTRY(activeFaces, entry);
	int face = int(entry.x);
	ivec4 range = faceRegions[face];
	ivec2 scale = max(amortizationScale.xy, ivec2(1));
	ivec2 cell = (range.xy / scale + ivec2(FaceDispatchInvocation(entry, 8u))) * scale;
	ivec2 lo = max(cell, range.xy), hi = min(min(cell + scale, range.zw), ivec2(targetSize));
	if (any(greaterThanEqual(lo, hi)))
		return;
	ivec4 traced = previousRegions[face];
	bool whole = any(lessThan(lo, traced.xy)) || any(greaterThan(hi, traced.zw));
	ivec2 extent = hi - lo;
	// While the inputs hold (keepTraced 1, see KeptCloudTrace), a cell with a
	// texel under another depth than it was traced under is traced whole;
	// once every texel was traced from them (2), the other cells are kept:
	// whole rows of lanes then return together, which a software device skips.
	whole = whole || all(bvec2(keepTraced != 0, !DepthAsTraced(lo, extent, face)));
	if (all(bvec2(keepTraced == 2, !whole)))
		return;
	// One call of the trace, in a loop over the texels this invocation
	// traces: the jitter's texel, or the whole cell. A software device runs
	// a branch's body for all its invocations together (masked), so a trace
	// under a test per texel of the cell ran, masked, for each of its texels.
	ivec2 jittered = cell + jitterOffset.xy;
	bool inCell = all(bvec2(all(greaterThanEqual(jittered, lo)), all(lessThan(jittered, hi))));
	int count = whole ? extent.x * extent.y : inCell ? 1 : 0;
	for (int k = 0; k < count; k++)
	{
		ivec2 p = whole ? lo + ivec2(k % extent.x, k / extent.x) : jittered;
		TraceTexel(ivec3(p, face));
	}
#endif
}
#endif

#if defined(VS_Rect) || defined(VS_PlacementVolume) || defined(PS_PlacementVolume)
#include "DebugConstants.sl"
#endif
#include "QuadPass.glsl"

#ifdef VANTO_VERTEX_SHADER
#if defined(VS_PlacementVolume)
// The twelve edges of the cube [-1, 1]^3 as pairs of corners, corner c at
// ((c & 1), (c >> 1) & 1, (c >> 2) & 1) * 2 - 1; a line list of 24 vertices.
// debugWorldViewProj takes the cube to the shape's box in clip space.
const ivec2 kBoxEdges[12] = ivec2[](ivec2(0, 1), ivec2(1, 3), ivec2(3, 2), ivec2(2, 0), ivec2(4, 5), ivec2(5, 7), ivec2(7, 6), ivec2(6, 4),
									ivec2(0, 4), ivec2(1, 5), ivec2(2, 6), ivec2(3, 7));

void VS_PlacementVolume()
{
	ivec2 edge = kBoxEdges[(gl_VertexIndex / 2) % 12];
	int corner = (gl_VertexIndex & 1) == 0 ? edge.x : edge.y;
	vec3 p = vec3(float(corner & 1), float((corner >> 1) & 1), float((corner >> 2) & 1)) * 2.0 - 1.0;
	texCoords = vec2(0.0);
	gl_Position = debugWorldViewProj * vec4(p, 1.0);
}
#endif
#endif

#if defined(PS_CrossSection) || defined(PS_Show3DNoise) || defined(PS_ShowShadow) || defined(PS_PlacementVolume)
layout(location = 0) out vec4 colour;
#endif

#if defined(PS_CrossSection)
// crossSectionSelector 0: the vertical section through the middle of the
// layer's length, east to the right and the top of the layer up; 1: the
// horizontal section through the middle of its height, north up. The
// wrapped layer is shown moved by crossSectionOffset. Grey is the density.
void PS_CrossSection()
{
	vec3 unit = crossSectionSelector < 0.5 ? vec3(texCoords.x, 0.5, 1.0 - texCoords.y) : vec3(texCoords.x, 1.0 - texCoords.y, 0.5);
	unit.xy += crossSectionOffset.xy;
	float density = textureLod(sampler3D(cloudDensity, cloudSamplerState), unit, 0.0).x;
	colour = vec4(vec3(density), 1.0);
}
#endif

#if defined(PS_Show3DNoise)
TEXTURE_BINDING(2) uniform texture3D noiseTexture3D;
SAMPLER_BINDING(5) uniform sampler wrapSamplerState;

// The slice through the middle of a noise volume, signed values about grey.
void PS_Show3DNoise()
{
	vec3 noise = textureLod(sampler3D(noiseTexture3D, wrapSamplerState), vec3(texCoords, 0.5), 0.0).rgb;
	colour = vec4(clamp(0.5 + 0.5 * noise, 0.0, 1.0), 1.0);
}
#endif

#if defined(PS_ShowShadow)
TEXTURE_BINDING(9) uniform texture2D rainMapTexture;
SAMPLER_BINDING(1) uniform sampler clampSamplerState;

// A top-down map of the layer (the cloud shadow's transmittance or the
// rain), north up.
void PS_ShowShadow()
{
	float value = textureLod(sampler2D(rainMapTexture, clampSamplerState), vec2(texCoords.x, 1.0 - texCoords.y), 0.0).x;
	colour = vec4(vec3(value), 1.0);
}
#endif

#if defined(PS_PlacementVolume)
void PS_PlacementVolume()
{
	colour = debugColour;
}
#endif

#if defined(VANTO_PIXEL_SHADER) && !defined(PS_CrossSection) && !defined(PS_Show3DNoise) && !defined(PS_ShowShadow) && !defined(PS_PlacementVolume)
layout(location = 0) out vec4 colour;

// Lowest height of the sun above the horizon the shadow follows: below it
// the paths would run for hundreds of layer widths.
const float kMinSunHeight = 0.02;

float DensityAt(vec3 unitPos)
{
	return textureLod(sampler3D(cloudDensity, cloudSamplerState), unitPos, 0.0).x;
}

// Optical depth of the layer along a direction (a unit vector in world
// axes, pointing up) from the point (u, v) of its base: the midpoint rule
// over twice as many steps as the volume has layers.
float OpticalDepthUp(vec2 uv, vec3 direction)
{
	float widthMetres = 1000.0 / inverseScales.x;
	float heightMetres = 1000.0 / inverseScales.z;
	float pathMetres = heightMetres / direction.z;
	vec3 unitPerMetre = direction / vec3(widthMetres, widthMetres, heightMetres);
	int steps = max(2 * textureSize(cloudDensity, 0).z, 8);
	float ds = pathMetres / float(steps);
	float sum = 0.0;
	for (int k = 0; k < steps; k++)
		sum += DensityAt(vec3(uv, 0.0) + unitPerMetre * ((float(k) + 0.5) * ds));
	return sum * extinction * ds;
}

// Texel (i, j) of the map lies over the layer's point ((i + 0.5) / width, (j + 0.5) / length).
void PS_CloudShadow()
{
	vec3 sun = normalize(directionToSun);
	sun.z = max(sun.z, kMinSunHeight);
	float depth = OpticalDepthUp(texCoords, normalize(sun));
	colour = vec4(exp(-depth), depth, 0.0, 1.0);
}

void PS_VerticalCloudShadow()
{
	float depth = OpticalDepthUp(texCoords, vec3(0.0, 0.0, 1.0));
	colour = vec4(exp(-depth), depth, 0.0, 1.0);
}

// Rain falls where there is cloud in the band at the base from which it
// leaves the cloud (precipitationThreshold of the layer's height, or the
// lowest texel layer), inside the precipitation region. Texels hold
// (rain, mean density of the band, 0, 1).
void PS_RainMap()
{
	float band = precipitationThreshold > 0.0 ? precipitationThreshold : 1.0 / float(textureSize(cloudDensity, 0).z);
	float density = 0.0;
	for (int k = 0; k < 4; k++)
		density += DensityAt(vec3(texCoords, band * (float(k) + 0.5) / 4.0));
	density *= 0.25;
	vec2 positionKm = cornerPosKm.xy + texCoords / inverseScales.xy;
	float region = 1.0 - clamp((distance(positionKm, rainCentreKm.xy) - rainRadiusKm) / max(rainRegionEdgeKm, 1e-6), 0.0, 1.0);
	float rain = precipitation * smoothstep(0.05, 0.35, density) * region;
	colour = vec4(rain, density, 0.0, 1.0);
}
#endif

#if defined(PS_Lightpass)
const int kLightpassSteps = 16;
const int kLightpassShadowSteps = 4;
// A quarter of the largest half float: the light-pass texture holds half
// floats and its lamps add up there, a strike by night (the sky's brightness
// factor in thousands) near its limit.
const float kLightpassLargest = 16376.0;

// Optical depth of the clouds between two points (km).
float OpticalDepthBetween(vec3 a, vec3 b)
{
	float length = distance(a, b);
	float sum = 0.0;
	for (int k = 0; k < kLightpassShadowSteps; k++)
		sum += CloudSample(mix(a, b, (float(k) + 0.5) / float(kLightpassShadowSteps))).x;
	return sum * extinction * 1000.0 * length / float(kLightpassShadowSteps);
}

// The light of one lamp (lightning or a point light) that the clouds along
// this texel's ray scatter toward the camera: its irradiance falls with the
// square of the distance (never nearer than its radius) and through the
// clouds between, the scattering is isotropic, and the march covers the
// part of the ray within the light's reach.
void PS_Lightpass()
{
	vec2 st = texCoords * 2.0 - 1.0;
	vec3 direction = normalize(FaceDirection(face, st));
	vec3 toLight = lightPosKm - viewPosKm;
	float along = dot(toLight, direction);
	float across2 = dot(toLight, toLight) - along * along;
	float reach2 = reachKm * reachKm;
	colour = vec4(0.0);
	if (across2 >= reach2)
		return;
	float halfChord = sqrt(reach2 - across2);
	float t0 = max(along - halfChord, 0.0), t1 = along + halfChord;
#ifdef DEPTH
	ivec3 size = textureSize(depthTexture, 0);
	vec4 depth = texelFetch(depthTexture, ivec3(ivec2(texCoords * vec2(size.xy)), face), 0);
	if (depth.w > 0.5)
		t1 = min(t1, DepthToDistanceKm(depth.y));
#endif
	if (!(t1 > t0))
		return;
	float ds = (t1 - t0) / float(kLightpassSteps);
	vec3 radiance = vec3(0.0);
	float transmittance = 1.0;
	for (int i = 0; i < kLightpassSteps; i++)
	{
		vec3 p = viewPosKm + direction * (t0 + (float(i) + 0.5) * ds);
		float sigma = CloudSample(p).x * extinction * 1000.0;
		if (!(sigma > 0.0))
			continue;
		float r = max(distance(p, lightPosKm), lightRadiusKm);
		vec3 irradianceHere = irradiance / (4.0 * kCloudPi * r * r) * exp(-OpticalDepthBetween(p, lightPosKm));
		float stepTransmittance = exp(-sigma * ds);
		radiance += irradianceHere / (4.0 * kCloudPi) * transmittance * (1.0 - stepTransmittance);
		transmittance *= stepTransmittance;
	}
	colour = vec4(min(radiance * exposure, vec3(kLightpassLargest)), 0.0);
}
#endif

// A view's scattering volume (layout in Sky/AtmosphericsMaths.h): for every
// direction around the camera and every distance of its grid, the radiance
// the air scatters in and the loss, from the view's fade textures.
//
// scattering_volume fills it from the tables alone; scattering_volume_godrays
// adds up the inscatter segment by segment, each scaled by the light's
// light past the clouds (the god-ray volume) and the planet: where the
// clouds' light is known the fades' overcast is taken out and the segment is
// lit by the beam past the clouds and by their diffuse light. The god-ray
// passes come first: godrays_volume maps the cloud shadow's transmittance at
// the cloud base over the square around the camera, godrays_accumulation
// fills the god-ray volume from it (and from the cloud volume's own light
// transmittance inside the layer), with the diffuse light of the clouds
// above each point. CPU twins: Sky/AtmosphericsMaths.cpp.
//
// Every pass is 16 x 16 threads in x and y; the scattering and accumulation
// passes walk the third dimension. These passes run every frame, so no branch
// here depends on the constant blocks alone (a choice made by them is a
// select): lavapipe compiles a shader anew, with such values folded in, each
// time a frame binds it, and never frees the code. With INFRARED the tables hold thermal
// emission, which is the same in every direction: no phase functions.
#include "Bindings.glsl"
#include "AtmosphericsMaths.glsl"
#include "AtmosphericsPerViewConstants.sl"
#include "AtmosphericsUniforms.sl"
#include "EarthShadowConstants.sl"

TEXTURE_BINDING(0) uniform texture2D inscTexture;
TEXTURE_BINDING(1) uniform texture2D skylTexture;
TEXTURE_BINDING(2) uniform texture2D lossTexture;
TEXTURE_BINDING(3) uniform texture3D cloudTexture;
TEXTURE_BINDING(4) uniform texture2D cloudShadowTexture;
TEXTURE_BINDING(5) uniform texture2D godraysTexture;
TEXTURE_BINDING(6) uniform texture3D godraysVolume;
RW_TEXTURE_BINDING(0, r11f_g11f_b10f) uniform writeonly image3D targetVolume;
RW_TEXTURE_BINDING(1, rgba16f) uniform writeonly image3D lossVolume;
RW_TEXTURE_BINDING(2, r16f) uniform writeonly image2D targetTexture;
RW_TEXTURE_BINDING(3, rgba8) uniform writeonly image3D targetVolume_U8;
SAMPLER_BINDING(0) uniform sampler atmosphericsClampSampler;
SAMPLER_BINDING(1) uniform sampler atmosphericsWrapSampler;

#ifdef VANTO_COMPUTE_SHADER
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

// The column of this invocation: one per cell of the amortization grid, the
// frame's offset choosing the column within it.
ivec2 AmortizedColumn()
{
	return ivec2(gl_GlobalInvocationID.xy) * ivec2(max(amortizationScale.xy, uvec2(1))) + ivec2(amortizationOffset.xy);
}

// The cloud shadow belongs to the sun: by moonlight the clouds cast none here.
bool CloudLight()
{
	return dot(lightDirection, sunDirection) > 0.999;
}

// The cloud textures read with the wrapping sampler; a layer that does not
// wrap is read at coordinates held half a texel inside its edges, which is
// what the clamping sampler reads at level 0.
vec4 SampleCloudShadow(vec2 uv)
{
	vec2 edge = 0.5 / vec2(textureSize(cloudShadowTexture, 0));
	uv = mix(clamp(uv, edge, 1.0 - edge), uv, bvec2(cloudWrap > 0.5));
	return textureLod(sampler2D(cloudShadowTexture, atmosphericsWrapSampler), uv, 0.0);
}

vec4 SampleCloudVolume(vec3 uvw)
{
	vec3 edge = 0.5 / vec3(textureSize(cloudTexture, 0));
	uvw = mix(clamp(uvw, edge, 1.0 - edge), uvw, bvec3(cloudWrap > 0.5));
	return textureLod(sampler3D(cloudTexture, atmosphericsWrapSampler), uvw, 0.0);
}

float CloudBaseDepth(vec2 offsetMetres)
{
	vec3 unit = CloudUnitCoordinates(cloudShadowMatrix, vec3(cameraPosition.xy + offsetMetres, cloudBaseKm * 1000.0));
	float depth = SampleCloudShadow(unit.xy).y;
	return OutsideLayer(unit, cloudWrap > 0.5) ? -1.0 : depth;
}

float BeamPastClouds(vec2 offsetMetres)
{
	float depth = CloudBaseDepth(offsetMetres);
	return depth < 0.0 ? 1.0 : DeckDirectTransmittance(depth, cloudLightAsymmetry);
}

float GodraysMapTexel(int x, int y, int nx, int ny)
{
	float beam = BeamPastClouds(GodraysColumnOffset(x, y, nx, ny, shadowRangeMetres));
	return CloudLight() ? beam : 1.0;
}

// The clouds' diffuse light at an altitude under the layer's top, from the
// shadow's depth at the base above the column (negative: outside the layer).
float DeckDiffuseAbove(float baseDepth, float altitudeKm)
{
	if (baseDepth < 0.0)
		return 0.0;
	float above = clamp((cloudTopKm - altitudeKm) / max(cloudTopKm - cloudBaseKm, 1e-6), 0.0, 1.0);
	return DeckDiffuseFlux(baseDepth * above, shadowDirection.z, cloudLightAsymmetry);
}

// A god-ray volume texel (beam visibility, diffuse, known) inside the layer:
// the volume's light transmittance exp(-depth), with the forward peak kept in the beam.
vec3 GodraysTexelInLayer(vec2 offset, float altitudeKm, float diffuse)
{
	vec3 unit = CloudUnitCoordinates(cloudShadowMatrix, vec3(cameraPosition.xy + offset, altitudeKm * 1000.0));
	float g = clamp(cloudLightAsymmetry, -0.95, 0.95);
	vec3 inside = vec3(pow(clamp(SampleCloudVolume(unit).y, 0.0, 1.0), 1.0 - g * g), diffuse, 1.0);
	return OutsideLayer(unit, cloudWrap > 0.5) ? vec3(1.0, 0.0, 1.0) : inside;
}

// Below the layer: the beam past the base, from the god-ray map where it
// crosses the base inside the map, else from the shadow itself.
vec3 GodraysTexelBelowLayer(vec2 offset, float altitudeKm, float diffuse)
{
	vec2 base = CloudBaseCrossing(offset, altitudeKm, cloudBaseKm, shadowDirection);
	vec2 uv = 0.5 * (base / max(shadowRangeMetres, 1.0) + 1.0);
	if (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0))))
		return vec3(BeamPastClouds(base), diffuse, 1.0);
	return vec3(textureLod(sampler2D(godraysTexture, atmosphericsClampSampler), uv, 0.0).x, diffuse, 1.0);
}

// Above the layer's top the air is clear; by moonlight the fades' overcast
// stands (the cloud shadow is the sun's).
vec4 GodraysTexelValue(vec3 sunlit, float altitudeKm)
{
	return vec4(altitudeKm >= cloudTopKm || !CloudLight() ? vec3(1.0, 0.0, 0.0) : sunlit, 1.0);
}

vec3 GodraysVisibility(vec3 offsetMetres)
{
	float range = max(shadowRangeMetres, 1.0);
	float altitudeKm = (cameraPosition.z + offsetMetres.z) * 0.001;
	vec2 uv = 0.5 * (offsetMetres.xy / range + 1.0);
	// Above the clouds the fades hold no overcast: clear air either way.
	bool clear = any(bvec4(any(lessThan(uv, vec2(0.0))), any(greaterThan(uv, vec2(1.0))), altitudeKm >= cloudTopKm, !(cloudTopKm > 0.0)));
	vec3 visibility = textureLod(sampler3D(godraysVolume, atmosphericsClampSampler), vec3(uv, max(altitudeKm, 0.0) / max(cloudTopKm, 1e-6)), 0.0).xyz;
	return clear ? vec3(1.0, 0.0, 0.0) : visibility;
}

void CS_GodraysVolume()
{
	ivec2 xy = AmortizedColumn();
	ivec2 n = imageSize(targetTexture);
	if (any(greaterThanEqual(xy, n)))
		return;
	imageStore(targetTexture, xy, vec4(GodraysMapTexel(xy.x, xy.y, n.x, n.y)));
}

// One thread per column (x, y), walking up it. The shadow's depth at the
// base above the column is read once. The slices below the base and those
// inside the layer run in loops of their own, split by the same test a
// texel would make (the altitude only rises with z, and is the same for
// every thread), so each slice runs only its own side: a CPU rasterizer
// runs both sides of a branch.
void CS_GodraysAccumulation()
{
	ivec3 r = imageSize(targetVolume_U8);
	ivec2 xy = ivec2(gl_GlobalInvocationID.xy);
	if (xy.x >= r.x || xy.y >= r.y)
		return;
	vec2 offset = GodraysColumnOffset(xy.x, xy.y, r.x, r.y, shadowRangeMetres);
	float baseDepth = CloudBaseDepth(offset);
	int z = 0;
	for (; z < r.z && !(GodraysLayerAltitudeKm(z, r.z, cloudTopKm) >= cloudBaseKm); z++)
	{
		float altitudeKm = GodraysLayerAltitudeKm(z, r.z, cloudTopKm);
		vec3 sunlit = GodraysTexelBelowLayer(offset, altitudeKm, DeckDiffuseAbove(baseDepth, altitudeKm));
		imageStore(targetVolume_U8, ivec3(xy, z), GodraysTexelValue(sunlit, altitudeKm));
	}
	for (; z < r.z; z++)
	{
		float altitudeKm = GodraysLayerAltitudeKm(z, r.z, cloudTopKm);
		vec3 sunlit = GodraysTexelInLayer(offset, altitudeKm, DeckDiffuseAbove(baseDepth, altitudeKm));
		imageStore(targetVolume_U8, ivec3(xy, z), GodraysTexelValue(sunlit, altitudeKm));
	}
}

vec4 FadeAt(texture2D fade, float distanceKm, float sinElevation)
{
	return textureLod(sampler2D(fade, atmosphericsClampSampler), FadeTexelCoordinates(FadeCoordinates(distanceKm, maxDistanceMetres * 0.001, sinElevation), textureSize(fade, 0)), 0.0);
}

vec3 Radiance(vec4 inscatter, vec3 diffuse, vec4 skylight, vec3 direction)
{
#ifdef INFRARED
	return inscatter.xyz + skylight.xyz;
#else
	return InscatterRadiance(inscatter, skylight, dot(direction, lightDirection), mieRayleighRatio, hazeEccentricity) +
		   diffuse * (1.0 / kAtmosphericsTwoPi);
#endif
}

// The light at a distance (km) along a direction: the god-ray volume's
// (visibility, diffuse, known) and the planet's shadow.
vec4 SegmentLight(vec3 direction, float distanceKm)
{
	vec3 offsetKm = direction * distanceKm;
	float earth = EarthShadowVisibility(offsetKm, cameraPosition.z * 0.001, lightDirection, earthShadowReserved.x);
	return vec4(GodraysVisibility(offsetKm * 1000.0), earth);
}

float OvercastShade(vec3 direction, float sampleKm, float tableKm)
{
	return FadesOvercastShade(vec3(overcastAmount, overcastBaseKm, overcastThicknessKm), cameraPosition.z * 0.001, direction.z, sampleKm, tableKm,
							  planetRadiusKm);
}

// One column of the volume. The effect compiler defines the entry point's
// name, so each technique keeps only the resources it reads.
void FillColumn()
{
	ivec3 g = imageSize(targetVolume);
	ivec2 ij = AmortizedColumn();
	if (any(greaterThanEqual(ij, g.xy)))
		return;
	vec3 direction = ScatteringVolumeDirection(ij.x, ij.y, g);
	float maxDistanceKm = maxDistanceMetres * 0.001;
	float s = direction.z;
	vec4 previous = FadeAt(inscTexture, 0.0, s);
#if defined(CS_ScatteringVolumeGodrays)
	vec4 first = SegmentLight(direction, 0.0);
	vec4 sum = previous * (first.x * first.w);
	// The known segments' clear-air inscatter by stretches of the ray, their
	// mean distance (weighted by green), and the overcast that the table of
	// the distance reached so far puts on them. Without an overcast there is
	// nothing to take out.
	bool overcast = overcastAmount > 0.0;
	vec4 known[kGodrayKnownBins];
	vec2 knownKmShade[kGodrayKnownBins]; // green-weighted distance sum, overcast
	for (int i = 0; i < kGodrayKnownBins; i++)
	{
		known[i] = vec4(0.0);
		knownKmShade[i] = vec2(0.0);
	}
#else
	vec4 sum = previous;
#endif
	// The inscatter lit by the clouds' diffuse light, scattered isotropically.
	vec3 diffuse = vec3(0.0);
	float previousKm = 0.0;
	for (int k = 0; k < g.z; k++)
	{
		float endKm = ScatteringVolumeDistanceKm(k, g.z, maxDistanceKm);
#if defined(CS_ScatteringVolumeGodrays)
		if (k > 0)
		{
			float lengthKm = endKm - previousKm;
			// The light of each sub-segment. Where it is one value over the
			// whole slice (past the clouds' square and clear of the planet's
			// shadow, as most of a long ray is), and unknown or known without
			// an overcast to take out, the sub-segments' differences of the
			// table add up to the slice's: one read of the table instead of
			// one a sub-segment.
			vec4 lit[kGodraySubsteps];
			bool even = true;
			for (int j = 0; j < kGodraySubsteps; j++)
			{
				lit[j] = SegmentLight(direction, previousKm + lengthKm * (float(j) + 0.5) / float(kGodraySubsteps));
				even = even && lit[j] == lit[0] && (lit[j].z == 0.0 || !overcast);
			}
			int bin = GodraysKnownBin(k, g.z);
			for (int j = even ? kGodraySubsteps : 1; j <= kGodraySubsteps; j++)
			{
				float bKm = previousKm + lengthKm * float(j) / float(kGodraySubsteps);
				vec4 next = FadeAt(inscTexture, bKm, s), step = next - previous;
				previous = next;
				// The longer table shades the known samples less: what this
				// difference gives back of them is not new light. Without an
				// overcast the bins stay empty.
				for (int i = 0; i < kGodrayKnownBins; i++)
					if (known[i].y > 0.0)
					{
						float shadeNow = OvercastShade(direction, knownKmShade[i].x / known[i].y, bKm);
						step -= known[i] * (knownKmShade[i].y - shadeNow);
						knownKmShade[i].y = shadeNow;
					}
				vec4 l = lit[j - 1];
				// Known light: the segment taken back to clear air, where the
				// overcast left anything of it.
				vec4 clear = vec4(0.0);
				if (l.z > 0.0)
				{
					float middleKm = bKm - 0.5 * lengthKm / float(kGodraySubsteps);
					// Without an overcast the shade is nought and nothing is binned.
					clear = step * l.z / max(1.0 - OvercastShade(direction, middleKm, bKm), 0.01);
					vec4 binned = overcast ? clear : vec4(0.0);
					// Constant indices keep the bins in registers: the slice's
					// bin is picked out, added to and put back by selects, so
					// that its shade is worked out once, not once a bin (a
					// software device runs every branch's body, masked).
					vec4 knownHere = known[0];
					vec2 kmShadeHere = knownKmShade[0];
					for (int i = 1; i < kGodrayKnownBins; i++)
						if (i == bin)
						{
							knownHere = known[i];
							kmShadeHere = knownKmShade[i];
						}
					knownHere += binned;
					kmShadeHere.x += binned.y * middleKm;
					if (knownHere.y > 0.0)
						kmShadeHere.y = OvercastShade(direction, kmShadeHere.x / knownHere.y, bKm);
					for (int i = 0; i < kGodrayKnownBins; i++)
						if (i == bin)
						{
							known[i] = knownHere;
							knownKmShade[i] = kmShadeHere;
						}
				}
				sum += (step * (1.0 - l.z) + clear * l.x) * l.w;
				diffuse += clear.xyz * (l.y * l.w);
			}
		}
#else
		sum = FadeAt(inscTexture, endKm, s);
#endif
		previousKm = endKm;
		ivec3 texel = ivec3(ij, k);
		imageStore(targetVolume, texel, vec4(max(Radiance(sum, diffuse, FadeAt(skylTexture, endKm, s), direction), vec3(0.0)), 1.0));
		imageStore(lossVolume, texel, vec4(FadeAt(lossTexture, endKm, s).xyz, 1.0));
	}
}

void CS_ScatteringVolume()
{
	FillColumn();
}

void CS_ScatteringVolumeGodrays()
{
	FillColumn();
}
#endif

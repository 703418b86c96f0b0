// The 2D cloud layer: a thin sheet of ice cloud on the sphere cloudBaseKm
// above the ground, drawn into the view's cube-face cloud target as
// (radiance, transmittance).
//
// The sheet's vertical optical depth at a point is extinction times its
// density there; its density is the coverage map (one period of the layer,
// cloudWidthMetres wide) times the detail texture (one tile every
// fractalWavelength metres). The ice scatters without absorbing. Light:
// - the direct light (sun or moon) scattered once with the Henyey-Greenstein
//   phase function through the sheet's own optical depth, exact for a
//   plane-parallel slab. The light reaching each point of the sheet is the
//   sky's at the sheet's altitude for the light's elevation there (a table
//   over elevation): it comes through its own path of air, reddened along
//   the grazing paths of dusk and dawn and gone once the light is below the
//   point's horizon. A light below the sheet's plane lights it from beneath;
// - the direct light scattered more than once, leaving each side as a
//   Lambertian flux: what the slab's delta-Eddington reflectance and
//   transmittance put on that side beyond the once-scattered light's share
//   of it, so that the sheet sends out about the light it takes from the
//   beam;
// - the sky's light (its mean radiance over the sphere) scattered by the
//   sheet: near isotropic light in, the same radiance out where the sheet
//   hides what is behind it;
// - the ice's thermal emission, in infrared views only.
// The air's loss and inscatter between the camera and the sheet are then
// applied (from the view's scattering volume where there is one, else from
// the sky's fades with their phase functions and skylight, as the composite
// reads them), so that the composite
//     background * transmittance + radiance
// is right for a background that already holds the sky's inscatter.
// Radiometric units throughout: radiance in the units of the sky's irradiance
// per steradian. CPU twin: Clouds/Cloud2DMath.cpp, same names.
#include "Bindings.glsl"
#include "CubeFace.glsl"
#include "Cloud2DConstants.sl"
#include "DebugConstants.sl"
#include "QuadPass.glsl"
#include "AtmosphericsMaths.glsl"
#include "SkyScattering.glsl"

TEXTURE_BINDING(0) uniform texture2D imageTexture;	  // detail: (density, density toward the light, 0, 1)
TEXTURE_BINDING(1) uniform texture2D noiseTexture;	  // random texels, a periodic lattice
TEXTURE_BINDING(2) uniform texture2D coverageTexture; // one period of the layer
TEXTURE_BINDING(3) uniform texture2D lossTexture;	  // the view's loss fade: u = sqrt(distance / max), v = (1 - sin elevation) / 2
TEXTURE_BINDING(4) uniform texture2D inscatterTexture; // the view's inscatter fade (before the phase functions; Mie part of red in w)
TEXTURE_BINDING(5) uniform texture2D depthTexture;
TEXTURE_BINDING(6) uniform texture2DMS depthTextureMS;
TEXTURE_BINDING(7) uniform texture2D lightTableTexture;
// The view's scattering volume (Sky/AtmosphericsMaths.h): loss, and the
// radiance scattered in with the phase functions applied.
TEXTURE_BINDING(8) uniform texture3D volumeLossTexture;
TEXTURE_BINDING(9) uniform texture3D volumeInscatterTexture;
TEXTURE_BINDING(10) uniform texture2D skylightTexture; // the view's skylight fade, same coordinates as the loss
// The direct light at the layer against the light's elevation there, n x 1.
TEXTURE_BINDING(11) uniform texture2D directLightTexture;
SAMPLER_BINDING(5) uniform sampler wrapSamplerState;
SAMPLER_BINDING(1) uniform sampler clampSamplerState;
SAMPLER_BINDING(2) uniform sampler scatteringVolumeSamplerState; // repeats in azimuth

const float kPi = 3.14159265;
// The CPU writes the light-response factors times 0.05.
const float kLightResponseScale = 20.0;
// Coverage is ranked against the field at this many points a side of its period.
const int kRankSamples = 16;

// Value noise on the n x n lattice of random texels, periodic with n, at
// lattice coordinates q; channel c of the texels.
float Cloud2DValueNoise(vec2 q, int c)
{
	int n = textureSize(noiseTexture, 0).x;
	vec2 l = floor(q);
	vec2 f = q - l;
	vec2 w = f * f * (3.0 - 2.0 * f);
	ivec2 i0 = ivec2(mod(l, float(n)));
	ivec2 i1 = (i0 + 1) % n;
	float a = texelFetch(noiseTexture, i0, 0)[c], b = texelFetch(noiseTexture, ivec2(i1.x, i0.y), 0)[c];
	float d = texelFetch(noiseTexture, ivec2(i0.x, i1.y), 0)[c], e = texelFetch(noiseTexture, i1, 0)[c];
	return mix(mix(a, b, w.x), mix(d, e, w.x), w.y);
}

// Octaves of value noise over one period (uv in [0, 1)), each twice the
// frequency of the last and amplitude times persistence; a fractional
// octave count weights the last octave by its fraction. In [0, 1].
float Cloud2DFractal(vec2 uv, float octaveCount, float persistence)
{
	int n = textureSize(noiseTexture, 0).x;
	float sum = 0.0, total = 0.0, amplitude = 1.0, frequency = float(n);
	for (int i = 0; i < 8 && float(i) < octaveCount; i++)
	{
		float weight = amplitude * min(octaveCount - float(i), 1.0);
		// Each octave its own channel and lattice shift, so they do not line up.
		sum += weight * Cloud2DValueNoise(uv * frequency + vec2(0.37, 0.71) * float(i), i & 3);
		total += weight;
		amplitude *= persistence;
		frequency *= 2.0;
	}
	return total > 0.0 ? sum / total : 0.5;
}

// The detail texture's density: the fractal sharpened about its middle,
// full contrast at fractal amplitude 10 and a uniform sheet at 0.
float Cloud2DDetailDensity(vec2 uv)
{
	float f = Cloud2DFractal(uv, octaves, persistence);
	float s = clamp(0.5 + (f - 0.5) * (1.0 + edgeSharpness), 0.0, 1.0);
	return mix(1.0, s, clamp(detailFractalAmplitude / 10.0, 0.0, 1.0));
}

// The coverage field before its threshold.
float Cloud2DCoverageField(vec2 uv)
{
	return Cloud2DFractal(uv, float(edgeNoiseOctaves), edgeNoisePersistence);
}

// Coverage from the rank of the field (the fraction of its period below
// it): covered (above 0.5) where the rank is below the cloudiness, so the
// covered fraction follows the cloudiness whatever the noise.
float Cloud2DCoverage(float rank, float cover, float sharpness)
{
	if (cover >= 1.0)
		return 1.0;
	if (cover <= 0.0)
		return 0.0;
	return clamp(0.5 + (cover - rank) * (2.0 + 4.0 * sharpness), 0.0, 1.0);
}

// Distance along the unit direction d from the camera to the layer (a
// sphere planetRadius + base from the planet's centre, or the plane at the
// base for radius 0) and the layer's up direction there; false on a miss.
bool Cloud2DLayerHit(vec3 camera, vec3 d, float baseMetres, float planetRadius, out float t, out vec3 up)
{
	t = 0.0;
	up = vec3(0.0, 0.0, 1.0);
	if (!(planetRadius > 0.0))
	{
		float h = baseMetres - camera.z;
		if (h * d.z <= 0.0)
			return false;
		t = h / d.z;
		return true;
	}
	// Centre-relative camera c = camera + (0, 0, R); r - Rl without the
	// cancellation of two large radii.
	float R = planetRadius;
	float zc = R + camera.z;
	float horizontal2 = dot(camera.xy, camera.xy);
	float r = sqrt(zc * zc + horizontal2);
	float rMinusRl = (camera.z - baseMetres) + horizontal2 / (r + zc);
	float cc = rMinusRl * (r + R + baseMetres);
	float b = d.z * zc + dot(camera.xy, d.xy);
	float disc = b * b - cc;
	if (disc < 0.0)
		return false;
	float s = sqrt(disc);
	if (cc < 0.0)
		t = b > 0.0 ? cc / (-(b + s)) : s - b;
	else
	{
		if (b >= 0.0)
			return false;
		t = cc / (s - b);
	}
	up = normalize(vec3(camera.xy + t * d.xy, zc + t * d.z));
	return true;
}

// Singly scattered direct light leaving a slab of vertical optical depth tau
// toward a viewer at cosine muView from the slab's normal, lit at cosine
// muLight; the light crosses optical depth tauLight for the viewer's tau
// (a denser or thinner path toward the light); viewerAcross: the viewer is on
// the slab's far side from the light. Per unit irradiance and phase.
float Cloud2DSingleScatter(float tau, float tauLight, float muView, float muLight, bool viewerAcross)
{
	if (!(tau > 0.0) || !(muLight > 0.0))
		return 0.0;
	// The light's path as an effective cosine: exp(-t / mu0) at depth t.
	float mu0 = tauLight > 0.0 ? muLight * tau / tauLight : 1e6;
	float mu = max(muView, 1e-4);
	if (viewerAcross)
	{
		// Through the slab: mu0 / (mu - mu0) (exp(-tau / mu) - exp(-tau / mu0)).
		float difference = mu - mu0;
		if (abs(difference) < 1e-4 * mu)
			return tau / mu0 * exp(-tau / mu0);
		return mu0 / difference * (exp(-tau / mu) - exp(-tau / mu0));
	}
	// Back from the slab: mu0 / (mu + mu0) (1 - exp(-tau (1 / mu + 1 / mu0))).
	return mu0 / (mu + mu0) * (1.0 - exp(-tau * (1.0 / mu + 1.0 / mu0)));
}

// The share of the Henyey-Greenstein phase function of eccentricity g in
// the forward hemisphere of a beam.
float Cloud2DForwardShare(float g)
{
	if (abs(g) < 1e-3)
		return 0.5 + 0.75 * g;
	return (1.0 + g) / (2.0 * g) - (1.0 - g * g) / (2.0 * g * sqrt(1.0 + g * g));
}

// The delta-Eddington reflectance of a conservative slab of vertical
// optical depth tau lit at cosine muLight: the share of the light's flux
// that it sends back to the light's side.
float Cloud2DReflectance(float tau, float muLight, float g)
{
	return DeltaEddingtonReflectance(tau, muLight, g);
}

// The direct light scattered more than once, leaving the slab toward a
// viewer on the light's side (viewerAcross false) or across it, per unit
// irradiance: a Lambertian radiance. Of the light's flux the slab sends
// the reflectance back and the rest less the direct beam across; more
// scattering makes up what the light scattered once does not take of each
// side. The once-scattered light leaves each side as from sources along
// the beam whose light spreads over the phase function's width about it:
// the far side takes the phase function's forward share for a steep beam
// and half for a grazing one, and the light escapes at an effective cosine
// no smaller than the spread's (a grazing beam's forward lobe is half
// above the sheet's plane, half below it).
float Cloud2DMultipleScatter(float tau, float muLight, float g, bool viewerAcross)
{
	if (!(tau > 0.0) || !(muLight > 0.0))
		return 0.0;
	// The scalings below break down for a phase function all in one direction.
	g = clamp(g, -0.95, 0.95);
	float direct = exp(-tau / muLight);
	float reflected = min(Cloud2DReflectance(tau, muLight, g), 1.0 - direct);
	float forward = Cloud2DForwardShare(g);
	float spread = sqrt(muLight * muLight + 0.49 * (1.0 - g) * (1.0 - g));
	float farShare = 0.5 + (forward - 0.5) * (muLight / spread) * (muLight / spread);
	// Once-scattered flux out of each side: sources e^(-t / muLight) at depth
	// t, escaping as e^(-depth / spread) across or back.
	float a = 1.0 / muLight, b = 1.0 / spread;
	float once = viewerAcross ? farShare * (a - b < 1e-4 * a ? tau * exp(-tau * a) : (exp(-tau * b) - direct) / (a - b))
							  : (1.0 - farShare) * (1.0 - exp(-tau * (a + b))) / (a + b);
	float flux = muLight * (viewerAcross ? 1.0 - reflected - direct : reflected) - once;
	return max(flux, 0.0) / kPi;
}

// The thermal emission of the ice at the air's temperature, seen only in an
// infrared view (whose integration factors are not zero): in visible light
// Planck's law gives nothing at some 220 K, and the black-body radiance the
// constants hold is clipped for the infrared, not meant for the visible.
vec3 Cloud2DEmission()
{
	return any(notEqual(irIntegrationFactors, vec3(0.0))) ? irRadiance : vec3(0.0);
}

// The direct light at the layer for the light at elevation (radians) there:
// linear between texels, which run from directLightMinElevation (below the
// layer's horizon) to the zenith, crowded toward the horizon.
vec3 Cloud2DDirectLight(float elevation)
{
	int n = textureSize(directLightTexture, 0).x;
	if (n < 2)
		return n == 1 ? texelFetch(directLightTexture, ivec2(0, 0), 0).rgb : vec3(0.0);
	float x = LightPathColumnCoordinate(elevation, n, directLightMinElevation) * float(n);
	int i = min(int(x), n - 2);
	float f = x - float(i);
	vec3 a = texelFetch(directLightTexture, ivec2(i, 0), 0).rgb, b = texelFetch(directLightTexture, ivec2(i + 1, 0), 0).rgb;
	return a + (b - a) * f;
}

// (radiance times exposure, transmittance) of the sheet seen in the unit
// direction d, which meets it where its up direction is up, with the
// density and the density toward the light there, seen through the air's
// loss and inscatter radiance.
vec4 Cloud2DLayerRadiance(vec3 d, vec3 up, float density, float densityTowardLight, vec3 loss, vec3 inscatter)
{
	float tau = extinction * density;
	float tauLight = extinction * densityTowardLight;
	float cosView = dot(d, up);
	float muView = abs(cosView);
	float transmittance = exp(-tau / max(muView, 1e-4));
	vec3 light = normalize(directionToLight);
	float muLight = dot(light, up);
	// Looking up at a sheet lit from above the light comes through it, looking
	// down back from it; a light below the sheet's plane lights it from
	// beneath, the same slab seen from its other side.
	bool viewerAcross = (cosView > 0.0) == (muLight > 0.0);
	float phase = HenyeyGreenstein(lightAsymmetry, dot(d, light));
	float direct = kLightResponseScale * lightResponse.x *
				   (phase * Cloud2DSingleScatter(tau, tauLight, muView, abs(muLight), viewerAcross) +
					Cloud2DMultipleScatter(tau, abs(muLight), lightAsymmetry, viewerAcross));
	vec3 sunIrradiance = Cloud2DDirectLight(asin(clamp(muLight, -1.0, 1.0)));
	float hidden = 1.0 - transmittance;
	vec3 radiance = sunIrradiance * direct + ambientRadiance * (kLightResponseScale * lightResponse.y * hidden) + Cloud2DEmission() * hidden;
	return vec4(exposure * (loss * radiance + hidden * inscatter), transmittance);
}

// The air between the camera and the point at distance t (m) along the
// unit direction d: its loss, and the radiance it scatters toward the
// camera, each part of the fades' inscatter with its phase function toward
// the light as the composite takes it, and their skylight.
void Cloud2DAir(vec3 d, float t, out vec3 loss, out vec3 inscatter)
{
	if (useScatteringVolume > 0.5)
	{
		// The volume spans the sky's fade distance, as the fades do.
		vec3 uvw = ScatteringVolumeTexCoord(d, 0.001 * t, 0.001 * maxFadeDistance, textureSize(volumeLossTexture, 0));
		loss = textureLod(sampler3D(volumeLossTexture, scatteringVolumeSamplerState), uvw, 0.0).rgb;
		inscatter = textureLod(sampler3D(volumeInscatterTexture, scatteringVolumeSamplerState), uvw, 0.0).rgb;
		return;
	}
	vec2 fade = FadeTexelCoordinates(FadeCoordinates(t, maxFadeDistance, d.z), textureSize(lossTexture, 0));
	loss = textureLod(sampler2D(lossTexture, clampSamplerState), fade, 0.0).rgb;
	vec4 insc = textureLod(sampler2D(inscatterTexture, clampSamplerState), fade, 0.0);
	vec4 skylight = textureLod(sampler2D(skylightTexture, clampSamplerState), fade, 0.0);
	vec2 mieRatioOverRed = mieRayleighRatio.x > 0.0 ? mieRayleighRatio.yz / mieRayleighRatio.x : vec2(0.0);
	inscatter = PhaseWeightedInscatter(insc, skylight.w, dot(d, normalize(directionToLight)), mieRatioOverRed, hazeEccentricity) +
				skylight.rgb;
}

// (radiance, transmittance) of the layer seen in the unit direction d.
vec4 Cloud2DLayer(vec3 d)
{
	float t;
	vec3 up;
	if (!Cloud2DLayerHit(cameraPositionMetres, d, cloudBaseKm * 1000.0, planetRadiusMetres, t, up))
		return vec4(0.0, 0.0, 0.0, 1.0);
	if (maxCloudDistanceMetres > 0.0 && t > maxCloudDistanceMetres)
		return vec4(0.0, 0.0, 0.0, 1.0);
	vec3 hit = cameraPositionMetres + t * d;
	vec2 offset = hit.xy - cloudCornerMetres.xy;
	float coverage = textureLod(sampler2D(coverageTexture, wrapSamplerState), offset / max(cloudWidthMetres, 1.0), 0.0).x;
	vec2 detail = textureLod(sampler2D(imageTexture, wrapSamplerState), offset / max(fractalWavelength, 1.0), 0.0).xy;
	vec3 loss, inscatter;
	Cloud2DAir(d, t, loss, inscatter);
	return Cloud2DLayerRadiance(d, up, coverage * detail.x, coverage * detail.y, loss, inscatter);
}

#ifdef VANTO_COMPUTE_SHADER
#include "FaceDispatch.glsl"
RW_TEXTURE_BINDING(0, rgba16f) uniform writeonly image2DArray outputTexture;
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

// Distance to the scene behind the view's pixel in direction d, metres; a
// very large value where nothing is drawn.
float SceneDistance(vec3 d)
{
	vec4 clip = inverse(invViewProj) * vec4(cameraPositionMetres + d * 1000.0, 1.0);
	if (!(clip.w > 0.0))
		return 1e30;
	vec2 ndc = clip.xy / clip.w;
	if (any(greaterThan(abs(ndc), vec2(1.0))))
		return 1e30;
	vec2 uv = vec2(0.5 * ndc.x + 0.5, 0.5 - 0.5 * ndc.y);
	float depth;
	ivec2 msSize = textureSize(depthTextureMS);
	if (msSize.x > 1)
		depth = texelFetch(depthTextureMS, ivec2(uv * vec2(msSize)), 0).x;
	else
	{
		ivec2 size = textureSize(depthTexture, 0);
		depth = texelFetch(depthTexture, ivec2(uv * vec2(size)), 0).x;
	}
	// Reverse depth: 0 is the far plane.
	if (!(depth > 0.0))
		return 1e30;
	vec4 p = layerDepthToDistance;
	return (p.x / (depth * p.y + p.z) + depth * p.w) * maxFadeDistance;
}

void WriteLayer(ivec2 pixel, uint face)
{
	uvec4 range = faceTargetRanges[face];
	if (any(lessThan(uvec2(pixel), range.xy)) || any(greaterThanEqual(uvec2(pixel), range.zw)))
		return;
	vec2 st = (vec2(pixel) + 0.5) / float(targetDims.x) * 2.0 - 1.0;
	vec3 d = normalize(FaceDirection(int(face), st));
	vec4 result = Cloud2DLayer(d);
#ifdef DEPTH
	float t;
	vec3 up;
	if (Cloud2DLayerHit(cameraPositionMetres, d, cloudBaseKm * 1000.0, planetRadiusMetres, t, up) && SceneDistance(d) < t)
		result = vec4(0.0, 0.0, 0.0, 1.0);
#endif
	imageStore(outputTexture, ivec3(pixel, int(face)), result);
}

// Every texel of each active face's range, each face's groups following the
// previous face's (FaceDispatch.glsl).
void CS_Fill()
{
	uvec4 entry;
	FACE_DISPATCH_ENTRY(activeFaces, entry);
	WriteLayer(ivec2(faceTargetRanges[entry.x].xy + FaceDispatchInvocation(entry, 8u)), entry.x);
}

// One texel per cell of the amortization grid, the frame's jitter choosing it.
void CS_Layer()
{
	uvec4 entry;
	FACE_DISPATCH_ENTRY(activeFaces, entry);
	ivec2 scale = max(amortizationScale, ivec2(1));
	WriteLayer(ivec2(faceTargetRanges[entry.x].xy) + ivec2(FaceDispatchInvocation(entry, 8u)) * scale + jitterOffset, entry.x);
}
#endif

#ifdef VANTO_PIXEL_SHADER
layout(location = 0) out vec4 colour;

// Texel (i, j) of a W x H texture lies at ((i + 0.5) / W, (j + 0.5) / H) of its period.
void PS_DetailDensity()
{
	colour = vec4(Cloud2DDetailDensity(texCoords), 0.0, 0.0, 1.0);
}

// The detail's density and its mean along the light's path across the
// sheet, which is taken to be about as thick as a detail texel is wide.
void PS_DetailLighting()
{
	vec2 n = vec2(textureSize(imageTexture, 0));
	float density = textureLod(sampler2D(imageTexture, wrapSamplerState), texCoords, 0.0).x;
	vec3 light = normalize(detailDirectionToLight);
	// The path toward a light below the sheet's plane runs as far across it.
	vec2 slope = light.xy / max(abs(light.z), 0.1);
	float toward = 0.0;
	for (int k = 0; k < 4; k++)
		toward += textureLod(sampler2D(imageTexture, wrapSamplerState), texCoords + slope * (0.5 * (float(k) + 0.5) / 4.0) / n, 0.0).x;
	colour = vec4(density, 0.25 * toward, 0.0, 1.0);
}

// The rank of the coverage field: drawn only when the field changes, for
// it does not depend on the cloudiness, which moves with the time of day.
void PS_CoverageRank()
{
	float field = Cloud2DCoverageField(texCoords);
	float below = 0.0;
	for (int j = 0; j < kRankSamples; j++)
		for (int i = 0; i < kRankSamples; i++)
		{
			float other = Cloud2DCoverageField((vec2(i, j) + 0.5) / float(kRankSamples));
			below += other < field ? 1.0 : (other == field ? 0.5 : 0.0);
		}
	colour = vec4(below / float(kRankSamples * kRankSamples), 0.0, 0.0, 1.0);
}

// The coverage from the rank (imageTexture, the same size: its texel under this pixel).
void PS_Coverage()
{
	float rank = texelFetch(imageTexture, ivec2(gl_FragCoord.xy), 0).x;
	colour = vec4(Cloud2DCoverage(rank, cloudiness, edgeSharpness), 0.0, 0.0, 1.0);
}

// The lit detail under the light table's sunlight at the layer, for display.
void PS_ShowDetailTexture()
{
	vec2 detail = textureLod(sampler2D(imageTexture, wrapSamplerState), texCoords, 0.0).xy;
	vec3 light = texelFetch(lightTableTexture, ivec2(0, 0), 0).rgb;
	float tau = extinction * detail.x;
	float shade = Cloud2DSingleScatter(tau, extinction * detail.y, 1.0, abs(normalize(directionToLight).z), false);
	colour = vec4(vec3(1.0) - exp(-light * shade), 1.0);
}
#endif

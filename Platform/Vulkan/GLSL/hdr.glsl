// Tone mapping of the HDR image: exposure and gamma, the infra-red view,
// and the bright pass and downscale of the glow chain; and the composite of
// a view's clouds and air over the frame's target.
#include "Bindings.glsl"
#include "Quad.glsl"
#include "HdrConstants.sl"
#include "PackedColour.glsl"
#include "AtmosphericsComposite.glsl"
#include "AtmosphericsMaths.glsl"
#include "StageInterface.glsl"

TEXTURE_BINDING(0) uniform texture2D imageTexture;
TEXTURE_BINDING(1) uniform texture2DMS imageTextureMS;
TEXTURE_BINDING(2) uniform utexture2D glowTexture; // RGB9E5 in R_32_UINT, written by the glow blur
SAMPLER_BINDING(1) uniform sampler clampSamplerState; // the platform-wide sampler of this name sits at slot 1
SAMPLER_BINDING(2) uniform sampler scatteringVolumeSamplerState; // repeats in azimuth

// The composite's resources.
TEXTURE_BINDING(3) uniform texture2D depthTexture;
TEXTURE_BINDING(4) uniform texture2DMS depthTextureMS;
TEXTURE_BINDING(5) uniform textureCubeArray imageCubeArrayTex; // clouds: radiance in rgb, transmittance in a
TEXTURE_BINDING(6) uniform textureCubeArray nearFarTexture;	   // near and far depth of each cloud texel
TEXTURE_BINDING(7) uniform textureCubeArray lightpassTexture;  // light the clouds receive from lightning
TEXTURE_BINDING(8) uniform texture3D inscatterVolumeTexture;   // the view's scattering volume: inscatter radiance, god rays included
TEXTURE_BINDING(9) uniform texture3D godraysVolumeTexture;	   // the light-space god-ray volume the inscatter was made with
TEXTURE_BINDING(10) uniform texture2D loss2dTexture; // the sky's fades at the view's altitude
TEXTURE_BINDING(11) uniform texture2D inscatter2dTexture;
TEXTURE_BINDING(12) uniform texture2D skylight2dTexture;
TEXTURE_BINDING(13) uniform textureCubeArray cloud2DTexture; // the 2D layer: radiance with its air in rgb, transmittance in a
TEXTURE_BINDING(14) uniform texture2D skyAirTexture; // the air by view without depth (PS_SkyAirTable)

layout(location = 0) VARYING vec2 texCoords;

#ifdef VANTO_VERTEX_SHADER

void VS_Main()
{
	gl_Position = QuadVertex(gl_VertexIndex, kQuadFullTarget, texCoords);
	texCoords += offset;
}
#endif

#ifdef VANTO_PIXEL_SHADER
layout(location = 0) out vec4 outColour;

vec4 ExposureGamma(vec4 c)
{
	c.rgb = pow(max(c.rgb * exposure, vec3(0.0)), vec3(gamma));
	return c;
}

vec4 ReadImage()
{
	return texture(sampler2D(imageTexture, clampSamplerState), texCoords);
}

vec4 ReadImageMS()
{
	ivec2 size = textureSize(sampler2DMS(imageTextureMS, clampSamplerState));
	ivec2 pos = clamp(ivec2(texCoords * vec2(size)), ivec2(0), size - 1);
	return texelFetch(sampler2DMS(imageTextureMS, clampSamplerState), pos, 0);
}

// Packed texels cannot be filtered by the sampler: unpack four and blend them.
vec4 Glow()
{
	ivec2 size = textureSize(glowTexture, 0);
	vec2 p = texCoords * vec2(size) - 0.5;
	ivec2 i = ivec2(floor(p));
	vec2 f = p - vec2(i);
	ivec2 top = size - 1;
	vec3 a = UnpackRgb9e5(texelFetch(glowTexture, clamp(i, ivec2(0), top), 0).r);
	vec3 b = UnpackRgb9e5(texelFetch(glowTexture, clamp(i + ivec2(1, 0), ivec2(0), top), 0).r);
	vec3 c = UnpackRgb9e5(texelFetch(glowTexture, clamp(i + ivec2(0, 1), ivec2(0), top), 0).r);
	vec3 d = UnpackRgb9e5(texelFetch(glowTexture, clamp(i + ivec2(1, 1), ivec2(0), top), 0).r);
	return vec4(mix(mix(a, b, f.x), mix(c, d, f.x), f.y), 0.0);
}

void PS_ExposureGamma() { outColour = ExposureGamma(ReadImage()); }
void PS_ExposureGammaMS() { outColour = ExposureGamma(ReadImageMS()); }
void PS_GlowExposureGamma() { outColour = ExposureGamma(ReadImage() + Glow()); }
void PS_GlowExposureGammaMS() { outColour = ExposureGamma(ReadImageMS() + Glow()); }

// Grey levels from the channels weighted by the infra-red integration factors.
vec4 InfraRed(vec4 c)
{
	float v = dot(c.rgb, infraredIntegrationFactors);
	return ExposureGamma(vec4(v, v, v, c.a));
}
void PS_InfraRed() { outColour = InfraRed(ReadImage()); }
void PS_InfraRedMS() { outColour = InfraRed(ReadImageMS()); }

// What exceeds the displayable range, averaged over the four texels of the half-size target.
void PS_BrightPass()
{
	vec4 sum = vec4(0.0);
	for (int i = 0; i < 4; i++)
	{
		vec2 d = (vec2(i & 1, i >> 1) - 0.5) * offset;
		sum += texture(sampler2D(imageTexture, clampSamplerState), texCoords - offset + d);
	}
	outColour = max(sum * 0.25 * exposure - 1.0, vec4(0.0));
}

void PS_Downscale2()
{
	outColour = texture(sampler2D(imageTexture, clampSamplerState), texCoords);
}

// The composite. Defines: DEPTH_MODE 0 without depth, 1 reversed, 2
// forward; MSAA, NEAR_INTERP, LIGHTPASS and GODRAYS when set
// (GODRAYS: the air comes from the view's scattering volume, which holds the
// god rays; without it, from the fades). NO_CLOUDS: both cloud framebuffers
// hold their cleared (0, 0, 0, 1), which is the cloud their reads would
// give; a CPU rasterizer runs every read of a shader, taken or not. Its
// technique is chosen only without a scattering volume (one is read only
// with god rays), so NO_CLOUDS leaves the volume's read out too.
// NO_2D_LAYER: the 2D layer's framebuffer holds its cleared (0, 0, 0, 1),
// or there is none, and its read is left out for the same reason.
// A cubemap's face (CUBEMAP) composites as any view: its clouds are lit
// as the view's, and its ground, drawn before, takes the host's colour.
#ifndef DEPTH_MODE
#define DEPTH_MODE 0
#endif

float DepthToDistanceFraction(float depth)
{
	vec4 p = depthToLinFadeDistParams;
	return p.x / (depth * p.y + p.z) + depth * p.w;
}

float ReadDepth(vec2 uv)
{
	vec2 depthUv = viewRegion.zw + uv * viewRegion.xy;
#ifdef MSAA
	ivec2 size = textureSize(sampler2DMS(depthTextureMS, clampSamplerState));
	return texelFetch(sampler2DMS(depthTextureMS, clampSamplerState), clamp(ivec2(depthUv * vec2(size)), ivec2(0), size - 1), 0).r;
#else
	ivec2 size = textureSize(depthTexture, 0);
	return texelFetch(depthTexture, clamp(ivec2(depthUv * vec2(size)), ivec2(0), size - 1), 0).r;
#endif
}

// The clouds' cube in a direction, as a tent over the 3x3 texels about it:
// four bilinear taps half a texel apart on the face. The march's per-texel
// dither makes neighbouring texels of a thin cloud edge differ by much more
// than the cloud does; read one texel to a pixel, each showed as a speckle.
vec4 FilteredClouds(vec3 view, float layer)
{
	vec3 a = abs(view);
	float major = max(a.x, max(a.y, a.z));
	// The face's two axes, and half a texel in the face's units (it spans 2).
	vec3 u = a.x >= a.y && a.x >= a.z ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0);
	vec3 v = a.z >= a.x && a.z >= a.y ? vec3(0.0, 1.0, 0.0) : vec3(0.0, 0.0, 1.0);
	float halfTexel = 1.0 / float(max(textureSize(imageCubeArrayTex, 0).x, 1));
	vec3 d = view / max(major, 1e-9);
	vec3 du = u * halfTexel, dv = v * halfTexel;
	vec4 sum = texture(samplerCubeArray(imageCubeArrayTex, clampSamplerState), vec4(d - du - dv, layer));
	sum += texture(samplerCubeArray(imageCubeArrayTex, clampSamplerState), vec4(d + du - dv, layer));
	sum += texture(samplerCubeArray(imageCubeArrayTex, clampSamplerState), vec4(d - du + dv, layer));
	sum += texture(samplerCubeArray(imageCubeArrayTex, clampSamplerState), vec4(d + du + dv, layer));
	return 0.25 * sum;
}

vec4 ReadClouds(vec3 view, float distanceFraction, bool surface)
{
	vec4 far = FilteredClouds(view, 0.0);
#if defined(NEAR_INTERP) && DEPTH_MODE != 0
	// Layer 1 holds the clouds up to the texel's nearest surface: blend
	// toward it as the pixel's surface comes nearer than the texel's farthest.
	vec4 nf = texture(samplerCubeArray(nearFarTexture, clampSamplerState), vec4(view, 0.0));
	float nearFraction = DepthToDistanceFraction(nf.x), farFraction = DepthToDistanceFraction(nf.y);
	if (farFraction - nearFraction > nearInterpolation)
	{
		vec4 near = FilteredClouds(view, 1.0);
		far = mix(near, far, clamp((distanceFraction - nearFraction) / (farFraction - nearFraction), 0.0, 1.0));
	}
#endif
#ifdef LIGHTPASS
	far.rgb += texture(samplerCubeArray(lightpassTexture, clampSamplerState), vec4(view, 0.0)).rgb;
#endif
#ifndef NO_2D_LAYER
	// The high 2D layer lies behind the volumetric clouds, seen through them,
	// and beyond the host's surfaces.
	if (cloud2DLayer > 0.5 && !surface)
	{
		vec4 layer = texture(samplerCubeArray(cloud2DTexture, clampSamplerState), vec4(view, 0.0));
		far = vec4(far.rgb + far.a * layer.rgb, far.a * layer.a);
	}
#endif
	return far;
}

// The air between the camera and a distance along the view: its loss and
// inscatter radiance. The inscatter comes from the view's scattering volume
// (Sky/AtmosphericsMaths.h: camera-centred, by azimuth, elevation and the
// square root of the distance) when the atmospherics renderer wrote it this
// frame; with god rays its texels already hold the integral of the light
// past the clouds' shadow along each ray. Otherwise from the sky's fades.
// The loss does not depend on the light: the fades give it either way.
void ReadAir(vec3 view, float distanceFraction, out vec3 loss, out vec3 inscatter)
{
	vec2 fade = FadeTexelCoordinates(FadeTableCoordinates(distanceFraction, view.z), textureSize(loss2dTexture, 0));
	loss = texture(sampler2D(loss2dTexture, clampSamplerState), fade).rgb;
#if defined(GODRAYS) && !defined(NO_CLOUDS)
	// GODRAYS techniques are chosen exactly when a volume is read
	// (useScatteringVolume 1), the others exactly when none is: the side is
	// taken here, as a CPU rasterizer would run both.
	ivec3 g = textureSize(inscatterVolumeTexture, 0);
	vec3 uvw = ScatteringVolumeTexCoord(view, clamp(distanceFraction, 0.0, 1.0) * maxDistanceKm, maxDistanceKm, g);
	inscatter = textureLod(sampler3D(inscatterVolumeTexture, scatteringVolumeSamplerState), uvw, 0.0).rgb;
#else
	vec4 insc = texture(sampler2D(inscatter2dTexture, clampSamplerState), fade);
	vec4 skyl = texture(sampler2D(skylight2dTexture, clampSamplerState), fade);
	inscatter = PhaseWeightedInscatterBlended(insc, skyl.w, dot(view, directionToLight), mieRatioOverRed, greenMieBlend, hazeEccentricity) +
				skyl.rgb;
#endif
}

// The sky's air table holds the inscatter of ReadAir without depth, which
// depends on the view alone: across, sin(a / 2) of the view's angle a from
// the light, which spreads the Mie phase's peak; down, first the views that
// reach the fades' end, from the zenith to where a view meets the planet's
// ground, then those that meet it, down to the nadir, crowded toward that
// edge (the sine of elevation from it as a square), where the ground's
// distance changes fastest. Texel centres lie on every end.
const int kSkyAirFarRows = 192;

// The sine of elevation below which a view meets the planet's ground
// (AirDistanceFraction); -1 without a ground, 0 at or under it.
float GroundSine()
{
	float h = cameraPosition.z * 0.001;
	if (!(planetRadiusKm > 0.0) || !(maxDistanceKm > 0.0))
		return -1.0;
	if (!(h > 0.0))
		return 0.0;
	return -sqrt(h * (h + 2.0 * planetRadiusKm)) / (planetRadiusKm + h);
}

vec2 SkyAirTableCoordinates(float cosine, float sineElevation, vec2 size)
{
	float groundSine = GroundSine();
	float far = clamp((1.0 - sineElevation) / max(1.0 - groundSine, 1e-6), 0.0, 1.0) * float(kSkyAirFarRows - 1);
	float ground = float(kSkyAirFarRows) + sqrt(clamp((groundSine - sineElevation) / max(groundSine + 1.0, 1e-6), 0.0, 1.0)) *
											   (size.y - float(kSkyAirFarRows) - 1.0);
	float row = sineElevation >= groundSine ? far : ground;
	float column = sqrt(clamp(0.5 - 0.5 * cosine, 0.0, 1.0)) * (size.x - 1.0);
	return (vec2(column, row) + 0.5) / size;
}

// Texel (i, j) of the sky's air table, made as ReadAir makes it for the
// view at the texel's angle and elevation.
void PS_SkyAirTable()
{
	vec2 size = floor(gl_FragCoord.xy / texCoords + 0.5);
	vec2 texel = floor(gl_FragCoord.xy);
	float across = texel.x / max(size.x - 1.0, 1.0), cosine = 1.0 - 2.0 * across * across;
	float groundSine = GroundSine(), sineElevation, distanceFraction = 1.0;
	if (texel.y < float(kSkyAirFarRows))
		sineElevation = 1.0 - texel.y / float(kSkyAirFarRows - 1) * (1.0 - groundSine);
	else
	{
		float t = (texel.y - float(kSkyAirFarRows)) / max(size.y - float(kSkyAirFarRows) - 1.0, 1.0);
		sineElevation = groundSine - t * t * (groundSine + 1.0);
		// At the edge the view grazes the ground: rounding must not miss it.
		float h = cameraPosition.z * 0.001;
		float km = GetDistanceToSphereAtSine(clamp(sineElevation, -1.0, 1.0), h, 0.0, planetRadiusKm);
		if (km < 0.0)
			km = sqrt(max(h * (h + 2.0 * planetRadiusKm), 0.0));
		distanceFraction = h > 0.0 ? min(km / maxDistanceKm, 1.0) : 0.0;
	}
	vec2 fade = FadeTexelCoordinates(FadeTableCoordinates(distanceFraction, sineElevation), textureSize(loss2dTexture, 0));
	vec4 insc = texture(sampler2D(inscatter2dTexture, clampSamplerState), fade);
	vec4 skyl = texture(sampler2D(skylight2dTexture, clampSamplerState), fade);
	outColour = vec4(PhaseWeightedInscatterBlended(insc, skyl.w, cosine, mieRatioOverRed, greenMieBlend, hazeEccentricity) + skyl.rgb, 1.0);
}

void PS_Composite()
{
	vec4 p = invViewProj * vec4(texCoords.x * 2.0 - 1.0, 1.0 - texCoords.y * 2.0, 1.0, 1.0);
	vec3 view = normalize(p.xyz / p.w);
	bool surface = false;
	float distanceFraction = 1.0;
#if DEPTH_MODE != 0
	float depth = ReadDepth(texCoords);
#if DEPTH_MODE == 1
	surface = depth > 0.0;
#else
	surface = depth < 1.0;
#endif
	if (surface)
	{
		// Depth gives the distance along the view axis; the ray is longer off-axis.
		vec2 ndc = vec2(texCoords.x * 2.0 - 1.0, 1.0 - texCoords.y * 2.0);
		vec2 t = (ndc + tanHalfFov.zw) * tanHalfFov.xy;
		distanceFraction = min(DepthToDistanceFraction(depth) * sqrt(1.0 + dot(t, t)), 1.0);
	}
#endif
	vec3 loss, inscatter;
#if DEPTH_MODE == 0 && !(defined(GODRAYS) && !defined(NO_CLOUDS))
	// Without depth the air depends on the view alone: one read of the table.
	loss = vec3(1.0);
	inscatter = texture(sampler2D(skyAirTexture, clampSamplerState),
						SkyAirTableCoordinates(dot(view, directionToLight), view.z, vec2(textureSize(skyAirTexture, 0))))
					.rgb;
#else
	ReadAir(view, AirDistanceFraction(view, distanceFraction, surface, cameraPosition.z * 0.001, planetRadiusKm, maxDistanceKm), loss,
			inscatter);
#endif
#ifdef NO_CLOUDS
	vec4 cloud = vec4(0.0, 0.0, 0.0, 1.0);
#else
	vec4 cloud = ReadClouds(view, distanceFraction, surface);
#endif
	outColour = CompositeOver(cloud, loss, inscatter, surface, exposure);
}

// Linear distance of the depth as grey, for checking the depth conventions.
void PS_CompositeDebug()
{
	float depth = texelFetch(depthTexture, ivec2(texCoords * vec2(textureSize(depthTexture, 0))), 0).r;
	outColour = vec4(vec3(DepthToDistanceFraction(depth)), 1.0);
}

// Cloud visibility seen from the view: the transmittance of the clouds in
// each pixel's direction.
void PS_CubemapToScreenspaceVisibility()
{
	vec4 p = invViewProj * vec4(texCoords.x * 2.0 - 1.0, 1.0 - texCoords.y * 2.0, 1.0, 1.0);
	vec3 view = normalize(p.xyz / p.w);
	float t = texture(samplerCubeArray(imageCubeArrayTex, clampSamplerState), vec4(view, 0.0)).a;
	outColour = vec4(t, t, t, 1.0);
}
#endif

// The sky renderer's celestial passes: the cosmic background on a
// latitude-longitude sphere, the catalogue stars, the sun disc, and the moon
// and planets. Everything is additive radiance in the units of the sky
// tables, seen through the atmosphere's loss along the view ray (the view's
// loss fade at its far edge). The maths per pixel is the same as the CPU
// twins in Sky/Celestial.cpp.
//
// Depth: passes built with DEPTH (DEPTH_MS) read the host's depth texture
// (multisampled) and draw only where it holds the far plane; the others
// test the target's depth buffer for equality with the far plane (their
// vertices lie on it: depth 0 reverse, 1 forward).
#include "Bindings.glsl"
#include "Quad.glsl"
#include "SkyConstants.sl"
#include "GroundShadowConstants.sl"
#include "Srgb.glsl"
#include "SkyFade.glsl"
#include "SkyTables.glsl"
#include "StageInterface.glsl"

// The ring slots of the loss table that bracket the current time.
TEXTURE_BINDING(0) uniform texture3D fadeTexture1;
TEXTURE_BINDING(1) uniform texture3D fadeTexture2;
TEXTURE_BINDING(5) uniform texture2D depthTexture;
TEXTURE_BINDING(6) uniform texture2DMS depthTextureMS;
// The view's loss fade: u along sqrt(distance / max distance), v along
// (1 - sin(elevation)) / 2.
TEXTURE_BINDING(7) uniform texture2D lossTexture;
TEXTURE_BINDING(8) uniform texture2D backgroundTexture;
TEXTURE_BINDING(10) uniform texture2D flareTexture;
// The cloud layer's shadow map over its base: x the sun's transmittance.
TEXTURE_BINDING(12) uniform texture2D cloudShadowTexture;
// Per star: xyz 100 x its equatorial direction, w min(1, e^-magnitude).
STRUCTURED_BUFFER_BINDING(11) starsSB { vec4 stars[]; };
SAMPLER_BINDING(1) uniform sampler clampSamplerState;
SAMPLER_BINDING(5) uniform sampler wrapSamplerState;

const float kPi = 3.14159265;
// A disc's quad reaches this far beyond its radius, for the edge's antialiasing.
const float kDiscQuadExtent = 1.25;
// The star footprint's standard deviation in pixels, and how far it is drawn.
const float kStarSigma = 0.6;
const float kStarReach = 3.0 * kStarSigma + 1.0;
const float kSunLimbDarkening = 0.6;

// Clip position from a world-frame direction: vertices on the far plane.
vec4 OnFarPlane(vec4 clip)
{
	clip.z = forwardDepth * clip.w;
	clip.y = -clip.y;
	return clip;
}

layout(location = 0) VARYING vec2 texCoords;
layout(location = 1) flat VARYING vec4 starCentre; // xy: window position in pixels; z: flux
layout(location = 2) flat VARYING vec3 starWorldDirection;

#ifdef VANTO_VERTEX_SHADER

void VS_Background()
{
	gl_Position = QuadVertex(gl_VertexIndex, kQuadFullTarget, texCoords);
	gl_Position.z = forwardDepth;
	starCentre = vec4(0.0);
	starWorldDirection = vec3(0.0, 0.0, 1.0);
}

// A disc or sprite of angular radius radiusRadians about the local z axis of
// the frame that worldViewProj carries onto the view; texCoords in units of
// the radius. Local y is the frame's up and local x points to the viewer's
// left (Sky/Celestial.cpp, PlanetOrientation), so textures run along -x.
void VS_Planet()
{
	vec2 q = (2.0 * QuadCorner(gl_VertexIndex) - 1.0) * kDiscQuadExtent;
	float t = tan(radiusRadians);
	gl_Position = OnFarPlane(worldViewProj * vec4(q * t, 1.0, 0.0));
	texCoords = q;
	starCentre = vec4(0.0);
	starWorldDirection = vec3(0.0, 0.0, 1.0);
}

// Three vertices a star: a triangle around its projected position wide
// enough for its footprint, whatever its size on screen.
void VS_Stars()
{
	int index = gl_VertexIndex / 3, corner = gl_VertexIndex - 3 * index;
	vec4 star = stars[index];
	// A blank catalogue row: no triangle.
	if (star.w <= 0.0)
	{
		gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
		starCentre = vec4(0.0);
		starWorldDirection = vec3(0.0, 0.0, 1.0);
		texCoords = vec2(0.0);
		return;
	}
	vec4 clip = worldViewProj * vec4(star.xyz, 1.0);
	vec2 viewportSize = viewportToTexRegionScaleBias.xy;
	// The circle of radius kStarReach pixels lies inside the triangle whose corners are twice as far.
	float angle = 2.0 * kPi * float(corner) / 3.0;
	vec2 reachPixels = max(vec2(kStarReach), 0.5 * starPointSize * viewportSize);
	vec2 offset = 2.0 * vec2(cos(angle), sin(angle)) * reachPixels * 2.0 / viewportSize;
	vec3 ndc = clip.xyz / clip.w;
	// Window position with y down, as gl_FragCoord.
	starCentre.xy = viewportToTexRegionScaleBias.zw + (vec2(ndc.x, -ndc.y) * 0.5 + 0.5) * viewportSize;
	starCentre.z = pow(max(star.w, 0.0), 0.92103404);
	starCentre.w = 0.0;
	texCoords = vec2(0.0);
	vec4 world = invViewProj * clip;
	starWorldDirection = normalize(world.xyz / world.w);
	clip.xy += offset * clip.w;
	gl_Position = OnFarPlane(clip);
}
#endif

#ifdef VANTO_PIXEL_SHADER
layout(location = 0) out vec4 outColour;

bool IsFar(float depth)
{
	return forwardDepth > 0.5 ? depth >= 1.0 : depth <= 0.0;
}

// Nothing of the host's scene in front of the sky here. A 1 x 1 texture is
// the platform's stand-in for a depth texture that was not given.
bool SkyVisible()
{
#if defined(DEPTH)
	ivec2 n = textureSize(depthTexture, 0);
	if (n.x <= 1 && n.y <= 1)
		return true;
	return IsFar(texelFetch(depthTexture, clamp(ivec2(gl_FragCoord.xy), ivec2(0), n - 1), 0).r);
#elif defined(DEPTH_MS)
	ivec2 n = textureSize(depthTextureMS);
	if (n.x <= 1 && n.y <= 1)
		return true;
	return IsFar(texelFetch(depthTextureMS, clamp(ivec2(gl_FragCoord.xy), ivec2(0), n - 1), 0).r);
#else
	return true;
#endif
}

// The camera-centred world direction through this pixel.
vec3 PixelDirection()
{
	vec2 uv = (gl_FragCoord.xy - viewportToTexRegionScaleBias.zw) / viewportToTexRegionScaleBias.xy;
	vec4 p = invViewProj * vec4(2.0 * uv.x - 1.0, 1.0 - 2.0 * uv.y, 0.5, 1.0);
	return normalize(p.xyz / p.w);
}

// Transmittance from space along a world direction; none below the
// horizon, where the planet stands between the camera and the sky.
vec3 Loss(vec3 direction)
{
	if (direction.z < horizonSine)
		return vec3(0.0);
	if (fadesBound < 0.5)
		return vec3(1.0);
	float v = 0.5 - 0.5 * clamp(direction.z, -1.0, 1.0);
	return texture(sampler2D(lossTexture, clampSamplerState), FadeTexelCoordinates(vec2(1.0, v), textureSize(lossTexture, 0))).rgb;
}

// The share of the sun's beam that reaches the ground at a horizontal
// offset (metres) from the camera past the cloud layer: the shadow map where
// the beam crosses the cloud base, whole outside the layer's square
// (Sky/GroundCloudShadow.cpp). NO_CLOUD_SHADOW: no layer casts one
// (groundCloudShadow is 0), and its technique leaves the map's two reads
// out, which a CPU rasterizer would run for every pixel, taken or not.
float GroundSunVisibility(vec2 offsetMetres)
{
#ifdef NO_CLOUD_SHADOW
	return 1.0;
#else
	if (groundCloudShadow < 0.5)
		return 1.0;
	bool wrap = groundCloudWrap > 0.5;
	vec3 unit = (groundToCloudShadow * vec4(offsetMetres, 0.0, 1.0)).xyz;
	if (!wrap && (unit.x < 0.0 || unit.x > 1.0 || unit.y < 0.0 || unit.y > 1.0))
		return 1.0;
	vec4 shadow = wrap ? textureLod(sampler2D(cloudShadowTexture, wrapSamplerState), unit.xy, 0.0)
					   : textureLod(sampler2D(cloudShadowTexture, clampSamplerState), unit.xy, 0.0);
	return clamp(shadow.x, 0.0, 1.0);
#endif
}

// The planet's ground below the horizon (Sky/GroundLight.cpp): a level
// Lambertian surface at sea level where the view meets the planet, lit by
// the sun's beam (colour: albedo / pi x its irradiance at the ground, toward
// lightDirection) on the surface's own tilt through the cloud layer's
// shadow, and by the sky and the moon (groundLight), seen through the air's
// loss to it: the loss table read at that distance as the keyframer reads
// it, since the ground lies within the first few texels of a fade. The air
// in front is the composite's. GROUND_FROM_FADE: the view's loss fade holds
// the two slots' tables at the camera's altitude and the blend, a texel a
// cell, so that its one bilinear read is their two trilinear reads blended.
void PS_Ground()
{
	if (!SkyVisible())
		discard;
	vec3 view = PixelDirection();
	if (view.z >= horizonSine)
		discard;
	float planetRadiusKm = groundLight.w, altitudeKm = max(cameraPosition.z / 1000.0, 0.0);
	float distanceKm = 0.0;
	if (altitudeKm > 0.0)
		distanceKm = max(GetDistanceToSphereAtSine(clamp(view.z, -1.0, 1.0), altitudeKm, 0.0, planetRadiusKm), 0.0);
	vec3 normal = normalize(vec3(0.0, 0.0, planetRadiusKm + altitudeKm) + view * distanceKm);
	float beam = max(dot(normal, lightDirection.xyz), 0.0) * GroundSunVisibility(view.xy * (distanceKm * 1000.0));
	vec3 radiance = colour.rgb * beam + groundLight.rgb;
	vec3 uvw = vec3(sqrt(clamp(distanceKm / max(maxFadeDistanceKm, 1e-6), 0.0, 1.0)), 0.5 - 0.5 * clamp(view.z, -1.0, 1.0), altitudeTexCoord);
#ifdef GROUND_FROM_FADE
	vec3 loss = texture(sampler2D(lossTexture, clampSamplerState), FadeTexelCoordinates(uvw.xy, textureSize(lossTexture, 0))).rgb;
#else
	vec3 loss = mix(TableSample(fadeTexture1, clampSamplerState, uvw), TableSample(fadeTexture2, clampSamplerState, uvw), interpolation).rgb;
#endif
	outColour = vec4(radiance * loss * brightness, 0.0);
}

// Fraction of this pixel inside the unit disc of texCoords.
float DiscCoverage(float r)
{
	return clamp((1.0 - r) / max(fwidth(r), 1e-6) + 0.5, 0.0, 1.0);
}

float SunLimbDarkening(float r)
{
	float mu = sqrt(max(0.0, 1.0 - r * r));
	return (1.0 - kSunLimbDarkening * (1.0 - mu)) / (1.0 - kSunLimbDarkening / 3.0);
}

void PS_Background()
{
	if (!SkyVisible())
		discard;
	vec4 p = invViewProj * vec4(2.0 * texCoords.x - 1.0, 1.0 - 2.0 * texCoords.y, 0.5, 1.0);
	vec3 galactic = normalize(p.xyz / p.w);
	vec2 uv = vec2(0.5 - atan(galactic.y, galactic.x) / (2.0 * kPi), 0.5 - asin(clamp(galactic.z, -1.0, 1.0)) / kPi);
	// Level 0: the longitude's seam would otherwise pick the smallest mip.
	vec3 c = SrgbToLinear(textureLod(sampler2D(backgroundTexture, wrapSamplerState), uv, 0.0).rgb);
	vec3 world = (skyReservedMatrix * vec4(galactic, 0.0)).xyz;
	outColour = vec4(c * brightness * Loss(world), 0.0);
}

void PS_Stars()
{
	if (!SkyVisible())
		discard;
	vec2 d = gl_FragCoord.xy - starCentre.xy;
	float weight = exp(-dot(d, d) / (2.0 * kStarSigma * kStarSigma)) / (2.0 * kPi * kStarSigma * kStarSigma);
	if (weight < 1e-6)
		discard;
	outColour = vec4(starCentre.z * brightness * weight * Loss(starWorldDirection), 0.0);
}

// The sun: the disc's mean radiance colour x sunDiscBrightness, limb-darkened
// and dimmed by the loss, its brightest channel held to sunDiscClamp (the
// most the target keeps, before the brightness) with its hue unchanged.
void PS_Sun()
{
	float r = length(texCoords);
	float coverage = DiscCoverage(r);
	if (coverage <= 0.0 || !SkyVisible())
		discard;
	vec3 radiance = colour.rgb * sunDiscBrightness * SunLimbDarkening(min(r, 1.0)) * Loss(PixelDirection());
	float peak = max(radiance.r, max(radiance.g, radiance.b));
	if (peak > sunDiscClamp)
		radiance *= sunDiscClamp / peak;
	outColour = vec4(radiance * brightness * coverage, 0.0);
}

// The samples of the disc that pass the target's depth test are counted.
void PS_SunQuery()
{
	if (length(texCoords) > 1.0)
		discard;
	outColour = vec4(0.0);
}

// A Lambertian sphere lit from lightDirection (the planet's frame): the
// radiance of its surface is albedo x irradiance x cos / pi, with colour the
// albedo times the sun's irradiance; the texture holds half the relative
// albedo, so that mid-grey is the planet's mean.
vec3 LitSphere(vec2 q)
{
	float r2 = dot(q, q);
	vec3 normal = vec3(q, -sqrt(max(0.0, 1.0 - r2)));
	float cosine = max(0.0, dot(normal, normalize(lightDirection.xyz)));
	return colour.rgb * cosine / kPi;
}

void PS_Planet()
{
	float r = length(texCoords);
	float coverage = DiscCoverage(r);
	if (coverage <= 0.0 || !SkyVisible())
		discard;
	vec2 q = texCoords / max(r, 1.0);
	vec3 albedo = 2.0 * SrgbToLinear(texture(sampler2D(flareTexture, clampSamplerState), q * vec2(-0.5, -0.5) + 0.5).rgb);
	outColour = vec4(LitSphere(q) * albedo * Loss(PixelDirection()) * coverage, 0.0);
}

void PS_PlanetUntextured()
{
	float r = length(texCoords);
	float coverage = DiscCoverage(r);
	if (coverage <= 0.0 || !SkyVisible())
		discard;
	outColour = vec4(LitSphere(texCoords / max(r, 1.0)) * Loss(PixelDirection()) * coverage, 0.0);
}

// An unlit sprite: the texture over the square of the radius, times colour.
void PS_Flare()
{
	if (any(greaterThan(abs(texCoords), vec2(1.0))) || !SkyVisible())
		discard;
	vec3 c = SrgbToLinear(texture(sampler2D(flareTexture, clampSamplerState), texCoords * vec2(-0.5, -0.5) + 0.5).rgb);
	outColour = vec4(colour.rgb * discBrightness * c * Loss(PixelDirection()), 0.0);
}
#endif

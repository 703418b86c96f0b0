// The procedural terrain: Lambertian ground under the sky's dominant light
// (the sun, or the moon at night), the sky's light and a lightning strike,
// shadowed by clouds and seen through the atmosphere's loss and inscatter.
// Light is radiometric throughout: the ground's radiance is albedo / pi
// times the irradiance it receives.
#include "Bindings.glsl"
#include "TerrainConstants.sl"
#include "Srgb.glsl"
#include "SkyFade.glsl"
#include "StageInterface.glsl"

TEXTURE_BINDING(0) uniform texture2DArray textureArray;     // layer 0 rock and soil, 1 moss; sRGB albedo
TEXTURE_BINDING(1) uniform texture2D cloudShadowTexture;    // x: light reaching the ground, 0 to 1
TEXTURE_BINDING(2) uniform texture2D lossTexture;           // the view's fades: transmittance by distance and elevation
TEXTURE_BINDING(3) uniform texture2D inscatterTexture;      // radiance scattered in, same coordinates
SAMPLER_BINDING(5) uniform sampler wrapSamplerState;
SAMPLER_BINDING(1) uniform sampler clampSamplerState;

layout(location = 0) VARYING vec3 viewOffset; // world position minus the eye, metres
layout(location = 1) VARYING vec3 worldPosition;

#ifdef VANTO_VERTEX_SHADER
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normalIn;
layout(location = 2) in vec2 texCoordsIn;
layout(location = 3) in float unusedIn;

void VS_Terrain()
{
	// The engine writes the transposed row-major matrix, so column-vector maths applies.
	gl_Position = worldViewProj * vec4(position, 1.0);
	gl_Position.y = -gl_Position.y;
	viewOffset = position - eyePosition.xyz;
	worldPosition = position + 0.0 * (normalIn + vec3(texCoordsIn, unusedIn));
}
#endif

#ifdef VANTO_PIXEL_SHADER
layout(location = 0) out vec4 colour;

const float kPi = 3.14159265;

void PS_Terrain()
{
	// Flat facets: the mesh's normals all point up.
	vec3 n = normalize(cross(dFdx(viewOffset), dFdy(viewOffset)));
	if (n.z < 0.0)
		n = -n;
	vec2 uv = worldPosition.xy / max(textureScale.x, 1.0);
	vec3 rock = SrgbToLinear(texture(sampler2DArray(textureArray, wrapSamplerState), vec3(uv, 0.0)).rgb);
	vec3 moss = SrgbToLinear(texture(sampler2DArray(textureArray, wrapSamplerState), vec3(uv, 1.0)).rgb);
	// Moss on gentle slopes, bare rock on steep ones.
	vec3 albedo = mix(rock, moss, smoothstep(0.75, 0.95, n.z));

	float shadow = 1.0;
	if (cloudShadowStrength > 0.0)
	{
		vec2 st = (worldPosition.xy - cloudShadowOriginScale.xy) / cloudShadowOriginScale.zw;
		float lit = texture(sampler2D(cloudShadowTexture, clampSamplerState), st).x;
		shadow = mix(1.0, lit, cloudShadowStrength);
	}
	vec3 light = mix(moonlight, sunlight, sunShare);
	vec3 irradiance = light * max(dot(n, normalize(lightDir)), 0.0) * shadow;
	// A tilted facet takes the sky's irradiance on level ground as under a
	// sky of even radiance: (1 + n.z) / 2 of it, the ground it sees dark.
	irradiance += skyIrradiance * (0.5 + 0.5 * n.z);
	vec3 toStrike = lightningPosition - worldPosition;
	float strikeDistance2 = max(dot(toStrike, toStrike), 1.0);
	irradiance += lightningColour * max(dot(n, toStrike * inversesqrt(strikeDistance2)), 0.0) / strikeDistance2;
	vec3 radiance = albedo / kPi * irradiance;

	if (aerialPerspective.y > 0.0)
	{
		float d = length(viewOffset);
		float elevationSine = viewOffset.z / max(d, 1e-3);
		vec2 fade = FadeTexelCoordinates(FadeCoordinates(d, aerialPerspective.x, elevationSine), textureSize(sampler2D(lossTexture, clampSamplerState), 0));
		vec3 loss = texture(sampler2D(lossTexture, clampSamplerState), fade).rgb;
		vec3 inscatter = texture(sampler2D(inscatterTexture, clampSamplerState), fade).rgb;
		radiance = radiance * loss + inscatter;
	}
	colour = vec4(radiance, 1.0);
}
#endif

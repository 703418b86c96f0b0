// Rain and snow: six vertices a particle and no vertex buffer. The vertex
// shader places particle gl_VertexIndex / 6 in the box around the camera,
// stretches it from where it was a frame ago to where it is (motion blur
// along the fall and the camera's motion), hides it under the host's rain
// cover and outside the rain map, and lights it: the sun dimmed by the cloud
// shadow, the sky from the skylight cubemap or the sky's irradiance. The
// pixel shader draws the streak's coverage, hidden behind the view's depth,
// premultiplied by its opacity. Light is radiometric throughout.
//
// Defines: SNOW (flakes), CUBEMAP (sky light from the cubemap), NORMAL
// (drops shaded as small spheres), MSAA (multisampled view depth).
#include "Bindings.glsl"
#include "RainConstants.sl"
#include "RainPerViewConstants.sl"
#include "PrecipitationParticles.glsl"
#include "ViewDepth.glsl"
#include "StageInterface.glsl"

TEXTURE_BINDING(0) uniform texture2D depthTexture;
TEXTURE_BINDING(1) uniform texture2DMS depthTextureMS;
TEXTURE_BINDING(2) uniform textureCube cubeTexture;
TEXTURE_BINDING(3) uniform texture2D rainDepthTexture;   // nearest cover from above, 0 where there is none
TEXTURE_BINDING(4) uniform texture2D rainMapTexture;     // x: rain leaving the cloud base
TEXTURE_BINDING(5) uniform texture2D cloudShadowTexture; // x: sunlight through the cloud layer
SAMPLER_BINDING(1) uniform sampler clampSamplerState;
SAMPLER_BINDING(5) uniform sampler wrapSamplerState;
SAMPLER_BINDING(6) uniform sampler pointSamplerState; // depth texels

layout(location = 0) VARYING vec2 streak;                // pixels from the tail along the streak, and across it
layout(location = 1) VARYING vec2 screenTexCoord;        // 0 to 1 over the viewport, y down
layout(location = 2) flat VARYING vec4 shape;            // streak length, drawn radius (px), opacity, view depth (m)
layout(location = 3) flat VARYING vec3 particleRadiance;

#ifdef VANTO_VERTEX_SHADER

// Light reaching a point below the cloud layer along the light's direction.
float CloudShadowAt(vec3 worldPosition)
{
	if ((boundTextures & 4) == 0)
		return 1.0;
	vec3 q = (rainMapMatrix * vec4(worldPosition, 1.0)).xyz;
	vec3 d = (rainMapMatrix * vec4(lightDir, 0.0)).xyz;
	if (q.z < 0.0 && d.z > 1e-4)
		q -= d * (q.z / d.z);
	return textureLod(sampler2D(cloudShadowTexture, wrapSamplerState), q.xy, 0.0).x;
}

// Whether the particle falls here: under a raining part of the cloud base,
// below the base and not under the host's cover.
bool ParticleFalls(uint particle, vec3 worldPosition)
{
	if ((boundTextures & 2) != 0)
	{
		vec3 q = (rainMapMatrix * vec4(worldPosition, 1.0)).xyz;
		if (q.z > 0.0)
			return false;
		float rain = textureLod(sampler2D(rainMapTexture, wrapSamplerState), q.xy, 0.0).x;
		// The amount sets how many particles are drawn; the map thins them where it rains less.
		if (HashToUnit(Hash32(particle + 0x5bd1e995u)) * max(intensity, 1e-3) >= rain)
			return false;
	}
	if ((boundTextures & 1) != 0)
	{
		vec4 r = rainDepthTransform * vec4(worldPosition, 1.0);
		vec3 p = r.xyz / r.w;
		if (all(greaterThanEqual(p.xy, vec2(0.0))) && all(lessThanEqual(p.xy, vec2(1.0))))
		{
			float cover = textureLod(sampler2D(rainDepthTexture, pointSamplerState), p.xy, 0.0).x * rainDepthTextureScale;
			if (p.z < cover)
				return false;
		}
	}
	return true;
}

vec3 SkyRadiance(vec3 direction)
{
	vec3 d = (cubemapTransform * vec4(direction, 0.0)).xyz;
	// The coarsest mips average the sky around the direction.
	float lod = max(float(textureQueryLevels(samplerCube(cubeTexture, clampSamplerState))) - 2.0, 0.0);
	return textureLod(samplerCube(cubeTexture, clampSamplerState), d, lod).rgb;
}

vec3 Lighting(vec3 viewDirection, vec3 worldPosition)
{
	float shadow = CloudShadowAt(worldPosition);
	vec3 sun = lightColour.rgb * shadow;
	// Clouds send part of the light they take from the sun down as sky light.
	float skyShade = mix(1.0, shadow, 0.7);
	vec3 skyIrradianceUp = vec3(skyIrradiance * skyShade);
	vec3 environment = vec3(skyRadiance * skyShade);
#ifdef CUBEMAP
	if ((boundTextures & 8) != 0)
	{
		skyIrradianceUp = kPrecipitationPi * SkyRadiance(vec3(0.0, 0.0, 1.0));
		environment = SkyRadiance(viewDirection);
	}
#endif
#ifdef SNOW
	return brightnessScale * SnowFlakeRadiance(sun, skyIrradianceUp);
#else
	return brightnessScale * RainDropRadiance(sun, environment, dot(normalize(lightDir), viewDirection));
#endif
}

void VS_Particles()
{
	ParticleVertex v = PlaceParticleVertex(uint(gl_VertexIndex));
	vec3 worldPosition = cameraPosition[1].xyz + v.relativePosition;
	if (v.hidden || !ParticleFalls(uint(gl_VertexIndex) / 6u, worldPosition))
	{
		gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
		return;
	}
	streak = v.streak;
	shape = v.shape;
	screenTexCoord = v.screenTexCoord;
	particleRadiance = Lighting(normalize(v.relativePosition), worldPosition);
	gl_Position = v.position;
}
#endif

#ifdef VANTO_PIXEL_SHADER
layout(location = 0) out vec4 colour;

// View depth of the scene at this pixel, metres.
float SceneDepth()
{
	vec2 t = depthViewport.zw + screenTexCoord * depthViewport.xy;
#ifdef MSAA
	float d = texelFetch(sampler2DMS(depthTextureMS, pointSamplerState), TexelAt(t, textureSize(sampler2DMS(depthTextureMS, pointSamplerState))), 0).x;
#else
	float d = texelFetch(sampler2D(depthTexture, pointSamplerState), TexelAt(t, textureSize(sampler2D(depthTexture, pointSamplerState), 0)), 0).x;
#endif
	return ViewDepthFraction(d, depthToDistance) * 250.0 / maxFadeFactor;
}

void PS_Particles()
{
	// Distance from the swept segment: the drop's disc along its path.
	float t = clamp(streak.x, 0.0, shape.x);
	float fromPath = length(vec2(streak.x - t, streak.y));
	float coverage = clamp(shape.y + 0.5 - fromPath, 0.0, 1.0);
	float depth = shape.w;
	// Hidden behind the scene, with a short soft edge.
	float visible = clamp((SceneDepth() - depth) / (0.02 * depth + 0.01), 0.0, 1.0);
	float alpha = clamp(shape.z * coverage * visible, 0.0, 1.0);
	vec3 radiance = particleRadiance;
#ifdef NORMAL
	// A sphere's edge reflects the darker ground more than its middle lets the sky through.
	float r = streak.y / shape.y;
	radiance *= 1.0 - 0.35 * r * r;
#endif
	colour = vec4(radiance * alpha, alpha);
}
#endif

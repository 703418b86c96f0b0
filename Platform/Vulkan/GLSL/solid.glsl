// Lit solid meshes: one directional light and a little ambient. The
// half-transparent test object is lit by the environment cubemap too and
// seen through the air between it and the camera, as the composite fades
// surfaces.
#include "Bindings.glsl"
#include "SolidConstants.sl"
#include "AtmosphericsComposite.glsl"
#include "StageInterface.glsl"

TEXTURE_BINDING(0) uniform textureCube diffuseCubemap; // the light arriving from every direction
TEXTURE_BINDING(1) uniform texture2D loss2dTexture;	 // the air's transmittance by distance and elevation
SAMPLER_BINDING(1) uniform sampler clampSamplerState;

layout(location = 0) VARYING vec3 worldNormal;
layout(location = 1) VARYING vec2 texCoords;
layout(location = 2) VARYING vec3 worldPosition;
layout(location = 3) VARYING float viewDepth; // distance along the view axis

#ifdef VANTO_VERTEX_SHADER
// Locations follow the mesh vertex: position, texture coordinates, normal.
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 texCoordsIn;
layout(location = 2) in vec3 normal;

void VS_Solid()
{
	// The engine writes transposed row-major matrices, so column-vector maths applies.
	gl_Position = worldViewProj * vec4(position, 1.0);
	viewDepth = gl_Position.w;
	gl_Position.y = -gl_Position.y;
	worldNormal = (world * vec4(normal, 0.0)).xyz;
	worldPosition = (world * vec4(position, 1.0)).xyz;
	texCoords = texCoordsIn;
}
#endif

#ifdef VANTO_PIXEL_SHADER
layout(location = 0) out vec4 colour;

const float kPi = 3.14159265;

vec3 SolidRadiance()
{
	vec3 n = normalize(worldNormal);
	float lambert = max(dot(n, normalize(lightDir)), 0.0);
	return lightIrradiance * lambert + vec3(0.05);
}

void PS_Solid()
{
	colour = vec4(SolidRadiance(), 1.0);
}

// Premultiplied by its coverage of one half: a white diffuse surface under
// the light and the environment, dimmed by the air's loss on the way to the
// camera (the light the air scatters in on that way is not added).
void PS_Transparent()
{
	vec3 n = normalize(worldNormal);
	// A low mip of the cubemap stands for the cosine-weighted mean around the normal.
	float lowestMip = float(textureQueryLevels(samplerCube(diffuseCubemap, clampSamplerState)) - 1);
	vec3 environmentIrradiance = kPi * textureLod(samplerCube(diffuseCubemap, clampSamplerState), n, lowestMip).rgb;
	vec3 radiance = (lightIrradiance * max(dot(n, normalize(lightDir)), 0.0) + environmentIrradiance) / kPi;

	// The depth gives the distance along the view axis as a fraction of the
	// fade tables' range; the ray to this point is longer by its length over its depth.
	vec3 toPoint = worldPosition - cameraPosition;
	float pointDistance = length(toPoint);
	float axisFraction = depthToLinFadeDistParams.x / (gl_FragCoord.z * depthToLinFadeDistParams.y + depthToLinFadeDistParams.z);
	float distanceFraction = clamp(axisFraction * pointDistance / max(viewDepth, 1e-3), 0.0, 1.0);
	vec2 fade = FadeTexelCoordinates(FadeTableCoordinates(distanceFraction, toPoint.z / max(pointDistance, 1e-3)), textureSize(sampler2D(loss2dTexture, clampSamplerState), 0));
	vec3 loss = texture(sampler2D(loss2dTexture, clampSamplerState), fade).rgb;
	colour = vec4(0.5 * radiance * loss, 0.5);
}
#endif

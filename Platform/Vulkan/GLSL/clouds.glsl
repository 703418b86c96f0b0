#version 450
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_samplerless_texture_functions : require
// The volumetric cloud layer's once-a-frame volumes.
//
// A cloud volume covers one period of the layer: texture coordinates (u, v, w)
// are the layer's unit coordinates, u east and v north across the layer's
// width from its lower corner, w from the cloud base (0) to the top (1). Each
// texel holds (density, light transmittance, sky transmittance, 1), as the GPU
// cloud generator writes them; the extinction coefficient at a texel is its
// density times `extinction` per metre.
//
// mix_clouds blends the two keyframe volumes of the current subdivision into
// the combined volume (CPU twin: Clouds/CloudVolumeMath.cpp, MixCloudTexel);
// cloud_mip averages a mip down; cloud_shadow integrates the optical depth of
// the combined volume along the sun direction from each point of the cloud
// base (CPU twin: CloudShadowOpticalDepth), alt_cloud_shadow straight up,
// and rain_map marks where rain leaves the cloud base.
#include "Bindings.glsl"
#include "Quad.glsl"
#include "CloudConstants.sl"

TEXTURE_BINDING(0) uniform texture3D cloudDensity;
TEXTURE_BINDING(1) uniform texture3D cloudDensity2;
RW_TEXTURE_BINDING(0, rgba8) uniform writeonly image3D outputTexture3d;
SAMPLER_BINDING(7) uniform sampler cloudSamplerState;

#ifdef VANTO_COMPUTE_SHADER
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
#endif

#ifdef VANTO_VERTEX_SHADER
layout(location = 0) out vec2 texCoord;

void VS_FullScreen()
{
	gl_Position = QuadVertex(gl_VertexIndex, kQuadFullTarget, texCoord);
}
#endif

#ifdef VANTO_PIXEL_SHADER
layout(location = 0) in vec2 texCoord;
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
	float depth = OpticalDepthUp(texCoord, normalize(sun));
	colour = vec4(exp(-depth), depth, 0.0, 1.0);
}

void PS_VerticalCloudShadow()
{
	float depth = OpticalDepthUp(texCoord, vec3(0.0, 0.0, 1.0));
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
		density += DensityAt(vec3(texCoord, band * (float(k) + 0.5) / 4.0));
	density *= 0.25;
	vec2 positionKm = cornerPosKm.xy + texCoord / inverseScales.xy;
	float region = 1.0 - clamp((distance(positionKm, rainCentreKm.xy) - rainRadiusKm) / max(rainRegionEdgeKm, 1e-6), 0.0, 1.0);
	float rain = precipitation * smoothstep(0.05, 0.35, density) * region;
	colour = vec4(rain, density, 0.0, 1.0);
}
#endif

#pragma once
// The maths of the atmospherics renderer's volumes, on the CPU: each function
// has a twin of the same name in Platform/Vulkan/GLSL/AtmosphericsMaths.glsl,
// which the effect "atmospherics" runs, so the two can be read side by side
// and the device tests can hold the GPU to these.
//
// The scattering volume of a view is centred on the camera and aligned with
// the world (x east, y north, z up). Texel (i, j, k) of a g.x x g.y x g.z
// volume holds what the air between the camera and the distance
// maxDistanceKm * (k / (g.z - 1))^2 adds along the direction of azimuth
// 2 pi i / g.x (from north toward east) and elevation asin(1 - 2 j / (g.y - 1))
// (row 0 straight up): the radiance scattered in (the inscatter table's light
// through the phase functions, plus the skylight), and in a second volume the
// loss (transmittance). Loss and inscatter come from the view's fade textures
// (BaseSkyRenderer), whose texel (u, v) holds the tables at distance
// maxDistanceKm u^2 and elevation asin(1 - 2 v).
//
// God rays: the inscatter a segment of the ray adds is scaled by how much of
// the light reaches the segment past the clouds and the planet. The god-ray
// map (godrays_volume) holds, over a square of side 2 * shadowRange centred
// below the camera, the cloud shadow's transmittance at the cloud base; the
// god-ray volume (godrays_accumulation) holds over the same square, from
// altitude 0 up to the cloud top, the light's visibility: the map's value
// where the light ray through the point crosses the cloud base, or inside the
// layer the cloud volume's own light transmittance.
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"
#include "Sky/Float4.h"

#include <functional>
#include <vector>

namespace vanto::sky
{
	using crossplatform::int3;
	using crossplatform::mat4;
	using crossplatform::vec2;
	using crossplatform::vec3;

	// Sub-steps of each texel's distance interval in the god-ray march.
	constexpr int kGodraySubsteps = 4;

	// The world direction of volume column (i, j).
	vec3 ScatteringVolumeDirection(int i, int j, const int3 &g);
	// The distance of volume slice k of depth slices, km.
	float ScatteringVolumeDistanceKm(int k, int depth, float maxDistanceKm);
	// Where a linear sampler (repeating in u) reads the volume for a world
	// direction and a distance.
	vec3 ScatteringVolumeTexCoord(const vec3 &direction, float distanceKm, float maxDistanceKm, const int3 &g);
	// Where a linear sampler reads a fade texture for a distance and the sine of an elevation.
	vec2 FadeTexCoord(float distanceKm, float sinElevation, float maxDistanceKm);

	// The inscatter table's light (x, y, z Rayleigh and Mie together, w the
	// Mie part of x) through the phase functions, per channel, at the cosine
	// of the angle between the view and the light; the sky model's
	// GetPhaseRatio with its Mie multiplier for that inscatter.
	vec3 InscatterPhaseRatio(const float4 &inscatter, float cosine, const vec3 &mieRayleighRatio, float hazeEccentricity);
	// The radiance scattered in: inscatter through the phase functions plus skylight.
	vec3 InscatterRadiance(const float4 &inscatter, const float4 &skylight, float cosine, const vec3 &mieRayleighRatio,
						   float hazeEccentricity);

	// 1 where a point (camera-relative, km) sees the light past the planet, else 0.
	float EarthShadowVisibility(const vec3 &offsetKm, float cameraAltitudeKm, const vec3 &toLight, float planetRadiusKm);

	// The horizontal camera-relative offset (metres) of column (x, y) of the
	// god-ray map and volume of n columns a side over +- range metres.
	vec2 GodraysColumnOffset(int x, int y, int nx, int ny, float rangeMetres);
	// The altitude (km) of layer z of the god-ray volume of depth layers.
	float GodraysLayerAltitudeKm(int z, int depth, float cloudTopKm);
	// Where the light ray through a point (camera-relative horizontal offset
	// in metres, altitude in km, below the cloud base) crosses the base, as
	// a camera-relative horizontal offset in metres.
	vec2 CloudBaseCrossing(const vec2 &offsetMetres, float altitudeKm, float cloudBaseKm, const vec3 &shadowDirection);
	// The cloud layer's unit coordinates of a world position in metres (the
	// cloud shadow record's matrix, as the shaders multiply it).
	vec3 CloudUnitCoordinates(const mat4 &cloudShadowMatrix, const vec3 &worldMetres);

	// What the god-ray passes read, as the device's linear samplers read it
	// (texel centres at (i + 0.5) / n, clamped at the edges, or repeating).
	struct SampledTexture2D
	{
		int width = 0, height = 0;
		std::vector<float4> texels; // row by row
		float4 Sample(float u, float v, bool wrap) const;
	};
	struct SampledTexture3D
	{
		int width = 0, height = 0, depth = 0;
		std::vector<float4> texels; // x fastest, then y, then z
		float4 Sample(float u, float v, float w, bool wrap) const;
	};

	// The inputs of the god-ray passes.
	struct GodraysInputs
	{
		vec3 cameraMetres;
		float rangeMetres = 0.0f;
		float cloudBaseKm = 0.0f, cloudTopKm = 0.0f;
		bool wrap = false;
		mat4 cloudShadowMatrix;
		vec3 shadowDirection;		   // toward the sun, as the cloud shadow follows it
		bool cloudLight = true;		   // the light is the sun, whose cloud shadow this is
		const SampledTexture2D *cloudShadow = nullptr; // (transmittance, optical depth, 0, 1) at the cloud base
		const SampledTexture3D *cloudVolume = nullptr; // (density, light transmittance, sky transmittance, 1)
	};

	// godrays_volume: texel (x, y) of the n.x x n.y god-ray map.
	float GodraysMapTexel(int x, int y, int nx, int ny, const GodraysInputs &in);
	// godrays_accumulation: the visibility of texel (x, y, z) of the god-ray
	// volume of size r, from the map.
	float GodraysVolumeTexel(int x, int y, int z, const int3 &r, const SampledTexture2D &map, const GodraysInputs &in);
	// The cloud visibility at a camera-relative offset (metres) read from
	// the god-ray volume: 1 outside its square or above the cloud top.
	float GodraysVisibility(const vec3 &offsetMetres, const SampledTexture3D &volume, const GodraysInputs &in);

	// The tables along one direction: inscatter, skylight and loss at a distance in km.
	using TableLookup = std::function<float4(float distanceKm)>;
	// The light visibility at a camera-relative offset in km (1 without god rays).
	using VisibilityLookup = std::function<float(const vec3 &offsetKm)>;

	// One column of the scattering volume with god rays: for every slice k
	// the inscatter the segments up to its distance add, each segment's
	// share (the difference of the table between its ends) times the
	// visibility at its middle, kGodraySubsteps segments a slice; with a
	// visibility of 1 everywhere it is the table itself.
	std::vector<float4> GodraysInscatterColumn(const vec3 &direction, int depth, float maxDistanceKm, const TableLookup &inscatter,
											   const VisibilityLookup &visibility);
}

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
// below the camera, the share of the sun's beam the clouds pass to the cloud
// base (from the cloud shadow's optical depth); the
// god-ray volume (godrays_accumulation) holds over the same square, from
// altitude 0 up to the cloud top, the light's visibility: the map's value
// where the light ray through the point crosses the cloud base, or inside the
// layer the cloud volume's own light transmittance; beside it the light the
// clouds above the point pass on diffusely, and where the two are known. The
// beam keeps the light the droplets scatter into their narrow forward peak
// (DeckDirectTransmittance); outside the map the shadow itself is read.
//
// The fades' inscatter already holds the sky's overcast, a cruder shade of
// the same clouds: where the volume knows the clouds' own light, a segment's
// inscatter is taken back to clear air (divided by the overcast's factor
// over the segment), then lit by the beam past the clouds through the phase
// functions and by the clouds' diffuse light, which comes from the whole
// upper hemisphere and is scattered as isotropic light. Elsewhere (past the
// square, by moonlight) the fades stand as they are. Against a reference on
// the sky model's coefficients (tests/support/AirUnderDeck.h) this keeps the
// air under decks from thin broken to thick overcast, high sun and low,
// within 26 % (6 % on average) where the clouds' light is known; the fades'
// overcast alone is off by 40 % to 50 times.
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

	// The radiance scattered in: the inscatter table's light (x, y, z Rayleigh
	// and Mie together, w the Mie part of x) through the phase functions at
	// the cosine of the angle between the view and the light, each channel's
	// Mie part from red's and from blue's in the skylight's w
	// (PhaseWeightedInscatter), plus the skylight.
	vec3 InscatterRadiance(const float4 &inscatter, const float4 &skylight, float cosine, const vec3 &mieRayleighRatio,
						   float hazeEccentricity);

	// The share of the sun's beam that passes a cloud column of the optical
	// depth along the light, with the light the droplets scatter into the
	// narrow forward peak of their phase function (eccentricity g): that
	// light goes on along the beam (delta-Eddington's scaled depth).
	float DeckDirectTransmittance(float slantDepth, float g);
	// The sunlight the column lets through diffusely, per unit irradiance
	// across the beam, as a flux through a level surface below it: what the
	// conservative slab neither reflects nor lets through along the beam
	// (delta-Eddington). The light's height (the sine of its elevation) is mu.
	float DeckDiffuseFlux(float slantDepth, float mu, float g);

	// The share of the light the fades' inscatter has taken from a sample
	// sampleKm along a ray, in the table cell of the ray out to tableKm: the
	// sky model's mean of its overcast layer (amount, base km, thickness km)
	// over the stretch of the cell's segment at the sample's height
	// (AtmosphereModel::GetLayerAverage, as its integrals call it). Longer
	// cells average over more of the layer: the same sample is shaded less.
	float FadesOvercastShade(const vec3 &layer, float cameraAltitudeKm, float sinElevation, float sampleKm, float tableKm, float planetRadiusKm);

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
		float cloudLightAsymmetry = 0.87f;
		const SampledTexture2D *cloudShadow = nullptr; // (transmittance, optical depth, 0, 1) at the cloud base
		const SampledTexture3D *cloudVolume = nullptr; // (density, light transmittance, sky transmittance, 1)
	};

	// godrays_volume: texel (x, y) of the n.x x n.y god-ray map.
	float GodraysMapTexel(int x, int y, int nx, int ny, const GodraysInputs &in);
	// The cloud shadow's optical depth (along the light) at the cloud base
	// at a camera-relative horizontal offset (metres); -1 without clouds there.
	float CloudBaseDepth(const vec2 &offsetMetres, const GodraysInputs &in);
	// The share of the sun's beam (DeckDirectTransmittance) that reaches the
	// cloud base there past the clouds.
	float BeamPastClouds(const vec2 &offsetMetres, const GodraysInputs &in);
	// The diffuse flux (DeckDiffuseFlux) under the clouds above a point
	// (camera-relative horizontal offset in metres, altitude in km below the
	// cloud top): the cloud shadow's optical depth of the column straight
	// above, the part of it above the point inside the layer.
	float DeckDiffuseAbove(const vec2 &offsetMetres, float altitudeKm, const GodraysInputs &in);
	// godrays_accumulation: texel (x, y, z) of the god-ray volume of size r,
	// from the map: (the beam's visibility, the diffuse flux, 1 where the
	// clouds' light is known, else 0).
	vec3 GodraysVolumeTexel(int x, int y, int z, const int3 &r, const SampledTexture2D &map, const GodraysInputs &in);
	// The god-ray volume read at a camera-relative offset (metres): (1, 0, 0)
	// outside its square and above the cloud top.
	vec3 GodraysVisibility(const vec3 &offsetMetres, const SampledTexture3D &volume, const GodraysInputs &in);

	// The light at a segment of a ray: the god-ray volume's (visibility,
	// diffuse flux, known) and the planet's shadow there.
	struct SegmentLight
	{
		vec3 deck{1.0f, 0.0f, 0.0f};
		float earthShadow = 1.0f;
		bool operator==(const SegmentLight &o) const
		{
			return deck.x == o.deck.x && deck.y == o.deck.y && deck.z == o.deck.z && earthShadow == o.earthShadow;
		}
	};

	// The tables along one direction: inscatter, skylight and loss at a distance in km.
	using TableLookup = std::function<float4(float distanceKm)>;
	// The light at a distance (km) along the ray.
	using SegmentLightLookup = std::function<SegmentLight(float distanceKm)>;
	// FadesOvercastShade along the ray: a sample's distance, the table
	// cell's; empty when the sky has no overcast.
	using OvercastLookup = std::function<float(float sampleKm, float tableKm)>;
	// Stretches of a column's slices whose known light is kept apart, to
	// take the fades' overcast of it out again further on.
	constexpr int kGodrayKnownBins = 4;
	// The stretch of slice k of a column of depth slices.
	int GodraysKnownBin(int slice, int depth);

	// What the segments up to a slice add: the inscatter lit by the beam, and that lit by diffuse light.
	struct GodraysInscatter
	{
		float4 direct;
		vec3 diffuse;
	};
	// One column of the scattering volume with god rays: for every slice k
	// the inscatter the segments up to its distance add, kGodraySubsteps
	// segments a slice, each segment's share the difference of the table
	// between its ends. Where the clouds' light is unknown that share is
	// taken as it is, in the planet's shadow or not. Where it is known the
	// share is taken back to clear air (divided by what the fades' overcast
	// left of it) and lit by the beam past the clouds and by their diffuse
	// light. The table of a longer distance shades the same near samples
	// less (FadesOvercastShade), so the differences further on give back
	// some of the overcast of the known samples: that is taken out again.
	// Without clouds (unknown, 1 everywhere) the column is the table itself.
	std::vector<GodraysInscatter> GodraysInscatterColumn(int depth, float maxDistanceKm, const TableLookup &inscatter, const SegmentLightLookup &light,
														 const OvercastLookup &overcast);
	// The radiance of a slice: the beam's inscatter through the phase
	// functions, the diffuse light's isotropic (half of it from the upper
	// hemisphere: 1 / (2 pi) per unit flux), plus the skylight.
	vec3 GodraysInscatterRadiance(const GodraysInscatter &inscatter, const float4 &skylight, float cosine, const vec3 &mieRayleighRatio,
								  float hazeEccentricity);
}

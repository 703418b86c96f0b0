#pragma once
// The CPU twin of the 2D cloud layer's shader maths (Platform/Vulkan/GLSL/
// vanto_clouds_2d.glsl, same names and arithmetic): where a view ray meets
// the layer, the light singly scattered by the sheet, and the layer's
// radiance and transmittance. Units: metres, radiance in the units of the
// sky's irradiance per steradian.
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

#include <vector>

namespace vanto::clouds
{
	using crossplatform::vec3;
	using crossplatform::vec4;

	// Distance t along the unit direction d from the camera to the layer (a
	// sphere planetRadius + base about the planet's centre below the origin,
	// or the plane z = base for radius 0) and the layer's up direction there;
	// false on a miss.
	bool Cloud2DLayerHit(const vec3 &camera, const vec3 &d, float baseMetres, float planetRadius, float &t, vec3 &up);

	// Singly scattered light leaving a slab of vertical optical depth tau
	// toward a viewer at cosine muView from its normal, lit at cosine
	// muLight through optical depth tauLight, per unit irradiance and phase;
	// viewerAcross: the viewer is on the slab's far side from the light.
	float Cloud2DSingleScatter(float tau, float tauLight, float muView, float muLight, bool viewerAcross);

	// The share of the Henyey-Greenstein phase function of eccentricity g in
	// the forward hemisphere of a beam.
	float Cloud2DForwardShare(float g);

	// The delta-Eddington reflectance of a conservative slab lit at cosine
	// muLight: the share of the light's flux sent back to its side.
	float Cloud2DReflectance(float tau, float muLight, float g);

	// The direct light scattered more than once by a conservative slab of
	// vertical optical depth tau lit at cosine muLight, leaving toward a
	// viewer across the slab from the light (viewerAcross) or on its side, as a
	// Lambertian radiance per unit irradiance: what the delta-Eddington
	// fluxes put on that side less what the light scattered once takes of
	// it, also for a grazing beam.
	float Cloud2DMultipleScatter(float tau, float muLight, float g, bool viewerAcross);

	// The direct light at the layer against the light's elevation there,
	// linear between the table's texels: n texels from minElevation (below
	// the layer's horizon, where no light is left) to the zenith, crowded
	// toward the horizon as the sky's light-path columns are.
	vec3 Cloud2DDirectLight(const std::vector<vec3> &table, float minElevation, float elevation);

	// What the layer pass needs to know of the layer and the sky at one point.
	struct Cloud2DLighting
	{
		float extinction = 0.0f; // vertical optical depth at density 1
		float lightAsymmetry = 0.0f;
		float directFactor = 1.0f;
		float indirectFactor = 1.0f;
		vec3 directionToLight{0.0f, 0.0f, 1.0f};
		vec3 sunIrradiance; // the direct light wherever the table is empty
		std::vector<vec3> directLightTable;
		float directLightMinElevation = 0.0f;
		vec3 ambientRadiance;
		vec3 irRadiance;		   // black-body radiance of the ice
		vec3 irIntegrationFactors; // zero but in infrared views, which alone see the emission
		vec3 loss{1.0f, 1.0f, 1.0f};
		vec3 inscatter; // radiance of the air in front, phase functions applied
		float exposure = 1.0f;
	};

	// (radiance times exposure, transmittance) of the sheet seen in direction
	// d, which meets it where its up direction is up, with the density and
	// the density toward the light there.
	vec4 Cloud2DLayerRadiance(const Cloud2DLighting &lighting, const vec3 &d, const vec3 &up, float density, float densityTowardLight);
}

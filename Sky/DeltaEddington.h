#pragma once
// Delta-Eddington fluxes of a conservative plane-parallel cloud slab, shared
// by the 2D cloud layer and the air under a cloud deck. GPU twin:
// Platform/Vulkan/GLSL/DeltaEddington.glsl.

namespace vanto::sky
{
	// The share of the light's flux that a slab of vertical optical depth
	// tau lit at cosine muLight sends back to the light's side.
	float DeltaEddingtonReflectance(float tau, float muLight, float g);
}

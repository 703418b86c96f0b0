#pragma once
// The composite's maths on the CPU, the twin of
// Platform/Vulkan/GLSL/AtmosphericsComposite.glsl: the device tests compare
// the two, and the sky model's own lookups give the inputs.
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"
#include "Sky/Float4.h"

namespace vanto::clouds
{
	using crossplatform::vec2;
	using crossplatform::vec3;
	using crossplatform::vec4;

	// Radiance of the tables' inscatter (light before the phase functions,
	// the Mie part of red in w) toward a view at the cosine from the light.
	vec3 PhaseWeightedInscatter(const sky::float4 &inscatter, float cosine, const vec2 &mieRatioOverRed, float eccentricity);

	// The fade tables' coordinates of a distance fraction and an elevation's sine.
	vec2 FadeTableCoordinates(float distanceFraction, float sineElevation);

	// What the composite adds to the target (xyz, scaled by the exposure as
	// the celestial background below it is) and multiplies it by (w).
	vec4 CompositeOver(const vec4 &cloud, const vec3 &loss, const vec3 &inscatter, bool surface, float exposure);
}

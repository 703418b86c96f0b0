#pragma once
// The composite's maths on the CPU, the twin of
// Platform/Vulkan/GLSL/AtmosphericsComposite.glsl: the device tests compare
// the two, and the sky model's own lookups give the inputs.
#include "Clouds/CloudRaytrace.h"
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"
#include "Sky/Float4.h"

namespace vanto::clouds
{
	using crossplatform::vec2;
	using crossplatform::vec3;
	using crossplatform::vec4;

	// PhaseWeightedInscatter is the cloud raytrace's (Clouds/CloudRaytrace.h).

	// The fade tables' coordinates of a distance fraction and an elevation's sine.
	vec2 FadeTableCoordinates(float distanceFraction, float sineElevation);

	// What the composite adds to the target (xyz, scaled by the exposure as
	// the celestial background below it is) and multiplies it by (w).
	vec4 CompositeOver(const vec4 &cloud, const vec3 &loss, const vec3 &inscatter, bool surface, float exposure);
}

#pragma once
#include "Math/Vector3.h"

namespace vanto::clouds
{
	class NoiseGenerator;

	// CPU density lookups of a cloud grid. Every lookup takes the same four
	// trailing values: the noise phase, the base humidity, an unused value and
	// a divisor of the density. Positions and lengths are in the caller's units.
	class CloudDensityInterface
	{
	public:
		virtual ~CloudDensityInterface() = default;
		// Density integral from a point towards the light, through the cloud box.
		virtual float GetOpticalDepthToLight(float base, float width, float height, const math::Vector3 &position,
											 const math::Vector3 &directionToLight, float phase, float humidity,
											 float reserved, float divisor) const = 0;
		// Density integral along the segment from start to end.
		virtual float GetOpticalDepthAlong(const math::Vector3 &start, const math::Vector3 &end, float phase, float base,
										   float width, float height, float humidity, float reserved,
										   float divisor) const = 0;
		virtual float GetDensityAtPosition(float base, float width, float height, const math::Vector3 &position,
										   float phase, float humidity, float reserved, float divisor) const = 0;
		// The noise whose table the GPU generator copies.
		virtual const NoiseGenerator *GetNoise() const = 0;
	};
}

#pragma once

namespace vanto::sky
{
	struct HazeStruct;

	// Column integrals along a ray that starts at an altitude (km) and rises
	// at an elevation (radians) to the top of the atmosphere.
	class OpticalDepthInterface
	{
	public:
		virtual ~OpticalDepthInterface() = default;
		// GetOpticalLength without a distance limit.
		virtual float GetOpticalLengthToSpace(float elevation, float altitudeKm) = 0;
		// Path length in km weighted by the air density relative to sea level,
		// up to maxDistanceKm (negative: no limit).
		virtual float GetOpticalLength(float elevation, float altitudeKm, float maxDistanceKm) = 0;
		// km of full-density haze along the ray.
		virtual float GetHazeLength(float elevation, float altitudeKm, const HazeStruct &haze) = 0;
		// km of unit-density ozone along the ray.
		virtual float GetOzoneLength(float elevation, float altitudeKm) = 0;
	};
}

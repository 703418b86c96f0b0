#pragma once
#include "Sky/Float4.h"

namespace vanto::sky
{
	// Where a view ray runs relative to the planet's horizon.
	struct HorizonRayStruct
	{
		// True when the ray points at or below the horizon.
		bool belowHorizon;
		// Unit vector perpendicular to the ray in the plane of the ray and the
		// zenith; w carries no meaning.
		float4 tangentUp;
		// (planet radius + altitude) * tangentUp.z / planet radius; 1.1 when
		// the ray is above the horizon.
		float radiusRatio;
		// planet radius * (1 - radius ratio) for a descending ray, else -1e23.
		float depthBelowGroundKm;
		float planetRadiusKm;
		// Distance along the ray to its point nearest the planet's centre.
		float distanceToTangentKm;
	};
}

#pragma once
#include "Clouds/HumidityCallbackInterface.h"

namespace vanto::clouds
{
	// A humidity shape that keeps cloud to a disc in the middle of the grid:
	// radius 0.5 in the lowest eighth of the height and 0.3 times the height
	// fraction above it; full inside 0.7 of the radius, fading to 0 at it.
	class RadialMaskFunction : public HumidityCallbackInterface
	{
	public:
		float GetHumidityMultiplier(float x, float y, float heightFraction) const override;
	};
}

/*
 * Samples a light's four animatable values at one time and passes them to Apply.
 */
#include "Platform/CrossPlatform/Light.h"

namespace vanto::crossplatform
{
	void Light::Update(DeviceContext &deviceContext, double time)
	{
		vec4 colour(red.Evaluate(time), green.Evaluate(time), blue.Evaluate(time), 1.0f);
		Apply(deviceContext, intensity.Evaluate(time), colour);
	}
}

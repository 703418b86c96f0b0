#include "Clouds/DefaultHumidityCallback.h"

namespace vanto::clouds
{
	namespace
	{
		// Limits to [0, 1]; a NaN passes unchanged.
		float Saturate(float t)
		{
			if (t < 0.0f)
				return 0.0f;
			if (t > 1.0f)
				return 1.0f;
			return t;
		}

		// A zero transition turns the blends into steps. Exactly at the step
		// 0/0 has no value; taking 0 there matches the limit of a vanishing
		// positive transition.
		float BlendFactor(float numerator, float transition)
		{
			if (numerator == 0.0f && transition == 0.0f)
				return 0.0f;
			return Saturate(numerator / transition);
		}
	}

	DefaultHumidityCallback::DefaultHumidityCallback() = default;

	float DefaultHumidityCallback::GetHumidityMultiplier(float, float, float h) const
	{
		const float base = GetBaseLayer();
		const float width = GetTransition();
		const float t1 = BlendFactor(h - base, width);
		const float m = GetLowerDensity() * (1.0f - t1) + GetUpperDensity() * t1;
		const float t2 = BlendFactor(1.0f - h, width);
		return m * (0.75f + 0.25f * t2);
	}

	void DefaultHumidityCallback::SetProfile(float baseLayerValue, float transitionValue, float upperDensityValue)
	{
		SetBaseLayer(baseLayerValue);
		SetTransition(transitionValue);
		SetUpperDensity(upperDensityValue);
	}

	DefaultHumidityCallback &GetDefaultHumidityCallback()
	{
		static DefaultHumidityCallback instance;
		return instance;
	}
}

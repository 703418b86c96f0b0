#include "Clouds/DefaultHumidityCallback.h"

#include <thread>

namespace vanto::clouds
{
	namespace
	{
		// Limits to [0, 1]; a NaN passes unchanged.
		float SaturateHumidity(float t)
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
			return SaturateHumidity(numerator / transition);
		}
	}

	DefaultHumidityCallback::DefaultHumidityCallback() = default;

	float DefaultHumidityCallback::GetHumidityMultiplier(float, float, float h) const
	{
		const Profile p = GetProfile();
		const float t1 = BlendFactor(h - p.baseLayer, p.transition);
		const float m = p.lowerDensity * (1.0f - t1) + p.upperDensity * t1;
		const float t2 = BlendFactor(1.0f - h, p.transition);
		return m * (0.75f + 0.25f * t2);
	}

	DefaultHumidityCallback::Profile DefaultHumidityCallback::GetProfile() const
	{
		for (;;)
		{
			const uint32_t before = sequence.load(std::memory_order_acquire);
			if (before & 1u)
			{
				std::this_thread::yield();
				continue;
			}
			const Profile p{baseLayer.load(std::memory_order_relaxed), transition.load(std::memory_order_relaxed),
							upperDensity.load(std::memory_order_relaxed), lowerDensity.load(std::memory_order_relaxed)};
			// The field loads above may not move below the second look at the sequence.
			std::atomic_thread_fence(std::memory_order_acquire);
			if (sequence.load(std::memory_order_relaxed) == before)
				return p;
		}
	}

	template <typename Change>
	void DefaultHumidityCallback::Write(Change change)
	{
		std::lock_guard<std::mutex> lock(writers);
		const uint32_t s = sequence.load(std::memory_order_relaxed);
		sequence.store(s + 1u, std::memory_order_relaxed);
		// The odd sequence is visible before any field changes.
		std::atomic_thread_fence(std::memory_order_release);
		change();
		sequence.store(s + 2u, std::memory_order_release);
	}

	void DefaultHumidityCallback::SetBaseLayer(float value)
	{
		Write([&] { baseLayer.store(value, std::memory_order_relaxed); });
	}

	void DefaultHumidityCallback::SetTransition(float value)
	{
		Write([&] { transition.store(value, std::memory_order_relaxed); });
	}

	void DefaultHumidityCallback::SetUpperDensity(float value)
	{
		Write([&] { upperDensity.store(value, std::memory_order_relaxed); });
	}

	void DefaultHumidityCallback::SetProfile(float baseLayerValue, float transitionValue, float upperDensityValue)
	{
		Write([&] {
			baseLayer.store(baseLayerValue, std::memory_order_relaxed);
			transition.store(transitionValue, std::memory_order_relaxed);
			upperDensity.store(upperDensityValue, std::memory_order_relaxed);
		});
	}

	DefaultHumidityCallback &GetDefaultHumidityCallback()
	{
		static DefaultHumidityCallback instance;
		return instance;
	}
}

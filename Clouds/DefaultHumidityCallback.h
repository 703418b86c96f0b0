#pragma once
#include "Clouds/HumidityCallbackInterface.h"

#include <atomic>

namespace vanto::clouds
{
	// The height profile every cloud layer shares: full density below the base
	// layer, blending to the upper density above it, and fading to three
	// quarters within one transition of the top. The fields are atomic because
	// the one shared instance is written by whichever layer applied a keyframe
	// last and read by every grid computing densities.
	class DefaultHumidityCallback : public HumidityCallbackInterface
	{
	public:
		DefaultHumidityCallback();
		DefaultHumidityCallback(const DefaultHumidityCallback &) = delete;
		DefaultHumidityCallback &operator=(const DefaultHumidityCallback &) = delete;

		float GetHumidityMultiplier(float x, float y, float heightFraction) const override;

		float GetBaseLayer() const { return baseLayer.load(std::memory_order_relaxed); }
		float GetTransition() const { return transition.load(std::memory_order_relaxed); }
		float GetUpperDensity() const { return upperDensity.load(std::memory_order_relaxed); }
		float GetLowerDensity() const { return lowerDensity.load(std::memory_order_relaxed); }
		void SetBaseLayer(float value) { baseLayer.store(value, std::memory_order_relaxed); }
		void SetTransition(float value) { transition.store(value, std::memory_order_relaxed); }
		void SetUpperDensity(float value) { upperDensity.store(value, std::memory_order_relaxed); }
		// Copies the three keyframe values the profile follows.
		void SetProfile(float baseLayerValue, float transitionValue, float upperDensityValue);

		static constexpr float InitialBaseLayer = 0.46f;
		static constexpr float InitialTransition = 0.2f;
		static constexpr float InitialUpperDensity = 0.7f;
		static constexpr float InitialLowerDensity = 1.0f;

	private:
		std::atomic<float> baseLayer{InitialBaseLayer};
		std::atomic<float> transition{InitialTransition};
		std::atomic<float> upperDensity{InitialUpperDensity};
		std::atomic<float> lowerDensity{InitialLowerDensity};
	};

	// The one profile shared by every cloud layer; built on first use (thread-safe).
	DefaultHumidityCallback &GetDefaultHumidityCallback();
}

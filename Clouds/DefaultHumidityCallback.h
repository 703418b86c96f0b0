#pragma once
#include "Clouds/HumidityCallbackInterface.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace vanto::clouds
{
	// The height profile every cloud layer shares: full density below the base
	// layer, blending to the upper density above it, and fading to three
	// quarters within one transition of the top. The one shared instance is
	// written by whichever layer applied a keyframe last and read by every grid
	// computing densities, so a profile is published as one unit: readers
	// never see the fields of two different profiles (a sequence lock; reads
	// take no lock and retry only while a write is under way).
	class DefaultHumidityCallback : public HumidityCallbackInterface
	{
	public:
		struct Profile
		{
			float baseLayer, transition, upperDensity, lowerDensity;
		};

		DefaultHumidityCallback();
		DefaultHumidityCallback(const DefaultHumidityCallback &) = delete;
		DefaultHumidityCallback &operator=(const DefaultHumidityCallback &) = delete;

		float GetHumidityMultiplier(float x, float y, float heightFraction) const override;

		// One profile as a whole.
		Profile GetProfile() const;
		float GetBaseLayer() const { return GetProfile().baseLayer; }
		float GetTransition() const { return GetProfile().transition; }
		float GetUpperDensity() const { return GetProfile().upperDensity; }
		float GetLowerDensity() const { return GetProfile().lowerDensity; }
		void SetBaseLayer(float value);
		void SetTransition(float value);
		void SetUpperDensity(float value);
		// Copies the three keyframe values the profile follows, as one change.
		void SetProfile(float baseLayerValue, float transitionValue, float upperDensityValue);

		static constexpr float InitialBaseLayer = 0.46f;
		static constexpr float InitialTransition = 0.2f;
		static constexpr float InitialUpperDensity = 0.7f;
		static constexpr float InitialLowerDensity = 1.0f;

	private:
		template <typename Change>
		void Write(Change change);

		// Odd while a write is under way; every write moves it on by two.
		std::atomic<uint32_t> sequence{0};
		std::atomic<float> baseLayer{InitialBaseLayer};
		std::atomic<float> transition{InitialTransition};
		std::atomic<float> upperDensity{InitialUpperDensity};
		std::atomic<float> lowerDensity{InitialLowerDensity};
		// Writers come from several layers; one at a time.
		std::mutex writers;
	};

	// The one profile shared by every cloud layer; built on first use (thread-safe).
	DefaultHumidityCallback &GetDefaultHumidityCallback();
}

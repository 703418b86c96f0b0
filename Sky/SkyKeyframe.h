#pragma once
// The state of the sky at one point of the timeline: haze and its height
// distribution, the Mie colour (or automatic Mie from the haze), sun and moon
// directions (or automatic from the ephemeris), the time of day that drives
// them, the sea-level temperature and the colour-storage values of the sky
// tables. Values are reached by property name (case-insensitive) and stored
// in the settings text under their own keys.
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"
#include "Sky/BaseKeyframe.h"
#include "Sky/Float4.h"

namespace vanto::base
{
	class MemoryInterface;
}

namespace vanto::sky
{
	template <typename Owner>
	class PropertyTable;

	class SkyKeyframe : public BaseKeyframe
	{
	public:
		// The interface is accepted for symmetry with the other keyframes and not used.
		explicit SkyKeyframe(base::MemoryInterface *memoryInterface = nullptr);
		// Copies every value, the time, checksum and unique id included.
		SkyKeyframe(const SkyKeyframe &) = default;
		SkyKeyframe &operator=(const SkyKeyframe &) = default;

		// The densest haze a keyframe holds.
		static constexpr float kMaxHaze = 10000.0f;

		// Limits every value into its range, from above first.
		void InitialiseLimits() override;
		// Wrap-around sum over the values; time, HazeEccentricity and the spares are left out.
		int GetChecksum() const override;
		void LoadFromText(crossplatform::TextInput &in) override;
		void SaveToText(crossplatform::TextOutput &out) const override;
		void Save(Output &out) const override;
		bool Load(Input &in, base::MemoryInterface *memoryInterface) override;
		// Every setter clears the checksum, whatever the name. The Mie names
		// are 1000 times the stored values and can't be set while AutoMie is on.
		bool HasFloat(const char *name) const override;
		bool HasInt(const char *name) const override;
		float GetFloat(const char *name) const override;
		void SetFloat(const char *name, float value) override;
		void SetInt(const char *name, int value) override;
		int GetInt(const char *name) const override;
		// "sundirection" and "moondirection" (azimuth, elevation) besides the
		// int and float names; the directions keep the checksum.
		bool HasValue(const char *name) const override;
		void SetValue(const char *name, const float *values) override;
		KeyframeValue GetValue(const char *name) const override;
		void ResetChecksum(int, int) override { checksum = 0; }

		// HazeEccentricity's bits, added to a subdivision record's checksum.
		int GetHazeEccentricityBits() const;

		float daytime = 0.5f;
		float4 Mie{0.0046f, 0.0046f, 0.0046f, 0.0f};
		float Haze = 1.0f;
		float HazeBaseKm = 0.0f;
		float HazeScaleKm = 0.5f;
		float HazeEccentricity = 0.82f;
		float SunAzimuth = 0.0f;
		float SunElevation = 0.0f;
		float MoonElevation = 0.0f;
		float MoonAzimuth = 0.0f;
		float SeaLevelTemperatureK = 288.15f;
		float StoreAsColours = 0.0f; // only ever 0 or 1
		crossplatform::vec3 Horizon{0.0f, 0.0f, 0.0f};
		crossplatform::vec3 Zenith{0.0f, 0.0f, 0.0f};
		crossplatform::vec3 spare1{1.0f, 1.0f, 1.0f};
		crossplatform::vec3 spare2{1.0f, 1.0f, 1.0f};
		bool AutoMie = true;
		bool automaticSunPosition = true;
		bool automaticMoonPosition = true;

		// The names, values and text keys behind the by-name operations.
		static const PropertyTable<SkyKeyframe> &Properties();

	private:
		void SetMieComponent(float &component, float value);
	};
}

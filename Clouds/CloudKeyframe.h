#pragma once
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"
#include "Sky/BaseKeyframe.h"

#include <map>

namespace vanto::crossplatform
{
	class TextInput;
	class TextOutput;
}
namespace vanto::sky
{
	template <typename Owner>
	class PropertyTable;
}

namespace vanto::clouds
{
	// A circle at the cloud base where the renderer removes cloud.
	struct Mask
	{
		float x = 0.0f;		 // km
		float y = 0.0f;		 // km
		float radius = 0.0f; // km
		float thickness = 0.0f;
	};

	// Where precipitation falls when it is limited to a region.
	struct PrecipitationRegion
	{
		bool regional = false;
		// The region moves with the cloud offsets.
		bool lockToClouds = true;
		float rainCentreXKm = 0.0f;
		float rainCentreYKm = 0.0f;
		float rainRadiusKm = 50.0f;
		float rainEffectStrength = 0.0f;
		float edge = 0.1f;
	};

	// The state of one cloud layer at one time of day: coverage, placement,
	// wind, lighting, noise shape, precipitation and masks. Values are read and
	// written by property name (ASCII case-insensitive) and saved under text keys.
	class CloudKeyframe : public sky::BaseKeyframe
	{
	public:
		CloudKeyframe();
		CloudKeyframe(const CloudKeyframe &) = default;
		CloudKeyframe &operator=(const CloudKeyframe &) = default;
		~CloudKeyframe() override = default;

		// Sum of the bit patterns of the values that shape the cloud volume.
		int GetChecksum() const override;

		bool HasFloat(const char *name) const override;
		bool HasInt(const char *name) const override;
		float GetFloat(const char *name) const override;
		// Any name clears the checksum, known or not.
		void SetFloat(const char *name, float value) override;
		void SetInt(const char *name, int value) override;
		int GetInt(const char *name) const override;
		// The names, values and text keys behind the operations above.
		static const sky::PropertyTable<CloudKeyframe> &Properties();

		void SaveToText(crossplatform::TextOutput &out) const override;
		// Keys that are absent leave their fields unchanged.
		void LoadFromText(crossplatform::TextInput &in) override;
		// Its own chunk (no bare keyframe record before it); the id, offsets,
		// masks and regional precipitation are not stored.
		void Save(sky::Output &out) const override;
		bool Load(sky::Input &in, base::MemoryInterface *memoryInterface) override;

		void SetMask(int id, const Mask &mask);
		const Mask *GetMask(int id) const;
		const std::map<int, Mask> &GetMasks() const { return masks; }

		// Centre of the precipitation region in km, moved with the clouds when locked to them.
		crossplatform::vec2 GetRainCentreKm() const;

		float cloudiness = 0.75f;
		float distributionBaseLayer = 0.24f;
		float distributionTransition = 0.2f;
		float upperDensity = 0.7f;
		float windSpeed = 0.0f;		// metres per second
		float windDirection = 0.0f; // radians
		float cloudBase = 3.0f;		// km
		float cloudHeight = 5.0f;	// km
		float cloudWidth = 50.0f;	// km
		float directLight = 1.0f;
		float indirectLight = 0.6f;
		float ambientLight = 1.0f;
		float lightAsymmetry = 0.87f;
		int octaves = 3;
		float persistence = 0.55f;
		float fractalAmplitude = 2.4f;
		float fractalWavelength = 26.0f;
		float edgeSharpness = 0.1f;
		float churn = 1.0f;
		float extinction = 0.003f;
		float precipitation = 0.0f;
		float rainToSnow = 0.0f;
		float precipitationWindEffect = 0.25f;
		float precipitationWaver = 0.7f;
		float diffusivity = 0.01f;
		float godrayStrength = 0.5f;
		float baseNoiseFactor = 0.5f;
		float offsetx = 0.0f; // metres
		float offsety = 0.0f; // metres
		// The octave count as a float, written only by interpolation.
		float fractionalOctaves = 0.0f;
		float simulation = 0.0f;
		float WorleyNoise = 0.0f;
		float WorleyScale = 9.0f;
		float EdgeWorleyNoise = 0.0f;
		float EdgeWorleyScale = 30.0f;
		std::map<int, Mask> masks;
		PrecipitationRegion precipitationRegion;
	};
}

#pragma once
#include "Base/MemoryInterfaceAllocator.h"
#include "Clouds/CloudGeneratorParameters.h"
#include "Clouds/CloudKeyframe.h"
#include "Clouds/CloudSubdivisionState.h"
#include "Clouds/CloudVolume.h"
#include "Clouds/HumidityCloudNode.h"
#include "Clouds/Lightning.h"
#include "Clouds/Storm.h"
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"
#include "Sky/BaseKeyframer.h"
#include "Sky/CloudOvercastInterface.h"

#include <map>
#include <vector>

namespace vanto::math
{
	class RandomNumberGenerator;
}
namespace vanto::sky
{
	class SkyInterface;
	template <typename Owner>
	class PropertyTable;
}

namespace vanto::clouds
{
	// One cloud layer, volumetric or 2D: its keyframes on the timeline, the
	// settings that hold for the whole layer, its storms, cloud volumes and
	// cellular grid, the ring of smoothed slot keyframes the GPU generator
	// builds volumes from, and the interpolated state of the current time.
	class CloudKeyframer : public sky::CloudOvercastInterface, public sky::BaseKeyframer
	{
	public:
		using Storm = clouds::Storm;

		CloudKeyframer(base::MemoryInterface *memoryInterface, bool is2D);
		~CloudKeyframer() override;
		CloudKeyframer(const CloudKeyframer &) = delete;
		// Copies the keyframes (values and ids), the loop settings and the grid settings only.
		CloudKeyframer &operator=(const CloudKeyframer &other);

		// ---- Overcast and grid (the overcast interface part) ----
		crossplatform::vec3 GetOvercast(double time) const override;
		virtual uint32_t GetGridMemoryUsage() const;

		// ---- Settings and properties by name ----
		bool HasFloat(const char *name) const override;
		float GetFloat(const char *name) const override;
		bool HasInt(const char *name) const override;
		int GetInt(const char *name, const float *params = nullptr) const override;
		void SetInt(const char *name, int value) override;
		float GetDefaultFloat(const char *name) const override;
		int GetDefaultInt(const char *name) const override;
		void SetFloat(const char *name, float value) override;
		// The names, values, limits and text keys behind the operations above.
		static const sky::PropertyTable<CloudKeyframer> &Properties();
		// Restores a fresh layer: no keyframes, no storms, default grid and settings.
		void SetDefaults();
		void SaveToText(crossplatform::TextOutput &out, bool withKeyframes) const override;
		void LoadFromText(crossplatform::TextInput &in) override;
		// The keyframer chunk, then the layer's chunk with the keyframes again
		// and the grid and shadow settings.
		void Save(sky::Output &out) const override;
		bool Load(sky::Input &in) override;
		void SetSecondsPerDay(float seconds);
		float GetSecondsPerDay() const { return secondsPerDay; }
		bool Is2D() const { return is2D; }
		float GetChurnPhase() const { return churnPhase; }

		// ---- Keyframes ----
		// With no keyframes the lookups give the clear keyframe (cloudiness 0), never null.
		const CloudKeyframe *GetKeyframe(int index) const override;
		CloudKeyframe *GetKeyframe(int index) override;
		CloudKeyframe *CreateKeyframe(float time) override;
		CloudKeyframe *AppendLoadedKeyframe(float time) override;
		void SortKeyframes() override;
		int GetNumKeyframes() const override;
		// Removes the keyframe when the index is valid; the ring follows the list either way.
		void DeleteKeyframe(int index);
		void RefreshWindOffsets();
		void CreateEvenlySpacedKeyframes(int count, float range);
		// The keyframe edits by name go to: the next one after the current time.
		CloudKeyframe *GetNextModifiableKeyframe();
		const CloudKeyframe &GetDefaultKeyframe() const { return defaultKeyframe; }

		// ---- Storms ----
		Storm *AddStorm(float startTime, float endTime, crossplatform::vec2 centreKm, float radiusKm);
		Storm *GetStormAtTime(float t);
		const Storm *GetStormAtTime(float t) const;
		Storm *GetStormByUniqueId(int id);
		Storm *GetStorm(int index);
		int GetNumStorms() const { return int(storms.size()); }
		void DeleteStorm(int index);
		LightningProperties GetLightningProperties(float time, float realTime) const;
		// Writes the current strike into out[0] when there is one to draw; n is the array's size.
		bool GetLightningStrikes(LightningStrikeRecord *out, int n, float time, float realTime) const;

		// ---- Cloud volumes ----
		void SetCloudVolume(int id, int type, const float transform[16], const float extents[3], crossplatform::vec2 value);
		void RemoveCloudVolume(int id);
		const std::map<int, CloudVolume> &GetCloudVolumes() const { return cloudVolumes; }
		const std::map<int, CloudAffector> &GetCloudAffectors() const { return cloudAffectors; }
		// The affector of that id, made all zero when there was none.
		CloudAffector &GetCloudAffector(int id) { return cloudAffectors[id]; }

		// ---- Time, interpolation and the ring ----
		void Update(float time);
		CloudKeyframe *GetInterpolatedKeyframe() override { return &interpolatedKeyframe; }
		const CloudKeyframe &GetInterpolatedCloudKeyframe() const { return interpolatedKeyframe; }
		CloudKeyframe *GetSubdivisionKeyframe(int i) override;
		const CloudKeyframe *GetSubdivisionKeyframe(int i) const override;
		void AdvanceSubdivisions() override;
		void RetreatSubdivisions() override;
		void UpdateSubdivisionSlot(int i) override;
		void OnNumSubdivisionsChanged() override;
		bool IsKeyframeInUse(int index) const override;
		int GetChecksum() const override;
		void Reset();
		void InvalidateSubdivisions();
		void InterpolateKeyframe(CloudKeyframe &out, const CloudKeyframe &k1, const CloudKeyframe &k2, float f) const;
		void InterpolateKeyframeAtItsTime(CloudKeyframe &k) const;
		void UpdateInterpolatedKeyframe(CloudKeyframe &k);
		int GetChangeStamp() const;
		void ApplyKeyframeToGrid(const CloudKeyframe *k);
		void CheckWindOffsets();
		void RecalculateOffsets();
		void ApplyWindHeadingToEditableKeyframe();
		int GetWindStamp() const;
		int IncrementChangeCounter() { return ++changeCounter; }
		const CloudSubdivisionState &GetSubdivisionState(int slot) const { return subdivisionStates[slot]; }
		crossplatform::vec2 GetLoopWindOffset() const { return loopWindOffset; }

		// The sky that gives the light directions and the air temperature; may be null.
		void SetSkyInterface(sky::SkyInterface *sky) { skyInterface = sky; }
		sky::SkyInterface *GetSkyInterface() const { return skyInterface; }

		// ---- Generation parameters and layer queries ----
		CloudGeneratorParameters GetGeneratorParameters(int i);
		CloudGeneratorParameters GetInterpolatedGeneratorParameters() const;
		void GetGridSize(unsigned &width, unsigned &length, unsigned &height);
		math::Vector3 GetCloudCornerPos() const;
		math::Vector3 GetCloudOffset() const;
		math::Vector3 GetCloudOriginOffset() const { return originOffset; }
		void ShiftCloudOrigin(const math::Vector3 &from, const math::Vector3 &to);
		float GetPrecipitationAtPosition(const math::Vector3 &position) const;
		float GetOpticalDepth(const math::Vector3 &position, const math::Vector3 &direction, float time) const;
		float GetTransmittance(const math::Vector3 &position, const math::Vector3 &direction) const;
		CloudGridInterface *GetCloudGridInterface() { return &cloudGrid; }
		const CloudGridInterface *GetCloudGridInterface() const { return &cloudGrid; }
		CloudDensityInterface *GetCloudGridDensityInterface() { return densityInterface; }
		const CloudDensityInterface *GetCloudGridDensityInterface() const { return densityInterface; }
		GridSizeInterface *GetCloudGridSizeInterface() { return sizeInterface; }
		const GridSizeInterface *GetCloudGridSizeInterface() const { return sizeInterface; }
		HumidityCloudNode &GetCloudGrid() { return cloudGrid; }
		const HumidityCloudNode &GetCloudGrid() const { return cloudGrid; }

		// ---- Plain accessors of the stored settings ----
		float GetWindSpeed() const { return windSpeed; }
		float GetWindHeadingDegrees() const { return windHeadingDegrees; }
		void SetWindSpeed(float v) { windSpeed = v; }
		void SetWindHeadingDegrees(float v) { windHeadingDegrees = v; }
		bool GetOverrideWind() const { return OverrideWind; }
		void SetOverrideWind(bool v) { OverrideWind = v; }
		bool IsVisible() const { return Visible; }
		// The raytrace shows the grid's cells as they are, without the edge noise.
		bool GetGridRendering() const { return RenderMode != 0; }
		void SetVisible(bool v) { Visible = v; }
		int GetRenderMode() const { return RenderMode; }
		void SetRenderMode(int v) { RenderMode = v; }
		float GetEdgeNoisePersistence() const { return EdgeNoisePersistence; }
		void SetEdgeNoisePersistence(float v) { EdgeNoisePersistence = v; }
		int GetEdgeNoiseOctaves() const { return EdgeNoiseOctaves; }
		void SetEdgeNoiseOctaves(int v);
		int GetEdgeNoiseFrequency() const { return EdgeNoiseFrequency; }
		void SetEdgeNoiseFrequency(int v) { EdgeNoiseFrequency = v; }
		int GetEdgeNoiseTextureSize() const { return EdgeNoiseTextureSize; }
		void SetEdgeNoiseTextureSize(int v) { EdgeNoiseTextureSize = v; }
		int GetDefaultNumSlices() const { return DefaultNumSlices; }
		void SetDefaultNumSlices(int v) { DefaultNumSlices = v; }
		bool GetExplicitOffsets() const { return ExplicitOffsets; }
		void SetExplicitOffsets(bool v) { ExplicitOffsets = v; }
		float GetCloudShadowStrength() const { return CloudShadowStrength; }
		void SetCloudShadowStrength(float v);
		float GetCloudShadowRange() const { return CloudShadowRange; }
		void SetCloudShadowRange(float v);
		int GetShadowTextureSize() const { return ShadowTextureSize; }
		void SetShadowTextureSize(int v) { ShadowTextureSize = v; }
		int GetGodraysSteps() const { return GodraysSteps; }
		void SetGodraysSteps(int v) { GodraysSteps = v; }
		float GetMaxCloudDistanceKm() const { return MaxCloudDistanceKm; }
		void SetMaxCloudDistanceKm(float v);
		int GetMaxPrecipitationParticles() const { return MaxPrecipitationParticles; }
		void SetMaxPrecipitationParticles(int v);
		float GetPrecipitationThresholdKm() const { return PrecipitationThresholdKm; }
		void SetPrecipitationThresholdKm(float v);
		float GetPrecipitationRadiusMetres() const { return PrecipitationRadiusMetres; }
		void SetPrecipitationRadiusMetres(float v);
		float GetRainFallSpeedMS() const { return RainFallSpeedMS; }
		void SetRainFallSpeedMS(float v);
		float GetSnowFallSpeedMS() const { return SnowFallSpeedMS; }
		void SetSnowFallSpeedMS(float v);
		float GetRainDropSizeMm() const { return RainDropSizeMm; }
		void SetRainDropSizeMm(float v);
		float GetSnowFlakeSizeMm() const { return SnowFlakeSizeMm; }
		void SetSnowFlakeSizeMm(float v);
		float GetVorticityConfinement() const { return VorticityConfinement; }
		void SetVorticityConfinement(float v);
		float GetViscosity() const { return Viscosity; }
		void SetViscosity(float v);

	private:
		// A keyframe with the default keyframe's values and a fresh id, at this time.
		CloudKeyframe *NewDefaultKeyframe(float time);
		friend struct CloudKeyframerSettings;
		// The width of the first keyframe (0 with none), and a width for all.
		float FirstCloudWidthKm() const;
		void SetCloudWidthKm(float km);

		void RefreshSubdivision(int slot, const sky::SubdivisionState &s, int i);
		void PrepareSubdivision(int slot);
		void EnsureSubdivisionCapacity();
		void UpdateSlotProgress(int j);
		void DeleteAllStorms();
		// Deletes every keyframe through the memory interface.
		void ClearKeyframes();
		// Destroys the keyframe at position i of the list.
		CloudKeyframe *CloudKeyframeAt(size_t i) const { return static_cast<CloudKeyframe *>(keyframes[i]); }

		float secondsPerDay = 86400.0f;
		bool is2D;
		float windSpeed = 0.0f;
		float windHeadingDegrees = 0.0f;
		bool OverrideWind = false;
		float overcastScale = 3.0f;
		bool Visible = true;
		int RenderMode = 0;
		float EdgeNoisePersistence = 0.63f;
		int EdgeNoiseOctaves = 3;
		int EdgeNoiseFrequency = 4;
		int EdgeNoiseTextureSize = 32;
		int DefaultNumSlices = 200;
		float churnPhase = 0.0f;
		bool ExplicitOffsets = false;
		float CloudShadowStrength = 0.5f;
		float CloudShadowRange = 100.0f;
		int ShadowTextureSize = 16;
		int GodraysSteps = 30;
		float MaxCloudDistanceKm = 300.0f;
		int MaxPrecipitationParticles = 216000;
		float PrecipitationThresholdKm = 0.2f;
		float PrecipitationRadiusMetres = 6.0f;
		float RainFallSpeedMS = 6.0f;
		float SnowFallSpeedMS = 1.0f;
		float RainDropSizeMm = 2.5f;
		float SnowFlakeSizeMm = 7.0f;
		float VorticityConfinement = 0.0f;
		float Viscosity = 0.0f;
		std::vector<Storm *, base::MemoryInterfaceAllocator<Storm *>> storms;
		std::map<int, CloudAffector> cloudAffectors;
		CloudGeneratorParameters generatorParameters[4];
		std::map<int, CloudVolume> cloudVolumes;
		HumidityCloudNode cloudGrid;
		CloudDensityInterface *densityInterface = nullptr;
		GridSizeInterface *sizeInterface = nullptr;
		CloudKeyframe interpolatedKeyframe;
		CloudKeyframe *smoothingFrom = nullptr;
		CloudKeyframe *smoothingTo = nullptr;
		int windStamp = 0;
		CloudKeyframe defaultKeyframe;
		CloudKeyframe clearKeyframe;
		sky::SkyInterface *skyInterface = nullptr;
		CloudSubdivisionState subdivisionStates[sky::SubdivisionRing::kSlots];
		float lastUpdateTime = 0.0f;
		int changeCounter = 0;
		int checksumSnapshot = 0;
		math::RandomNumberGenerator *random = nullptr;
		math::Vector3 originOffset{0.0f, 0.0f, 0.0f};
		crossplatform::vec2 loopWindOffset{0.0f, 0.0f};
		CloudKeyframe workingFrom;
		CloudKeyframe workingTo;
	};
}

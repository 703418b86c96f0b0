#pragma once
#include "Clouds/Lightning.h"
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

#include <map>

namespace vanto::crossplatform
{
	class TextInput;
	class TextOutput;
}
namespace vanto::math
{
	class RandomNumberGenerator;
}
namespace vanto::sky
{
	template <typename Owner>
	class PropertyTable;
}

namespace vanto::clouds
{
	// A region of the map and an interval of the timeline in which lightning
	// strikes. Strikes come one per time slot from a generator reseeded before
	// every use, so the same time always gives the same strike whatever order
	// storms are updated in.
	class Storm
	{
	public:
		// The generator is the layer's, borrowed and shared by its storms.
		explicit Storm(math::RandomNumberGenerator *random);

		// Properties by name (ASCII case-insensitive); unknown names read as 0
		// and are ignored when set.
		bool HasFloat(const char *name) const;
		float GetFloat(const char *name) const;
		void SetFloat(const char *name, float value);
		bool HasInt(const char *name) const;
		int GetInt(const char *name) const;
		void SetInt(const char *name, int value);
		float GetDefaultFloat(const char *name) const;
		int GetDefaultInt(const char *name) const;
		// The names, values and text keys behind the operations above.
		static const sky::PropertyTable<Storm> &Properties();

		void SaveToText(crossplatform::TextOutput &out) const;
		void LoadFromText(crossplatform::TextInput &in);

		// Returns the new strike's id (the first is 2).
		int AddStrike(float startTime, const crossplatform::vec3 &startPos, const crossplatform::vec3 &endPos,
					  bool cloudToCloud, float duration, float buildUpTime);
		// Adds the strike of the current slot unless it is already over.
		void SpawnLightning(float cloudBaseKm, float time, float realTimeSeconds);
		// Removes at most one finished (or far future) strike.
		void PruneStrikes(float time, float realTimeSeconds);
		// Start of the strike of slot n, placed so that it ends inside its slot.
		float GetStrikeStartTime(int64_t n) const;
		float GetCurrentStrikeStartTime(float time, float realTimeSeconds) const;
		// The strike with the lowest id, or a zero strike.
		Strike GetFirstStrike() const;
		LightningProperties FillLightningProperties(float time, float realTimeSeconds) const;
		const std::map<int, Strike> &GetStrikes() const { return strikes; }
		// False when strikes cannot be timed (no positive frequency).
		bool HasStrikeSlots() const;

		math::RandomNumberGenerator *random;
		crossplatform::vec2 centreKm{0.0f, 0.0f};
		float radiusKm = 10.0f;
		float start_time = 0.0f;
		float end_time = 1.0f;
		bool realTime = true;
		float sheet = 0.5f;
		float strikeFrequencyPerSecond = 0.5f;
		float strikeDurationSeconds = 0.5f;
		float strikeThicknessMetres = 0.03f;
		float roughness = 0.2f;
		float motion = 0.0f;
		int seed = 1;
		int numLevels = 2;
		int numBranches = 2;
		float branchAngleDegrees = 45.0f;
		crossplatform::vec3 colour{1.0f, 0.8f, 0.8f};
		float maxRadiance = 1000.0f;
		float minPixelWidth = 1.5f;
		int uniqueId = -1;
		int nextStrikeId = 1;
		std::map<int, Strike> strikes;

	private:
		// The storm's clock: now, the strike duration and the slot length, in
		// days for a game-time storm and seconds for a real-time one.
		double Now(float time, float realTimeSeconds) const;
		double StrikeDuration() const;
		double SlotLength() const;
		int64_t CurrentSlot(float time, float realTimeSeconds) const;
	};
}

#pragma once
// The records a sky table generator makes one ring slot's loss, inscatter
// and skylight tables from: the slot's sky, the atmosphere model's tables,
// and the infrared settings.
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"
#include "Sky/Float4.h"
#include "Sky/HazeStruct.h"

#include <cstdint>

namespace vanto::sky
{
	// Every field has a value before it is filled (zeros, no cloud deck): a
	// record built by hand compares equal to itself, where a stray NaN would
	// make a generator restart its slot on every frame.
	struct SkyGeneratorParameters
	{
		int32_t numElevations = 0;
		int32_t numDistances = 0;
		int32_t numAltitudes = 0;
		float minAltitudeKm = 0.0f;
		float maxAltitudeKm = 0.0f;
		float maxDistanceKm = 0.0f;
		// Cells the generator is to have filled for this slot.
		int32_t fillLimit = 0;
		// The slot restarts when this differs from the checksum its tables were made for.
		int32_t keyframeChecksum = 0;
		float storeAsColours = 0.0f;
		float4 sunIrradiance{0.0f, 0.0f, 0.0f, 0.0f};
		float4 starlight{0.0f, 0.0f, 0.0f, 0.0f};
		crossplatform::vec3 directionToSun{0.0f, 0.0f, 0.0f};
		crossplatform::vec3 directionToMoon{0.0f, 0.0f, 0.0f};
		HazeStruct hazeStruct;
		float4 ozone{0.0f, 0.0f, 0.0f, 0.0f};
		float shadowAltitudeKm = 0.0f;
		// Moon colour times albedo times the moon's illumination factor.
		crossplatform::vec3 moonIrradiance{0.0f, 0.0f, 0.0f};
		float sunRadiusRadians = 0.0f;
		float moonRadiusRadians = 0.0f;
		crossplatform::vec3 horizon{0.0f, 0.0f, 0.0f};
		crossplatform::vec3 zenith{0.0f, 0.0f, 0.0f};
		// The cloud deck that shades the air below it: (amount, base km,
		// thickness km), as the keyframer's overcast; none by default.
		crossplatform::vec3 overcast{0.0f, 0.0f, 1.0f};
	};

	// Borrowed views of the atmosphere model's precomputed tables.
	struct AtmosphereTables
	{
		const float4 *densityTable = nullptr;
		const float4 *lightPathTable = nullptr;
		const float4 *blackBodyTable = nullptr;
		int32_t tableSize = 0;
		float atmosphereThicknessKm = 0.0f;
		int32_t tablesVersion = 0;
		float planetRadiusKm = 0.0f;
	};

	struct InfraredParameters
	{
		float emissivity = 0.0f;
		float seaLevelTemperatureK = 288.15f;
	};
}

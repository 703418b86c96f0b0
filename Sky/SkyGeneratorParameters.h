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
	struct SkyGeneratorParameters
	{
		int32_t numElevations;
		int32_t numDistances;
		int32_t numAltitudes;
		float minAltitudeKm;
		float maxAltitudeKm;
		float maxDistanceKm;
		// Cells the generator is to have filled for this slot.
		int32_t fillLimit;
		// The slot restarts when this differs from the checksum its tables were made for.
		int32_t keyframeChecksum;
		float storeAsColours;
		float4 sunIrradiance;
		float4 starlight;
		crossplatform::vec3 directionToSun{0.0f, 0.0f, 0.0f};
		crossplatform::vec3 directionToMoon{0.0f, 0.0f, 0.0f};
		HazeStruct hazeStruct;
		float4 ozone;
		float shadowAltitudeKm;
		// Moon colour times albedo times the moon's illumination factor.
		crossplatform::vec3 moonIrradiance{0.0f, 0.0f, 0.0f};
		float sunRadiusRadians;
		float moonRadiusRadians;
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

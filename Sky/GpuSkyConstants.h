#pragma once
// The constant block of the "vanto_gpu_sky" effect: one ring slot's sky, the
// atmosphere's geometry and the range of columns a dispatch works on. Its
// fields and offsets are those of GpuSkyConstants.sl.
#include "Platform/CrossPlatform/BufferRecordTable.h"
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

#include <cstddef>

namespace vanto::sky
{
	struct GpuSkyConstants
	{
		static constexpr int bindingIndex = 8;
		crossplatform::vec2 texSize;   // (numAltitudes, numElevations)
		crossplatform::vec2 tableSize; // of the atmosphere's tables
		crossplatform::uint3 threadOffset; // first column (or light-table texel); y the ring slot in the light-table pass
		float emissivity;
		crossplatform::vec3 moonDirection;
		// The cloud deck that shades the air below it, in three of the
		// block's spare floats: amount, base (km) and thickness (km).
		float overcastAmount;
		float half;
		float overcastBaseKm;
		float maxAltitudeKm;
		float planetRadiusKm;
		float tableAtmosphereThicknessKm;
		float hazeBaseKm;
		float hazeScaleKm;
		float seaLevelTemperatureK;
		crossplatform::vec3 rayleigh; // per km at sea level
		float atmosphereThicknessKm;
		crossplatform::vec3 hazeMie; // haze amount times the Mie coefficients, per km
		float overcastThicknessKm;
		crossplatform::vec3 ozone; // ozone strength times the base ozone absorption, per km
		float sunRadiusRadians;
		crossplatform::vec3 sunIrradiance;
		float maxDistanceKm;
		crossplatform::vec3 sunDirection;
		float hazeEccentricity;
		crossplatform::vec3 secondaryIrradiance; // light added to every skylight sample
		float reserved3;
		crossplatform::vec3 mieRayleighRatio;
		float minAltitudeKm;
		crossplatform::vec4 texCoordRange;
		float reserved4;
		float storeAsColours;
		float reserved5;
		float lightTableAltitudeKm;
		crossplatform::uint3 tableDimensions; // (altitudes, elevations, distances); (width, 3, 4) for the light table
		float reserved6;
		crossplatform::vec3 moonIrradiance;
		float moonRadiusRadians;
		crossplatform::vec3 zenith;
		float reserved7;
		crossplatform::vec3 horizon;
		float reserved8;
	};

	VANTO_CHECK_CONSTANT_BUFFER_RECORD(GpuSkyConstants);
	static_assert(offsetof(GpuSkyConstants, threadOffset) == 16 && offsetof(GpuSkyConstants, emissivity) == 28);
	static_assert(offsetof(GpuSkyConstants, moonDirection) == 32 && offsetof(GpuSkyConstants, half) == 48);
	static_assert(offsetof(GpuSkyConstants, overcastAmount) == 44 && offsetof(GpuSkyConstants, overcastBaseKm) == 52 &&
				  offsetof(GpuSkyConstants, overcastThicknessKm) == 108);
	static_assert(offsetof(GpuSkyConstants, maxAltitudeKm) == 56 && offsetof(GpuSkyConstants, seaLevelTemperatureK) == 76);
	static_assert(offsetof(GpuSkyConstants, rayleigh) == 80 && offsetof(GpuSkyConstants, atmosphereThicknessKm) == 92);
	static_assert(offsetof(GpuSkyConstants, hazeMie) == 96 && offsetof(GpuSkyConstants, ozone) == 112);
	static_assert(offsetof(GpuSkyConstants, sunRadiusRadians) == 124 && offsetof(GpuSkyConstants, sunIrradiance) == 128);
	static_assert(offsetof(GpuSkyConstants, maxDistanceKm) == 140 && offsetof(GpuSkyConstants, sunDirection) == 144);
	static_assert(offsetof(GpuSkyConstants, hazeEccentricity) == 156 && offsetof(GpuSkyConstants, secondaryIrradiance) == 160);
	static_assert(offsetof(GpuSkyConstants, mieRayleighRatio) == 176 && offsetof(GpuSkyConstants, minAltitudeKm) == 188);
	static_assert(offsetof(GpuSkyConstants, texCoordRange) == 192 && offsetof(GpuSkyConstants, storeAsColours) == 212);
	static_assert(offsetof(GpuSkyConstants, lightTableAltitudeKm) == 220 && offsetof(GpuSkyConstants, tableDimensions) == 224);
	static_assert(offsetof(GpuSkyConstants, moonIrradiance) == 240 && offsetof(GpuSkyConstants, moonRadiusRadians) == 252);
	static_assert(offsetof(GpuSkyConstants, zenith) == 256 && offsetof(GpuSkyConstants, horizon) == 272);
}

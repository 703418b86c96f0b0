#pragma once
// The constant block of the "vanto_gpu_sky" effect: one ring slot's sky, the
// atmosphere's geometry and the range of columns a dispatch works on. Its
// fields and offsets are those of GpuSkyConstants.sl.
#include "Platform/CrossPlatform/BufferRecordTable.h"
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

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
}

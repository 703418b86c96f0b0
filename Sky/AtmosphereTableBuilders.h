#pragma once
// Fill a caller's block with the atmosphere's density table or light-path
// table, as floats, halves or bytes, for the CPU model and for GPU textures.
#include "Sky/AtmosphereInterface.h"
#include "Sky/OpticalDepthInterface.h"

#include <cstdint>

namespace vanto::sky
{
	// N cells for altitudes thickness * i / (N - 1); the last (top) cell is
	// (0, 0, 0, 1), the others (air density, ozone density, 0, standard
	// temperature / 288.15). channelOrder 1 swaps x and z. Without floatOutput
	// each cell is four bytes, the values clamped to 1 and scaled to 255.
	// Nothing happens for a null model or N below 1.
	void FillDensityTable(AtmosphereInterface *model, int32_t N, void *out, int32_t channelOrder, bool floatOutput);

	// rows x columns cells, cell (j, i) at i * columns + j: row i for altitude
	// i / rows * maxAltitudeKm, column j for LightPathColumnElevation(j,
	// columns, horizon of the row) (AtmosphereOptics.h): from the horizon,
	// densely, up to the zenith.
	// Each is (air optical length to space, visible fraction of the sun's disc
	// above the horizon, 0, ozone length), as floats, as halves (with
	// floatOutput and halfOutput), or as bytes (only the visibility scaled to
	// 255; scaleBytes halves the lengths first). channelOrder 1 swaps the
	// first and third channels of float and byte cells. False for a null model.
	bool FillLightPathTable(OpticalDepthInterface *model, float planetRadiusKm, float sunRadiusArcMinutes,
							uint32_t rows, uint32_t columns, void *out, int32_t channelOrder, bool floatOutput,
							bool scaleBytes, float maxAltitudeKm, bool halfOutput);
}

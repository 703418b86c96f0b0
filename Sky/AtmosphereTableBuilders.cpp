/*
 * Both fill functions sample a model cell by cell and write straight into the caller's block,
 * which must already be large enough. The density path works in floats first and packs to bytes in
 * a second pass, while the light-path loop converts each cell as it goes. ToByte is the shared
 * last step of byte output, and channelOrder is applied just before a cell is stored.
 */
#include "Sky/AtmosphereTableBuilders.h"
#include "Sky/AtmosphereOptics.h"
#include "Sky/AtmosphericFormulas.h"
#include "Sky/HalfFloat.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace vanto::sky
{
	namespace
	{
		// Truncated into [0, 255]; NaN (from a broken model) writes 0.
		uint8_t ToByte(float v)
		{
			if (!(v > 0.0f))
				return 0;
			// The clamp comes before the cast because converting a float beyond 255 to uint8_t is
			// undefined. Fractions are dropped, so 127.5 becomes 127.
			return uint8_t(std::min(std::trunc(v), 255.0f));
		}
	}

	void FillDensityTable(AtmosphereInterface *model, int32_t N, void *out, int32_t channelOrder, bool floatOutput)
	{
		if (!model || !out || N < 1)
			return;
		std::vector<float4> scratch;
		float4 *cells = static_cast<float4 *>(out);
		if (!floatOutput)
		{
			scratch.resize(size_t(N));
			cells = scratch.data();
		}
		const float thicknessKm = model->GetAtmosphereThicknessKm();
		for (int i = 0; i < N; i++)
		{
			float4 cell(0.0f, 0.0f, 0.0f, 1.0f);
			// The top cell keeps zero densities, so lookups fade to empty space there. With N of 1
			// it is the sole cell, and the altitude formula, which divides by N - 1, is not
			// reached.
			if (i < N - 1)
			{
				const float altitudeKm = DensityTableAltitudeKm(i, N, thicknessKm);
				cell = float4(StandardAtmosphereDensity(altitudeKm), model->GetOzoneDensity(altitudeKm), 0.0f,
							  StandardAtmosphereTemperature(288.15f, altitudeKm) / 288.15f);
			}
			cells[i] = cell;
		}
		if (floatOutput)
		{
			if (channelOrder == 1)
				for (int i = 0; i < N; i++)
					std::swap(cells[i].x, cells[i].z);
			return;
		}
		uint8_t *bytes = static_cast<uint8_t *>(out);
		for (int i = 0; i < N; i++)
		{
			const float4 &c = cells[i];
			// The fourth byte is a constant 255, so the temperature ratio in w reaches float
			// output alone.
			uint8_t b[4] = {ToByte(255.0f * std::min(c.x, 1.0f)), ToByte(255.0f * std::min(c.y, 1.0f)),
							ToByte(255.0f * std::min(c.z, 1.0f)), 255};
			if (channelOrder == 1)
				std::swap(b[0], b[2]);
			std::copy(b, b + 4, bytes + 4 * size_t(i));
		}
	}

	bool FillLightPathTable(OpticalDepthInterface *model, float planetRadiusKm, float sunRadiusArcMinutes,
							uint32_t rows, uint32_t columns, void *out, int32_t channelOrder, bool floatOutput,
							bool scaleBytes, float maxAltitudeKm, bool halfOutput)
	{
		if (!model)
			return false;
		// A null block counts as success with nothing written.
		if (!out)
			return true;
		const float sunRadius = sunRadiusArcMinutes * 3.1415926536f / 180.0f / 60.0f;
		const float R = planetRadiusKm;
		for (uint32_t i = 0; i < rows; i++)
		{
			// Dividing by rows, not rows - 1, leaves the last row short of the top: with 64 rows
			// over 100 km, row 63 lies at 98.4375 km.
			const float altitudeKm = float(i) / float(rows) * maxAltitudeKm;
			const float horizon = HorizonElevation(R, altitudeKm);
			for (uint32_t j = 0; j < columns; j++)
			{
				// Columns crowd toward the row's horizon, where the path to space
				// changes fastest, and reach the zenith.
				const float elevation = LightPathColumnElevation(int(j), int(columns), horizon);
				const float P = model->GetOpticalLengthToSpace(elevation, altitudeKm);
				const float Q = model->GetOzoneLength(elevation, altitudeKm);
				const float visibility = VisibleDiscFraction(elevation, horizon, sunRadius);
				const size_t index = size_t(i) * columns + j;
				if (floatOutput && halfOutput)
				{
					uint16_t *h = static_cast<uint16_t *>(out) + 4 * index;
					h[0] = FloatToHalf(P);
					h[1] = FloatToHalf(visibility);
					h[2] = FloatToHalf(0.0f);
					h[3] = FloatToHalf(Q);
				}
				else if (floatOutput)
				{
					float4 cell(P, visibility, 0.0f, Q);
					if (channelOrder == 1)
						std::swap(cell.x, cell.z);
					static_cast<float4 *>(out)[index] = cell;
				}
				else
				{
					// Lengths are stored as whole units and saturate at 255. Halving them first
					// doubles the reach at half the precision: 300 is stored as 150 instead of
					// 255.
					const float p = scaleBytes ? P * 0.5f : P, q = scaleBytes ? Q * 0.5f : Q;
					uint8_t b[4] = {ToByte(p), ToByte(255.0f * visibility), 0, ToByte(q)};
					if (channelOrder == 1)
						std::swap(b[0], b[2]);
					std::copy(b, b + 4, static_cast<uint8_t *>(out) + 4 * index);
				}
			}
		}
		return true;
	}
}

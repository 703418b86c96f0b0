#include "Sky/CpuSkyGenerator.h"

#include "Base/Reports.h"
#include "Base/RuntimeError.h"
#include "Sky/HalfFloat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vanto::sky
{
	using crossplatform::vec3;

	namespace
	{
		// The lookups put cell i of n at coordinate i / n.
		float CellCoordinate(int i, int n)
		{
			return n > 0 ? float(i) / float(n) : 0.0f;
		}

		uint8_t ToByte(float v)
		{
			float b = 255.0f * v;
			// Out-of-range (and NaN) values would make the conversion undefined.
			if (!(b > 0.0f))
				return 0;
			return b >= 255.0f ? 255 : uint8_t(b);
		}
	}

	CpuSkyGenerator::CpuSkyGenerator(base::MemoryInterface *mi) : memoryInterface(mi)
	{
		for (int i = 0; i < NumSlots; i++)
		{
			loss[i].SetMemoryInterface(memoryInterface);
			insc[i].SetMemoryInterface(memoryInterface);
			skyl[i].SetMemoryInterface(memoryInterface);
		}
	}

	CpuSkyGenerator::~CpuSkyGenerator() = default;

	void CpuSkyGenerator::MakeSkyTables(crossplatform::DeviceContext *deviceContext, const float4 &wavelengthsNm, int slot,
										AtmosphereInterface *atmosphere, const SkyGeneratorParameters &parameters,
										const AtmosphereTables &tables, const InfraredParameters &infrared)
	{
		if (!IsSlot(slot))
		{
			GpuSkyGenerator::MakeSkyTables(deviceContext, wavelengthsNm, slot, atmosphere, parameters, tables, infrared);
			return;
		}
		const int x = parameters.numDistances, y = parameters.numElevations, z = parameters.numAltitudes;
		if (x != loss[slot].GetWidth() || y != loss[slot].GetLength() || z != loss[slot].GetDepth())
		{
			const float4 none(0.0f, 0.0f, 0.0f, 0.0f);
			loss[slot].Resize(x, y, z, false, false, none);
			insc[slot].Resize(x, y, z, false, false, none);
			skyl[slot].Resize(x, y, z, false, false, none);
			loss[slot].Zero();
			insc[slot].Zero();
			skyl[slot].Zero();
			fillProgress[slot] = 0;
			// A failed allocation leaves the tables empty: nothing can be made.
			if (!loss[slot].GetNumValues() || !insc[slot].GetNumValues() || !skyl[slot].GetNumValues())
				return;
		}
		GpuSkyGenerator::MakeSkyTables(deviceContext, wavelengthsNm, slot, atmosphere, parameters, tables, infrared);
	}

	bool CpuSkyGenerator::IsSlotComplete(int slot) const
	{
		if (!IsSlot(slot))
			return false;
		const int n = loss[slot].GetNumValues();
		return n > 0 && fillProgress[slot] >= n && insc[slot].GetNumValues() == n && skyl[slot].GetNumValues() == n;
	}

	void CpuSkyGenerator::FillCells(int slot, int first, int end, const float4 &wavelengthsNm, AtmosphereInterface *atmosphere,
									const SkyGeneratorParameters &p)
	{
		float4 *lossCells = loss[slot].GetDataPointer();
		float4 *inscCells = insc[slot].GetDataPointer();
		float4 *skylCells = skyl[slot].GetDataPointer();
		if (!lossCells || !inscCells || !skylCells || !atmosphere)
		{
			VANTO_WARN << "sky tables of slot " << slot << " cannot be made: no cells or no atmosphere." << std::endl;
			return;
		}
		const int X = loss[slot].GetWidth(), Y = loss[slot].GetLength();
		end = std::min(end, loss[slot].GetNumValues());
		// The moon's colour without its phase, which the integrals apply themselves.
		float phase = atmosphere->GetMoonIlluminationFactor(p.directionToMoon, p.directionToSun);
		vec3 moonColour = phase > 0.0f ? p.moonIrradiance / phase : vec3(0.0f, 0.0f, 0.0f);
		const float altitudeRange = p.maxAltitudeKm - p.minAltitudeKm;
		for (int a = std::max(0, first); a < end; a++)
		{
			const int i = a % X, j = (a / X) % Y, k = a / (X * Y);
			// Inverse of the keyframer's table coordinates.
			float u = CellCoordinate(i, X), v = CellCoordinate(j, Y), w = CellCoordinate(k, loss[slot].GetDepth());
			float distanceKm = u * u * p.maxDistanceKm;
			float elevation = std::asin(std::clamp(1.0f - 2.0f * v, -1.0f, 1.0f));
			float altitudeKm = p.minAltitudeKm + w * w * altitudeRange;
			lossCells[a] = atmosphere->GetLoss(altitudeKm, elevation, 0.0f, distanceKm, p.hazeStruct, false, 0, false, 0.0f);
			inscCells[a] = atmosphere->GetInscatter(true, altitudeKm, elevation, 0.0f, distanceKm, p.sunIrradiance, moonColour,
													p.starlight, p.directionToSun, p.directionToMoon, p.hazeStruct,
													wavelengthsNm, overcast, false, 0);
			skylCells[a] = atmosphere->GetSkylight(altitudeKm, elevation, 0.0f, distanceKm, p.sunIrradiance, moonColour,
												   p.starlight, p.directionToSun, p.directionToMoon, p.hazeStruct,
												   wavelengthsNm, overcast, false, 0);
		}
	}

	bool CpuSkyGenerator::FillLightTable(AtmosphereInterface *atmosphere, const float *altitudesKm, void *out,
										 int channelOrder, float brightness, const vec3 &sunIrradiance,
										 const vec3 &directionToSun, const HazeStruct &haze, uint32_t start, int32_t count,
										 uint32_t bytesPerTexel)
	{
		enum class Kind
		{
			Bytes,
			Halves,
			Floats
		} kind;
		switch (bytesPerTexel)
		{
		case 4:
			kind = Kind::Bytes;
			break;
		case 6:
		case 8:
			kind = Kind::Halves;
			break;
		case 12:
		case 16:
			kind = Kind::Floats;
			break;
		default:
			throw base::RuntimeError("BadParameter");
		}
		const uint32_t n = uint32_t(lightTableSize);
		if (start >= n)
			return true;
		uint32_t todo = count <= 0 ? n - start : std::min(uint32_t(count), n - start);
		if (!atmosphere || !altitudesKm || !out)
		{
			VANTO_WARN << "light table: no atmosphere, altitudes or output." << std::endl;
			return false;
		}
		const bool fourChannels = bytesPerTexel == 4 || bytesPerTexel == 8 || bytesPerTexel == 16;
		unsigned char *texel = static_cast<unsigned char *>(out) + size_t(start) * bytesPerTexel;
		for (uint32_t k = 0; k < todo; k++, texel += bytesPerTexel)
		{
			vec3 c = atmosphere->GetSunlight(altitudesKm[start + k], sunIrradiance, directionToSun, haze) * brightness;
			if (channelOrder == 1)
				std::swap(c.x, c.z);
			float values[4] = {c.x, c.y, c.z, 0.0f};
			const int channels = fourChannels ? 4 : 3;
			for (int ch = 0; ch < channels; ch++)
			{
				switch (kind)
				{
				case Kind::Bytes:
					texel[ch] = ToByte(values[ch]);
					break;
				case Kind::Halves:
				{
					uint16_t h = FloatToHalf(values[ch]);
					std::memcpy(texel + 2 * ch, &h, 2);
					break;
				}
				case Kind::Floats:
					std::memcpy(texel + 4 * ch, &values[ch], 4);
					break;
				}
			}
		}
		return true;
	}
}

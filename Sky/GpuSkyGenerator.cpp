#include "Sky/GpuSkyGenerator.h"

#include "Base/Reports.h"

#include <algorithm>
#include <cstdint>

namespace vanto::sky
{
	GpuSkyGenerator::GpuSkyGenerator() = default;

	GpuSkyGenerator::~GpuSkyGenerator() = default;

	void GpuSkyGenerator::RestoreDeviceObjects(crossplatform::RenderPlatform *r)
	{
		renderPlatform = r;
		RecompileShaders();
	}

	void GpuSkyGenerator::InvalidateDeviceObjects()
	{
		renderPlatform = nullptr;
	}

	void GpuSkyGenerator::RecompileShaders()
	{
		// New shaders make new tables.
		ResetProgress();
	}

	void GpuSkyGenerator::SetTargetTables(crossplatform::Texture *const *loss, crossplatform::Texture *const *insc,
										  crossplatform::Texture *const *skyl, crossplatform::Texture *lightTable)
	{
		for (int i = 0; i < NumSlots; i++)
		{
			targetLoss[i] = loss ? loss[i] : nullptr;
			targetInsc[i] = insc ? insc[i] : nullptr;
			targetSkyl[i] = skyl ? skyl[i] : nullptr;
		}
		targetLightTable = lightTable;
	}

	bool GpuSkyGenerator::CanPerformGpuGeneration() const
	{
		return renderPlatform != nullptr;
	}

	void GpuSkyGenerator::MakeSkyTables(crossplatform::DeviceContext *, const float4 &wavelengthsNm, int slot,
										AtmosphereInterface *atmosphere, const SkyGeneratorParameters &parameters,
										const AtmosphereTables &, const InfraredParameters &)
	{
		if (!IsSlot(slot))
		{
			VANTO_WARN << "sky table slot " << slot << " is not a ring slot." << std::endl;
			return;
		}
		if (parameters.keyframeChecksum != keyframeChecksums[slot])
		{
			keyframeChecksums[slot] = parameters.keyframeChecksum;
			fillProgress[slot] = 0;
		}
		int64_t cells = int64_t(std::max(0, parameters.numElevations)) * std::max(0, parameters.numDistances) *
						std::max(0, parameters.numAltitudes);
		int limit = int(std::clamp<int64_t>(parameters.fillLimit, 0, std::min<int64_t>(cells, INT32_MAX)));
		// Cells already made for this keyframe stay valid: the progress never goes back.
		if (limit <= fillProgress[slot])
			return;
		FillCells(slot, fillProgress[slot], limit, wavelengthsNm, atmosphere, parameters);
		fillProgress[slot] = limit;
	}

	void GpuSkyGenerator::ResetProgress()
	{
		for (int i = 0; i < NumSlots; i++)
		{
			fillProgress[i] = 0;
			keyframeChecksums[i] = 0;
		}
	}

	void GpuSkyGenerator::FillCells(int, int, int, const float4 &, AtmosphereInterface *, const SkyGeneratorParameters &)
	{
	}
}

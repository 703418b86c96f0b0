/*
 * Fills the sky's loss, inscatter and skylight tables and the light table for three ring slots, a
 * part per call, by compute passes or, without a render platform, through FillCells. MakeSkyTables
 * restarts a slot whose keyframe changed; on the device it then sizes the textures, and
 * DispatchTables turns the span from the slot's progress to the fill limit into columns for each
 * stage. Device progress moves forward only after a successful dispatch, so a failed call is taken
 * up again from the same place. The passes share one constant block, so its thread offset has to
 * be set just before each pass.
 */
#include "Sky/GpuSkyGenerator.h"

#include "Base/DeleteAndNull.h"
#include "Base/Reports.h"
#include "Platform/CrossPlatform/DeviceContext.h"
#include "Platform/CrossPlatform/Effect.h"
#include "Platform/CrossPlatform/InvalidateAndDelete.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/Texture.h"
#include "Sky/AtmosphericScattering.h"
#include "Sky/SkyLightTable.h"

#include <algorithm>
#include <cstdint>

namespace vanto::sky
{
	using crossplatform::PixelFormat;
	using crossplatform::Texture;
	using crossplatform::uint3;
	using crossplatform::vec2;
	using crossplatform::vec3;
	using crossplatform::vec4;

	namespace
	{
		// The light table's length, one line of texels per ring slot; a slot at or above this
		// would get no light-table pass.
		constexpr int kLightTableSlots = 3;
		// Sunlight, moonlight, ambient light, transmittance toward the sun.
		const vec4 kOwnedTextureClear(0.5f, 0.5f, 0.2f, 1.0f);

		vec3 Xyz(const float4 &v)
		{
			return vec3(v.x, v.y, v.z);
		}

		// Gives hi when hi is below lo, a case std::clamp leaves undefined.
		int64_t Clamp64(int64_t v, int64_t lo, int64_t hi)
		{
			return std::min(std::max(v, lo), hi);
		}

		// Whole columns covered by x table cells: ceil(4x / D).
		int64_t ColumnsFor(int64_t cells, int64_t distances)
		{
			// A slot's cell count is shared by four stages, so each cell of progress is worth 4 /
			// D columns. With D = 16, 512 cells give (15 + 2048) / 16 = 128 columns.
			return (distances - 1 + 4 * cells) / distances;
		}

		float Ratio(float a, float b)
		{
			// A channel without Rayleigh scattering gets 0, which keeps infinities and NaNs out of
			// the constants.
			return b != 0.0f ? a / b : 0.0f;
		}
	}

	GpuSkyGenerator::GpuSkyGenerator() = default;

	GpuSkyGenerator::~GpuSkyGenerator()
	{
		// Device objects are released by InvalidateDeviceObjects; only what
		// is left of a generator never invalidated goes here.
		DeleteOwnedTextures();
		delete effect;
	}

	// The target tables are not in this list: the generator keeps pointers to them but does not
	// own them.
	void GpuSkyGenerator::DeleteOwnedTextures()
	{
		crossplatform::InvalidateAndDelete(densityTexture, opticalDepthTexture, blackbodyTexture, inscatterColourTexture, multipleScatteringTexture,
										 firstPassScatteringTexture);
	}

	void GpuSkyGenerator::RestoreDeviceObjects(crossplatform::RenderPlatform *r)
	{
		renderPlatform = r;
		DeleteOwnedTextures();
		// Zero stands for nothing uploaded, so the new textures are filled at the next dispatch.
		uploadedTablesVersion = 0;
		if (renderPlatform)
		{
			densityTexture = renderPlatform->CreateTexture("dens_tex");
			opticalDepthTexture = renderPlatform->CreateTexture("optd_tex");
			blackbodyTexture = renderPlatform->CreateTexture("bb_tex");
			// Made by name only: the inscatter table itself holds the colours,
			// so nothing sizes or binds this one.
			inscatterColourTexture = renderPlatform->CreateTexture("inscColourTexture");
			multipleScatteringTexture = renderPlatform->CreateTexture("ms_tex");
			firstPassScatteringTexture = renderPlatform->CreateTexture("ms_first_pass_tex");
		}
		multipleScatteringInputs.clear();
		gpuSkyConstants.RestoreDeviceObjects(renderPlatform);
		// Comes last because it loads the effect through renderPlatform and links it to the
		// constant buffer restored just above.
		RecompileShaders();
	}

	void GpuSkyGenerator::InvalidateDeviceObjects()
	{
		gpuSkyConstants.InvalidateDeviceObjects();
		base::DeleteAndNull(effect);
		lossTechnique = inscatterTechnique = skylightTechnique = lightTableTechnique = multipleScatteringTechnique = nullptr;
		DeleteOwnedTextures();
		uploadedTablesVersion = 0;
		multipleScatteringInputs.clear();
		// From here CanPerformGpuGeneration is false and DispatchTables refuses to work until the
		// next RestoreDeviceObjects.
		renderPlatform = nullptr;
	}

	// A failed load returns before ResetProgress, so cells already made still count as done.
	void GpuSkyGenerator::RecompileShaders()
	{
		base::DeleteAndNull(effect);
		// These were looked up in the effect just deleted and must not outlive it. HasTechniques
		// rejects a dispatch while one of them is null.
		lossTechnique = inscatterTechnique = skylightTechnique = lightTableTechnique = multipleScatteringTechnique = nullptr;
		if (!renderPlatform)
			return;
		effect = renderPlatform->CreateEffect("vanto_gpu_sky", {});
		if (!effect)
			return;
		lossTechnique = effect->GetTechniqueByName("gpu_loss_compute");
		inscatterTechnique = effect->GetTechniqueByName("gpu_insc_compute");
		skylightTechnique = effect->GetTechniqueByName("gpu_skyl_compute");
		lightTableTechnique = effect->GetTechniqueByName("gpu_light_table_compute");
		multipleScatteringTechnique = effect->GetTechniqueByName("gpu_multiple_scattering_compute");
		gpuSkyConstants.LinkToEffect(effect, "GpuSkyConstants");
		// A new program may compute other values: every slot starts again.
		ResetProgress();
		multipleScatteringInputs.clear();
		// Lets DispatchTables warn again should a later load fail.
		reportedMissingEffect = false;
	}

	void GpuSkyGenerator::SetTargetTables(Texture *const *loss, Texture *const *insc, Texture *const *skyl, Texture *lightTable)
	{
		for (int i = 0; i < NumSlots; i++)
		{
			targetLoss[i] = loss ? loss[i] : nullptr;
			targetInsc[i] = insc ? insc[i] : nullptr;
			targetSkyl[i] = skyl ? skyl[i] : nullptr;
		}
		if (lightTable != targetLightTable)
		{
			for (bool &made : lightTableMade)
				made = false;
			// Another texture holds other light, so whoever compares GetLightTableWrites has to
			// see a change although no pass has run.
			lightTableWrites++;
		}
		targetLightTable = lightTable;
	}

	bool GpuSkyGenerator::CanPerformGpuGeneration() const
	{
		// A platform alone is enough here; a missing effect is only noticed in DispatchTables,
		// which warns and returns false.
		return renderPlatform != nullptr;
	}

	int GpuSkyGenerator::LightTableWidth(int numAltitudes)
	{
		// 4 altitudes give 1024 texels, 8 or more give 2048, and a negative count gives 0. The
		// product is taken in 64 bits so that a large count can't overflow before the cap.
		return int(std::min<int64_t>(2048, int64_t(std::max(numAltitudes, 0)) * 256));
	}

	// Lays the four stages end to end on one line of columns: loss, inscatter and skylight take N
	// each, and the light table follows from 3N. With 4 altitudes, 16 elevations and 16 distances,
	// N is 64. Going from progress 512 to limit 896 covers columns 128 to 224: loss and inscatter
	// are already done, the skylight gets all its 64 columns, and the light table gets (224 - 192)
	// * 16 = 512 texels. Both ends are rounded alike, so consecutive calls neither skip nor repeat
	// a column.
	GpuSkyWorkRanges GpuSkyGenerator::GetWorkRanges(int numAltitudes, int numElevations, int numDistances, int lightTableWidth,
													int progress, int fillLimit)
	{
		GpuSkyWorkRanges r;
		const int64_t N = int64_t(std::max(numAltitudes, 0)) * std::max(numElevations, 0);
		const int64_t D = numDistances;
		if (N <= 0 || D <= 0)
			return r;
		const int64_t start = ColumnsFor(std::max(progress, 0), D), end = ColumnsFor(std::max(fillLimit, 0), D);
		for (int k = 0; k < 3; k++)
		{
			const int64_t first = Clamp64(start - k * N, 0, N), last = Clamp64(end - k * N, 0, N);
			r.first[k] = int(first);
			// A limit below the progress would make this negative; the clamp turns it into no
			// work.
			r.count[k] = int(Clamp64(last - first, 0, N));
		}
		const int64_t W = std::max(lightTableWidth, 0);
		// Past 3N each column stands for D texels of the light table, so the table is complete
		// only once (end - 3N) * D reaches its width.
		const int64_t first = Clamp64((start - 3 * N) * D, 0, W), last = Clamp64((end - 3 * N) * D, 0, W);
		r.first[3] = int(first);
		r.count[3] = int(Clamp64(last - first, 0, W));
		for (int k = 0; k < 4; k++)
			r.groups[k] = (r.count[k] + GroupSize - 1) / GroupSize;
		return r;
	}

	void GpuSkyGenerator::MakeSkyTables(crossplatform::DeviceContext *deviceContext, const float4 &wavelengthsNm, int slot,
										AtmosphereInterface *atmosphere, const SkyGeneratorParameters &parameters,
										const AtmosphereTables &tables, const InfraredParameters &infrared)
	{
		// The slot indexes the member arrays below, so it has to be checked before anything else.
		if (!IsSlot(slot))
		{
			VANTO_WARN << "sky table slot " << slot << " is not a ring slot." << std::endl;
			return;
		}
		if (renderPlatform)
		{
			if (deviceContext)
				MakeDeviceTables(*deviceContext, slot, atmosphere, parameters, tables, infrared);
			return;
		}
		if (parameters.keyframeChecksum != keyframeChecksums[slot])
		{
			keyframeChecksums[slot] = parameters.keyframeChecksum;
			fillProgress[slot] = 0;
		}
		// Negative dimensions count as zero, and the 64-bit product is cut to the range of int
		// below, as the progress is stored in an int.
		int64_t cells = int64_t(std::max(0, parameters.numElevations)) * std::max(0, parameters.numDistances) *
						std::max(0, parameters.numAltitudes);
		int limit = int(std::clamp<int64_t>(parameters.fillLimit, 0, std::min<int64_t>(cells, INT32_MAX)));
		// Cells already made for this keyframe stay valid: the progress never goes back.
		if (limit <= fillProgress[slot])
			return;
		FillCells(slot, fillProgress[slot], limit, wavelengthsNm, atmosphere, parameters);
		fillProgress[slot] = limit;
	}

	// The |= still calls ensure on the remaining tables after one has changed, so all that are set
	// get their size. Null targets are skipped.
	bool GpuSkyGenerator::EnsureSlotTables(int slot, const SkyGeneratorParameters &p)
	{
		bool changed = false;
		for (Texture *t : {targetLoss[slot], targetInsc[slot], targetSkyl[slot]})
			if (t)
				changed |= t->ensureTexture3DSizeAndFormat(renderPlatform, p.numAltitudes, p.numElevations, p.numDistances,
														   PixelFormat::RGBA_32_FLOAT, true, 1, false);
		return changed;
	}

	void GpuSkyGenerator::MakeDeviceTables(crossplatform::DeviceContext &deviceContext, int slot, AtmosphereInterface *atmosphere,
										   const SkyGeneratorParameters &p, const AtmosphereTables &tables,
										   const InfraredParameters &infrared)
	{
		// Each slot is checked, not just the one being filled, so a change of table size restarts
		// every slot whose textures had to be remade.
		for (int s = 0; s < NumSlots; s++)
		{
			if (!EnsureSlotTables(s, p))
				continue;
			// New tables hold nothing yet: they start again from zero.
			keyframeChecksums[s] = 0;
			RestartSlot(s);
			for (Texture *t : {targetLoss[s], targetInsc[s], targetSkyl[s]})
				if (t)
					renderPlatform->ClearTexture(deviceContext, t, vec4(0.0f, 0.0f, 0.0f, 0.0f));
		}
		// Follows the sizing loop, which may have set the stored checksum to 0. A keyframe whose
		// own checksum is 0 then matches, which does no harm as the slot has just been restarted.
		if (p.keyframeChecksum != keyframeChecksums[slot])
		{
			keyframeChecksums[slot] = p.keyframeChecksum;
			RestartSlot(slot);
		}
		// With a limit of 0 the call has still sized and cleared the tables and restarted the
		// slot; it just dispatches nothing.
		if (p.fillLimit < 1)
			return;
		// Has to be sized before the dispatch, which takes the light table's width for its work
		// ranges.
		EnsureLightTable(deviceContext, p.numAltitudes);
		EnsureAtmosphereTextures(tables.tableSize);
		// False also covers a limit at or below the progress, where the return keeps the higher
		// progress.
		if (!DispatchTables(deviceContext, atmosphere, p, tables, infrared, fillProgress[slot], targetLoss[slot], targetInsc[slot],
							targetSkyl[slot], slot))
			return;
		fillProgress[slot] = p.fillLimit;
		if (targetLightTable && slot < kLightTableSlots)
		{
			const int width = targetLightTable->GetWidth();
			// Counted from 0 and not from this call's start, because a fill can be spread over
			// many calls. With the 4 x 16 x 16 tables and a width of 1024, progress 896 covers 512
			// texels and the slice is not made yet; progress 1024 covers all of them.
			const GpuSkyWorkRanges done = GetWorkRanges(p.numAltitudes, p.numElevations, p.numDistances, width, 0, fillProgress[slot]);
			lightTableMade[slot] = width > 0 && done.count[3] == width;
		}
	}

	void GpuSkyGenerator::EnsureLightTable(crossplatform::DeviceContext &deviceContext, int numAltitudes)
	{
		if (!targetLightTable || !targetLightTable->ensureTexture3DSizeAndFormat(renderPlatform, LightTableWidth(numAltitudes), kLightTableSlots,
																				kLightTableRows, PixelFormat::RGBA_32_FLOAT, true, 1, false))
			return;
		// The slices are made at the end of each slot's fill: until then the
		// sky's blend and the lighting queries read this, not the memory's leftovers.
		renderPlatform->ClearTexture(deviceContext, targetLightTable, vec4(0.0f, 0.0f, 0.0f, 0.0f));
		lightTableWrites++;
		for (bool &made : lightTableMade)
			made = false;
	}

	// Leaves the checksum alone; each caller stores the one that fits, the new keyframe's or 0.
	void GpuSkyGenerator::RestartSlot(int slot)
	{
		fillProgress[slot] = 0;
		lightTableMade[slot] = false;
	}

	void GpuSkyGenerator::EnsureAtmosphereTextures(int tableSize)
	{
		if (tableSize < 1)
			return;
		bool created = false;
		// Four floats a texel, written from the CPU and read texel for texel.
		auto ensure = [&](Texture *t, int w, int l) {
			if (t)
				created |= t->ensureTexture2DSizeAndFormat(renderPlatform, w, l, PixelFormat::RGBA_32_FLOAT, false, false, false, 1, 0,
														   false, kOwnedTextureClear);
		};
		ensure(densityTexture, tableSize, 1);
		ensure(opticalDepthTexture, tableSize, tableSize);
		ensure(blackbodyTexture, tableSize, 1);
		// Resized textures have lost their texels, so the next UploadAtmosphereTables must not
		// skip them even if the tables' version is the same.
		if (created)
			uploadedTablesVersion = 0;
	}

	// Expects the textures to be sized for tableSize already: it writes n texels to the density
	// and black body textures and n * n to the optical depth texture.
	void GpuSkyGenerator::UploadAtmosphereTables(crossplatform::DeviceContext &deviceContext, const AtmosphereTables &tables)
	{
		const int n = tables.tableSize;
		for (Texture *t : {densityTexture, opticalDepthTexture, blackbodyTexture})
			if (!t || t->GetWidth() != n)
				uploadedTablesVersion = 0;
		// Tables whose own version is 0 never match here and are uploaded at each dispatch.
		if (tables.tablesVersion == uploadedTablesVersion && uploadedTablesVersion != 0)
			return;
		densityTexture->setTexels(deviceContext, tables.densityTable, 0, n);
		opticalDepthTexture->setTexels(deviceContext, tables.lightPathTable, 0, n * n);
		if (tables.blackBodyTable)
			blackbodyTexture->setTexels(deviceContext, tables.blackBodyTable, 0, n);
		uploadedTablesVersion = tables.tablesVersion;
	}

	// All five are required even if a call needs only one stage, since DispatchTables also applies
	// the skylight technique when it finishes.
	bool GpuSkyGenerator::HasTechniques() const
	{
		return effect && lossTechnique && inscatterTechnique && skylightTechnique && lightTableTechnique &&
			   multipleScatteringTechnique;
	}

	// Sets what is common to the passes of one dispatch. The thread offset and the light table's
	// altitude are left to DispatchTables, which also replaces tableDimensions for the light-table
	// pass; the next call sets them back here.
	void GpuSkyGenerator::FillConstants(AtmosphereInterface *atmosphere, const SkyGeneratorParameters &p,
										const AtmosphereTables &tables, const InfraredParameters &infrared)
	{
		GpuSkyConstants &c = gpuSkyConstants;
		const HazeStruct &haze = p.hazeStruct;
		c.texSize = vec2(float(p.numAltitudes), float(p.numElevations));
		c.tableSize = vec2(float(tables.tableSize), float(tables.tableSize));
		c.emissivity = infrared.emissivity;
		c.moonDirection = p.directionToMoon;
		c.half = 0.5f;
		c.maxAltitudeKm = p.maxAltitudeKm;
		// Without an atmosphere the values stored with the tables are used, and 16 integration
		// steps below.
		c.planetRadiusKm = atmosphere ? atmosphere->GetPlanetRadiusKm() : tables.planetRadiusKm;
		c.tableAtmosphereThicknessKm = tables.atmosphereThicknessKm;
		c.hazeBaseKm = haze.hazeBaseKm;
		c.hazeScaleKm = haze.hazeScaleKm;
		c.seaLevelTemperatureK = infrared.seaLevelTemperatureK;
		c.rayleigh = Xyz(haze.rayleigh);
		c.atmosphereThicknessKm = atmosphere ? atmosphere->GetAtmosphereThicknessKm() : tables.atmosphereThicknessKm;
		// The haze amount is included here but not in mieRayleighRatio, which is taken from the
		// plain coefficients.
		c.hazeMie = Xyz(haze.mie) * haze.haze;
		c.ozone = Xyz(p.ozone);
		c.sunRadiusRadians = p.sunRadiusRadians;
		c.sunIrradiance = Xyz(p.sunIrradiance);
		c.maxDistanceKm = p.maxDistanceKm;
		c.sunDirection = p.directionToSun;
		c.hazeEccentricity = haze.hazeEccentricity;
		c.secondaryIrradiance = Xyz(p.starlight);
		c.mieRayleighRatio = vec3(Ratio(haze.mie.x, haze.rayleigh.x), Ratio(haze.mie.y, haze.rayleigh.y), Ratio(haze.mie.z, haze.rayleigh.z));
		c.minAltitudeKm = p.minAltitudeKm;
		// z: the atmosphere's integration steps, which the shaders space like
		// the model's; w: the sine of the multiple-scattering table's lowest light elevation.
		c.texCoordRange = vec4(0.0f, 1.0f, float(atmosphere ? atmosphere->GetIntegrationSteps() : 16),
							   AtmosphericScattering::kMultipleScatteringMinSine);
		c.storeAsColours = p.storeAsColours;
		c.tableDimensions = uint3(uint32_t(p.numAltitudes), uint32_t(p.numElevations), uint32_t(p.numDistances));
		c.moonIrradiance = p.moonIrradiance;
		c.moonRadiusRadians = p.moonRadiusRadians;
		c.zenith = p.zenith;
		c.horizon = p.horizon;
		c.overcastAmount = p.overcast.x;
		c.overcastBaseKm = p.overcast.y;
		c.overcastThicknessKm = p.overcast.z;
	}

	// The effect must be loaded. Names it does not declare are skipped, so RunPass can offer the
	// same textures to each technique.
	void GpuSkyGenerator::BindIfDeclared(crossplatform::DeviceContext &deviceContext, const char *name, Texture *t)
	{
		if (effect->GetTextureDetails(name))
			effect->SetTexture(deviceContext, name, t);
	}

	// Overwrites the shared threadOffset, so a caller has to set its own offset after this call.
	// FillConstants and the table upload must come first, as the inputs are read from their
	// results.
	void GpuSkyGenerator::EnsureMultipleScattering(crossplatform::DeviceContext &deviceContext)
	{
		if (!multipleScatteringTexture || !firstPassScatteringTexture)
			return;
		for (Texture *t : {firstPassScatteringTexture, multipleScatteringTexture})
			if (t->ensureTexture3DSizeAndFormat(renderPlatform, AtmosphericScattering::kMultipleScatteringElevations,
												AtmosphericScattering::kMultipleScatteringAltitudes,
												1 + AtmosphericScattering::kSkylightShapeTerms,
												PixelFormat::RGBA_32_FLOAT, true, 1, false))
				multipleScatteringInputs.clear();
		const GpuSkyConstants &c = gpuSkyConstants;
		const std::vector<float> inputs = {c.rayleigh.x, c.rayleigh.y, c.rayleigh.z, c.hazeMie.x, c.hazeMie.y, c.hazeMie.z,
										   c.ozone.x, c.ozone.y, c.ozone.z, c.hazeEccentricity, c.hazeBaseKm, c.hazeScaleKm,
										   c.planetRadiusKm, c.atmosphereThicknessKm, c.tableAtmosphereThicknessKm,
										   c.sunRadiusRadians, c.texCoordRange.w, float(uploadedTablesVersion)};
		// Compared exactly, value by value, so the smallest change in one of them remakes the
		// table. An emptied list never matches and forces it.
		if (inputs == multipleScatteringInputs)
			return;
		// One thread per pair of elevation and altitude; the layers along depth do not add to the
		// group count.
		const int cells = multipleScatteringTexture->GetWidth() * multipleScatteringTexture->GetLength();
		// As the model makes its table: the first pass, then the second from it.
		gpuSkyConstants.threadOffset = uint3(0, 0, 0);
		RunPass(deviceContext, multipleScatteringTechnique, firstPassScatteringTexture, (cells + GroupSize - 1) / GroupSize);
		// The y offset is 0 for the first pass and 1 for the second, the only constant that
		// differs between the two.
		gpuSkyConstants.threadOffset = uint3(0, 1, 0);
		RunPass(deviceContext, multipleScatteringTechnique, multipleScatteringTexture, (cells + GroupSize - 1) / GroupSize);
		// Stored after both passes, so the next call with the same inputs returns early.
		multipleScatteringInputs = inputs;
	}

	// Runs with whatever gpuSkyConstants holds at the time, so the caller has to finish the
	// constants first.
	void GpuSkyGenerator::RunPass(crossplatform::DeviceContext &deviceContext, crossplatform::EffectTechnique *technique,
								  Texture *target, int groups)
	{
		BindIfDeclared(deviceContext, "density_texture", densityTexture);
		BindIfDeclared(deviceContext, "optical_depth_texture", opticalDepthTexture);
		BindIfDeclared(deviceContext, "blackbody_texture", blackbodyTexture);
		// The multiple-scattering passes read the first pass's table (the first
		// reads nothing); every other pass reads the finished table.
		Texture *scattering = target == firstPassScatteringTexture ? nullptr
							  : target == multipleScatteringTexture ? firstPassScatteringTexture
																	: multipleScatteringTexture;
		BindIfDeclared(deviceContext, "multiple_scattering_texture", scattering);
		effect->SetUnorderedAccessView(deviceContext, "targetTexture", target);
		effect->Apply(deviceContext, technique, 0);
		effect->SetConstantBuffer(deviceContext, &gpuSkyConstants);
		renderPlatform->DispatchCompute(deviceContext, groups, 1, 1);
		// Released after each pass because a texture written by one pass can be read by the next,
		// as the first-pass scattering table is.
		effect->UnbindTextures(deviceContext);
		effect->Unapply(deviceContext);
	}

	// Doesn't touch the progress: the caller passes it in and moves it on when this returns true.
	bool GpuSkyGenerator::DispatchTables(crossplatform::DeviceContext &deviceContext, AtmosphereInterface *atmosphere,
										 const SkyGeneratorParameters &p, const AtmosphereTables &tables,
										 const InfraredParameters &infrared, int progress, Texture *loss, Texture *insc,
										 Texture *skyl, int ringIndex)
	{
		if (!renderPlatform)
			return false;
		const bool lightTable = ringIndex >= 0 && ringIndex < kLightTableSlots && targetLightTable;
		const int width = lightTable ? targetLightTable->GetWidth() : 0;
		GpuSkyWorkRanges work = GetWorkRanges(p.numAltitudes, p.numElevations, p.numDistances, width, progress, p.fillLimit);
		// Without a skylight target its columns are no work, so a call that covers nothing else
		// returns false.
		if (!skyl)
			work.groups[2] = 0;
		if (work.Empty())
			return false;
		if (!HasTechniques())
		{
			// Nothing is made and the progress stays, so a recompile that
			// brings the effect back completes the slot.
			if (!reportedMissingEffect)
				VANTO_WARN << "The effect vanto_gpu_sky or one of its techniques is missing: no sky tables are made." << std::endl;
			reportedMissingEffect = true;
			return false;
		}
		if (!tables.densityTable || !tables.lightPathTable || tables.tableSize < 1)
		{
			if (!reportedMissingTables)
				VANTO_WARN << "No atmosphere tables to make the sky tables from." << std::endl;
			reportedMissingTables = true;
			return false;
		}
		// Repeated here because this method can be called without MakeDeviceTables. The order
		// matters: sizing may reset the uploaded version, and the upload sets the version that
		// EnsureMultipleScattering compares.
		EnsureAtmosphereTextures(tables.tableSize);
		UploadAtmosphereTables(deviceContext, tables);
		FillConstants(atmosphere, p, tables, infrared);

		crossplatform::EffectTechnique *const techniques[3] = {lossTechnique, inscatterTechnique, skylightTechnique};
		Texture *const targets[3] = {loss, insc, skyl};
		for (int k = 0; k < 3; k++)
		{
			if (!work.groups[k] || !targets[k])
				continue;
			// The skylight reads the light scattered more than once.
			if (k == 2)
				EnsureMultipleScattering(deviceContext);
			// Each stage starts at its own first column, and this has to follow
			// EnsureMultipleScattering, which leaves its own offset behind.
			gpuSkyConstants.threadOffset = uint3(uint32_t(work.first[k]), 0, 0);
			RunPass(deviceContext, techniques[k], targets[k], work.groups[k]);
		}
		if (lightTable && work.groups[3])
		{
			// Its ambient row reads the light scattered more than once.
			EnsureMultipleScattering(deviceContext);
			gpuSkyConstants.threadOffset = uint3(uint32_t(work.first[3]), uint32_t(ringIndex), 0);
			// Replaces the sky tables' dimensions, which no later pass of this call needs.
			gpuSkyConstants.tableDimensions = uint3(uint32_t(width), kLightTableSlots, kLightTableRows);
			gpuSkyConstants.lightTableAltitudeKm = p.shadowAltitudeKm;
			RunPass(deviceContext, lightTableTechnique, targetLightTable, work.groups[3]);
			lightTableWrites++;
		}
		// No table stays bound for writing.
		effect->SetUnorderedAccessView(deviceContext, "targetTexture", nullptr);
		// Applied without a dispatch, just to put the null target in place of the last one
		// written.
		effect->Apply(deviceContext, skylightTechnique, 0);
		effect->UnbindTextures(deviceContext);
		effect->Unapply(deviceContext);
		return true;
	}

	void GpuSkyGenerator::ResetProgress()
	{
		for (int i = 0; i < NumSlots; i++)
		{
			RestartSlot(i);
			// A keyframe with another checksum restarts the slot once more, which changes nothing
			// as its progress is already 0.
			keyframeChecksums[i] = 0;
		}
	}

	// Does nothing here; a generator that works in memory overrides it. MakeSkyTables counts the
	// cells as made once this returns, so an override has to fill the whole range.
	void GpuSkyGenerator::FillCells(int, int, int, const float4 &, AtmosphereInterface *, const SkyGeneratorParameters &)
	{
	}
}

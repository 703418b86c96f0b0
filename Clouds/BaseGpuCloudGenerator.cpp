/*
 * Generates cloud volumes on the GPU a part at a time. Update compares a slot's stored stamp and
 * grid with the record, starts the slot again when they differ, and then moves it through density,
 * two lighting phases and a transform into the slot's target texture, as far as the record's
 * generation target allows. The phases share one constant buffer and one density volume, so their
 * order matters. RestoreDeviceObjects has to run first, as it creates the textures, samplers and
 * effect that the phases bind.
 */
#include "Clouds/BaseGpuCloudGenerator.h"

#include "Base/DeleteAndNull.h"
#include "Base/Reports.h"
#include "Math/GroupsToCover.h"
#include "Math/Matrix4x4.h"
#include "Platform/CrossPlatform/BaseFramebuffer.h"
#include "Platform/CrossPlatform/DeviceContext.h"
#include "Platform/CrossPlatform/Effect.h"
#include "Platform/CrossPlatform/EffectTechniqueGroup.h"
#include "Platform/CrossPlatform/InvalidateAndDelete.h"
#include "Platform/CrossPlatform/ProfileScope.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/SamplerState.h"
#include "Platform/CrossPlatform/Texture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

namespace vanto::clouds
{
	using crossplatform::int3;
	using crossplatform::PixelFormat;
	using crossplatform::SamplerStateDesc;
	using crossplatform::Texture;
	using crossplatform::vec2;
	using crossplatform::vec3;
	using crossplatform::vec4;

	namespace
	{
		int3 GridOf(const CloudGeneratorParameters &r)
		{
			return int3(r.densityGridSize[0], r.densityGridSize[1], r.densityGridSize[2]);
		}

		float Clamp01(float v)
		{
			return std::clamp(v, 0.0f, 1.0f);
		}

		// Cells of a phase's target: whole units of `unit` cells, `units` of them at the fraction f.
		int PhaseTarget(int64_t unit, int64_t units, float f)
		{
			// The count is cut down to whole units: with 64 cells a unit, 1024 units and f = 0.4,
			// 409.6 becomes 409 units and 26176 cells. The clamp keeps the result within the 32
			// bits of the progress counters.
			return int(std::clamp<int64_t>(unit * int64_t(double(units) * double(f)), 0, INT32_MAX));
		}

		void Transposed(crossplatform::mat4 &out, const float m[16])
		{
			for (int r = 0; r < 4; r++)
				for (int c = 0; c < 4; c++)
					out.m[4 * c + r] = m[4 * r + c];
		}
	}

	BaseGpuCloudGenerator::BaseGpuCloudGenerator() = default;

	BaseGpuCloudGenerator::~BaseGpuCloudGenerator()
	{
		InvalidateDeviceObjects();
	}

	void BaseGpuCloudGenerator::SetOption(int value)
	{
		option = value;
	}

	void BaseGpuCloudGenerator::DeleteDeviceTextures()
	{
		for (Texture *&t : dynamicsTextures)
			crossplatform::InvalidateAndDelete(t);
		crossplatform::InvalidateAndDelete(volumeNoiseTexture, densityTexture);
		base::DeleteAndNull(maskFramebuffer);
	}

	// Makes the device objects anew and can be called again on a live generator: the old textures,
	// samplers and effect are deleted on the way. A null platform is stored and nothing else is
	// done.
	void BaseGpuCloudGenerator::RestoreDeviceObjects(crossplatform::RenderPlatform *r)
	{
		renderPlatform = r;
		if (!renderPlatform)
			return;
		DeleteDeviceTextures();
		for (Texture *&t : dynamicsTextures)
			t = renderPlatform->CreateTexture("GPU Clouds: sim");
		maskFramebuffer = renderPlatform->CreateFramebuffer("GPU Clouds: mask_fb");
		volumeNoiseTexture = renderPlatform->CreateTexture("GPU Clouds: volume noise");
		densityTexture = renderPlatform->CreateTexture("GPU Clouds: density");
		noiseChecksum = 0;
		if (maskFramebuffer)
		{
			maskFramebuffer->SetDepthFormat(PixelFormat::D_32_FLOAT);
			maskFramebuffer->RestoreDeviceObjects(renderPlatform);
		}
		gpuCloudConstants.RestoreDeviceObjects(renderPlatform);
		cloudAffectors.RestoreDeviceObjects(renderPlatform, 20, false, false);
		cloudVolumes.RestoreDeviceObjects(renderPlatform, 20, false, false);
		for (crossplatform::SamplerState **s : {&samplerWrapXY, &samplerWrapX, &samplerWrapY, &samplerClamp})
		{
			delete *s;
			*s = nullptr;
		}
		// Wrapping is chosen for x and y alone: the vertical axis is clamped in the four samplers,
		// so the top of the layer does not filter into its base.
		auto sampler = [&](crossplatform::AddressMode x, crossplatform::AddressMode y) {
			SamplerStateDesc d;
			d.addressU = x;
			d.addressV = y;
			d.addressW = crossplatform::CLAMP;
			d.filtering = crossplatform::LINEAR;
			return renderPlatform->CreateSamplerState(&d);
		};
		samplerWrapXY = sampler(crossplatform::WRAP, crossplatform::WRAP);
		samplerWrapX = sampler(crossplatform::WRAP, crossplatform::CLAMP);
		samplerWrapY = sampler(crossplatform::CLAMP, crossplatform::WRAP);
		samplerClamp = sampler(crossplatform::CLAMP, crossplatform::CLAMP);
		targetGrid = int3();
		RecompileShaders();
	}

	// Also run by the destructor. noiseTexture and the placement textures are let go without a
	// delete, so whoever supplied them still has to free them.
	void BaseGpuCloudGenerator::InvalidateDeviceObjects()
	{
		placementTextures.clear();
		noiseTexture = nullptr;
		DeleteDeviceTextures();
		base::DeleteAndNull(effect);
		densityTechnique = maskTechnique = placementTechnique = lightingTechnique = secondaryTechnique = transformTechnique = nullptr;
		gpuCloudConstants.InvalidateDeviceObjects();
		cloudAffectors.InvalidateDeviceObjects();
		cloudVolumes.InvalidateDeviceObjects();
		crossplatform::InvalidateAndDelete(samplerWrapXY, samplerWrapX, samplerWrapY, samplerClamp);
		noiseChecksum = 0;
		targetGrid = int3();
	}

	void BaseGpuCloudGenerator::RecompileShaders()
	{
		base::DeleteAndNull(effect);
		// The techniques belong to the deleted effect, so the pointers must not outlive it, even
		// if no new effect is made.
		densityTechnique = maskTechnique = placementTechnique = lightingTechnique = secondaryTechnique = transformTechnique = nullptr;
		if (!renderPlatform)
			return;
		effect = renderPlatform->CreateEffect("vanto_gpu_clouds", {});
		if (effect)
		{
			densityTechnique = effect->GetTechniqueByName("gpu_density_compute");
			maskTechnique = effect->GetTechniqueByName("density_mask");
			placementTechnique = effect->GetTechniqueByName("cloud_placement_texture");
			// Never applied, and the effect has neither: a technique it lacks is
			// left null without a lookup, which reports the lack on Direct3D 11.
			crossplatform::EffectTechniqueGroup *group = effect->GetTechniqueGroupByName("");
			auto optional = [&](const char *name) {
				return group && group->techniques.count(name) ? effect->GetTechniqueByName(name) : nullptr;
			};
			lightingTechnique = optional("gpu_lighting_compute");
			secondaryTechnique = optional("gpu_secondary_compute");
			transformTechnique = effect->GetTechniqueByName("gpu_transform_compute");
			// Resources the programs do not declare stay unbound (and unreported).
			auto resource = [&](const char *name) {
				return effect->GetTextureDetails(name) || effect->GetSamplerStateSlot(name) >= 0 ? effect->GetShaderResource(name)
																								 : crossplatform::ShaderResource();
			};
			volumeNoiseTextureResource = resource("volumeNoiseTexture");
			maskTextureResource = resource("maskTexture");
			worleyTexture3DResource = resource("worleyTexture3D");
			targetTextureResource = resource("targetTexture");
			targetTexture1Resource = resource("targetTexture1");
			densityTextureResource = resource("densityTexture");
			densSamplerStateResource = resource("densSamplerState");
			if (!effect->IsLinkedToConstantBuffer(&gpuCloudConstants))
				gpuCloudConstants.LinkToEffect(effect, "GpuCloudConstants");
		}
		// A new effect may miss something too, so its first failure is reported again.
		reportedMissingEffect = false;
		ResetSlots();
	}

	bool BaseGpuCloudGenerator::IsReady() const
	{
		return enabled && renderPlatform != nullptr;
	}

	int BaseGpuCloudGenerator::GetCellCount(const int3 &grid) const
	{
		return grid.x * grid.y * grid.z;
	}

	vec4 BaseGpuCloudGenerator::GetAuxiliaryValue(int) const
	{
		return vec4(0.0f, 0.0f, 0.0f, 0.0f);
	}

	// Takes one texture per slot, or null for no targets at all. The write counters move because a
	// slot now stands for another volume, whatever was generated before.
	void BaseGpuCloudGenerator::SetTargetTextures(Texture *const *targets)
	{
		for (int i = 0; i < kNumSlots; i++)
		{
			targetTextures[i] = targets ? targets[i] : nullptr;
			slotWrites[i]++;
		}
		targetGrid = int3();
	}

	void BaseGpuCloudGenerator::SetCloudPlacementTexture(int id, Texture *texture, vec2 offset, vec2 scale)
	{
		if (texture)
		{
			auto found = placementTextures.find(id);
			// Setting the same placement again returns early, as going on to ResetSlots would
			// restart generation on each such call.
			if (found != placementTextures.end() && found->second.texture == texture && found->second.offset == offset && found->second.scale == scale)
				return;
			placementTextures[id] = {texture, offset, scale};
		}
		else
			placementTextures.erase(id);
		ResetSlots();
	}

	// Zero means no record to Update, which then clears the slot's progress and starts over. A
	// record whose stamp is 0 is therefore restarted by each Update and does not accumulate
	// progress.
	void BaseGpuCloudGenerator::ResetSlots()
	{
		for (GenerationProgress &p : progress)
			p.checksum = 0;
	}

	// Warns once and then stays quiet until RecompileShaders, since the phases ask again on later
	// updates. A null effect counts as missing too.
	bool BaseGpuCloudGenerator::HasTechniques(std::initializer_list<crossplatform::EffectTechnique *> techniques, const char *what)
	{
		bool ok = effect != nullptr;
		for (crossplatform::EffectTechnique *t : techniques)
			ok = ok && t;
		if (!ok && !reportedMissingEffect)
		{
			VANTO_WARN << "The effect vanto_gpu_clouds or a technique of its " << what << " is missing: nothing is generated." << std::endl;
			reportedMissingEffect = true;
		}
		return ok;
	}

	// Turns a run of cells into whole thread groups along x. The start is rounded down and the end
	// up, so neighbouring runs can overlap in a group but leave no gap. On a 128 x 128 x 16 grid a
	// column has 2048 cells, so 10000 cells from 0 take 5 columns, which gives one group of 8
	// columns and a zRange starting (0, 0.0625).
	GpuCloudWorkRange BaseGpuCloudGenerator::GetWorkRange(const int3 &grid, int first, int count)
	{
		GpuCloudWorkRange r;
		if (count <= 0 || first < 0 || grid.x <= 0 || grid.y <= 0 || grid.z <= 0)
			return r;
		// Cells in x-major order: a column of constant x holds Y x Z cells.
		const int64_t column = int64_t(grid.y) * grid.z;
		const int64_t firstColumn = std::min<int64_t>(first / column, grid.x);
		// The 64-bit sum keeps first + count from overflowing, and the cap at grid.x holds a run
		// past the end inside the volume.
		const int64_t endColumn = std::min<int64_t>(math::GroupsToCover(int64_t(first) + count, column), grid.x);
		r.firstGroup = int(firstColumn / kGroupEdge);
		r.endGroup = int(math::GroupsToCover(endColumn, kGroupEdge));
		if (r.endGroup <= r.firstGroup)
			return r;
		r.groups = int3(r.endGroup - r.firstGroup, int(math::GroupsToCover<int64_t>(grid.y, kGroupEdge)),
						int(math::GroupsToCover<int64_t>(grid.z, kGroupEdge)));
		r.threadOffset = int3(r.firstGroup * kGroupEdge, 0, 0);
		// The last group can reach past the grid, so the end is capped before the fractions are
		// taken: with 42 columns, group 5 covers 40 to 42 and not 48.
		const int x0 = r.firstGroup * kGroupEdge, x1 = std::min(r.endGroup * kGroupEdge, grid.x);
		r.zRange = vec4(float(x0) / float(grid.x), float(x1 - x0) / float(grid.x), 0.0f, 0.0f);
		return r;
	}

	// Gives the factor that brings the summed octave weights to 1. Three octaves at persistence
	// 0.5 weigh 0.5 + 0.25 + 0.125 = 0.875, so the factor is 1.143; without octaves it is 1 to
	// avoid a division by zero.
	float BaseGpuCloudGenerator::OctaveNormalisation(int octaves, float persistence)
	{
		float s = 0.0f, a = 0.5f;
		for (int k = 0; k < octaves; k++)
		{
			s += a;
			a *= persistence;
		}
		return s > 0.0f ? 1.0f / s : 1.0f;
	}

	// Temperature falls by 10 K per km of height h, and pressure follows from the temperature
	// ratio, starting at 100 at height 0. For T0 = 290 and h = 1, T = 280, p = 88.7 and the ratio
	// is about 0.0070. T has to stay above 29.5, or the denominator in the exponent reaches zero;
	// at 290 K that allows about 26 km.
	float BaseGpuCloudGenerator::SaturationMixingRatio(float T0, float h)
	{
		const float T = T0 - 10.0f * h;
		const float p = 100.0f * std::pow(T / T0, 0.00981f / (10.0f * 0.000287f));
		return (0.38016f / p) * std::exp(17.67f - 4302.645f / (T - 29.5f));
	}

	void BaseGpuCloudGenerator::DispatchRange(crossplatform::DeviceContext &deviceContext, const GpuCloudWorkRange &range)
	{
		if (!range.Empty())
			renderPlatform->DispatchCompute(deviceContext, range.groups.x, range.groups.y, range.groups.z);
	}

	void BaseGpuCloudGenerator::EnsureTargetTextures(const int3 &grid)
	{
		bool changed = !(grid == targetGrid);
		// The |= evaluates the call each time, so the textures after a changed one are sized as
		// well.
		for (Texture *t : targetTextures)
			if (t)
				changed |= t->ensureTexture3DSizeAndFormat(renderPlatform, grid.x, grid.y, grid.z, PixelFormat::RGBA_8_UNORM, true, 1, false);
		// Volumes of another size hold nothing of the new grid: every slot starts again.
		if (changed && !(targetGrid == int3()))
			for (GenerationProgress &p : progress)
				p.Clear();
		if (changed)
			for (uint64_t &w : slotWrites)
				w++;
		targetGrid = grid;
	}

	Texture *BaseGpuCloudGenerator::Make3DNoiseTexture(crossplatform::DeviceContext &deviceContext, int size, const float *data, int checksum)
	{
		if (!volumeNoiseTexture)
			return nullptr;
		// The upload is skipped while checksum and size both match. Update calls this ahead of
		// each density run, so unchanged noise costs nothing there.
		if (checksum == noiseChecksum && volumeNoiseTexture->IsValid() && size == noiseSize)
			return volumeNoiseTexture;
		// Without data the earlier noise stays in use, and the checksum is left alone so that a
		// later call with data uploads.
		if (size <= 0 || !data)
			return volumeNoiseTexture;
		noiseSize = size;
		volumeNoiseTexture->ensureTexture3DSizeAndFormat(renderPlatform, size, size, size, PixelFormat::R_32_FLOAT, false, 1, false);
		// Every slice: size cubed values from texel 0.
		volumeNoiseTexture->setTexels(deviceContext, data, 0, size * size * size);
		noiseChecksum = checksum;
		return volumeNoiseTexture;
	}

	// Can be called each frame with the same record: it does just the work between what the slot
	// has done and what generationTarget asks for.
	void BaseGpuCloudGenerator::Update(crossplatform::DeviceContext &deviceContext, int slot, const CloudGeneratorParameters &record,
									   const GenerationDestinations *destinations)
	{
		if (!IsSlot(slot))
		{
			VANTO_WARN << "cloud volume slot " << slot << " is not a ring slot." << std::endl;
			return;
		}
		GenerationProgress &P = progress[slot];
		// A new grid size (any side, Z alone too) makes new volumes: the
		// record's checksum need not change with it.
		const int3 grid = GridOf(record);
		if (P.checksum == 0 || P.checksum != record.stamp || !(slotGrids[slot] == grid))
		{
			P.Clear();
			P.checksum = record.stamp;
			slotGrids[slot] = grid;
		}
		const float c = record.generationTarget;
		// Each quarter of the generation target drives one phase. At c = 0.6 density and lighting
		// are at 1, the secondary light is at (0.6 - 0.5) / 0.25 = 0.4 and the transform is at 0.
		const float f0 = Clamp01(c / 0.25f), f1 = Clamp01((c - 0.25f) / 0.25f), f2 = Clamp01((c - 0.5f) / 0.25f),
					f3 = Clamp01((c - 0.75f) / 0.25f);
		const int64_t X = std::max(record.densityGridSize[0], 0), Y = std::max(record.densityGridSize[1], 0),
					  Z = std::max(record.densityGridSize[2], 0);
		const int64_t X2 = std::max(record.lightGridSize[0], 0), Y2 = std::max(record.lightGridSize[1], 0),
					  Z2 = std::max(record.lightGridSize[2], 0);
		// Progress is counted in cells. Density grows in units of X cells, the others in whole
		// horizontal layers, so with 32 light layers f2 = 0.4 gives 12 of them.
		const int densityTarget = PhaseTarget(X, Y * Z, f0);
		const int lightingTarget = PhaseTarget(X * Y, Z, f1);
		const int secondaryTarget = PhaseTarget(X2 * Y2, Z2, f2);
		const int transformTarget = PhaseTarget(X * Y, Z, f3);

		// Each phase goes on from where it stopped up to its target; false when
		// it is already past its target, which ends the update after the density.
		// The slot's scope opens with the first phase that has work: a slot
		// with none records nothing, not even the profiler's timestamps.
		static const char *const labels[kNumSlots] = {"GPU0 ", "GPU1 ", "GPU2 "};
		std::optional<crossplatform::ProfileScope> scope;
		const auto advance = [&](int32_t &done, int target, const auto &run) {
			// A target that moved back below the work done stops the chain without undoing
			// anything.
			if (done > target)
				return false;
			if (done < target)
			{
				if (!scope)
					scope.emplace(deviceContext, labels[slot]);
				run(done, target - done);
				done = target;
			}
			return true;
		};
		advance(P.densityDone, densityTarget, [&](int first, int count) {
			// The noise has to be in place first, as FillDensity binds volumeNoiseTexture.
			Make3DNoiseTexture(deviceContext, record.noiseResolution, record.noiseValues, record.noiseGeneration);
			FillDensity(deviceContext, slot, record, first, count);
			// New density makes the light computed from it stale, so the lighting starts from its
			// first cell.
			P.lightingDone = 0;
		});
		const bool lit = advance(P.lightingDone, lightingTarget,
								 [&](int first, int count) {
									 ComputeLighting(deviceContext, 0, record, destinations ? destinations->lighting : nullptr, first, count);
									 P.secondaryDone = 0;
								 }) &&
						 advance(P.secondaryDone, secondaryTarget, [&](int first, int count) {
							 ComputeLighting(deviceContext, 1, record, destinations ? destinations->secondary : nullptr, first, count);
						 });
		if (lit)
			advance(P.transformDone, transformTarget, [&](int first, int count) {
				TransformToTarget(deviceContext, slot, record, destinations ? destinations->transform : nullptr, first, count);
			});
	}

	// Computes one slab of the density: first a 2D mask over the layer's plan, from the masks and
	// placement textures, then the list of cloud volumes, then a dispatch that has both bound and
	// writes densityTexture.
	void BaseGpuCloudGenerator::FillDensity(crossplatform::DeviceContext &deviceContext, int slot, const CloudGeneratorParameters &R,
											int first, int count)
	{
		if (count <= 0 || !renderPlatform || !IsSlot(slot))
			return;
		if (!HasTechniques({densityTechnique, maskTechnique, placementTechnique}, "density phase"))
			return;
		const int3 grid = GridOf(R);
		if (grid.x <= 0 || grid.y <= 0 || grid.z <= 0)
			return;
		GpuCloudConstants &k = gpuCloudConstants;
		EnsureTargetTextures(grid);
		maskFramebuffer->SetWidthAndHeight(grid.x, grid.y, 1);
		const bool hasMasks = R.masks && !R.masks->empty();
		// Without masks the fourth channel is 1 across the map; with masks it starts at 0 below
		// and the quads draw into it.
		if (!hasMasks)
			maskFramebuffer->Clear(deviceContext, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f);

		// The layer matrix: unit box to world metres. Set in every density
		// phase, so that nothing of an earlier phase is left in it.
		const math::Matrix4x4 layer =
			math::Matrix4x4::FromAxisDirection(2, math::Vector3(0, 0, 1), math::Vector3(0, 1, 0),
											   math::Vector3(R.cornerMetres[0], R.cornerMetres[1], R.cornerMetres[2]),
											   math::Vector3(R.extentMetres[0], R.extentMetres[1], R.extentMetres[2]));
		Transposed(k.transformMatrix, layer.m);
		if (hasMasks || !placementTextures.empty())
		{
			maskFramebuffer->Activate(deviceContext);
			if (hasMasks)
			{
				maskFramebuffer->Clear(deviceContext, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
				for (const auto &[id, mask] : *R.masks)
				{
					// The mask passes cover the whole map. The slab's own zRange is set further
					// down, after the last quad.
					k.zRange = vec4(0.0f, 1.0f, 0.0f, 0.0f);
					k.maskCentre = vec2(mask.x * 1000.0f, mask.y * 1000.0f);
					k.maskRadius = mask.radius * 1000.0f;
					k.maskHalfRadius = mask.radius * 1000.0f * 0.5f;
					k.maskThickness = mask.thickness;
					effect->SetConstantBuffer(deviceContext, &gpuCloudConstants);
					effect->Apply(deviceContext, maskTechnique, 0);
					renderPlatform->DrawQuad(deviceContext);
					effect->Unapply(deviceContext);
				}
			}
			for (const auto &[id, placement] : placementTextures)
			{
				effect->SetTexture(deviceContext, maskTextureResource, placement.texture);
				// This pass borrows maskCentre and extentKm for its offset and scale.
				// TransformToTarget sets extentKm again before it dispatches.
				k.maskCentre = placement.offset;
				k.extentKm = vec3(placement.scale.x, placement.scale.y, 0.0f);
				effect->SetConstantBuffer(deviceContext, &gpuCloudConstants);
				effect->Apply(deviceContext, placementTechnique, 0);
				renderPlatform->DrawQuad(deviceContext);
				effect->Unapply(deviceContext);
			}
			effect->SetTexture(deviceContext, maskTextureResource, nullptr);
			maskFramebuffer->Deactivate(deviceContext);
		}

		// Cloud volumes, in id order.
		k.cloudVolumeCount = R.cloudVolumes ? int(R.cloudVolumes->size()) : 0;
		if (k.cloudVolumeCount > cloudVolumes.GetCount())
			cloudVolumes.RestoreDeviceObjects(renderPlatform, 2 * k.cloudVolumeCount, false, false);
		// The buffer has been grown to twice the count where needed, say from 20 to 60 for 30
		// volumes, so v stays inside it. With no volumes nothing is written, but the buffer is
		// still bound.
		if (GpuCloudVolume *v = cloudVolumes.GetBuffer(deviceContext))
		{
			if (R.cloudVolumes)
				for (const auto &[id, volume] : *R.cloudVolumes)
				{
					GpuCloudVolume &g = *v++;
					Transposed(g.transform, volume.transform);
					g.extents = vec3(volume.extents[0], volume.extents[1], volume.extents[2]);
					g.type = volume.type;
					g.value = vec2(volume.value[0], volume.value[1]);
				}
			cloudVolumes.Apply(deviceContext, effect, "cloudVolumes");
		}

		const GpuCloudWorkRange range = GetWorkRange(grid, first, count);
		k.zRange = range.zRange;
		k.octaves = R.noiseOctaves;
		k.persistence = R.persistence;
		k.cloudiness = R.cloudiness;
		k.noisePhase = R.noisePhase;
		// Follows the proportions of the grid, so that the noise is not squashed in a flat layer:
		// 128 x 128 x 16 gives (1, 1, 0.125).
		k.noiseScale = vec3(1.0f, float(grid.y) / float(grid.x), float(grid.z) / float(grid.x));
		k.noiseDimension = float(R.noiseResolution);
		k.inverseGridDepth = 1.0f / float(grid.z);
		k.inverseSecondaryGridDepth = R.lightGridSize[2] > 0 ? 1.0f / float(R.lightGridSize[2]) : 0.0f;
		k.gridDepth = float(grid.z);
		k.baseLayer = R.distributionBaseLayer;
		k.transition = R.distributionTransition;
		k.upperDensity = R.upperDensity;
		k.diffusivity = R.diffusivity;
		k.worleyNoise = R.WorleyNoise;
		k.worleyScale = R.WorleyScale;
		k.zeroTerm = R.reserved;
		k.wrap = R.wrap ? 1 : 0;
		k.octaveNormalisation = OctaveNormalisation(R.noiseOctaves, R.persistence);
		const float *row2 = &k.transformMatrix.m[8];
		k.stepLength = std::sqrt(row2[0] * row2[0] * R.extentMetres[0] * R.extentMetres[0] + row2[1] * row2[1] * R.extentMetres[1] * R.extentMetres[1] +
								 row2[2] * row2[2] * R.extentMetres[2] * R.extentMetres[2]) *
					   k.inverseSecondaryGridDepth;

		effect->SetTexture(deviceContext, volumeNoiseTextureResource, volumeNoiseTexture);
		effect->SetTexture(deviceContext, maskTextureResource, maskFramebuffer->GetTexture());
		effect->SetTexture(deviceContext, worleyTexture3DResource, noiseTexture);
		// One density volume serves the slots together: the later phases read whatever the last
		// FillDensity wrote, of whichever slot.
		densityTexture->ensureTexture3DSizeAndFormat(renderPlatform, grid.x, grid.y, grid.z, PixelFormat::R_32_FLOAT, true, 1, false);
		effect->SetUnorderedAccessView(deviceContext, targetTexture1Resource, densityTexture);
		// The dispatch counts its groups from 0, so the offset moves its threads to the slab;
		// zRange gives the same slab as a fraction of the grid.
		k.threadOffset = range.threadOffset;
		effect->SetConstantBuffer(deviceContext, &gpuCloudConstants);
		effect->Apply(deviceContext, densityTechnique, R.wrap ? "wrap" : "dont_wrap");
		DispatchRange(deviceContext, range);
		effect->SetTexture(deviceContext, volumeNoiseTextureResource, nullptr);
		effect->SetTexture(deviceContext, maskTextureResource, nullptr);
		effect->SetUnorderedAccessView(deviceContext, targetTexture1Resource, nullptr);
		effect->UnbindTextures(deviceContext);
		effect->Unapply(deviceContext);
	}

	void BaseGpuCloudGenerator::ComputeLighting(crossplatform::DeviceContext &deviceContext, int which, const CloudGeneratorParameters &R,
												float *, int first, int count)
	{
		if (count <= 0 || !effect)
			return;
		const int3 G = which == 0 ? GridOf(R) : int3(R.lightGridSize[0], R.lightGridSize[1], R.lightGridSize[2]);
		const int64_t N = int64_t(G.x) * G.y * G.z;
		const int64_t firstCells = (first & (1 << 30)) ? 0 : std::min<int64_t>(2 * int64_t(first), N);
		GpuCloudConstants &k = gpuCloudConstants;
		k.zRange = vec4(0.0f, 1.0f, 0.0f, 0.0f);
		k.extinctions = which == 0 ? vec2(R.extinctions[2], R.extinctions[3]) : vec2(R.extinctions[0], R.extinctions[1]);
		Transposed(k.transformMatrix, which == 0 ? R.flipMatrix : R.lightToGridMatrix);
		k.inverseSecondaryGridDepth = G.z > 0 ? 1.0f / float(G.z) : 0.0f;
		const int gy = (G.y + 7) / 8;
		k.threadOffset = int3(G.z > 0 && gy > 0 ? int(((firstCells / G.z) / 64) / gy * 8) : 0, 0, 0);
		effect->SetSamplerState(deviceContext, densSamplerStateResource, R.wrap ? samplerWrapXY : samplerClamp);
		effect->SetTexture(deviceContext, densityTextureResource, densityTexture);
		effect->SetConstantBuffer(deviceContext, &gpuCloudConstants);
	}

	// Writes one slab of the slot's target from the density volume, and copies the cells to memory
	// if the caller gives a destination.
	void BaseGpuCloudGenerator::TransformToTarget(crossplatform::DeviceContext &deviceContext, int slot, const CloudGeneratorParameters &R,
												  unsigned char *destination, int first, int count)
	{
		if (count <= 0 || !renderPlatform || !IsSlot(slot))
			return;
		if (!HasTechniques({transformTechnique}, "transform phase"))
			return;
		const int3 grid = GridOf(R);
		if (grid.x <= 0 || grid.y <= 0 || grid.z <= 0)
			return;
		GpuCloudConstants &k = gpuCloudConstants;
		const GpuCloudWorkRange range = GetWorkRange(grid, first, count);
		k.zRange = range.zRange;
		Transposed(k.transformMatrix, R.gridToLightMatrix);
		k.gridDepth = float(grid.z);
		k.inverseGridDepth = 1.0f / float(grid.z);
		k.inverseSecondaryGridDepth = R.lightGridSize[2] > 0 ? 1.0f / float(R.lightGridSize[2]) : 0.0f;
		k.extentKm = vec3(R.extentMetres[0] * 0.001f, R.extentMetres[1] * 0.001f, R.extentMetres[2] * 0.001f);
		k.extinctions = vec2(R.extinctions[0] * 1000.0f, R.extinctions[1] * 1000.0f);
		// In kilometres, to go with the extinctions scaled above: 32 cells over 2000 m give 0.001
		// * 2000 / 32 = 0.0625.
		k.stepLength = 0.001f * k.inverseGridDepth * R.extentMetres[2];
		k.lightDirection = vec3(R.lightDirection[0], R.lightDirection[1], R.lightDirection[2]);
		k.wrap = R.wrap ? 1 : 0;
		effect->SetTexture(deviceContext, densityTextureResource, densityTexture);
		EnsureTargetTextures(grid);
		Texture *target = targetTextures[slot];
		if (target)
		{
			k.threadOffset = range.threadOffset;
			effect->SetConstantBuffer(deviceContext, &gpuCloudConstants);
			effect->SetUnorderedAccessView(deviceContext, targetTextureResource, target);
			effect->Apply(deviceContext, transformTechnique, 0);
			DispatchRange(deviceContext, range);
			slotWrites[slot]++;
			effect->SetUnorderedAccessView(deviceContext, targetTextureResource, nullptr);
			effect->SetTexture(deviceContext, densityTextureResource, nullptr);
			effect->Unapply(deviceContext);
		}
		effect->UnbindTextures(deviceContext);
		// Copies just the cells asked for, though the dispatch was widened to whole groups, and
		// needs a target to read from.
		if (destination && target)
			target->copyToMemory(deviceContext, destination, first, count);
	}
}

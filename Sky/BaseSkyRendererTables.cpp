// BaseSkyRenderer: the ring of sky tables, the light table's blend, the
// per-view fades and the one-off colour table.
#include "Sky/BaseSkyRenderer.h"

#include "Base/Reports.h"
#include "Math/GroupsToCover.h"
#include "Platform/CrossPlatform/DeviceContext.h"
#include "Platform/CrossPlatform/Effect.h"
#include "Platform/CrossPlatform/InvalidateAndDelete.h"
#include "Platform/CrossPlatform/ProfileScope.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/Texture.h"
#include "Sky/GpuSkyGenerator.h"
#include "Sky/SkyLightTable.h"
#include "Sky/SkyKeyframer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace vanto::sky
{
	using crossplatform::DeviceContext;
	using crossplatform::PixelFormat;
	using crossplatform::Texture;

	namespace
	{
		// Rows of the light table: sunlight, moonlight, ambient, transmittance toward the sun.
		const vec4 kFadeClear(0.0f, 1.0f, 0.0f, 0.0f);

		// The % of C++ keeps the sign of a, so -1 % 3 is -1; adding n and reducing again gives 2.
		// A negative subdivision number thus still names a slot from 0 to n - 1.
		int PositiveModulo(int a, int n)
		{
			return ((a % n) + n) % n;
		}
	}

	// The light table's blend and the fades both take their interpolation from here, so the two
	// agree on where the current time lies between two subdivisions. Without a keyframer it is 0.
	float BaseSkyRenderer::CurrentInterpolation()
	{
		return skyKeyframer ? skyKeyframer->GetSubdivisionAtTime(skyKeyframer->GetTime()).interpolation : 0.0f;
	}

	// Steps the ring until slot cycle is the one for the current subdivision; slot cycle + 1 then
	// belongs to the next. With three slots, cycle 2 and subdivision 7 the target is 1, reached
	// over 0 in two steps. Time running backward also steps forward round the ring, and
	// OnCycleTextures runs before each step, while cycle still has its old value.
	void BaseSkyRenderer::CycleTexturesForward()
	{
		if (!skyKeyframer)
			return;
		const int target = PositiveModulo(skyKeyframer->GetSubdivisionNumber(), kNumSlots);
		while (cycle != target)
		{
			OnCycleTextures();
			cycle = PositiveModulo(cycle + 1, kNumSlots);
		}
	}

	// Brings the tables to the current time in a fixed order: sizes, ring position, the
	// generator's slots, then the blended light table. Each stage reads what the one before it
	// set, so Render2DFades and DoLightingQueries want this done earlier in the frame to see
	// current tables.
	void BaseSkyRenderer::EnsureTexturesAreUpToDate(DeviceContext &deviceContext)
	{
		// No scope of its own: most frames make nothing here, and a scope's
		// timestamps cost about as much as a small pass on a CPU rasterizer.
		// The generator's passes and the blend have their own.
		EnsureCorrectTextureSizes();
		// This has to come before the generator's loop, which finds its slots by counting from
		// cycle.
		CycleTexturesForward();
		if (!skyKeyframer)
			return;
		const float4 wavelengths = skyKeyframer->GetColourWavelengthsNm();
		if (gpuSkyGenerator)
			for (int i = 0; i < kNumSlots; i++)
			{
				// Fresh objects for each slot, so that nothing filled in for one subdivision
				// carries over into the next.
				SkyGeneratorParameters parameters{};
				AtmosphereTables tables;
				InfraredParameters infrared;
				skyKeyframer->GetSubdivisionTableParameters(parameters, tables, infrared, i);
				// Subdivision i steps ahead of the current one goes to slot (cycle + i) %
				// kNumSlots. With three slots and cycle 2, the steps 0, 1 and 2 fill slots 2, 0
				// and 1.
				gpuSkyGenerator->MakeSkyTables(&deviceContext, wavelengths, (cycle + i) % kNumSlots, skyKeyframer->GetAtmosphereInterface(),
											   parameters, tables, infrared);
			}
		if (lightTableTexture && lightTable2DTexture && lightTableTexture->GetWidth() > 0 &&
			lightTable2DTexture->ensureTexture2DSizeAndFormat(renderPlatform, lightTableTexture->GetWidth(), kLightTableRows,
															  PixelFormat::RGBA_32_FLOAT, true, false, false, 1, 0, false))
		{
			// Defined before the first blend, which a missing technique may skip.
			renderPlatform->ClearTexture(deviceContext, lightTable2DTexture, vec4(0.0f, 0.0f, 0.0f, 0.0f));
			// DoLightingQueries compares this count with that of its last dispatch, so the clear
			// makes it ask again. Dropping the blend's key forces the blend below to run instead
			// of taking the cleared table for a finished one.
			lightTable2DWrites++;
			lightTableBlend.reset();
		}
		InterpolateLightTable(deviceContext);
	}

	// Blends two neighbouring slots of the light table into the 2D table that the lighting queries
	// read. The work is skipped when the source texture, the generator's write count, the slot and
	// the interpolation are all those of the last blend.
	void BaseSkyRenderer::InterpolateLightTable(DeviceContext &deviceContext)
	{
		if (!effect || !interpLightTableTechnique || !lightTableTexture || !lightTable2DTexture || !lightTableTexture->IsValid() ||
			!lightTable2DTexture->IsValid())
			return;
		skyConstants.interpolation = CurrentInterpolation();
		skyConstants.cycled = cycle % kNumSlots;
		// The blend of the same slots at the same interpolation is the table it holds.
		const LightTableBlend blend{lightTableTexture, gpuSkyGenerator ? gpuSkyGenerator->GetLightTableWrites() : 0, skyConstants.cycled,
									skyConstants.interpolation};
		// The write count is part of the key because the generator can refill a slot while time
		// stands still; slot and interpolation alone would miss that and leave an old blend in
		// place.
		if (lightTableBlend == blend)
			return;
		lightTableBlend = blend;
		lightTable2DWrites++;
		crossplatform::ProfileScope scope(deviceContext, "LightTable");
		effect->SetTexture(deviceContext, sourceTextureResource, lightTableTexture);
		effect->SetUnorderedAccessView(deviceContext, targetTextureResource, lightTable2DTexture);
		effect->Apply(deviceContext, interpLightTableTechnique, 0);
		effect->SetConstantBuffer(deviceContext, &skyConstants);
		renderPlatform->DispatchCompute(deviceContext, math::GroupsToCover(lightTable2DTexture->GetWidth(), kLightTableGroupWidth),
									   lightTable2DTexture->GetLength(), 1);
		// Both textures are unbound before the technique ends. The 2D table has just been written
		// through an unordered access view, and the queries bind it as an input next, which cannot
		// overlap with that.
		effect->SetTexture(deviceContext, sourceTextureResource, nullptr);
		effect->SetUnorderedAccessView(deviceContext, targetTextureResource, nullptr);
		effect->UnbindTextures(deviceContext);
		effect->Unapply(deviceContext);
	}

	// Clears the texture only when it has just been made or remade, so a fade of unchanged size
	// keeps its last picture until it is drawn again. A null texture is passed over.
	void BaseSkyRenderer::EnsureFadeTexture(DeviceContext &deviceContext, Texture *t, int width, int height, PixelFormat format)
	{
		if (t && t->ensureTexture2DSizeAndFormat(renderPlatform, width, height, format, true, true, false, 1, 0, false))
			renderPlatform->ClearTexture(deviceContext, t, kFadeClear);
	}

	// Draws the loss, inscatter and skylight fades of one view, each blended from the current slot
	// and the next at the camera's altitude. A width or height below 1 stands for the table's own
	// size. False means that nothing was drawn; true still allows for single fades skipped for
	// want of a valid table.
	bool BaseSkyRenderer::Render2DFades(DeviceContext &deviceContext, int width, int height)
	{
		if (!effect || !fadeTechnique || !renderPlatform || !skyKeyframer)
			return false;
		const int viewId = deviceContext.viewStruct.view_id;
		if (viewId < 0)
			return false;
		if (width < 1)
			width = numDistances;
		if (height < 1)
			height = numElevations;
		if (width < 1 || height < 1)
		{
			VANTO_WARN_ONCE << "The sky tables have no size yet: no fades are drawn." << std::endl;
			return false;
		}
		LocalFadeTextures *fades = GetFadeTextures(viewId);
		if (!fades)
			return false;
		// Stamped before the tables are looked at, so the frame number moves on even when no fade
		// can be drawn.
		fades->lastUsedFrame = deviceContext.frameNumber;
		// Full floats: the composite, the clouds and the terrain read the fades
		// at every pixel, and lavapipe unpacks half and packed floats texel by
		// texel; a fade is a few thousand texels, so the size does not matter.
		EnsureFadeTexture(deviceContext, fades->lossTexture, width, height, PixelFormat::RGBA_32_FLOAT);
		EnsureFadeTexture(deviceContext, fades->inscatterTexture, width, height, PixelFormat::RGBA_32_FLOAT);
		EnsureFadeTexture(deviceContext, fades->skylightTexture, width, height, PixelFormat::RGBA_32_FLOAT);
		// Bindings left by earlier passes go first, as a fade still bound as an input could not be
		// drawn into.
		effect->UnbindTextures(deviceContext);
		crossplatform::ProfileScope scope(deviceContext, "Render2DFades");
		const vec3 &camera = deviceContext.viewStruct.cam_pos;
		skyConstants.interpolation = CurrentInterpolation();
		// The camera's height is in metres and the table's altitudes in kilometres: 2500 m is
		// looked up as 2.5.
		skyConstants.altitudeTexCoord = skyKeyframer->GetAltitudeTexCoord(camera.z / 1000.0f);
		skyConstants.cameraPosition = vec4(camera.x, camera.y, camera.z, 1.0f);
		skyConstants.cycled = cycle % kNumSlots;
		struct Table
		{
			const char *scope;
			Texture *const *ring;
			Texture *target;
		};
		const Table tables[3] = {{"Loss", lossTextures, fades->lossTexture},
								 {"Inscatter", inscTextures, fades->inscatterTexture},
								 {"Skylight", skylTextures, fades->skylightTexture}};
		// The slots' tables are the generator's, and change only as it fills them.
		FadeSource source;
		// The source records what the fades are drawn from. It counts as followed only with an
		// enabled generator, whose checksums and progress tell when a slot changes, and only if
		// all three fades are drawn below.
		source.followed = gpuSkyGenerator && gpuSkyGenerator->IsEnabled();
		for (int i = 0; i < 2; i++)
		{
			// The same two slots that the drawing loop blends: with three slots and cycle 2, these
			// are 2 and 0.
			const int slot = (cycle + i) % kNumSlots;
			source.tables[i] = inscTextures[slot];
			source.checksums[i] = gpuSkyGenerator ? gpuSkyGenerator->GetSlotChecksum(slot) : 0;
			source.progress[i] = gpuSkyGenerator ? gpuSkyGenerator->GetProgress(slot) : 0;
		}
		source.width = width;
		source.height = height;
		source.interpolation = skyConstants.interpolation;
		source.altitudeMetres = camera.z;
		source.cameraDistanceMetres = length(camera);
		source.altitudeRangeKm[0] = skyKeyframer->GetMinAltitudeKm();
		source.altitudeRangeKm[1] = skyKeyframer->GetMaxAltitudeKm();
		for (const Table &table : tables)
		{
			Texture *first = table.ring[cycle % kNumSlots], *second = table.ring[(cycle + 1) % kNumSlots];
			if (!table.target || !first || !second || !first->IsValid() || !second->IsValid())
			{
				// A fade left as it was holds what no source says.
				source.followed = false;
				continue;
			}
			crossplatform::ProfileScope tableScope(deviceContext, table.scope);
			effect->SetTexture(deviceContext, fadeTexture1Resource, first);
			effect->SetTexture(deviceContext, fadeTexture2Resource, second);
			effect->Apply(deviceContext, fadeTechnique, 0);
			effect->SetConstantBuffer(deviceContext, &skyConstants);
			table.target->activateRenderTarget(deviceContext, -1, 0);
			renderPlatform->DrawQuad(deviceContext);
			table.target->deactivateRenderTarget(deviceContext);
			effect->Unapply(deviceContext);
		}
		effect->UnbindTextures(deviceContext);
		// Recorded after the loop, since a skipped table may have cleared the followed flag on the
		// way.
		fades->Drawn(source);
		return true;
	}

	// Clearing the keyframe as well means that no later request can match the old key, so
	// FillColourTable starts over with a new dispatch.
	void BaseSkyRenderer::DeleteColourTable()
	{
		crossplatform::InvalidateAndDelete(colourTableLoss, colourTableInsc);
		colourTableKeyframe = nullptr;
	}

	// Fills target over several calls. The first one dispatches the generator and records a
	// read-back, and returns false; the caller repeats the call with the same arguments in later
	// frames until it returns true. The size counts distances in x, elevations in y and altitudes
	// in z, and target needs room for x * y * z elements. Until true is returned, target is left
	// untouched.
	bool BaseSkyRenderer::FillColourTable(DeviceContext &deviceContext, SkyKeyframe *keyframe, int3 size, float4 *target)
	{
		if (size.x <= 0 || size.y <= 0 || size.z <= 0 || !target || !keyframe)
		{
			VANTO_WARN << "FillColourTable: an empty size, a null table or a null keyframe; nothing is filled." << std::endl;
			return false;
		}
		if (!skyKeyframer || !renderPlatform || !gpuSkyGenerator || !gpuSkyGenerator->IsEnabled())
		{
			VANTO_WARN << "FillColourTable: no sky table generator can run; the table is left as it was." << std::endl;
			return false;
		}
		// The checksum catches a keyframe edited between two calls: its address is the same, but
		// the table under way is for the old values and has to be made again.
		const bool sameTable = colourTableInsc && colourTableKeyframe == keyframe && colourTableChecksum == keyframe->checksum &&
							   colourTableSize == size;
		if (!sameTable)
		{
			DeleteColourTable();
			SkyGeneratorParameters parameters{};
			AtmosphereTables tables;
			InfraredParameters infrared;
			skyKeyframer->FillGeneratorParameters(parameters, tables, infrared, *keyframe, 1.0f);
			colourTableLoss = renderPlatform->CreateTexture("loss_table");
			colourTableInsc = renderPlatform->CreateTexture("insc_table");
			if (!colourTableLoss || !colourTableInsc)
			{
				DeleteColourTable();
				return false;
			}
			// The axes are turned round: altitudes run along the texture's width and distances
			// along its depth. The copy loop at the end undoes this.
			for (Texture *t : {colourTableLoss, colourTableInsc})
				t->ensureTexture3DSizeAndFormat(renderPlatform, size.z, size.y, size.x, PixelFormat::RGBA_32_FLOAT, true, 1, false);
			// The keyframe's parameters carry the sizes of the regular tables, so they are
			// replaced by the requested ones to match the textures just made.
			parameters.numElevations = size.y;
			parameters.numDistances = size.x;
			parameters.numAltitudes = size.z;
			parameters.storeAsColours = 0.0f;
			if (!gpuSkyGenerator->DispatchTables(deviceContext, skyKeyframer->GetAtmosphereInterface(), parameters, tables, infrared, 0,
												 colourTableLoss, colourTableInsc, nullptr, -1))
			{
				VANTO_WARN << "FillColourTable: the sky table generator made no table; the table is left as it was." << std::endl;
				DeleteColourTable();
				return false;
			}
			// The key is stored only once the dispatch has succeeded; after a failure the next
			// call tries afresh.
			colourTableKeyframe = keyframe;
			colourTableChecksum = keyframe->checksum;
			colourTableSize = size;
		}
		const size_t count = size_t(size.x) * size_t(size.y) * size_t(size.z);
		std::vector<float4> texels(count);
		// Asked before copyToMemory, which records a new copy itself. The answer decides whether
		// the texels fetched below are used or thrown away.
		const bool ready = colourTableInsc->HasReadBackData(deviceContext);
		// Not ready, this also records the copy a later frame reads.
		colourTableInsc->copyToMemory(deviceContext, texels.data(), 0, int(count));
		if (!ready)
			return false;
		// Texel (k, j, i) of the read-back, k fastest over z, goes to element i + x (j + y k).
		size_t n = 0;
		// With size (2, 3, 4), texel 5 has i = 0, j = 1 and k = 1, and goes to element 0 + 2 * (1
		// + 3 * 1) = 8.
		for (int i = 0; i < size.x; i++)
			for (int j = 0; j < size.y; j++)
				for (int k = 0; k < size.z; k++)
					target[size_t(i) + size_t(size.x) * (size_t(j) + size_t(size.y) * size_t(k))] = texels[n++];
		// The textures serve one request only; asking again for the same keyframe makes the table
		// anew.
		DeleteColourTable();
		return true;
	}

	// An empty width or height draws nothing, which lets RenderFades pass a progress bar of length
	// 0. The colour travels in the shared sky constants and stays there afterwards.
	void BaseSkyRenderer::DrawColourQuad(DeviceContext &deviceContext, int x, int y, int w, int h, const vec4 &c)
	{
		crossplatform::EffectTechnique *colourTechnique = effect ? effect->GetTechniqueByName("colour_technique") : nullptr;
		if (!colourTechnique || w <= 0 || h <= 0)
			return;
		skyConstants.colour = c;
		effect->SetConstantBuffer(deviceContext, &skyConstants);
		renderPlatform->DrawQuad(deviceContext, x, y, w, h, effect, colourTechnique);
	}

	// Draws the debug view of the tables in three parts: the textures themselves, the slots' cross
	// sections with the time readings, and the light swatches with the timeline. It overwrites the
	// altitude coordinate, interpolation, slot and colour in the shared sky constants, so passes
	// that need these set them again, as Render2DFades does.
	bool BaseSkyRenderer::RenderFades(DeviceContext &deviceContext, int viewId, int x, int y, int width, int height)
	{
		const int s = std::min(width / 3, height / 4);
		if (s <= 1 || numAltitudes == 0 || !renderPlatform || !effect || !skyKeyframer)
			return false;
		// The side of one cross section, so that numAltitudes of them fit into a panel of side s:
		// 200 / 4 - 2 = 48. It can fall to 0 or below with many altitudes, for which the later
		// uses check. The test for zero altitudes above guards this division.
		const int r = s / numAltitudes - 2;
		const crossplatform::Viewport savedViewport = renderPlatform->GetViewport(deviceContext, 0);
		crossplatform::ProfileScope scope(deviceContext, "RenderFades");
		const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f}, shade[4] = {0.0f, 0.0f, 0.0f, 0.75f};
		auto label = [&](int px, int py, const char *text) { renderPlatform->Print(deviceContext, px, py, text, white, shade); };
		{
			crossplatform::ProfileScope first(deviceContext, "1");
			// The tables the fades come from, then the view's fades and the
			// illumination buffer: two columns of s x s panels.
			// Light is shown at a tenth of the sun's irradiance units, so that a noon sky fits.
			struct Panel
			{
				Texture *texture;
				const char *name;
				float multiplier;
			};
			std::vector<Panel> panels;
			if (gpuSkyGenerator)
			{
				panels.push_back({gpuSkyGenerator->GetDensityTexture(), "dens", 1.0f});
				panels.push_back({gpuSkyGenerator->GetOpticalDepthTexture(), "opt_d", 1.0f});
			}
			auto fades = fadeTextures.find(viewId);
			if (fades != fadeTextures.end())
			{
				panels.push_back({fades->second->lossTexture, "loss", 1.0f});
				panels.push_back({fades->second->inscatterTexture, "inscatter", 0.1f});
				panels.push_back({fades->second->skylightTexture, "skylight", 0.1f});
			}
			int n = 0;
			for (const Panel &panel : panels)
			{
				if (!panel.texture || !panel.texture->IsValid())
					continue;
				// Panels fill the rows from left to right. The count n grows only for those drawn,
				// so a missing texture leaves no gap; the fourth, n = 3, lands in the right column
				// of the second row.
				const int px = x + 2 + (n % 2) * (s + 2), py = y + 8 + (n / 2) * (s + 8);
				const float m = panel.multiplier;
				renderPlatform->DrawTexture(deviceContext, px, py, s, s, panel.texture, vec4(m, m, m, 1.0f));
				label(px, py, panel.name);
				n++;
			}
			if (illuminationTexture && illuminationTexture->IsValid() && showIlluminationBufferTechnique)
			{
				const int px = x + 2 + (n % 2) * (s + 2), py = y + 8 + (n / 2) * (s + 8);
				effect->SetTexture(deviceContext, inscTextureResource, illuminationTexture);
				renderPlatform->DrawQuad(deviceContext, px, py, s, s, effect, showIlluminationBufferTechnique);
				label(px, py, "illumination");
			}
			// The light tables of the three slots, then the blended one.
			const int x2 = x + 2 * s + 16;
			if (lightTableTexture && lightTableTexture->IsValid() && showLightTableTechnique)
				for (int k = 0; k < kNumSlots; k++)
				{
					effect->SetTexture(deviceContext, fadeTexture1Resource, lightTableTexture);
					// Column k shows the slot k steps ahead of the current one, so the label 0
					// marks the current slot and not slot 0 of the ring.
					skyConstants.cycled = (cycle + k) % kNumSlots;
					effect->SetConstantBuffer(deviceContext, &skyConstants);
					const int px = x2 + 4 * r + 30 * k + 62;
					renderPlatform->DrawQuad(deviceContext, px, y, 24, height, effect, showLightTableTechnique);
					char text[16];
					std::snprintf(text, sizeof(text), "%d", k);
					label(px, y, text);
				}
			if (lightTable2DTexture && lightTable2DTexture->IsValid() && show2DLightTableTechnique)
			{
				const int px = x2 + 4 * r + 30 * kNumSlots + 62;
				effect->SetTexture(deviceContext, lightTable2DTextureResource, lightTable2DTexture);
				renderPlatform->DrawQuad(deviceContext, px, y, 24, height, effect, show2DLightTableTechnique);
				label(px, y, "light");
			}
			effect->UnbindTextures(deviceContext);
		}
		// Kept for the text further down, because the cross sections overwrite the shared
		// constant.
		const float lastAltitudeTexCoord = skyConstants.altitudeTexCoord;
		{
			crossplatform::ProfileScope second(deviceContext, "2");
			// Cross sections of each slot's tables, one row per table altitude.
			const int x2 = x + 2 * s + 16;
			Texture *const *rings[3] = {lossTextures, inscTextures, skylTextures};
			for (int j = 0; j < numAltitudes && showCrossSectionTechnique && r > 0; j++)
			{
				// Aims at the middle of each altitude layer, highest first. With 4 altitudes the
				// rows use 0.875, 0.625, 0.375 and 0.125.
				skyConstants.altitudeTexCoord = (float(numAltitudes) - 0.5f - float(j)) / float(numAltitudes);
				skyConstants.interpolation = 0.0f;
				for (int k = 0; k < kNumSlots; k++)
					for (int t = 0; t < 3; t++)
					{
						Texture *table = rings[t][(cycle + k) % kNumSlots];
						if (!table || !table->IsValid())
							continue;
						// The same table goes in as both inputs, with the interpolation at 0, so
						// the section shows one slot alone and no blend.
						effect->SetTexture(deviceContext, fadeTexture1Resource, table);
						effect->SetTexture(deviceContext, fadeTexture2Resource, table);
						effect->SetConstantBuffer(deviceContext, &skyConstants);
						renderPlatform->DrawQuad(deviceContext, x2 + (r + 8) * k, y + (r + 4) * j + 8 + t * (s + 8), r, r, effect,
												 showCrossSectionTechnique);
					}
			}
			effect->UnbindTextures(deviceContext);
			const double t = skyKeyframer->GetTime();
			const SubdivisionState now = skyKeyframer->GetSubdivisionAtTime(t);
			const double t0 = skyKeyframer->GetSubdivision(now.index).time, t1 = skyKeyframer->GetSubdivision(now.index + 1).time;
			char text[96];
			int row = y + height / 2 + 30;
			std::snprintf(text, sizeof(text), "current subd %d", skyKeyframer->GetSubdivisionNumber());
			label(x + 20, row, text);
			const double values[3] = {t, t0, t1};
			const char *formats[3] = {"t %4.4f", "t0 %4.4f", "t1 %4.4f"};
			for (int i = 0; i < 3; i++)
			{
				row += 15;
				std::snprintf(text, sizeof(text), formats[i], values[i]);
				label(x, row, text);
			}
			row += 15;
			DrawColourQuad(deviceContext, x, row, 100, 15, vec4(1.0f, 1.0f, 1.0f, 1.0f));
			// The share of the current subdivision already passed, as the filled part of a bar 100
			// pixels wide. With t0 = 1.00, t1 = 1.04 and t = 1.01 it is 0.25, or 25 pixels. An
			// interval of no length gives 0 instead of a division by zero.
			const double fraction = t1 > t0 ? std::clamp((t - t0) / (t1 - t0), 0.0, 1.0) : 0.0;
			DrawColourQuad(deviceContext, x, row, int(100.0 * fraction), 15, vec4(0.0f, 0.5f, 0.5f, 0.5f));
			const vec3 sun = skyKeyframer->GetDirectionToSun();
			const float lines[3][3] = {{float(t), now.interpolation, 0.0f},
									   {57.295826f * std::asin(std::clamp(sun.z, -1.0f, 1.0f)), 0.0f, 0.0f},
									   {skyKeyframer->GetSubdivisionBrightness(0), skyKeyframer->GetSubdivisionBrightness(1),
										skyKeyframer->GetSubdivisionBrightness(2)}};
			std::snprintf(text, sizeof(text), "time %4.4f interp %4.4f", double(lines[0][0]), double(lines[0][1]));
			label(x + 20, row += 30, text);
			std::snprintf(text, sizeof(text), "sun alt %4.4f", double(lines[1][0]));
			label(x + 20, row += 30, text);
			std::snprintf(text, sizeof(text), "mult %4.4f %4.4f %4.4f", double(lines[2][0]), double(lines[2][1]), double(lines[2][2]));
			label(x + 20, row += 30, text);
			std::snprintf(text, sizeof(text), "last_altc %4.4f", double(lastAltitudeTexCoord));
			label(x + 20, row += 30, text);
		}
		{
			crossplatform::ProfileScope third(deviceContext, "3");
			// The light at the camera's altitude, as the lighting queries give it.
			LightingQueryResult light;
			// This returns the answer held from before and leaves the new position for the next
			// DoLightingQueries, so the swatches trail the camera. With x and y fixed at 0, only a
			// change of altitude counts as a move.
			GetLightingQuery(light, kDebugQueryId, vec3(0.0f, 0.0f, deviceContext.viewStruct.cam_pos.z));
			const int sx = x + 2 * s + 16, sy = y + 3 * s + 32;
			const std::pair<const vec4 *, const char *> swatches[3] = {
				{&light.sunlight, "sunlight"}, {&light.moonlight, "moonlight"}, {&light.ambient, "ambient"}};
			for (int i = 0; i < 3; i++)
			{
				const vec4 &c = *swatches[i].first;
				DrawColourQuad(deviceContext, sx, sy + i * (r + 4), s, std::max(r, 4), vec4(c.x, c.y, c.z, 1.0f));
				label(sx + s + 4, sy + i * (r + 4), swatches[i].second);
			}
			char text[32];
			std::snprintf(text, sizeof(text), "%4.4f", double(CurrentInterpolation()));
			label(sx, sy + 3 * (r + 4), text);
			// The timeline: keyframes (red) and the ring's subdivisions (blue) around now, along the bottom.
			const int ty = y + height - 40, th = 40;
			DrawColourQuad(deviceContext, x, ty, width, th, vec4(0.0f, 0.0f, 0.0f, 0.6f));
			// The span of two subdivisions sets the timeline's scale. Without a positive span
			// there is nothing to divide by, and the ticks are left out.
			const double D = skyKeyframer->GetSubdivision(skyKeyframer->GetSubdivisionNumber() + 2).time -
							 skyKeyframer->GetSubdivision(skyKeyframer->GetSubdivisionNumber()).time;
			if (D > 0.0)
			{
				// The band covers 4 D and begins one D before now, so the current time stays a
				// quarter of the way along: at a width of 800 it is 200 pixels in.
				const double start = skyKeyframer->GetTime() - D;
				auto column = [&](double time) { return x + int(double(width) * (time - start) / (4.0 * D)); };
				const int tickW = std::max(width / 30, 12), tickH = std::max(th / 2, 18) / 2;
				for (int i = 0; i < skyKeyframer->GetNumKeyframes(); i++)
				{
					double kt = skyKeyframer->GetKeyframe(i)->time;
					// In a looping day a keyframe is shown at its next turn after the left edge.
					// With a range of 1, a start of 0.9 and a keyframe at 0.25, the difference of
					// -0.65 wraps to 0.35 and the tick stands at 1.25.
					if (skyKeyframer->DayLoop && skyKeyframer->LoopRange > 0.0f)
						kt = BaseKeyframer::WrapTime(kt - start, 0.0, skyKeyframer->LoopRange) + start;
					DrawColourQuad(deviceContext, column(kt), ty + 3, tickW, tickH, vec4(1.0f, 0.0f, 0.0f, 0.5f));
				}
				for (int l = 0; l < kNumSlots; l++)
					DrawColourQuad(deviceContext, column(skyKeyframer->GetSubdivision(skyKeyframer->GetSubdivisionNumber() + l).time),
								   ty + th / 2, tickW, tickH, vec4(0.0f, float(l) / 3.0f, 1.0f, 0.5f));
				DrawColourQuad(deviceContext, column(skyKeyframer->GetTime()), ty, 1, th, vec4(1.0f, 1.0f, 1.0f, 0.3f));
			}
		}
		// Puts back the viewport saved before the first panel, so that whatever is drawn next does
		// not inherit one from the panels.
		renderPlatform->SetViewports(deviceContext, 1, &savedViewport);
		return true;
	}
}

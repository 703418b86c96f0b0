// BaseSkyRenderer: the ring of sky tables, the light table's blend, the
// per-view fades and the one-off colour table.
#include "Sky/BaseSkyRenderer.h"

#include "Base/Reports.h"
#include "Platform/CrossPlatform/DeviceContext.h"
#include "Platform/CrossPlatform/Effect.h"
#include "Platform/CrossPlatform/ProfileScope.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/Texture.h"
#include "Sky/GpuSkyGenerator.h"
#include "Sky/SkyKeyframer.h"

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
		constexpr int kLightTableRows = 4;
		const vec4 kFadeClear(0.0f, 1.0f, 0.0f, 0.0f);

		int PositiveModulo(int a, int n)
		{
			return ((a % n) + n) % n;
		}
	}

	float BaseSkyRenderer::CurrentInterpolation()
	{
		return skyKeyframer ? skyKeyframer->GetSubdivisionAtTime(skyKeyframer->GetTime()).interpolation : 0.0f;
	}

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

	void BaseSkyRenderer::EnsureTexturesAreUpToDate(DeviceContext &deviceContext)
	{
		crossplatform::ProfileScope scope(deviceContext, "BaseSkyRenderer::EnsureTexturesAreUpToDate");
		EnsureCorrectTextureSizes();
		CycleTexturesForward();
		if (!skyKeyframer)
			return;
		const float4 wavelengths = skyKeyframer->GetColourWavelengthsNm();
		if (gpuSkyGenerator)
			for (int i = 0; i < kNumSlots; i++)
			{
				SkyGeneratorParameters parameters{};
				AtmosphereTables tables;
				InfraredParameters infrared;
				skyKeyframer->GetSubdivisionTableParameters(parameters, tables, infrared, i);
				gpuSkyGenerator->MakeSkyTables(&deviceContext, wavelengths, (cycle + i) % kNumSlots, skyKeyframer->GetAtmosphereInterface(),
											   parameters, tables, infrared);
			}
		if (lightTableTexture && lightTable2DTexture && lightTableTexture->GetWidth() > 0)
			lightTable2DTexture->ensureTexture2DSizeAndFormat(renderPlatform, lightTableTexture->GetWidth(), kLightTableRows,
															  PixelFormat::RGBA_32_FLOAT, true, false, false, 1, 0, false);
		InterpolateLightTable(deviceContext);
	}

	void BaseSkyRenderer::InterpolateLightTable(DeviceContext &deviceContext)
	{
		if (!effect || !interpLightTableTechnique || !lightTableTexture || !lightTable2DTexture || !lightTableTexture->IsValid() ||
			!lightTable2DTexture->IsValid())
			return;
		skyConstants.interpolation = CurrentInterpolation();
		skyConstants.cycled = cycle % kNumSlots;
		crossplatform::ProfileScope scope(deviceContext, "LightTable");
		effect->SetTexture(deviceContext, sourceTextureResource, lightTableTexture);
		effect->SetUnorderedAccessView(deviceContext, targetTextureResource, lightTable2DTexture);
		effect->Apply(deviceContext, interpLightTableTechnique, 0);
		effect->SetConstantBuffer(deviceContext, &skyConstants);
		renderPlatform->DispatchCompute(deviceContext, lightTable2DTexture->GetWidth(), lightTable2DTexture->GetLength(), 1);
		effect->SetTexture(deviceContext, sourceTextureResource, nullptr);
		effect->SetUnorderedAccessView(deviceContext, targetTextureResource, nullptr);
		effect->UnbindTextures(deviceContext);
		effect->Unapply(deviceContext);
	}

	void BaseSkyRenderer::EnsureFadeTexture(DeviceContext &deviceContext, Texture *t, int width, int height, PixelFormat format)
	{
		if (t && t->ensureTexture2DSizeAndFormat(renderPlatform, width, height, format, true, true, false, 1, 0, false))
			renderPlatform->ClearTexture(deviceContext, t, kFadeClear);
	}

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
		fades->lastUsedFrame = deviceContext.frameNumber;
		EnsureFadeTexture(deviceContext, fades->lossTexture, width, height, PixelFormat::R11G11B10_FLOAT);
		EnsureFadeTexture(deviceContext, fades->inscatterTexture, width, height, PixelFormat::RGBA_16_FLOAT);
		EnsureFadeTexture(deviceContext, fades->skylightTexture, width, height, PixelFormat::RGBA_16_FLOAT);
		effect->UnbindTextures(deviceContext);
		crossplatform::ProfileScope scope(deviceContext, "Render2DFades");
		const vec3 &camera = deviceContext.viewStruct.cam_pos;
		skyConstants.interpolation = CurrentInterpolation();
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
		for (const Table &table : tables)
		{
			Texture *first = table.ring[cycle % kNumSlots], *second = table.ring[(cycle + 1) % kNumSlots];
			if (!table.target || !first || !second || !first->IsValid() || !second->IsValid())
				continue;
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
		return true;
	}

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
		SkyGeneratorParameters parameters{};
		AtmosphereTables tables;
		InfraredParameters infrared;
		skyKeyframer->FillGeneratorParameters(parameters, tables, infrared, *keyframe, 1.0f);
		std::unique_ptr<Texture> loss(renderPlatform->CreateTexture("loss_table"));
		std::unique_ptr<Texture> insc(renderPlatform->CreateTexture("insc_table"));
		if (!loss || !insc)
			return false;
		for (Texture *t : {loss.get(), insc.get()})
			t->ensureTexture3DSizeAndFormat(renderPlatform, size.z, size.y, size.x, PixelFormat::RGBA_32_FLOAT, true, 1, false);
		parameters.numElevations = size.y;
		parameters.numDistances = size.x;
		parameters.numAltitudes = size.z;
		parameters.storeAsColours = 0.0f;
		const bool made = gpuSkyGenerator->DispatchTables(deviceContext, skyKeyframer->GetAtmosphereInterface(), parameters, tables, infrared, 0,
														  loss.get(), insc.get(), nullptr, -1);
		bool filled = false;
		if (!made)
			VANTO_WARN << "FillColourTable: the sky table generator made no table; the table is left as it was." << std::endl;
		else
		{
			const size_t count = size_t(size.x) * size_t(size.y) * size_t(size.z);
			std::vector<float4> texels(count);
			insc->copyToMemory(deviceContext, texels.data(), 0, int(count));
			// Texel (k, j, i) of the read-back, k fastest over z, goes to element i + x (j + y k).
			size_t n = 0;
			for (int i = 0; i < size.x; i++)
				for (int j = 0; j < size.y; j++)
					for (int k = 0; k < size.z; k++)
						target[size_t(i) + size_t(size.x) * (size_t(j) + size_t(size.y) * size_t(k))] = texels[n++];
			filled = true;
		}
		loss->InvalidateDeviceObjects();
		insc->InvalidateDeviceObjects();
		return filled;
	}

	bool BaseSkyRenderer::RenderFades(DeviceContext &, int, int, int, int width, int height)
	{
		const int s = std::min(width / 3, height / 4);
		if (s <= 1 || numAltitudes == 0)
			return false;
		return false;
	}
}

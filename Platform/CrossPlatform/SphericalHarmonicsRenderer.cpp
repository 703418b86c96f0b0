/*
 * Drives the compute and draw passes that encode a cubemap into coefficients, filter its mips,
 * read texels back and draw an irradiance cubemap. RestoreDeviceObjects comes first, since the
 * passes return early without a render platform; the effects and the coefficient and sample
 * buffers are made later, on first use. CalcSphericalHarmonics fills coefficientsBuffer, which
 * RenderEnvmap then reads, so it has to run first, and again after SetOrder changes the order. The
 * two constant blocks are shared between passes, and each pass writes the fields it relies on
 * before binding them.
 */
#include "Platform/CrossPlatform/SphericalHarmonicsRenderer.h"

#include "Base/DeleteAndNull.h"
#include "Base/StoreIfChanged.h"
#include "Platform/CrossPlatform/CubeFaceMatrices.h"
#include "Platform/CrossPlatform/Effect.h"
#include "Platform/CrossPlatform/ProfileScope.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/Texture.h"

#include <cmath>
#include <cstring>

namespace vanto::crossplatform
{
	namespace
	{
		// Seeds of successive restores: 0, 1, ... 1000, then 0 again.
		int seedCounter = 0;
		constexpr int kSeedModulus = 1001;
		// The square root of kJitterSamples, 4 x 4 = 16. Nothing ties the two together, so change
		// both at once.
		constexpr int kSqrtJitterSamples = 4;
		constexpr int kJitterGroupSize = 16;
	}

	float RoughnessFromMip(int mip, int mips)
	{
		// The third mip from the end gets exactly 1 and each step multiplies by about 1.78. With 8
		// mips, mip 1 gets about 0.1, mip 5 gets 1 and mip 7 about 3.2, so the value is not capped
		// at 1.
		return std::pow(2.0f, float(3 + mip - mips) / 1.2f);
	}

	const char *RoughnessPassName(float roughness)
	{
		// With 8 mips, mips 1 to 4 take "general" and 5 to 7 "rough". Mip 1 reaches "smooth" only
		// in a chain of 12 mips or more.
		if (roughness < 0.01f)
			return "smooth";
		if (roughness < 0.99f)
			return "general";
		return "rough";
	}

	void SphericalHarmonicsRenderer::ResetSeedCounter()
	{
		seedCounter = 0;
	}

	SphericalHarmonicsRenderer::~SphericalHarmonicsRenderer()
	{
		InvalidateDeviceObjects();
	}

	void SphericalHarmonicsRenderer::RestoreDeviceObjects(RenderPlatform *r)
	{
		renderPlatform = r;
		// These two are only dropped here. Their count of zero tells CalcSphericalHarmonics to
		// make them, sized for the order in force by then.
		coefficientsBuffer.InvalidateDeviceObjects();
		samplesBuffer.InvalidateDeviceObjects();
		lightProbeConstants.RestoreDeviceObjects(r);
		shConstants.RestoreDeviceObjects(r);
		// After seed 1000 the counter holds 1001, which the modulus folds back to 0.
		randomSeed = seedCounter % kSeedModulus;
		seedCounter = randomSeed + 1;
		probeQueryBuffer.InvalidateDeviceObjects();
		probeQueryBuffer.RestoreDeviceObjects(r, kProbeBufferStart, true, true, nullptr);
	}

	void SphericalHarmonicsRenderer::InvalidateDeviceObjects()
	{
		// Every API object goes with the device, the sample buffer and the
		// light-probe constants included, so none outlives it.
		shConstants.InvalidateDeviceObjects();
		coefficientsBuffer.InvalidateDeviceObjects();
		samplesBuffer.InvalidateDeviceObjects();
		lightProbeConstants.InvalidateDeviceObjects();
		probeQueryBuffer.InvalidateDeviceObjects();
		DeleteEffects();
	}

	void SphericalHarmonicsRenderer::DeleteEffects()
	{
		base::DeleteAndNull(shEffect, lightProbesEffect);
		// The techniques were looked up in lightProbesEffect, so they are cleared with it and
		// cannot dangle.
		mipFromRoughnessBlendTechnique = mipFromRoughnessNoBlendTechnique = nullptr;
	}

	void SphericalHarmonicsRenderer::RecompileShaders()
	{
		// Both effects go before either is made again, so any effect or technique pointer a caller
		// kept is stale after this. Each can fail on its own and is then left null.
		DeleteEffects();
		if (!renderPlatform)
			return;
		shEffect = renderPlatform->CreateEffect("spherical_harmonics", EffectDefines());
		if (shEffect)
			shConstants.LinkToEffect(shEffect, "SphericalHarmonicsConstants");
		lightProbesEffect = renderPlatform->CreateEffect("light_probes", EffectDefines());
		if (lightProbesEffect)
		{
			if (EffectTechniqueGroup *group = lightProbesEffect->GetTechniqueGroupByName("mip_from_roughness"))
			{
				mipFromRoughnessBlendTechnique = group->GetTechniqueByName("mip_from_roughness_blend");
				mipFromRoughnessNoBlendTechnique = group->GetTechniqueByName("mip_from_roughness_no_blend");
			}
		}
	}

	bool SphericalHarmonicsRenderer::EnsureEffect(Effect *const &effect)
	{
		// The member comes in by reference, so the return below sees the pointer RecompileShaders
		// has just stored; a copy would still be null. A failed effect is tried again on the next
		// call.
		if (!effect)
			RecompileShaders();
		return effect != nullptr;
	}

	void SphericalHarmonicsRenderer::SetOrder(int bands)
	{
		// Going from 4 bands to 3 changes the need from 16 coefficients to 9, so the buffer is
		// dropped for the next calculation to remake. An unchanged order keeps it.
		if (base::StoreClamped(order, bands, 0, 4))
			coefficientsBuffer.InvalidateDeviceObjects();
	}

	void SphericalHarmonicsRenderer::CalcSphericalHarmonics(DeviceContext &deviceContext, Texture *cubemap)
	{
		if (order == 0 || !renderPlatform)
			return;
		ProfileScope scope(deviceContext, "Calc Spherical Harmonics");
		const int n = order * order;
		if (coefficientsBuffer.GetCount() == 0)
		{
			coefficientsBuffer.RestoreDeviceObjects(renderPlatform, n, true, true, nullptr);
			samplesBuffer.RestoreDeviceObjects(renderPlatform, kJitterSamples, true, true, nullptr);
		}
		if (!EnsureEffect(shEffect))
			return;
		{
			ProfileScope clearScope(deviceContext, "clear");
			// This scope only fills the constants on the CPU; they reach the effect through
			// SetConstantBuffer in the passes below.
			shConstants.numBands = order;
			shConstants.numCoefficients = n;
			shConstants.sqrtJitterSamples = kSqrtJitterSamples;
			shConstants.numJitterSamples = kJitterSamples;
			shConstants.invNumJitterSamples = 1.0f / float(kJitterSamples);
			shConstants.randomSeed = randomSeed;
		}
		{
			ProfileScope jitterScope(deviceContext, "jitter");
			samplesBuffer.ApplyAsUnorderedAccessView(deviceContext, shEffect, "samplesBufferRW");
			shEffect->SetTexture(deviceContext, "cubemapTexture", cubemap, -1, -1);
			shEffect->SetConstantBuffer(deviceContext, &shConstants);
			shEffect->Apply(deviceContext, "jitter", 0);
			// Rounds up to whole groups: 16 samples take one group, 17 would take two.
			renderPlatform->DispatchCompute(deviceContext, (kJitterSamples + kJitterGroupSize - 1) / kJitterGroupSize, 1, 1);
			shEffect->UnbindTextures(deviceContext);
			// The sample buffer must be off its writable slot before the encode pass binds it for
			// reading.
			shEffect->SetUnorderedAccessView(deviceContext, "samplesBufferRW", nullptr, -1, -1);
			shEffect->Unapply(deviceContext);
		}

		ProfileScope encodeScope(deviceContext, "encode");
		shEffect->SetTexture(deviceContext, "cubemapTexture", cubemap, -1, -1);
		samplesBuffer.Apply(deviceContext, shEffect, "samplesBuffer");
		coefficientsBuffer.ApplyAsUnorderedAccessView(deviceContext, shEffect, "targetBuffer");
		shEffect->SetConstantBuffer(deviceContext, &shConstants);
		shEffect->Apply(deviceContext, "encode", 0);
		// One thread group for each coefficient, 16 at order 4.
		renderPlatform->DispatchCompute(deviceContext, n, 1, 1);
		shConstants.Unbind(deviceContext);
		shEffect->Unapply(deviceContext);
		// Makes the coefficients available for reading back on the CPU.
		coefficientsBuffer.CopyToReadBuffer(deviceContext);
		shEffect->UnbindTextures(deviceContext);
	}

	void SphericalHarmonicsRenderer::RenderMipsByRoughness(DeviceContext &deviceContext, Texture *cubemap, int face, int mip, float blend)
	{
		if (!cubemap || !renderPlatform)
			return;
		if (!EnsureEffect(lightProbesEffect))
			return;
		lightProbeConstants.alpha = 1.0f - blend;
		lightProbeConstants.numMips = cubemap->GetMipCount();
		lightProbeConstants.face = face;
		// The mip passed in is the source and the next one is the target, so mip 0 fills level 1.
		// To fill a chain, call in rising order, since each level is made from the one before.
		lightProbeConstants.mip = mip + 1;
		lightProbesEffect->UnbindTextures(deviceContext);
		lightProbeConstants.roughness = RoughnessFromMip(mip + 1, lightProbeConstants.numMips);
		lightProbesEffect->SetConstantBuffer(deviceContext, &lightProbeConstants);
		EffectTechnique *technique = blend > 0.0f ? mipFromRoughnessBlendTechnique : mipFromRoughnessNoBlendTechnique;
		// Source and target are the same cubemap, so the source is bound at level mip while level
		// mip + 1 is drawn.
		lightProbesEffect->SetTexture(deviceContext, "sourceCubemap", cubemap, -1, mip);
		cubemap->activateRenderTarget(deviceContext, face, mip + 1);
		lightProbesEffect->Apply(deviceContext, technique, RoughnessPassName(lightProbeConstants.roughness));
		renderPlatform->DrawQuad(deviceContext);
		lightProbesEffect->UnbindTextures(deviceContext);
		lightProbesEffect->Unapply(deviceContext);
		cubemap->deactivateRenderTarget(deviceContext);
	}

	unsigned SphericalHarmonicsRenderer::RenderAllMipsByRoughness(DeviceContext &deviceContext, Texture *cubemap)
	{
		if (!cubemap || !renderPlatform)
			return 0;
		if (!EnsureEffect(lightProbesEffect))
			return 0;
		const int m = cubemap->GetMipCount();
		lightProbeConstants.numMips = m;
		// Mips are the outer loop so that all six faces of a level are finished before that level
		// becomes the source of the next. A chain of 8 mips takes 7 x 6 = 42 draws.
		for (int i = 0; i < m - 1; i++)
		{
			lightProbeConstants.roughness = RoughnessFromMip(i + 1, m);
			const char *pass = RoughnessPassName(lightProbeConstants.roughness);
			for (int j = 0; j < 6; j++)
			{
				lightProbeConstants.face = j;
				lightProbeConstants.mip = i + 1;
				lightProbesEffect->SetConstantBuffer(deviceContext, &lightProbeConstants);
				lightProbesEffect->SetTexture(deviceContext, "sourceCubemap", cubemap, -1, i);
				cubemap->activateRenderTarget(deviceContext, j, i + 1);
				lightProbesEffect->Apply(deviceContext, mipFromRoughnessNoBlendTechnique, pass);
				renderPlatform->DrawQuad(deviceContext);
				lightProbesEffect->UnbindTextures(deviceContext);
				lightProbesEffect->Unapply(deviceContext);
				cubemap->deactivateRenderTarget(deviceContext);
			}
		}
		// The number of mips filled; the test keeps a count of zero from wrapping to a huge
		// unsigned value.
		return m > 0 ? unsigned(m - 1) : 0u;
	}

	bool SphericalHarmonicsRenderer::RenderProbes(DeviceContext &deviceContext, Texture *cubemap, int unused, int layer, int2 start, int2 gridSize,
												  vec4 *results)
	{
		(void)unused;
		Effect *effect = renderPlatform ? renderPlatform->GetEffect("spherical_harmonics") : nullptr;
		// Multiplied in 64 bits because a grid of 65536 x 65536 would overflow an int before the
		// limit below could reject it. That limit also keeps 2 * count within an int.
		const int64_t count64 = int64_t(gridSize.x) * int64_t(gridSize.y);
		// Without the effect, or for an empty or absurd grid, nothing can be read.
		if (!effect || !results || gridSize.x <= 0 || gridSize.y <= 0 || count64 > (1 << 24))
			return false;
		const int count = int(count64);
		EffectTechnique *technique = effect->GetTechniqueByName("probe_query");
		effect->SetTexture(deviceContext, "cubemapAsTexture2DArray", cubemap, -1, -1);
		// Grows to twice the need, so slightly larger grids later on do not remake the buffer: a
		// grid of 300 texels allocates 600.
		if (probeQueryBuffer.GetCount() < count)
			probeQueryBuffer.RestoreDeviceObjects(renderPlatform, 2 * count, true, true, nullptr);
		probeQueryBuffer.ApplyAsUnorderedAccessView(deviceContext, effect, "targetBuffer");
		shConstants.probeStart = int3(start.x, start.y, layer);
		shConstants.probeGridSize = gridSize;
		effect->SetConstantBuffer(deviceContext, &shConstants);
		effect->Apply(deviceContext, technique, 0);
		renderPlatform->DispatchCompute(deviceContext, gridSize.x, gridSize.y, 1);
		effect->Unapply(deviceContext);
		probeQueryBuffer.CopyToReadBuffer(deviceContext);
		const vec4 *read = probeQueryBuffer.OpenReadBuffer(deviceContext);
		if (read)
		{
			// The scan ends before anything is copied, so a rejected read-back leaves results
			// untouched. The buffer is closed on this way out too.
			for (int i = 0; i < count; i++)
				if (std::isnan(read[i].x))
				{
					probeQueryBuffer.CloseReadBuffer(deviceContext);
					return false;
				}
			// The caller's array must hold gridSize.x * gridSize.y entries.
			std::memcpy(results, read, size_t(count) * sizeof(vec4));
		}
		probeQueryBuffer.CloseReadBuffer(deviceContext);
		return read != nullptr;
	}

	void SphericalHarmonicsRenderer::RenderEnvmap(DeviceContext &deviceContext, Texture *target, int face, float blend)
	{
		if (!target || !renderPlatform)
			return;
		if (!EnsureEffect(lightProbesEffect))
			return;
		EffectTechnique *technique = lightProbesEffect->GetTechniqueByName("irradiance_map");
		ProfileScope scope(deviceContext, "RenderEnvmap draw");
		const bool one = face >= 0 && face < 6;
		// Face 2 draws just that face; face -1 runs from 0 to 5.
		for (int f = one ? face : 0; f < (one ? face + 1 : 6); f++)
		{
			target->activateRenderTarget(deviceContext, f, 0);
			math::Matrix4x4 invViewProj;
			// The matrix differs from face to face, so the constants are filled and bound again
			// inside the loop.
			GetCubeInvViewProjMatrix(invViewProj, f, false, true);
			lightProbeConstants.invViewProj = static_cast<const float *>(invViewProj);
			lightProbeConstants.numSHBands = order;
			lightProbeConstants.alpha = 1.0f - blend;
			lightProbesEffect->SetConstantBuffer(deviceContext, &lightProbeConstants);
			coefficientsBuffer.Apply(deviceContext, lightProbesEffect, "basisBuffer");
			lightProbesEffect->Apply(deviceContext, technique, 0);
			// A blend above zero mixes the draw with what the face already holds, so the target
			// needs valid contents by then; zero overwrites it.
			renderPlatform->SetStandardRenderState(deviceContext, blend > 0.0f ? STANDARD_ALPHA_BLENDING : STANDARD_OPAQUE_BLENDING);
			renderPlatform->DrawQuad(deviceContext);
			// Releases the coefficients from their read slot, so that a later encode pass can bind
			// the same buffer for writing.
			lightProbesEffect->SetTexture(deviceContext, "basisBuffer", nullptr, -1, -1);
			lightProbesEffect->Unapply(deviceContext);
			target->deactivateRenderTarget(deviceContext);
		}
	}
}

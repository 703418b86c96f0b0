/*
 * Draws a view's image to the current target through the "hdr" effect, with an optional glow that
 * is built first. RestoreDeviceObjects supplies the platform, textures and effect, and
 * SetBufferSize then gives the glow images their sizes; the render methods return early while the
 * platform or effect is missing. Each of them fills the shared hdrConstants, applies a pass and
 * lets DrawImagePass draw the quad and unbind. RenderGlowTexture halves the image down a chain of
 * bright textures, and Blur turns each level into a glow texture with two compute passes set up by
 * MakeGlowBlurConstants.
 */
#include "Platform/CrossPlatform/HdrRenderer.h"
#include "Base/DeleteAndNull.h"

#include "Platform/CrossPlatform/Effect.h"
#include "Platform/CrossPlatform/ProfileScope.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/Texture.h"

#include <algorithm>
#include <cmath>

namespace vanto::crossplatform
{
	namespace
	{
		// Has to agree with the THREADS_PER_GROUP define that ScheduleRecompileShaders gives the
		// gaussian effect, because pixelsPerThread is worked out from it.
		constexpr int kThreadsPerGroup = 128;
		constexpr int kBoxPasses = 3;
		constexpr float kGlowSigma = 6.0f / 3.0f;
		const vec4 kClearColour(0.5f, 0.5f, 0.2f, 1.0f);
		// Profiler scopes are keyed by the label's address, so each level has one static label.
		const char *const kLevelLabels[] = {"0", "1", "2", "3"};

		// Expects a >= 0 and b > 0, and a + b must fit in an int.
		int DivideRoundingUp(int a, int b)
		{
			return (a + b - 1) / b;
		}
	}

	// With sigma 2 and three passes, w = sqrt(12 * 4 / 3 + 1) = sqrt(17), about 4.123. Only
	// textureSize and pixelsPerThread depend on the arguments; the filter values are the same at
	// each level and in both directions.
	HdrExtraConstants MakeGlowBlurConstants(int width, int length, bool columns)
	{
		// w = sqrt(12 sigma^2 / n + 1): the box width whose n-fold repetition has variance sigma^2.
		const float w = std::sqrt(12.0f * kGlowSigma * kGlowSigma / float(kBoxPasses) + 1.0f);
		HdrExtraConstants c{};
		c.textureSize = int2(width, length);
		c.boxPassesMinusOne = kBoxPasses - 1;
		// The line being blurred is shared among the threads of one group, rounded up so that its
		// end is covered: a column of 540 texels gives 5 per thread, where 4 would stop at texel
		// 512.
		c.pixelsPerThread = DivideRoundingUp(columns ? length : width, kThreadsPerGroup);
		c.halfBoxFilterWidth = w / 2.0f;
		// The box reaches w / 2 = 2.062 from a texel's centre, and texel edges lie at half steps,
		// hence the added 0.5. The fraction of 2.562 is 0.562, the part of the outermost texel
		// that the box covers: 1 + 2 * 1 + 2 * 0.562 gives back the width 4.123.
		const float shifted = w / 2.0f + 0.5f;
		c.fracHalfBoxFilterWidth = shifted - std::floor(shifted);
		c.oneMinusFracHalfBoxFilterWidth = 1.0f - c.fracHalfBoxFilterWidth;
		// Turns the sum over the box into an average, about 0.2425 here.
		c.rcpBoxFilterWidth = 1.0f / w;
		return c;
	}

	HdrRenderer::~HdrRenderer()
	{
		InvalidateDeviceObjects();
	}

	// A null platform is stored and nothing else changes. Otherwise this may be called again
	// without InvalidateDeviceObjects, since each old texture is deleted before its replacement is
	// created.
	void HdrRenderer::RestoreDeviceObjects(RenderPlatform *r)
	{
		renderPlatform = r;
		if (!r)
			return;
		for (int i = 0; i < kGlowLevels; i++)
		{
			delete brightTextures[i];
			brightTextures[i] = r->CreateTexture("bright");
			delete glowTextures[i];
			glowTextures[i] = r->CreateTexture("glow");
		}
		delete glowTarget;
		glowTarget = r->CreateTexture();
		// The size survives a device loss; new textures take it at once so
		// they are not left empty until the view's size next changes.
		SizeTextures();
		// The constant buffers are restored before RecompileShaders, which links hdrConstants to
		// the new effect.
		hdrConstants.RestoreDeviceObjects(r);
		hdrExtraConstants.RestoreDeviceObjects(r);
		RecompileShaders();
	}

	// Keeps width and height, from which RestoreDeviceObjects sizes the new textures. With the
	// platform null afterwards, the render methods and SetBufferSize do nothing until it is
	// restored.
	void HdrRenderer::InvalidateDeviceObjects()
	{
		hdrConstants.InvalidateDeviceObjects();
		hdrExtraConstants.InvalidateDeviceObjects();
		for (int i = 0; i < kGlowLevels; i++)
		{
			base::DeleteAndNull(brightTextures[i], glowTextures[i]);
		}
		base::DeleteAndNull(glowTarget);
		DeleteEffects();
		renderPlatform = nullptr;
	}

	void HdrRenderer::DeleteEffects()
	{
		base::DeleteAndNull(hdrEffect, gaussianEffect);
		// These pointers were looked up in the effects just deleted, so they must not outlive
		// them.
		exposureGammaTechnique = glowExposureGammaTechnique = glowTechnique = nullptr;
		gaussianRowTechnique = gaussianColTechnique = nullptr;
	}

	void HdrRenderer::RecompileShaders()
	{
		// Runs before the platform check, so a call without a platform still drops the old
		// effects.
		DeleteEffects();
		if (!renderPlatform)
			return;
		// If no effect comes back, the techniques stay null and the render methods stop at their
		// hdrEffect check.
		hdrEffect = renderPlatform->CreateEffect("hdr", EffectDefines());
		if (hdrEffect)
		{
			exposureGammaTechnique = hdrEffect->GetTechniqueByName("exposure_gamma");
			glowExposureGammaTechnique = hdrEffect->GetTechniqueByName("glow_exposure_gamma");
			glowTechnique = hdrEffect->GetTechniqueByName("vanto_glow");
			hdrConstants.LinkToEffect(hdrEffect, "HdrConstants");
		}
		// Glow is not offered, so the gaussian effect is not loaded.
	}

	// Touches no member, so it can run before RestoreDeviceObjects. It only asks the platform to
	// have the effects built; RecompileShaders creates the one that is used.
	void HdrRenderer::ScheduleRecompileShaders(RenderPlatform *r)
	{
		if (!r)
			return;
		r->EnsureEffectIsBuilt("hdr", {});
		r->EnsureEffectIsBuilt("gaussian", {CreateDefineOptions("SCAN_SMEM_SIZE", "1920"), CreateDefineOptions("THREADS_PER_GROUP", "128")});
	}

	// Without a platform the size is not even stored, so a call made before RestoreDeviceObjects
	// has to be repeated after it. A zero or negative size is stored but leaves the textures as
	// they are.
	void HdrRenderer::SetBufferSize(int w, int h)
	{
		if ((w == width && h == height) || !renderPlatform)
			return;
		width = w;
		height = h;
		SizeTextures();
	}

	void HdrRenderer::SizeTextures()
	{
		if (width <= 0 || height <= 0 || !renderPlatform)
			return;
		// Small views would halve or divide to nothing, and a device cannot make
		// a 0x0 image, so every texture keeps at least one texel a side.
		int w = width, h = height;
		// Each level halves the one before, rounding down: a 1920x1080 view gives 960x540,
		// 480x270, 240x135 and 120x67.
		for (int i = 0; i < kGlowLevels; i++)
		{
			w = std::max(w / 2, 1);
			h = std::max(h / 2, 1);
			if (brightTextures[i])
				brightTextures[i]->ensureTexture2DSizeAndFormat(renderPlatform, w, h, PixelFormat::RGBA_16_FLOAT, false, true, false, 1, 0, false,
																 kClearColour, 1.0f, 0);
			// Format and flags differ from the bright textures because those are drawn to as
			// render targets, while BlurPass writes these through an unordered access view.
			if (glowTextures[i])
				glowTextures[i]->ensureTexture2DSizeAndFormat(renderPlatform, w, h, PixelFormat::R_32_UINT, true, false, false, 1, 0, false,
															   kClearColour, 1.0f, 0);
		}
		// Sized from the full view and not from the halved w and h: 1920x1080 gives 54x30.
		if (glowTarget)
			glowTarget->ensureTexture2DSizeAndFormat(renderPlatform, std::max(width / 35, 1), std::max(height / 35, 1), PixelFormat::RGBA_16_FLOAT,
													 false, true, false, 1, 0, false, kClearColour, 1.0f, 0);
	}

	// The msaa flag given here must also choose the "msaa" or "main" pass that the caller applies,
	// so that the pass reads the texture name that was bound. The caller has already checked
	// hdrEffect.
	void HdrRenderer::SetImage(DeviceContext &deviceContext, Texture *image, bool msaa)
	{
		hdrEffect->SetTexture(deviceContext, msaa ? "imageTextureMS" : "imageTexture", image, -1, -1);
	}

	void HdrRenderer::DrawImagePass(DeviceContext &deviceContext)
	{
		renderPlatform->DrawQuad(deviceContext);
		// Clears both names, as the caller may have bound the image to either.
		hdrEffect->SetTexture(deviceContext, "imageTexture", nullptr, -1, -1);
		hdrEffect->SetTexture(deviceContext, "imageTextureMS", nullptr, -1, -1);
		hdrConstants.Unbind(deviceContext);
	}

	void HdrRenderer::Render(DeviceContext &deviceContext, Texture *image, float exposure, float gamma)
	{
		Render(deviceContext, image, 0.0f, exposure, gamma);
	}

	// A null image is allowed: it counts as single-sampled, and null is bound for the "main" pass.
	void HdrRenderer::Render(DeviceContext &deviceContext, Texture *image, float offsetX, float exposure, float gamma)
	{
		if (!hdrEffect || !renderPlatform)
			return;
		ProfileScope scope(deviceContext, "HDR");
		hdrConstants.exposure = exposure;
		hdrConstants.gamma = gamma;
		hdrConstants.offset = vec2(offsetX, 0.0f);
		hdrEffect->SetConstantBuffer(deviceContext, &hdrConstants);
		EffectTechnique *technique = exposureGammaTechnique;
		if (doGlow)
		{
			// Comes before SetImage and Apply below because it binds other textures to
			// "imageTexture" and applies and unapplies passes of the same effect.
			RenderGlowTexture(deviceContext, image);
			technique = glowExposureGammaTechnique;
			hdrEffect->SetTexture(deviceContext, "glowTexture", glowTextures[0], -1, -1);
		}
		const bool msaa = image && image->GetSampleCount() > 1;
		SetImage(deviceContext, image, msaa);
		hdrEffect->Apply(deviceContext, technique, msaa ? "msaa" : "main");
		DrawImagePass(deviceContext);
		hdrExtraConstants.Unbind(deviceContext);
		hdrEffect->UnbindTextures(deviceContext);
		hdrEffect->Unapply(deviceContext);
	}

	void HdrRenderer::RenderInfraRed(DeviceContext &deviceContext, Texture *image, const vec3 &factors, float exposure, float gamma)
	{
		// The frame composition always passes its image; without one there is nothing to show.
		if (!hdrEffect || !renderPlatform || !image)
			return;
		ProfileScope scope(deviceContext, "RenderInfraRed");
		const bool msaa = image->GetSampleCount() >= 2;
		SetImage(deviceContext, image, msaa);
		hdrConstants.exposure = exposure;
		hdrConstants.gamma = gamma;
		hdrConstants.infraredIntegrationFactors = factors;
		// The constants are shared with Render, so a horizontal offset left by an earlier call is
		// cleared here.
		hdrConstants.offset = vec2(0.0f, 0.0f);
		hdrEffect->SetConstantBuffer(deviceContext, &hdrConstants);
		// Looked up by name on each call, so there is no stored pointer to reset when the effect
		// is rebuilt.
		hdrEffect->Apply(deviceContext, hdrEffect->GetTechniqueByName("infra_red"), msaa ? "msaa" : "main");
		DrawImagePass(deviceContext);
		hdrExtraConstants.Unbind(deviceContext);
		hdrEffect->Unapply(deviceContext);
	}

	void HdrRenderer::RenderWithDistortion(DeviceContext &deviceContext, Texture *image, float offsetX, float exposure, float gamma)
	{
		if (!hdrEffect || !renderPlatform)
			return;
		hdrEffect->SetTexture(deviceContext, "imageTexture", image, -1, -1);
		hdrEffect->SetTexture(deviceContext, "imageTextureMS", image, -1, -1);
		hdrConstants.exposure = exposure;
		hdrConstants.gamma = gamma;
		hdrConstants.distortionK = vec4(1.0f, 0.22f, 0.24f, 0.0f);
		hdrConstants.lensCentre = vec2(0.5f, 0.5f);
		// The 0.8 multiplies y here and divides it in scaleIn, so it cancels when the two are
		// multiplied: 0.2916 * 2 and 0.2333 * 2.5 both give about 0.583.
		hdrConstants.scale = vec2(0.5f / 1.7146056f, 0.8f * 0.5f / 1.7146056f);
		hdrConstants.scaleIn = vec2(2.0f, 2.0f / 0.8f);
		hdrConstants.offset = vec2(offsetX, 0.0f);
		hdrEffect->SetConstantBuffer(deviceContext, &hdrConstants);
		if (doGlow)
		{
			RenderGlowTexture(deviceContext, image);
			hdrEffect->SetTexture(deviceContext, "glowTexture", glowTextures[0], -1, -1);
			hdrEffect->Apply(deviceContext, distortionGlowTechnique, 0);
		}
		else
		{
			hdrEffect->Apply(deviceContext, distortionTechnique, 0);
		}
		DrawImagePass(deviceContext);
		hdrEffect->Unapply(deviceContext);
	}

	// Returns at once while gaussianEffect is null, which is how RecompileShaders leaves it.
	// Otherwise the whole bright chain is drawn first and then blurred level by level.
	void HdrRenderer::RenderGlowTexture(DeviceContext &deviceContext, Texture *image)
	{
		if (!gaussianEffect || !hdrEffect || !renderPlatform)
			return;
		ProfileScope scope(deviceContext, "RenderGlowTexture");
		if (glowTechnique && brightTextures[0])
		{
			ProfileScope downscaleScope(deviceContext, "downscale");
			hdrEffect->SetTexture(deviceContext, "imageTexture", image, -1, -1);
			hdrEffect->SetTexture(deviceContext, "imageTextureMS", image, -1, -1);
			// One texel of the full-size view in texture coordinates, for example 1/1920 by
			// 1/1080.
			hdrConstants.offset = vec2(1.0f / float(width), 1.0f / float(height));
			hdrEffect->SetConstantBuffer(deviceContext, &hdrConstants);
			hdrEffect->Apply(deviceContext, glowTechnique, 0);
			brightTextures[0]->activateRenderTarget(deviceContext, -1, 0);
			renderPlatform->DrawQuad(deviceContext);
			// Released as a render target before the loop below reads it as the source of level 1.
			brightTextures[0]->deactivateRenderTarget(deviceContext);
			hdrEffect->Unapply(deviceContext);
			// Must run upwards, because each level reads the one drawn just before it.
			for (int i = 1; i < kGlowLevels; i++)
			{
				if (!brightTextures[i])
					continue;
				hdrEffect->SetTexture(deviceContext, "imageTexture", brightTextures[i - 1], -1, -1);
				brightTextures[i]->activateRenderTarget(deviceContext, -1, 0);
				hdrEffect->Apply(deviceContext, "downscale2", 0);
				renderPlatform->DrawQuad(deviceContext);
				hdrEffect->Unapply(deviceContext);
				brightTextures[i]->deactivateRenderTarget(deviceContext);
			}
		}
		for (int j = 0; j < kGlowLevels; j++)
		{
			ProfileScope levelScope(deviceContext, kLevelLabels[j]);
			Blur(deviceContext, j);
		}
	}

	// Skips a level unless both its textures exist. Both passes are given the same source and
	// output.
	void HdrRenderer::Blur(DeviceContext &deviceContext, int level)
	{
		Texture *src = brightTextures[level];
		Texture *dst = glowTextures[level];
		if (!src || !dst)
			return;
		BlurPass(deviceContext, src, dst, true);
		BlurPass(deviceContext, src, dst, false);
	}

	// Columns first ("H", one group per column), then rows ("W", one group per row).
	void HdrRenderer::BlurPass(DeviceContext &deviceContext, Texture *src, Texture *dst, bool columns)
	{
		const int w = src->GetWidth(), l = src->GetLength();
		ProfileScope scope(deviceContext, columns ? "H" : "W");
		gaussianEffect->SetTexture(deviceContext, "g_texInput", src, -1, -1);
		gaussianEffect->SetUnorderedAccessView(deviceContext, "g_rwtOutput", dst, -1, -1);
		// The cast assigns only the record inside the constant buffer object and leaves the rest
		// of that object alone.
		static_cast<HdrExtraConstants &>(hdrExtraConstants) = MakeGlowBlurConstants(w, l, columns);
		gaussianEffect->SetConstantBuffer(deviceContext, &hdrExtraConstants);
		// A reference, so the technique found below is stored in the member for this direction.
		EffectTechnique *&technique = columns ? gaussianColTechnique : gaussianRowTechnique;
		technique = gaussianEffect->GetTechniqueByName(columns ? "vanto_gaussian_col" : "vanto_gaussian_row");
		gaussianEffect->Apply(deviceContext, technique, 0);
		// One group handles a whole line, so a 960x540 level takes 960 groups for the columns and
		// then 540 for the rows.
		renderPlatform->DispatchCompute(deviceContext, columns ? w : l, 1, 1);
		gaussianEffect->UnbindTextures(deviceContext);
		// The row pass finishes the blur, so it lets go of the output.
		if (!columns)
			gaussianEffect->SetUnorderedAccessView(deviceContext, "g_rwtOutput", nullptr, -1, -1);
		gaussianEffect->Unapply(deviceContext);
	}

	void HdrRenderer::RenderDebug(DeviceContext &deviceContext, int x, int y, int w0)
	{
		if (!renderPlatform || !brightTextures[0])
			return;
		// With w0 = 800 a tile is 192 wide, and a 960x540 bright texture makes it 108 high. The
		// glow target is drawn at y, the glow levels at y + 116 and the bright levels at y + 232.
		const int w = w0 / 4 - 8;
		const int bw = brightTextures[0]->GetWidth();
		// A zero texture width gives height 0 instead of a division by zero.
		const int h = bw > 0 ? int(float(w) * float(brightTextures[0]->GetLength()) / float(bw)) : 0;
		renderPlatform->DrawTexture(deviceContext, x, y, w, h, glowTarget, 1.0f, false, 1.0f);
		for (int i = 0; i < kGlowLevels; i++)
		{
			renderPlatform->DrawTexture(deviceContext, x + i * w, y + h + 8, w, h, glowTextures[i], 1.0f, false, 1.0f);
			renderPlatform->DrawTexture(deviceContext, x + i * w, y + 2 * h + 16, w, h, brightTextures[i], 1.0f, false, 1.0f);
		}
	}
}

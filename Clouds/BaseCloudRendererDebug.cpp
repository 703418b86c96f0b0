// The cloud renderer's debug panels: sections through the ring's keyframe
// volumes and the combined volume, the noise volumes, the cloud shadow and
// rain map, and the outlines of the shapes the generator places in the layer.
#include "Clouds/BaseCloudRenderer.h"

#include "Clouds/BaseGpuCloudGenerator.h"
#include "Clouds/CloudGeneratorParameters.h"
#include "Clouds/CloudKeyframer.h"
#include "Clouds/CloudVolume.h"
#include "Math/Matrix4x4.h"
#include "Platform/CrossPlatform/Effect.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/Texture.h"
#include "Platform/CrossPlatform/ViewMatrices.h"
#include "Platform/CrossPlatform/ViewStruct.h"
#include "Sky/SkyInterface.h"

#include <algorithm>
#include <cstdio>

namespace vanto::clouds
{
	using crossplatform::DeviceContext;
	using crossplatform::Texture;

	namespace
	{
		const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f}, kShade[4] = {0.0f, 0.0f, 0.0f, 0.5f};
		// The debug views step through a texture's mips every this many frames.
		constexpr int kFramesPerMip = 100;

		// Holds the last mip for the rest of the cycle when the texture has fewer mips than the
		// cycle has places. With 3 mips and a cycle of 10, frames 0 to 99 show mip 0, 100 to 199
		// mip 1, 200 to 999 mip 2, and then it starts again. A null texture shows mip 0.
		int MipToShow(int counter, const Texture *t, int mipCycle)
		{
			const int mips = t ? t->GetMipCount() : 0;
			return mips > 1 ? std::min((counter / kFramesPerMip) % mipCycle, mips - 1) : 0;
		}
	}

	// Draws one column per volume, an upright section above a square one, and then gives the
	// dynamics the height that remains. The column loop needs a sky, for the time that picks the
	// first keyframe, as well as the keyframer and the technique.
	void BaseCloudRenderer::RenderCrossSections(DeviceContext &deviceContext, int x0, int y0, int width, int height)
	{
		if (!renderPlatform)
			return;
		const int size = std::min((width - 8) / 3, height / 2);
		renderPlatform->SetStandardRenderState(deviceContext, crossplatform::STANDARD_OPAQUE_BLENDING);
		renderPlatform->SetStandardRenderState(deviceContext, crossplatform::STANDARD_DEPTH_DISABLE);
		if (!effect || size <= 0)
			return;
		crossplatform::EffectTechnique *technique = effect->GetTechniqueByName("cross_section");
		// Counts calls rather than time, so the mips change at the stated pace only if the panel
		// is drawn once a frame.
		crossSectionCounter++;
		int h = 0;
		if (skyInterface && cloudKeyframer && technique)
		{
			// Panels 0 to 2: the ring's slots and the keyframes they hold; 3: the combined volume.
			const int n = cloudKeyframer->GetNumKeyframes();
			const int first = n > 0 ? cloudKeyframer->GetKeyframeIndexAtTime(skyInterface->GetTime()) : 0;
			const bool wraps = cloudKeyframer->GetCloudGridInterface()->GetWrap();
			for (int i = 0; i <= kRingSize; i++)
			{
				// With no keyframes the ring's panels are passed over, but the loop runs on to the
				// combined volume.
				if (i < kRingSize && n == 0)
					continue;
				// Adding n before the second modulo keeps the index in range even if first is
				// negative, and fewer keyframes than slots simply repeat: with n of 2 and first of
				// 1, the panels take keyframes 1, 0 and 1.
				const CloudKeyframe &kf =
					i < kRingSize ? *cloudKeyframer->GetKeyframe(((first + i) % n + n) % n) : cloudKeyframer->GetInterpolatedCloudKeyframe();
				// Keeps the layer's true proportions: 4 km high and 64 km wide at a size of 320
				// pixels gives 20. A zero width gives zero, and the upright section is then
				// skipped.
				h = kf.cloudWidth > 0.0f ? int(kf.cloudHeight / kf.cloudWidth * float(size)) : 0;
				// The ring's oldest slot in use is textureCycle, so panel i must be counted from
				// there to match keyframe first + i.
				Texture *volume = i < kRingSize ? cloudTextures[(textureCycle + i) % kRingSize] : cloudTexture;
				// A slot not yet made is left undrawn.
				const bool made = volume && volume->IsValid();
				const int mip = MipToShow(crossSectionCounter, volume, 10);
				effect->SetTexture(deviceContext, cloudDensity2Resource, made ? volume : nullptr, -1, mip);
				effect->SetTexture(deviceContext, cloudDensityResource, made ? volume : nullptr, -1, mip);
				cloudConstants.crossSectionOffset = wraps ? vec3(0.5f, 0.5f, 0.0f) : vec3(0.0f, 0.0f, 0.0f);
				const int x = x0 + (size + 1) * i + 4;
				struct Section
				{
					float selector;
					int y, height;
				};
				// Selector 0 is the upright section, h pixels tall; selector 1 is the square one
				// beneath it, with a gap of 4 pixels between them.
				for (const Section &s : {Section{0.0f, y0 + 4, h}, Section{1.0f, y0 + h + 8, size}})
				{
					if (s.height <= 0 || !made)
						continue;
					cloudPerViewConstants.crossSectionSelector = s.selector;
					// Sent again for each quad, since the selector has changed since the last draw
					// and the offset may differ from what other passes left there.
					effect->SetConstantBuffer(deviceContext, &cloudConstants);
					effect->SetConstantBuffer(deviceContext, &cloudPerViewConstants);
					renderPlatform->DrawQuad(deviceContext, x, s.y, size, s.height, effect, technique);
				}
				if (i < kRingSize)
				{
					// The label is the slot's index in the ring, not the panel's, so it moves
					// across the panels as the ring turns. It is printed even for a slot not yet
					// made, which tells an empty slot from a missing panel.
					char slot[16];
					std::snprintf(slot, sizeof(slot), "%d", (textureCycle + i) % kRingSize);
					renderPlatform->Print(deviceContext, x, y0 + h + 8, slot, kWhite, kShade);
				}
			}
		}
		// Leaves no cloud volume bound for reading once the panels are done, since a later pass
		// may need to write to one.
		effect->SetTexture(deviceContext, cloudDensityResource, nullptr);
		effect->SetTexture(deviceContext, cloudDensity2Resource, nullptr);
		effect->UnbindTextures(deviceContext);
		// The dynamics' own panel below, in what is left of the height.
		if (cloudKeyframer && cloudKeyframer->GetInterpolatedCloudKeyframe().simulation != 0.0f)
			if (auto *generator = dynamic_cast<BaseGpuCloudGenerator *>(gpuCloudGenerator))
			{
				// Here h is the one left by the last column, the combined volume, or zero if no
				// column was drawn. With a size of 300 and h of 20 the panel starts 336 pixels
				// down, and a height of 700 leaves it 364.
				const int y = y0 + size + h + 16;
				generator->RenderDynamicsCrossSection(deviceContext, x0, y, width, height - (y - y0));
			}
	}

	// The edge of the largest square that fits the given rows and columns, after 8 pixels of
	// margin in the width: 1208 by 800 with 3 across and 4 down gives 200. It returns zero when
	// the platform or keyframer is missing, so a caller's test of the size also covers both
	// pointers.
	int BaseCloudRenderer::DebugPanelEdge(int width, int height, int across, int down) const
	{
		return renderPlatform && cloudKeyframer ? std::min((width - 8) / across, height / down) : 0;
	}

	// The platform and keyframer are used below without a test of their own because DebugPanelEdge
	// has already ruled out null for both. The effect is not covered by it and is tested where it
	// is used.
	void BaseCloudRenderer::RenderNoiseTextures(DeviceContext &deviceContext, int x0, int y0, int width, int height)
	{
		const int size = DebugPanelEdge(width, height, 3, 4);
		if (size <= 0)
			return;
		noiseTextureCounter++;
		char text[96];
		const math::Vector3 origin = cloudKeyframer->GetCloudOriginOffset();
		std::snprintf(text, sizeof(text), "Initial Offset %6.f %6.f", double(origin.x), double(origin.y));
		renderPlatform->Print(deviceContext, x0 + width / 2, y0 + height / 2, text, kWhite, kShade);

		// Panels right to left from the right edge, k sizes in.
		const int X = x0 + width, Y = y0 + height - size;
		Texture *noise = noiseVolumes.GetNoiseTexture3D();
		struct Panel
		{
			// Distance of the panel's left side from the right edge, in panel sizes: 1 is flush
			// with the edge and 6 is the farthest left. The order of the table therefore does not
			// affect the layout.
			int k;
			const char *resource;
			Texture *texture;
			int mip;
			const char *technique; // null: the platform's texture drawing
			const char *label;
		};
		// The 3D noise cycles over exactly its own mip count, so each mip is shown for the same
		// time, unlike the cross sections, which linger on the last.
		const Panel panels[] = {
			{4, "noiseTexture3D", noiseVolumes.GetRandomTexture3D(), 0, "show_3d_noise", "3D Random"},
			{3, "noiseTexture3D", noise, MipToShow(noiseTextureCounter, noise, noise ? std::max(noise->GetMipCount(), 1) : 1), "show_3d_noise", "3D Noise"},
			{2, nullptr, noiseVolumes.GetWorleyTexture(), 0, nullptr, "Worley (L)"},
			{1, nullptr, noiseVolumes.GetSmallWorleyTexture(), 0, nullptr, "Worley (S)"},
			{6, "rainMapTexture", rainMapTexture, 0, "show_shadow", "rain"},
			{5, "rainMapTexture", cloudShadowTexture, 0, "show_shadow", "shadow"},
		};
		for (const Panel &p : panels)
		{
			const int x = X - p.k * size;
			if (!p.technique)
				renderPlatform->DrawTexture(deviceContext, x, Y, size, size, p.texture, 1.0f);
			else if (effect)
			{
				// An unmade texture is bound as null and its panel is still drawn and labelled, so
				// the others keep their places.
				effect->SetTexture(deviceContext, p.resource, p.texture && p.texture->IsValid() ? p.texture : nullptr, -1, p.mip);
				renderPlatform->DrawQuad(deviceContext, x, Y, size, size, effect, effect->GetTechniqueByName(p.technique));
			}
			renderPlatform->Print(deviceContext, x, Y, p.label, kWhite, kShade);
		}
		if (effect)
			effect->UnbindTextures(deviceContext);
		const CloudKeyframe &kf = cloudKeyframer->GetInterpolatedCloudKeyframe();
		std::snprintf(text, sizeof(text), "offset %3.2f  %3.2f", double(kf.offsetx / 1000.0f), double(kf.offsety / 1000.0f));
		renderPlatform->Print(deviceContext, x0, y0 + 15, text, kWhite, kShade);
	}

	// Maps the unit cube to world metres. With an identity transform, an extent of 0.25 in a layer
	// 64000 m wide makes the cube's x axis 16000 m long.
	mat4 BaseCloudRenderer::PlacementVolumeMatrix(const CloudVolume &volume, const float cornerMetres[3], const float extentMetres[3])
	{
		// Column vectors: world = corner + extent * layer, layer = T^-1 shape, shape = extents * cube.
		math::Matrix4x4 transform(volume.transform), layerFromShape;
		mat4 result;
		if (!transform.Inverse(layerFromShape))
			return result;
		const float *scale = extentMetres, *corner = cornerMetres;
		// Row-vector form (the transpose), as the shaders multiply it.
		for (int c = 0; c < 3; c++)
		{
			for (int r = 0; r < 3; r++)
				result.m[4 * c + r] = scale[r] * layerFromShape.m[4 * r + c] * volume.extents[c];
			result.m[4 * c + 3] = 0.0f;
		}
		// The corner is added after the layer's scale because it is already in metres: a shape at
		// 0.5 of a 64000 m layer whose corner is at -32000 lands at 0.
		for (int r = 0; r < 3; r++)
			result.m[12 + r] = scale[r] * layerFromShape.m[4 * r + 3] + corner[r];
		result.m[15] = 1.0f;
		return result;
	}

	void BaseCloudRenderer::DrawCloudVolumes(DeviceContext &deviceContext)
	{
		// Comes before the guards, so the tool grid is asked for even when there are no shapes to
		// outline.
		DrawCloudToolGrid(deviceContext);
		if (!cloudKeyframer || !renderPlatform || !effect)
			return;
		crossplatform::EffectTechnique *technique = effect->GetTechniqueByName("cloud_placement_volume");
		if (!technique)
			return;
		const CloudGeneratorParameters record = cloudKeyframer->GetGeneratorParameters(0);
		if (!record.cloudVolumes)
			return;
		// The shapes lie in the layer's unit box, drawn where the layer is now.
		const math::Vector3 c = cloudKeyframer->GetCloudCornerPos();
		const CloudKeyframe &kf = cloudKeyframer->GetInterpolatedCloudKeyframe();
		// The corner is already in metres, while the keyframe's sizes are in kilometres and need
		// the factor of 1000; the width serves for both x and y.
		const float corner[3] = {c.x, c.y, c.z}, extent[3] = {kf.cloudWidth * 1000.0f, kf.cloudWidth * 1000.0f, kf.cloudHeight * 1000.0f};
		const crossplatform::ViewStruct &view = deviceContext.viewStruct;
		for (const auto &[id, v] : *record.cloudVolumes)
		{
			const mat4 world = PlacementVolumeMatrix(v, corner, extent);
			float wvp[16];
			crossplatform::MakeWorldViewProjMatrix(wvp, world.m, view.view, view.proj);
			outlineConstants.debugWorldViewProj = wvp;
			outlineConstants.debugColour = vec4(1.0f, 0.7f, 0.2f, 1.0f);
			// The matrix differs for each shape, so the constants are set before each Apply and
			// draw.
			effect->SetConstantBuffer(deviceContext, &outlineConstants);
			effect->SetConstantBuffer(deviceContext, &cloudPerViewConstants);
			effect->Apply(deviceContext, technique, 0);
			// The outline's 24 vertices come from the vertex index: no buffers.
			renderPlatform->Draw(deviceContext, 24, 0);
			effect->Unapply(deviceContext);
		}
	}
}

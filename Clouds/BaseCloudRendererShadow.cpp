// The cloud renderer's once-a-frame volumes: the combined cloud volume mixed
// from the two keyframe volumes of the current subdivision, and the cloud
// shadow and rain map drawn from it.
#include "Clouds/BaseCloudRenderer.h"

#include "Base/Reports.h"
#include "Clouds/CloudKeyframer.h"
#include "Math/GroupsToCover.h"
#include "Math/Matrix4x4.h"
#include "Platform/CrossPlatform/Effect.h"
#include "Platform/CrossPlatform/ProfileScope.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/Texture.h"
#include "Sky/SkyInterface.h"

#include <algorithm>

namespace vanto::clouds
{
	using crossplatform::DeviceContext;
	using crossplatform::ProfileScope;
	using crossplatform::Texture;
	using math::GroupsToCover;

	// Fills the shadow constants and struct, then brings the shadow map up to date, then the rain
	// map. Both maps are drawn from cloudTexture, so RenderCombinedCloudTexture has to run earlier
	// in the frame for them to show the current mix.
	void BaseCloudRenderer::RenderCloudShadow(DeviceContext &deviceContext)
	{
		if (!cloudKeyframer)
			return;
		const CloudKeyframe &kf = cloudKeyframer->GetInterpolatedCloudKeyframe();
		{
			// For example, a threshold of 0.5 km in a 2 km deep layer of 32 cells gives 1.5 / 32 +
			// 0.5 / 2 = 0.297. A threshold of 0 turns the offset off altogether.
			const float threshold = cloudKeyframer->GetPrecipitationThresholdKm();
			unsigned gw = 0, gl = 0, gh = 0;
			cloudKeyframer->GetGridSize(gw, gl, gh);
			// Rain leaves the cloud this far above its base, as a fraction of its
			// height; a layer without height or cells has no such fraction.
			if (threshold != 0.0f && gh != 0 && kf.cloudHeight > 0.0f)
				cloudConstants.precipitationThreshold = 1.5f / float(gh) + threshold / kf.cloudHeight;
			else
				cloudConstants.precipitationThreshold = 0.0f;
			cloudConstants.precipitation = kf.precipitation;
			// Done before the effect is tested, so that cloudShadowStruct is current for its
			// readers even when nothing can be drawn.
			UpdateCloudShadowStruct(cloudPerViewConstants, deviceContext.viewStruct.cam_pos);
			if (!effect)
				return;
			effect->UnbindTextures(deviceContext);
			effect->SetConstantBuffer(deviceContext, &cloudConstants);
			effect->SetTexture(deviceContext, cloudDensityResource, cloudTexture);
			effect->SetSamplerState(deviceContext, cloudSamplerStateResource, CloudSampler());
			effect->SetConstantBuffer(deviceContext, &cloudPerViewConstants);
			crossplatform::EffectTechnique *technique = altShadow ? altCloudShadowTechnique : cloudShadowTechnique;
			// A layer that is not visible needs no draw: the map is cleared once, and the flag
			// keeps later frames from clearing it again.
			if (cloudShadowTexture && cloudShadowTexture->IsValid() && !cloudKeyframer->IsVisible())
			{
				// What a draw through a cloudless volume gives: full transmittance, no optical depth.
				if (!shadowHoldsClearSky)
				{
					ProfileScope scope(deviceContext, "RenderCloudShadow");
					renderPlatform->ClearTexture(deviceContext, cloudShadowTexture, vec4(1.0f, 0.0f, 0.0f, 1.0f));
				}
				shadowHoldsClearSky = true;
				effect->SetTexture(deviceContext, cloudDensityResource, nullptr);
			}
			else if (cloudShadowTexture && cloudShadowTexture->IsValid() && technique)
			{
				// The map is drawn from the layer's constants and its combined
				// volume alone: while they hold, it holds what a draw gives.
				CloudTraceInputs inputs;
				AddLayerInputs(inputs, technique);
				inputs.AddTexture(cloudShadowTexture);
				// The flag is tested beside the inputs because a clear leaves shadowDrawnFrom as
				// it was: when the clouds come back unchanged, the inputs match although the map
				// still holds the clear sky.
				if (shadowHoldsClearSky || !inputs.SameAs(shadowDrawnFrom))
				{
					ProfileScope scope(deviceContext, "RenderCloudShadow");
					effect->Apply(deviceContext, technique, 0);
					cloudShadowTexture->activateRenderTarget(deviceContext, -1, 0);
					renderPlatform->DrawQuad(deviceContext);
					cloudShadowTexture->deactivateRenderTarget(deviceContext);
					effect->Unapply(deviceContext);
				}
				effect->SetTexture(deviceContext, cloudDensityResource, nullptr);
				shadowHoldsClearSky = false;
				shadowDrawnFrom = inputs;
			}
		}
		// One more draw follows the end of the rain. With 0.4 last frame and 0 now, the map is
		// drawn once without rain, 0 is remembered, and the next frame returns here.
		if (!effect || !(kf.precipitation > 0.0f || lastRainMapPrecipitation != 0.0f))
			return;
		if (rainMapTexture && rainMapTexture->IsValid() && rainMapTechnique)
		{
			ProfileScope scope(deviceContext, "Rain Map");
			// Bound again because both shadow branches leave this slot null.
			effect->SetTexture(deviceContext, cloudDensityResource, cloudTexture);
			effect->Apply(deviceContext, rainMapTechnique, 0);
			rainMapTexture->activateRenderTarget(deviceContext, -1, 0);
			renderPlatform->DrawQuad(deviceContext);
			rainMapDraws++;
			rainMapTexture->deactivateRenderTarget(deviceContext);
			effect->UnbindTextures(deviceContext);
			effect->Unapply(deviceContext);
		}
		lastRainMapPrecipitation = kf.precipitation;
	}

	void BaseCloudRenderer::UpdateCloudShadowStruct(CloudPerViewConstants &pv, vec3 cameraPosition)
	{
		FillCloudShadowStruct(cameraPosition);
		pv.shadowRangeMetres = cloudShadowStruct.shadowRangeMetres;
		pv.shadowTextureSize = cloudKeyframer ? cloudKeyframer->GetShadowTextureSize() : 0;
	}

	void BaseCloudRenderer::FillCloudShadowStruct(vec3)
	{
		// Starting from the defaults means that an early return leaves no values of an earlier
		// frame behind.
		cloudShadowStruct = CloudShadowStruct();
		if (!cloudKeyframer)
			return;
		const CloudKeyframe &kf = cloudKeyframer->GetInterpolatedCloudKeyframe();
		cloudShadowStruct.cloudiness = kf.cloudiness;
		cloudShadowStruct.shadowRangeMetres = cloudKeyframer->GetCloudShadowRange() * 1000.0f;
		// The sun's height scales the rain: precipitation 0.5 with a sun direction z of 0.6 gives
		// 0.3, and a sun below the horizon gives 0.
		if (skyInterface)
			cloudShadowStruct.rainStrength = kf.precipitation * std::clamp(skyInterface->GetDirectionToSun().z, 0.0f, 1.0f);
		else
			VANTO_WARN_ONCE << "FillCloudShadowStruct: no sky interface; the rain strength is left at 0." << std::endl;
		const math::Vector3 corner = cloudKeyframer->GetCloudCornerPos();
		cloudShadowStruct.origin = vec3(corner.x, corner.y, corner.z) * 0.001f;
		cloudShadowStruct.scale = vec3(400.0f, 400.0f, 400.0f);
		// Unit layer coordinates to world metres, then world to layer as the shaders multiply it.
		const float w = 1000.0f * kf.cloudWidth, h = 1000.0f * kf.cloudHeight;
		const math::Matrix4x4 layerToWorld =
			math::Matrix4x4::FromAxisDirection(2, math::Vector3(0.0f, 0.0f, 1.0f), math::Vector3(0.0f, 1.0f, 0.0f), corner, math::Vector3(w, w, h));
		math::Matrix4x4 transposed, inverse;
		layerToWorld.Transpose(transposed);
		// A layer of zero width or height has no inverse, so the struct then keeps its default
		// matrix. Inverting the transpose gives the transpose of the world to layer matrix.
		if (w > 0.0f && h > 0.0f && transposed.Inverse(inverse))
			cloudShadowStruct.shadowMatrix = static_cast<const float *>(inverse);
		cloudShadowStruct.godrayStrength = kf.godrayStrength;
		cloudShadowStruct.cloudShadowTexture = cloudShadowTexture;
		cloudShadowStruct.cloudTexture = cloudTexture;
		// combinedMixCount moves only when the keyframe volumes are mixed. An external texture or
		// the dynamics change the volume without counting, so -1 marks its content as untracked.
		cloudShadowStruct.volumeVersion = externalCloudTexture || dynamicsActive ? -1 : combinedMixCount;
		cloudShadowStruct.rainMapTexture = rainMapTexture;
		cloudShadowStruct.wrap = cloudKeyframer->GetCloudGridInterface()->GetWrap();
		cloudShadowStruct.samplerState = CloudSampler();
		cloudShadowStruct.baseKm = kf.cloudBase;
		cloudShadowStruct.topKm = kf.cloudBase + kf.cloudHeight;
	}

	// Brings cloudTexture up to date in one of two ways: a dynamics step on the GPU when the
	// keyframe asks for simulation, or else a mix of two neighbouring ring volumes followed by its
	// mip chain. The change stamp lets a frame without changes leave before any mixing.
	void BaseCloudRenderer::RenderCombinedCloudTexture(DeviceContext &deviceContext)
	{
		if (!cloudKeyframer)
			return;
		const CloudKeyframe &kf = cloudKeyframer->GetInterpolatedCloudKeyframe();
		cloudConstants.interpolation = cloudKeyframer->GetInterpolation(kf.time).interpolation;
		const float t = skyInterface ? skyInterface->GetTime() : kf.time;
		// A lastSkyTime of 0 stands for no earlier frame, so the first step gets no elapsed time
		// instead of the whole sky time.
		const float dt = lastSkyTime != 0.0f ? t - lastSkyTime : 0.0f;
		lastSkyTime = t;

		if (kf.simulation > 0.0f && gpuCloudGenerator)
		{
			const CloudGeneratorParameters p = cloudKeyframer->GetInterpolatedGeneratorParameters();
			// !dynamicsActive is the reset argument: the first frame of a run starts from the
			// cloud now in the volume, and later frames carry on.
			gpuCloudGenerator->StepDynamics(deviceContext, p, cloudTexture, dt, !dynamicsActive, cloudKeyframer->GetVorticityConfinement(),
											cloudKeyframer->GetViscosity(), cloudKeyframer->GetCloudAffectors());
			dynamicsActive = true;
			combinedFrom.reset();
			return;
		}
		dynamicsActive = false;
		int N = 1;
		if (int(jitterPattern.size()) != N * N * N)
		{
			jitterPattern.clear();
			for (int x = 0; x < N; x++)
				for (int y = 0; y < N; y++)
					for (int z = 0; z < N; z++)
						jitterPattern.push_back(int3(x, y, z));
		}
		const int f = cloudKeyframer->GetChangeStamp();
		if (combinedUpdateStampValid && combinedUpdateStamp == f)
		{
			combinedUpdateCount = 0;
			return;
		}
		// Neighbours in the ring, with the index wrapping at its end: in a ring of three, cycle 2
		// mixes volumes 2 and 0.
		Texture *earlier = cloudTextures[textureCycle % kRingSize], *later = cloudTextures[(textureCycle + 1) % kRingSize];
		// Nothing to mix until both keyframe volumes exist at the volume's size;
		// the stamp is left alone so that the mix runs once they do.
		if (!effect || !mixCloudsTechnique || !cloudTexture || !cloudTexture->IsValid() || !earlier || !later || !earlier->IsValid() ||
			!later->IsValid())
			return;
		const int g = cloudKeyframer->GetSubdivisionGeneration();
		if (g != combinedUpdateGrid)
			N = 1;
		combinedUpdateGrid = g;
		unsigned size[3] = {gridSize[0] / unsigned(N), gridSize[1] / unsigned(N), gridSize[2] / unsigned(N)};
		// Trace for a new stamp 7 with N = 1: the first call takes the else branch, stores 0 and
		// mixes; the second stores 1 % 1 + 7 = 7 and mixes again; the third finds the stamps equal
		// and returns early.
		if (f == combinedUpdateLast)
		{
			combinedUpdateStamp = (combinedUpdateIndex + 1) % (N * N * N) + f;
			combinedUpdateIndex++;
		}
		else
		{
			combinedUpdateStamp = 0;
			combinedUpdateIndex = 0;
		}
		combinedUpdateStampValid = true;
		combinedUpdateLast = f;
		combinedUpdateCount++;
		// Opened only for a mix: a frame that keeps the volume records nothing.
		ProfileScope scope(deviceContext, "RenderCombinedCloudTexture");
		cloudPerViewConstants.amortizationScale = int3(N, N, N);
		cloudPerViewConstants.jitterOffset = jitterPattern[size_t(combinedUpdateCount % (N * N * N))];

		effect->SetConstantBuffer(deviceContext, &cloudPerViewConstants);
		effect->SetConstantBuffer(deviceContext, &cloudConstants);
		effect->SetTexture(deviceContext, cloudDensityResource, earlier);
		effect->SetTexture(deviceContext, cloudDensity2Resource, later);
		effect->SetUnorderedAccessView(deviceContext, outputTexture3dResource, cloudTexture);
		effect->Apply(deviceContext, mixCloudsTechnique, 0);
		renderPlatform->DispatchCompute(deviceContext, GroupsToCover(size[0], kMixGroupEdge), GroupsToCover(size[1], kMixGroupEdge),
										GroupsToCover(size[2], kMixGroupEdge));
		combinedMixCount++;
		// A mix of part of the volume leaves the rest of an earlier one.
		combinedFrom = N == 1 ? CurrentRingPair(textureCycle) : std::nullopt;
		effect->SetUnorderedAccessView(deviceContext, outputTexture3dResource, nullptr);
		effect->UnbindTextures(deviceContext);
		effect->Unapply(deviceContext);

		const int mips = cloudTexture->GetMipCount();
		if (mips < 2 || !cloudMipTechnique)
			return;
		ProfileScope mipScope(deviceContext, "Mips");
		effect->Apply(deviceContext, cloudMipTechnique, 0);
		for (int k = 1; k < mips; k++)
		{
			// Level k - 1 is the source of level k, so the levels have to be made in rising order,
			// and Reapply passes the changed bindings on to each dispatch.
			effect->SetTexture(deviceContext, cloudDensityResource, cloudTexture, -1, k - 1);
			effect->SetUnorderedAccessView(deviceContext, outputTexture3dResource, cloudTexture, -1, k);
			effect->Reapply(deviceContext);
			// Halves each side but not below one cell: 128 x 128 x 16 becomes 64 x 64 x 8, and
			// from the fourth level on the depth stays at 1.
			for (unsigned &s : size)
				s = std::max(s / 2u, 1u);
			// Every axis of the mip in whole groups, depth included.
			renderPlatform->DispatchCompute(deviceContext, GroupsToCover(size[0], kMixGroupEdge), GroupsToCover(size[1], kMixGroupEdge),
											GroupsToCover(size[2], kMixGroupEdge));
		}
		effect->SetUnorderedAccessView(deviceContext, outputTexture3dResource, nullptr);
		effect->UnbindTextures(deviceContext);
		effect->Unapply(deviceContext);
	}
}

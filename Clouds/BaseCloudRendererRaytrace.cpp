// The cloud renderer's raytrace of a view: the combined cloud volume marched
// into the view's low-resolution cube faces (main and edge passes of the
// "raytrace" group), then the light of lightning and point lights scattered
// by the clouds into the view's light-pass texture.
#include "Clouds/BaseCloudRenderer.h"

#include "Clouds/CellsComingIntoView.h"
#include "Clouds/CloudDensityInterface.h"
#include "Clouds/CloudKeyframer.h"
#include "Clouds/KeptCloudTrace.h"
#include "Clouds/Lightning.h"
#include "Clouds/TwoResFramebuffer.h"
#include "Math/GroupsToCover.h"
#include "Math/Matrix4x4.h"
#include "Platform/CrossPlatform/CubeFaceMatrices.h"
#include "Platform/CrossPlatform/DeviceContext.h"
#include "Platform/CrossPlatform/Effect.h"
#include "Platform/CrossPlatform/EffectTechniqueGroup.h"
#include "Platform/CrossPlatform/ProfileScope.h"
#include "Platform/CrossPlatform/ProjectionMatrices.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/Texture.h"
#include "Platform/CrossPlatform/ViewStruct.h"
#include "Sky/BaseSkyRenderer.h"
#include "Sky/SkyInterface.h"

#include <algorithm>
#include <cmath>

namespace vanto::clouds
{
	using crossplatform::DeviceContext;
	using crossplatform::ProfileScope;
	using crossplatform::Texture;

	namespace
	{
		constexpr float kFourPi = 12.56636f;
		constexpr float kLightpassThreshold = 0.1f;
		constexpr int kGroupEdge = 8;
		constexpr float kHalfPi = 1.5707963f;
	}

	BaseCloudRenderer::RaytraceTechniques BaseCloudRenderer::ChooseRaytraceTechniques(bool cubemap, bool useDepth, int targetWidth, bool gridRendering, float rainEffect)
	{
		if (cubemap)
			return {targetWidth >= 65 ? "skybox" : "skylight", nullptr};
		if (gridRendering)
			return {"stat", "edge_stat"};
		if (rainEffect > 0.0f)
			return {useDepth ? "full_compute" : "full_no_depth", useDepth ? "edge_rain" : "edge_rain_no_depth"};
		return {useDepth ? "no_rain_compute" : "no_rain_no_depth", useDepth ? "edge" : "edge_no_rain_no_depth"};
	}

	BaseCloudRenderer::RaytraceDispatch BaseCloudRenderer::GetRaytraceDispatch(const int4 ranges[6], int3 amortizationScale, bool edge)
	{
		RaytraceDispatch d;
		const unsigned sx = edge ? 1u : unsigned(std::max(amortizationScale.x, 1));
		const unsigned sy = edge ? 1u : unsigned(std::max(amortizationScale.y, 1));
		for (int i = 0; i < 6; i++)
		{
			const int4 &r = ranges[i];
			// An inverted range gives a difference that wraps past its end: no texels.
			unsigned gx = unsigned(r.z) - unsigned(r.x), gy = unsigned(r.w) - unsigned(r.y);
			if (gx > unsigned(r.z))
				gx = 0;
			if (gy > unsigned(r.w))
				gy = 0;
			// The main pass's cells lie on a grid fixed to the face (see clouds.glsl):
			// from the cell holding the range's first texel to the one holding its last.
			const unsigned cx = gx ? math::GroupsToCover(unsigned(r.z), sx) - unsigned(r.x) / sx : 0u;
			const unsigned cy = gy ? math::GroupsToCover(unsigned(r.w), sy) - unsigned(r.y) / sy : 0u;
			d.faces.AddFace(unsigned(i), cx, cy, kGroupEdge);
		}
		d.groups[0] = d.faces.GroupsX();
		d.groups[1] = d.faces.GroupsY();
		d.groups[2] = d.faces.totalGroups ? 1u : 0u;
		return d;
	}

	bool BaseCloudRenderer::Render(DeviceContext &deviceContext, float exposure, int flags, int, Texture *depthTexture, sky::ScatteringVolume *scatteringVolume,
								   bool writeAlpha, const vec4 *viewportRegion, AmortizationStruct *amortization, TwoResFramebuffer *framebuffer,
								   sky::LocalFadeTextures *fadeTextures)
	{
		if (!effect || !renderPlatform || !framebuffer)
			return false;
		const bool cubemap = (flags & 1) != 0;
		const bool useDepth = (flags & 2048) != 0;
		const crossplatform::ViewStruct &view = deviceContext.viewStruct;
		const vec3 cameraKm = view.cam_pos * 0.001f;
		Texture *targets[4];
		for (int i = 0; i < 4; i++)
			targets[i] = framebuffer->GetFramebuffer(i);
		Texture *updateTexture = framebuffer->GetUpdateTexture(0);

		ProfileScope scope(deviceContext, "BaseCloudRenderer::Render");
		// The light-pass texture starts each frame that draws lights cleared. The clear
		// draws with another effect, which drops this one's bindings: it comes first.
		Texture *lightpass = framebuffer->GetLightpassTexture();
		if (!cubemap && lightpass && lightpass->IsValid() && !framebuffer->IsLightpassCleared())
		{
			renderPlatform->ClearTexture(deviceContext, lightpass, vec4(0.0f, 0.0f, 0.0f, 0.0f));
			framebuffer->SetLightpassCleared(true);
		}
		renderPlatform->SetRenderState(deviceContext, writeAlpha ? blendState : blendStateNoAlpha);

		// The scattering volume's layout belongs to the atmospherics renderer;
		// the raytrace takes its aerial perspective from the sky's fades and
		// binds a neutral volume in its place.
		(void)scatteringVolume;
		if (neutralScatteringVolume && !neutralVolumeFilled)
		{
			const float neutral[4] = {0.0f, 0.0f, 0.0f, 1.0f};
			neutralScatteringVolume->setTexels(deviceContext, neutral, 0, 1);
			neutralVolumeFilled = true;
		}
		effect->SetTexture(deviceContext, "cloudDensity", cloudTexture);
		effect->SetTexture(deviceContext, "noiseTexture3D", noiseVolumes.GetNoiseTexture3D());
		effect->SetTexture(deviceContext, "smallWorleyTexture3D", noiseVolumes.GetSmallWorleyTexture());
		effect->SetTexture(deviceContext, "lossTexture", fadeTextures ? fadeTextures->lossTexture : nullptr);
		effect->SetTexture(deviceContext, "inscTexture", fadeTextures ? fadeTextures->inscatterTexture : nullptr);
		effect->SetTexture(deviceContext, "skylTexture", fadeTextures ? fadeTextures->skylightTexture : nullptr);
		effect->SetTexture(deviceContext, "lightTableTexture", lightTableTexture);
		effect->SetTexture(deviceContext, "rainMapTexture", rainMapTexture);
		effect->SetTexture(deviceContext, "volumeInscatterTexture", neutralScatteringVolume);
		effect->SetTexture(deviceContext, "emptyCellTexture", GetEmptyCellTexture());
		effect->SetSamplerState(deviceContext, cloudSamplerStateResource, CloudSampler());
		effect->SetConstantBuffer(deviceContext, &cloudStaticConstants);
		effect->SetConstantBuffer(deviceContext, &cloudConstants);

		CloudPerViewConstants &pv = cloudPerViewConstants;
		SetCloudPerViewConstants(pv, view, exposure, viewportRegion, nullptr, amortization);
		if (targets[0])
		{
			pv.targetSize = uint2(unsigned(targets[0]->GetWidth()), unsigned(targets[0]->GetLength()));
			pv.targetSize2 = pv.targetSize;
		}

		bool lightDrawn = false;
		crossplatform::EffectTechniqueGroup *group = effect->GetTechniqueGroupByName("raytrace");
		if (group)
		{
			const RaytraceTechniques names = ChooseRaytraceTechniques(cubemap, useDepth, targets[0] ? targets[0]->GetWidth() : 0,
																	 cloudKeyframer && cloudKeyframer->GetGridRendering(), cloudConstants.rainEffect);
			crossplatform::EffectTechnique *main = group->GetTechniqueByName(names.main);
			crossplatform::EffectTechnique *edge = names.edge ? group->GetTechniqueByName(names.edge) : nullptr;

			effect->SetUnorderedAccessView(deviceContext, "outputTexture1", targets[0]);
			if (!cubemap)
				effect->SetUnorderedAccessView(deviceContext, "outputTexture3", targets[2]);
			effect->SetTexture(deviceContext, "depthTexture", depthTexture);
			effect->SetTexture(deviceContext, "updateTexture", updateTexture);

			// The view region where the view's frustum reaches it.
			int4 ranges[6];
			for (int i = 0; i < 6; i++)
				ranges[i] = framebuffer->GetFaceTraceRange(i);
			const int amortizationFactor = amortization ? amortization->GetAmortization() : 1;
			// After a jump (the sun, the layer, the camera or the time) every
			// kept texel is stale: the main pass traces each whole, as a view's first frame.
			const bool whole = main && framebuffer->GetTraceChange().Trace(MakeTraceState(view, exposure, cubemap));
			// A view whose trace inputs hold keeps the texels traced from them
			// that are still under the same depth: the main pass then traces
			// only what came into view or under another depth.
			KeptCloudTrace &kept = framebuffer->GetKeptTrace();
			Texture *previousDepth = useDepth && depthTexture && depthTexture == framebuffer->GetCombinedDepthTexture(0)
										 ? framebuffer->GetCombinedDepthTexture(1)
										 : nullptr;
			pv.keepTraced = KeptCloudTrace::kTrace;
			if (cubemap || !main)
				kept.Forget();
			else
			{
				const int patternFrames =
					amortization && amortizationFactor > 1 ? amortization->GetPatternLength() * std::max(amortization->framesPerStep, 1) : 1;
				const KeptCloudTrace::Mode mode = kept.Keep(MakeTraceInputs(main, pv, targets, fadeTextures), useDepth ? depthTexture : nullptr,
															previousDepth, framebuffer->GetCombinedDepthSwaps(),
															amortization ? amortization->GetFrameCounter() : 0, patternFrames);
				pv.keepTraced = whole ? KeptCloudTrace::kTrace : mode;
				pv.viewPosKm = kept.GetTracedCameraKm();
			}
			effect->SetTexture(deviceContext, "previousDepthTexture", previousDepth);
			const int4 nothingTraced(framebuffer->GetSize(), framebuffer->GetSize(), 0, 0);
			// A cube view's faces are traced by turns, as it asks; a view's
			// texels that came into its range since its last trace are traced whole.
			int4 previous[6];
			for (int i = 0; i < 6; i++)
				previous[i] = whole ? nothingTraced : cubemap ? ranges[i] : framebuffer->GetTracedRange(i);
			// The main technique is left applied, as the light pass takes it.
			auto dispatch = [&](crossplatform::EffectTechnique *technique, const int4 faceRanges[6], bool perTexel, bool unapply)
			{
				const RaytraceDispatch d = GetRaytraceDispatch(faceRanges, pv.amortizationScale, perTexel);
				for (int i = 0; i < 6; i++)
				{
					pv.faceRegions[i] = faceRanges[i];
					pv.previousRegions[i] = previous[i];
					pv.activeFaces[i] = int4(int(d.faces.entries[i].x), int(d.faces.entries[i].y), int(d.faces.entries[i].z), 0);
				}
				effect->SetConstantBuffer(deviceContext, &cloudPerViewConstants);
				effect->Apply(deviceContext, technique, 0);
				renderPlatform->DispatchCompute(deviceContext, d.groups[0], d.groups[1], d.groups[2]);
				if (unapply)
					effect->Unapply(deviceContext);
			};
			const bool edgePass = edge && amortizationFactor >= 2;
			if (edgePass)
			{
				ProfileScope passScope(deviceContext, "Edge");
				dispatch(edge, ranges, true, true);
			}
			// While the texels are kept, the main technique runs only over the
			// cells that came into the range, each traced whole: a dispatch of
			// it over the whole range cost a software device several
			// milliseconds with every cell returning at once. The edge pass
			// traced the kept cells under another depth (see clouds.glsl).
			if (edgePass && pv.keepTraced == KeptCloudTrace::kKeep)
			{
				ProfileScope passScope(deviceContext, "NewCells");
				const int2 scale(std::max(pv.amortizationScale.x, 1), std::max(pv.amortizationScale.y, 1));
				const int2 size(int(pv.targetSize.x), int(pv.targetSize.y));
				int4 rects[6][4];
				for (int i = 0; i < 6; i++)
					GetCellsComingIntoView(ranges[i], previous[i], scale, size, rects[i]);
				int4 sides[4][6];
				int sideCount = 0;
				for (int k = 0; k < 4; k++)
				{
					for (int i = 0; i < 6; i++)
						sides[sideCount][i] = rects[i][k];
					if (GetRaytraceDispatch(sides[sideCount], pv.amortizationScale, false).faces.totalGroups)
						sideCount++;
				}
				pv.keepTraced = KeptCloudTrace::kTrace;
				for (int k = 0; k < sideCount; k++)
					dispatch(main, sides[k], false, k + 1 < sideCount);
				pv.keepTraced = KeptCloudTrace::kKeep;
				if (sideCount == 0)
					effect->Apply(deviceContext, main, 0); // for the light pass, as a dispatch leaves it
			}
			else if (main)
			{
				ProfileScope passScope(deviceContext, "Main");
				dispatch(main, ranges, false, false);
			}
			effect->SetUnorderedAccessView(deviceContext, "outputTexture1", nullptr);
			effect->SetUnorderedAccessView(deviceContext, "outputTexture3", nullptr);
			framebuffer->SetFramebufferCleared(0, false);
			if (main)
				for (int i = 0; i < 6; i++)
					framebuffer->SetTracedRange(i, ranges[i]);

			if (!cubemap)
				lightDrawn = RenderLights(deviceContext, framebuffer, exposure, amortization, useDepth, depthTexture, cameraKm);
			effect->UnbindTextures(deviceContext);
			effect->Unapply(deviceContext);
			if (lightDrawn)
				framebuffer->SetLightpassCleared(false);
			else if (!framebuffer->IsLightpassCleared() && framebuffer->GetLightpassTexture())
			{
				renderPlatform->ClearTexture(deviceContext, framebuffer->GetLightpassTexture(), vec4(0.0f, 0.0f, 0.0f, 0.0f));
				framebuffer->SetLightpassCleared(true);
			}
		}
		renderPlatform->SetStandardRenderState(deviceContext, crossplatform::StandardRenderState(0));
		return lightDrawn;
	}

	CloudTraceInputs BaseCloudRenderer::MakeTraceInputs(const crossplatform::EffectTechnique *technique, const CloudPerViewConstants &perView,
														 Texture *const targets[4], const sky::LocalFadeTextures *fades) const
	{
		CloudTraceInputs in;
		// The per-view block but for the ranges, which the keep follows itself.
		CloudPerViewConstants pv = perView;
		for (int i = 0; i < 6; i++)
			pv.faceRegions[i] = pv.previousRegions[i] = pv.activeFaces[i] = int4(0, 0, 0, 0);
		// The amortization's cell of the frame, which the keep follows itself.
		pv.jitterOffset = int3(0, 0, 0);
		pv.keepTraced = 0;
		in.SetCameraKm(pv.viewPosKm);
		pv.viewPosKm = vec3(0.0f, 0.0f, 0.0f);
		in.AddBytes(&pv, sizeof(pv));
		AddLayerInputs(in, technique);
		in.AddBytes(static_cast<const CloudStaticConstants *>(&cloudStaticConstants), sizeof(CloudStaticConstants));
		in.AddVersion(skyInterface ? skyInterface->GetSubdivisionGeneration() : 0);
		// The combined volume's map of empty cells and the noise volumes.
		in.AddTexture(GetEmptyCellTexture());
		in.AddVersion(emptyCellsValid ? emptyCellSource.mixCount : -1);
		in.AddTexture(noiseVolumes.GetNoiseTexture3D());
		in.AddTexture(noiseVolumes.GetSmallWorleyTexture());
		in.AddVersion(noiseVolumes.GetRenderCount());
		in.AddTexture(neutralScatteringVolume);
		in.AddVersion(neutralVolumeFilled ? 1 : 0);
		// The sky's fades and light table, each with what follows its writes.
		in.AddObject(fades);
		if (fades)
		{
			for (const Texture *t : {fades->lossTexture, fades->inscatterTexture, fades->skylightTexture})
				in.AddTexture(t);
			if (!fades->source.followed)
				in.SetUnfollowed();
			in.AddVersion(int64_t(fades->version));
		}
		in.AddTexture(lightTableTexture);
		if (lightTableTexture && lightTableWrites < 0)
			in.SetUnfollowed();
		in.AddVersion(lightTableWrites);
		// The rain map, which only the rain's techniques read.
		in.AddTexture(rainMapTexture);
		in.AddVersion(cloudConstants.rainEffect > 0.0f ? rainMapDraws : 0);
		for (int i : {0, 2})
			in.AddTexture(targets[i]);
		return in;
	}

	void BaseCloudRenderer::AddLayerInputs(CloudTraceInputs &in, const crossplatform::EffectTechnique *technique) const
	{
		in.AddBytes(static_cast<const CloudConstants *>(&cloudConstants), sizeof(CloudConstants));
		in.AddObject(technique);
		in.AddVersion(effectBuilds);
		in.AddObject(CloudSampler());
		in.AddTexture(cloudTexture);
		if (externalCloudTexture || dynamicsActive)
			in.SetUnfollowed();
		in.AddVersion(combinedMixCount);
	}

	CloudTraceState BaseCloudRenderer::MakeTraceState(const crossplatform::ViewStruct &view, float exposure, bool cubemap) const
	{
		const CloudConstants &cc = cloudConstants;
		CloudTraceState s;
		s.directionToSun = cc.directionToSun;
		s.directionToMoon = cc.directionToMoon;
		s.cameraMetres = view.cam_pos;
		// A cube view sees every way: its turn from face to face (the skylight's) changes nothing.
		if (!cubemap)
			s.viewDirection = view.view_dir;
		s.layerCornerKm = cc.cornerPosKm;
		s.layerScales = cc.inverseScales;
		s.cloudiness = cloudKeyframer ? cloudKeyframer->GetInterpolatedCloudKeyframe().cloudiness : 0.0f;
		s.extinction = cc.extinction;
		s.lightResponse = cc.lightResponse;
		s.lightAsymmetry = cc.lightAsymmetry;
		s.mieRayleighRatio = cc.mieRayleighRatio;
		s.exposure = exposure;
		s.timeDays = skyInterface ? skyInterface->GetTime() : cloudKeyframer ? cloudKeyframer->GetInterpolatedCloudKeyframe().time : 0.0f;
		s.skyGeneration = skyInterface ? skyInterface->GetSubdivisionGeneration() : 0;
		return s;
	}

	float BaseCloudRenderer::CloudDensityAtKm(vec3 positionKm) const
	{
		const CloudDensityInterface *density = cloudKeyframer ? cloudKeyframer->GetCloudGridDensityInterface() : nullptr;
		if (!density)
			return 0.0f;
		const CloudKeyframe &kf = cloudKeyframer->GetInterpolatedCloudKeyframe();
		const math::Vector3 local = math::Vector3(positionKm.x * 1000.0f, positionKm.y * 1000.0f, positionKm.z * 1000.0f) - cloudKeyframer->GetCloudOffset();
		return density->GetDensityAtPosition(kf.cloudBase * 1000.0f, kf.cloudWidth * 1000.0f, kf.cloudHeight * 1000.0f, local, kf.time, kf.cloudiness,
											 kf.extinction, kf.diffusivity);
	}

	bool BaseCloudRenderer::RenderLights(DeviceContext &deviceContext, TwoResFramebuffer *framebuffer, float exposure, AmortizationStruct *amortization,
										 bool useDepth, Texture *depthTexture, vec3 cameraKm)
	{
		ProfileScope scope(deviceContext, "Lightpasses");
		crossplatform::EffectTechnique *technique = effect->GetTechniqueGroupByName("raytrace")->GetTechniqueByName("lightpass_draw");
		Texture *lightpass = framebuffer->GetLightpassTexture();
		if (!technique || !lightpass || !lightpass->IsValid())
			return false;
		effect->Unapply(deviceContext);
		effect->Apply(deviceContext, technique, useDepth ? "depth" : "no_depth");
		effect->SetTexture(deviceContext, "depthTexture", depthTexture);
		bool drawn = false;
		// Lights add up in the texture, which Render cleared before binding anything.
		auto draw = [&]() {
			drawn = true;
			effect->SetConstantBuffer(deviceContext, &cloudLightpassConstants);
			RenderLightpass(deviceContext, framebuffer, exposure, amortization);
		};
		if (cloudKeyframer)
		{
			const float t = skyInterface ? skyInterface->GetTime() : cloudKeyframer->GetInterpolatedCloudKeyframe().time;
			const LightningProperties props = cloudKeyframer->GetLightningProperties(t, float(realTime));
			const vec3 startKm = props.startPos * 0.001f, endKm = props.endPos * 0.001f;
			// A strike lights the clouds only from inside one: the density at its start.
			const float density = props.numLevels > 0 ? CloudDensityAtKm(startKm) : 0.0f;
			if (density > 0.0f)
			{
				// Scaled by the sky's brightness factor, as the sky's light on the clouds is.
				const float brightness = props.brightness * density * (skyInterface ? skyInterface->GetBrightnessFactorAt(t) : 1.0f);
				vec3 colour = props.colour * brightness;
				if (props.progress > 0.0f)
					colour = colour * 0.1f;
				const vec3 flux = colour * 500.0f;
				if (props.progress > 1.0f)
					SetLightpassConstants(endKm, 0.15f, 12.0f, flux, cameraKm);
				else
					SetLightpassConstants(startKm + (endKm - startKm) * props.progress, 0.15f, 12.0f, flux * 0.1f, cameraKm);
				draw();
			}
		}
		for (const auto &entry : pointSources)
		{
			const PointSource &p = entry.second;
			SetLightpassConstants(p.positionMetres / 1000.0f, p.radiusMetres / 1000.0f, p.rangeMetres / 1000.0f, p.irradiance, cameraKm);
			draw();
		}
		return drawn;
	}

	void BaseCloudRenderer::SetLightpassConstants(vec3 position, float radius, float range, vec3 irradiance, vec3 camera)
	{
		CloudLightpassConstants &c = cloudLightpassConstants;
		c.lightPosKm = position;
		c.lightRadiusKm = radius;
		c.irradiance = irradiance;
		const float m = std::max({irradiance.x, irradiance.y, irradiance.z});
		const vec3 d = position - camera;
		const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
		float reach = std::sqrt(std::max(m, 0.0f) / (kFourPi * kLightpassThreshold));
		if (range > 0.0f)
			reach = range;
		const float ratio = distance > 0.0f ? reach / distance : 2.0f;
		c.cosReachAngle = ratio <= 1.0f ? std::cos(std::asin(ratio)) : -1.0f;
		c.irradianceThreshold = kLightpassThreshold;
		c.reachKm = reach;
	}

	void BaseCloudRenderer::RenderLightpass(DeviceContext &deviceContext, TwoResFramebuffer *framebuffer, float exposure, AmortizationStruct *)
	{
		Texture *lightpass = framebuffer->GetLightpassTexture();
		effect->SetConstantBuffer(deviceContext, &cloudLightpassConstants);
		const crossplatform::ViewStruct &view = deviceContext.viewStruct;
		for (int i = 0; i < 6; i++)
		{
			const int4 range = framebuffer->GetFaceTargetRange(i);
			if (!(range.x < range.z && range.y < range.w))
				continue;
			effect->SetTexture(deviceContext, "updateTexture", framebuffer->GetUpdateTexture(0), i);
			crossplatform::ViewStruct faceView = view;
			crossplatform::GetCubeMatrixAtPosition(faceView.view, i, view.cam_pos, true, false);
			faceView.proj = math::Matrix4x4(crossplatform::MakeDepthReversedProjectionMatrix(kHalfPi, kHalfPi, 1.0f, 0.0f));
			crossplatform::ViewStruct::Init(faceView);
			CloudPerViewConstants &pv = cloudPerViewConstants;
			SetCloudPerViewConstants(pv, faceView, exposure, nullptr, nullptr, nullptr);
			pv.face = i;
			pv.faceRegions[i] = range;
			lightpass->activateRenderTarget(deviceContext, i, 0);
			pv.targetSize2 = uint2(unsigned(lightpass->GetWidth()), unsigned(lightpass->GetLength()));
			effect->SetConstantBuffer(deviceContext, &cloudPerViewConstants);
			effect->Reapply(deviceContext);
			renderPlatform->DrawQuad(deviceContext);
			lightpass->deactivateRenderTarget(deviceContext);
		}
	}
}

// BaseSkyRenderer: the illumination buffer and the lighting queries.
#include "Sky/BaseSkyRenderer.h"

#include "Base/Reports.h"
#include "Platform/CrossPlatform/DeviceContext.h"
#include "Platform/CrossPlatform/Effect.h"
#include "Platform/CrossPlatform/ProfileScope.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/Texture.h"
#include "Sky/CameraRounding.h"
#include "Sky/EarthShadow.h"
#include "Sky/GpuSkyGenerator.h"
#include "Sky/SkyKeyframer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vanto::sky
{
	using crossplatform::DeviceContext;
	using crossplatform::PixelFormat;

	namespace
	{
		// Dispatch serials travel as floats: they stay exact below 2^24.
		constexpr int kMaxQuerySerial = 1 << 20;
		// Read-backs older than this many dispatches are not waited for.
		constexpr size_t kQueryHistory = 8;

		bool Finite(const vec3 &v)
		{
			return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
		}
	}

	void BaseSkyRenderer::ResizeQueryBuffers(int count)
	{
		lightingQueryResults.InvalidateDeviceObjects();
		lightingQueryInputs.InvalidateDeviceObjects();
		lightingQueryResults.RestoreDeviceObjects(renderPlatform, count, true, true);
		lightingQueryInputs.RestoreDeviceObjects(renderPlatform, count, false, true);
		// Whatever the new buffers read back first belongs to no dispatch of theirs.
		dispatchedQueryIds.clear();
		lastQueryDispatch.reset();
	}

	void BaseSkyRenderer::GetLightingQuery(LightingQueryResult &out, int id, const vec3 &position)
	{
		auto it = lightingQueries.find(id);
		if (!Finite(position))
		{
			VANTO_WARN << "Nan detected in query." << std::endl;
			out = it != lightingQueries.end() ? it->second : LightingQueryResult();
			return;
		}
		if (it == lightingQueries.end())
			it = lightingQueries.emplace(id, LightingQueryResult()).first;
		out = it->second;
		it->second.pos = vec4(position.x, position.y, position.z, 1.0f);
	}

	void BaseSkyRenderer::RemoveLightingQuery(int id)
	{
		// A dispatch in flight that still lists the id finds no entry for it.
		lightingQueries.erase(id);
	}

	void BaseSkyRenderer::DoLightingQueries(DeviceContext &deviceContext)
	{
		const int n = int(lightingQueries.size());
		if (lightingQueryResults.GetCount() < n)
			ResizeQueryBuffers(2 * n);
		if (n == 0 || !renderPlatform)
			return;
		// Every query answered, and none moved since, nor the table changed:
		// a dispatch would answer what they hold. Until then one is made
		// every frame, as some back ends read back a copy only once later
		// copies have followed it.
		LightingQueryDispatch dispatch;
		dispatch.positions.reserve(size_t(n));
		for (const auto &[id, query] : lightingQueries)
			dispatch.positions.emplace_back(id, query.pos);
		dispatch.tableWrites = lightTable2DWrites;
		if (skyKeyframer)
		{
			const crossplatform::vec2 transform = skyKeyframer->GetShadowAltitudeScaleOffset();
			dispatch.maxAltitudeKm = skyKeyframer->GetMaxAltitudeKm();
			dispatch.minAltitudeKm = transform.x != 0.0f ? -transform.y / transform.x : 0.0f;
		}
		const bool same = lastQueryDispatch == dispatch;
		if (dispatchedQueryIds.empty() && same)
			return;
		// The read-back maps memory the GPU wrote frames ago: no GPU work of
		// its own, so it has no scope, whose timestamps would cost more than it.
		crossplatform::ProfileScope queriesScope(deviceContext, "Lighting Queries");
		bool answered = false;
		{
			const LightingQueryResult *read = lightingQueryResults.OpenReadBuffer(deviceContext);
			if (read)
			{
				// The serial in pos.w names the dispatch that wrote these records.
				const float tag = read[0].pos.w;
				auto dispatched = tag >= 1.0f && tag < float(kMaxQuerySerial) ? dispatchedQueryIds.find(int(tag)) : dispatchedQueryIds.end();
				if (dispatched != dispatchedQueryIds.end())
				{
					const std::vector<int> &ids = dispatched->second;
					for (size_t i = 0; i < ids.size(); i++)
					{
						auto entry = lightingQueries.find(ids[i]);
						if (entry == lightingQueries.end() || read[i].pos.w != tag)
							continue;
						LightingQueryResult r;
						std::memcpy(static_cast<void *>(&r), &read[i], sizeof(r));
						r.pos.w = 1.0f;
						if (r.valid != 1)
							r.valid = 0;
						else if (!(r.sunlight.x >= 0.0f))
							VANTO_WARN << "Nan detected in query." << std::endl;
						entry->second = r;
					}
					answered = same && std::find(sameQuerySerials.begin(), sameQuerySerials.end(), dispatched->first) != sameQuerySerials.end();
					dispatchedQueryIds.erase(dispatchedQueryIds.begin(), std::next(dispatched));
				}
			}
			lightingQueryResults.CloseReadBuffer(deviceContext);
		}
		// The answer to these very questions: those still on their way ask them again.
		if (answered)
		{
			dispatchedQueryIds.clear();
			return;
		}
		if (!effect || !lightingQueriesTechnique || !lightTable2DTexture || !lightTable2DTexture->IsValid())
			return;
		// Light the two blended slots do not hold yet is no answer: the queries keep
		// what they had (a new one stays invalid) until the generator has made both.
		if (!gpuSkyGenerator || !gpuSkyGenerator->IsLightTableMade(cycle) || !gpuSkyGenerator->IsLightTableMade((cycle + 1) % kNumSlots))
			return;
		// Taken only when the dispatch that applies it follows: a back end may refuse
		// another GetBuffer before an Apply.
		vec4 *inputs = lightingQueryInputs.GetBuffer(deviceContext);
		if (!inputs)
			return;
		const int serial = nextQuerySerial;
		nextQuerySerial = nextQuerySerial % (kMaxQuerySerial - 1) + 1;
		std::vector<int> ids;
		ids.reserve(size_t(n));
		int i = 0;
		for (const auto &[id, query] : lightingQueries)
		{
			inputs[i++] = vec4(query.pos.x, query.pos.y, query.pos.z, float(serial));
			ids.push_back(id);
		}
		if (skyKeyframer)
		{
			skyConstants.maxAltitudeKm = dispatch.maxAltitudeKm;
			skyConstants.minAltitudeKm = dispatch.minAltitudeKm;
		}
		effect->SetTexture(deviceContext, lightTable2DTextureResource, lightTable2DTexture);
		lightingQueryInputs.Apply(deviceContext, effect, "lightingQueryInputs");
		lightingQueryResults.ApplyAsUnorderedAccessView(deviceContext, effect, "lightingQueryResults");
		effect->Apply(deviceContext, lightingQueriesTechnique, 0);
		effect->SetConstantBuffer(deviceContext, &skyConstants);
		renderPlatform->DispatchCompute(deviceContext, lightingQueryResults.GetCount(), 1, 1);
		effect->UnbindTextures(deviceContext);
		effect->SetTexture(deviceContext, lightTable2DTextureResource, nullptr);
		effect->Unapply(deviceContext);
		lightingQueryResults.CopyToReadBuffer(deviceContext);
		dispatchedQueryIds[serial] = std::move(ids);
		while (dispatchedQueryIds.size() > kQueryHistory)
			dispatchedQueryIds.erase(dispatchedQueryIds.begin());
		if (!same)
			sameQuerySerials.clear();
		sameQuerySerials.push_back(serial);
		if (sameQuerySerials.size() > kQueryHistory)
			sameQuerySerials.erase(sameQuerySerials.begin());
		lastQueryDispatch = std::move(dispatch);
	}

	void BaseSkyRenderer::SetIlluminationConstants(EarthShadowConstants &earthShadow, SkyConstants &sky, const vec4 &cameraPosition)
	{
		if (!skyKeyframer)
			return;
		const vec3 sun = skyKeyframer->GetDirectionToSun();
		const AtmosphereInterface *atmosphere = skyKeyframer->GetAtmosphereInterface();
		const float planetRadiusKm = atmosphere ? atmosphere->GetPlanetRadiusKm() : 6378.0f;
		const float thicknessKm = std::max(atmosphere ? atmosphere->GetAtmosphereThicknessKm() : 0.0f, 1e-3f);
		const float maxDistanceKm = skyKeyframer->GetMaxDistanceKm();
		const EarthShadow e = GetEarthShadow(cameraPosition.z / 1000.0f, sun, planetRadiusKm);
		earthShadow.illuminationFade = 1.0f - std::min(1.0f, std::max(0.0f, (e.terminatorDistanceKm - thicknessKm) / thicknessKm));
		earthShadow.shadowTableParams = crossplatform::vec2(180.0f, float(numElevations));
		earthShadow.cylinderNormal = e.cylinderNormal;
		earthShadow.radiusOnCylinder = e.radiusOnCylinder;
		earthShadow.maxFadeDistanceOverRadius = maxDistanceKm / e.planetRadiusKm;
		earthShadow.normalizedSunHeight = maxDistanceKm > 0.0f ? e.sunHeightKm / maxDistanceKm : 0.0f;
		earthShadow.sunDirection = sun;
		sky.cameraPosition = cameraPosition;
		sky.maxFadeDistanceKm = maxDistanceKm;
	}

	void BaseSkyRenderer::RenderIlluminationBuffer(DeviceContext &deviceContext)
	{
		if (!illuminationTexture || !renderPlatform || !skyKeyframer || !skyKeyframer->IsInitialized())
			return;
		if (illuminationTexture->ensureTexture2DSizeAndFormat(renderPlatform, kIlluminationSize, kIlluminationSize, PixelFormat::RGBA_16_FLOAT,
															  false, true, false, 1, 0, false))
			illuminationInputs.clear();
		const vec3 &camera = deviceContext.viewStruct.cam_pos;
		SetIlluminationConstants(earthShadowConstants, skyConstants, vec4(camera.x, camera.y, camera.z, 1.0f));
		// World to the sun's frame: the rows are the frame's axes.
		vec3 x, y, z;
		GetSunFrame(earthShadowConstants.sunDirection, x, y, z);
		const float rows[16] = {x.x, x.y, x.z, 0.0f, y.x, y.y, y.z, 0.0f, z.x, z.y, z.z, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
		skyConstants.worldViewProj = rows;
		if (!effect)
			return;
		crossplatform::EffectTechnique *technique = effect->GetTechniqueByName("illumination_buffer");
		if (!technique)
			return;
		// The buffer is a function of these alone (of the camera, only its
		// altitude): drawn from the same, it is what it holds. A turning
		// view's position comes back from its matrix a few float steps off,
		// so an altitude within the camera's rounding is the one it was
		// drawn for.
		std::vector<unsigned char> inputs(sizeof(EarthShadowConstants) + sizeof(float) * (1 + 16));
		unsigned char *at = inputs.data();
		const auto append = [&at](const void *p, size_t size) {
			std::memcpy(at, p, size);
			at += size;
		};
		append(static_cast<const EarthShadowConstants *>(&earthShadowConstants), sizeof(EarthShadowConstants));
		append(&skyConstants.maxFadeDistanceKm, sizeof(float));
		append(rows, sizeof(rows));
		const float altitude = skyConstants.cameraPosition.z;
		if (inputs == illuminationInputs && std::fabs(altitude - illuminationAltitude) <= CameraRoundingMetres(length(camera)))
			return;
		illuminationInputs = std::move(inputs);
		illuminationAltitude = altitude;
		crossplatform::ProfileScope scope(deviceContext, "RenderIlluminationBuffer");
		effect->Apply(deviceContext, technique, 0);
		effect->SetConstantBuffer(deviceContext, &earthShadowConstants);
		effect->SetConstantBuffer(deviceContext, &skyConstants);
		illuminationTexture->activateRenderTarget(deviceContext, -1, 0);
		renderPlatform->DrawQuad(deviceContext);
		illuminationTexture->deactivateRenderTarget(deviceContext);
		effect->Unapply(deviceContext);
	}
}

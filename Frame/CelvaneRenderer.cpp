// The frame owner's objects: construction and ownership, the device-object
// life cycle of the whole tree, the once-per-frame update, clean-up by age
// and the renderer lock.
#include "Frame/CelvaneRenderer.h"

#include "Base/DeleteAndNull.h"
#include "Base/ForEachPresent.h"
#include "Base/MemoryInterface.h"
#include "Clouds/Environment.h"
#include "Frame/Skylight.h"
#include "Platform/CrossPlatform/BaseFramebuffer.h"
#include "Platform/CrossPlatform/Effect.h"
#include "Platform/CrossPlatform/HdrRenderer.h"
#include "Platform/CrossPlatform/Mesh.h"
#include "Platform/CrossPlatform/ProfileScope.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Scene/BaseSceneRenderer.h"
#include "Sky/BaseSkyRenderer.h"
#include "Sky/OpticsRenderer.h"
#include "Sky/SkyKeyframer.h"
#include "Terrain/BaseTerrainRenderer.h"
#include "Weather/BaseWeatherRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vanto::clouds
{
	using crossplatform::DeviceContext;
	using crossplatform::PixelFormat;

	CelvaneRenderer::CelvaneRenderer(Environment *e, scene::Scene *scene, base::MemoryInterface *m, bool createTerrain)
		: memoryInterface(m), allocator(m)
	{
		hdrRenderer = base::NewThrough<crossplatform::HdrRenderer>(allocator);
		opticsRenderer = base::NewThrough<sky::OpticsRenderer>(allocator, allocator);
		weatherRenderer = base::NewThrough<BaseWeatherRenderer>(allocator, e, allocator);
		viewCache.AddStateHolder(weatherRenderer);
		if (scene)
			sceneRenderer = base::NewThrough<scene::BaseSceneRenderer>(allocator, scene);
		if (createTerrain)
			terrainRenderer = base::NewThrough<terrain::BaseTerrainRenderer>(allocator, allocator);
		if (e && terrainRenderer)
			terrainRenderer->SetSkyInterface(e->skyKeyframer);
	}

	CelvaneRenderer::~CelvaneRenderer()
	{
		// A holder still running on another thread finishes before anything
		// it uses goes away. Nothing may wait for the lock from here on.
		{
			LockGuard drain(*this, "~CelvaneRenderer");
		}
		InvalidateDeviceObjects();
		viewCache.RemoveStateHolder(weatherRenderer);
		// The memory goes back to the allocator it came from, even when the
		// owner has since installed another one.
		base::DestroyThrough(opticsRenderer, allocator);
		base::DestroyThrough(weatherRenderer, allocator);
		base::DestroyThrough(terrainRenderer, allocator);
		base::DestroyThrough(hdrRenderer, allocator);
		base::DestroyThrough(sceneRenderer, allocator);
		base::DeleteAndNull(envmapFramebuffer);
	}

	void CelvaneRenderer::RestoreDeviceObjects(crossplatform::RenderPlatform *platform)
	{
		if (platform == renderPlatform)
			return;
		renderPlatform = platform;
		if (!platform)
			return;
		BaseWeatherRenderer::EnsureEffectsAreBuilt(platform);
		if (hdrRenderer)
			hdrRenderer->ScheduleRecompileShaders(platform);
		sky::OpticsRenderer::EnsureEffectsAreBuilt(platform);
		platform->EnsureEffectIsBuilt("light_probes");
		platform->EnsureEffectIsBuilt("solid", {});
		if (hdrRenderer)
			hdrRenderer->RestoreDeviceObjects(platform);

		delete envmapFramebuffer;
		envmapFramebuffer = platform->CreateFramebuffer("envmap");
		if (envmapFramebuffer)
		{
			envmapFramebuffer->SetFormat(PixelFormat::RGBA_16_FLOAT);
			envmapFramebuffer->SetDepthFormat(PixelFormat::UNKNOWN);
		}
		delete msaaFramebuffer;
		msaaFramebuffer = platform->CreateFramebuffer("msaaFramebuffer");
		if (msaaFramebuffer)
			msaaFramebuffer->RestoreDeviceObjects(platform);

		viewCache.RestoreDeviceObjects(platform);
		lightProbeConstants.RestoreDeviceObjects(platform);
		base::ForEachPresent([platform](auto &r) { r.RestoreDeviceObjects(platform); }, weatherRenderer, opticsRenderer, terrainRenderer,
							 sceneRenderer);
	}

	void CelvaneRenderer::InvalidateDeviceObjects()
	{
		viewCache.InvalidateDeviceObjects();
		if (hdrRenderer)
			hdrRenderer->InvalidateDeviceObjects();
		DeleteSkylights();
		base::DeleteAndNull(msaaFramebuffer);
		base::ForEachPresent([](auto &r) { r.InvalidateDeviceObjects(); }, weatherRenderer, opticsRenderer, terrainRenderer, sceneRenderer);
		viewCache.Clear();
		lightProbeBuffer.InvalidateDeviceObjects();
		// The constant blocks hold platform objects too, which must not
		// outlive the platform they came from.
		lightProbeConstants.InvalidateDeviceObjects();
		solidConstants.InvalidateDeviceObjects();
		DeleteOwnedEffects();
		loss2DTexture = inscatter2DTexture = cloudVisibilityTexture = cloudShadowTexture = skylightCubemapTexture = cubemapTexture = nullptr;
		renderPlatform = nullptr;
	}

	void CelvaneRenderer::DeleteOwnedEffects()
	{
		base::DeleteAndNull(lightProbesEffect, solidEffect, cubeMesh);
	}

	void CelvaneRenderer::RecompileShaders()
	{
		if (renderPlatform)
			renderPlatform->RecompileShaders();
		RecompileSkylights();
		base::ForEachPresent([](auto &r) { r.RecompileShaders(); }, weatherRenderer, opticsRenderer, terrainRenderer, hdrRenderer);
		DeleteOwnedEffects();
		if (!renderPlatform)
			return;
		lightProbesEffect = renderPlatform->CreateEffect("light_probes", {});
		lightProbeBuffer.RestoreDeviceObjects(renderPlatform, 256, true, true, nullptr);
		lightProbeConstants.LinkToEffect(lightProbesEffect, "LightProbeConstants");
		solidEffect = renderPlatform->CreateEffect("solid");
		solidConstants.RestoreDeviceObjects(renderPlatform);
		solidConstants.LinkToEffect(solidEffect, "SolidConstants");
		cubeMesh = renderPlatform->CreateMesh();
		if (cubeMesh)
			cubeMesh->InitializeShape(renderPlatform, 1);
	}

	void CelvaneRenderer::PreRenderUpdate(DeviceContext &deviceContext)
	{
		{
			crossplatform::ProfileScope scope(deviceContext, "PreRenderUpdate");
			if (weatherRenderer)
				weatherRenderer->PreRenderUpdate(deviceContext, realTime);
			if (environment && environment->skyKeyframer)
			{
				const sky::SkyKeyframer *sky = environment->skyKeyframer;
				const float daytime = sky->GetDaytimeAt(sky->GetTime());
				// A dark or broken daytime value would make the reference infinite.
				if (daytime > 0.0f && std::isfinite(daytime))
					referenceSpectralRadiance = 1.0f / daytime;
			}
		}
		{
			crossplatform::ProfileScope scope(deviceContext, "Cubemaps");
			// The sky renderer is made by the weather renderer's first
			// restore; until then there is no lighting to ask for.
			sky::BaseSkyRenderer *sky = weatherRenderer ? weatherRenderer->GetSkyRenderer() : nullptr;
			if (sky)
				sky->GetLightingQuery(cameraLighting, kCameraLightingQueryId, crossplatform::vec3(0.0f, 0.0f, 0.0f));
			else
				cameraLighting = sky::LightingQueryResult();
			UpdateSkylights(deviceContext);
		}
		CleanUp(-1);
	}

	void CelvaneRenderer::CleanUp(int maxAge)
	{
		// 0 is used as it is; -1 stands for maxViewAgeFrames, which drops
		// nothing when it is 0 or less; any other negative age drops nothing.
		if (maxAge == -1)
		{
			maxAge = maxViewAgeFrames;
			if (maxAge <= 0)
				return;
		}
		else if (maxAge < 0)
			return;
		if (weatherRenderer)
			weatherRenderer->CleanUp(maxAge);
		viewCache.CleanUp(frameNumber, maxAge);
		DropStaleSkylight(maxAge);
	}

	bool CelvaneRenderer::Lock(const char *holderName)
	{
		return lock.Lock(holderName);
	}

	void CelvaneRenderer::Unlock()
	{
		lock.Unlock();
	}

	void CelvaneRenderer::DeleteSkylights()
	{
		for (auto &entry : skylights)
			delete entry.second;
		skylights.clear();
	}

	void CelvaneRenderer::RecompileSkylights()
	{
		for (auto &entry : skylights)
			entry.second->RecompileShaders();
	}

	void CelvaneRenderer::DropStaleSkylight(int maxAge)
	{
		for (auto it = skylights.begin(); it != skylights.end(); ++it)
		{
			// A skylight ages in its own update periods since its view last asked for it.
			const int64_t age = int64_t(frameNumber) - it->second->lastSetupFrame;
			const int64_t period = std::max(1, it->second->updatePeriod);
			if (age / period > maxAge)
			{
				delete it->second;
				skylights.erase(it);
				return;
			}
		}
	}
}

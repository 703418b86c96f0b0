// BaseSkyRenderer: construction, the device objects, the effect and its
// resources, the per-frame update and the moon and planets.
#include "Sky/BaseSkyRenderer.h"

#include "Base/DeleteEntry.h"
#include "Base/MemoryInterface.h"
#include "Base/Reports.h"
#include "Platform/CrossPlatform/DeviceContext.h"
#include "Platform/CrossPlatform/Effect.h"
#include "Platform/CrossPlatform/EffectLookups.h"
#include "Platform/CrossPlatform/InvalidateAndDelete.h"
#include "Platform/CrossPlatform/Query.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/Texture.h"
#include "Sky/GpuSkyGenerator.h"
#include "Sky/SkyKeyframer.h"

#include <cstring>
#include <new>

namespace vanto::sky
{
	using crossplatform::Texture;

	namespace
	{
		constexpr int kLineVertices = 144;
	}

	void LocalFadeTextures::RestoreDeviceObjects(crossplatform::RenderPlatform *renderPlatform)
	{
		// Releasing first keeps a second restore from leaking the old textures. The emptied source
		// and the new version mark whatever was made from the fades as out of date, even when
		// there is no platform.
		InvalidateDeviceObjects();
		source = FadeSource();
		version++;
		if (!renderPlatform)
			return;
		lossTexture = renderPlatform->CreateTexture("2d");
		inscatterTexture = renderPlatform->CreateTexture("2d");
		skylightTexture = renderPlatform->CreateTexture("2d");
		skyAirTexture = renderPlatform->CreateTexture("2d");
	}

	void LocalFadeTextures::InvalidateDeviceObjects()
	{
		crossplatform::InvalidateAndDelete(lossTexture, inscatterTexture, skylightTexture, skyAirTexture);
	}

	void LocalFadeTextures::Drawn(const FadeSource &drawnFrom)
	{
		// A repeated draw from the same source leaves the version alone, so a table made from
		// these fades can be kept.
		if (drawnFrom.SameAs(source))
			return;
		source = drawnFrom;
		version++;
	}

	BaseSkyRenderer::BaseSkyRenderer(SkyKeyframer *keyframer, base::MemoryInterface *memory)
		: memoryInterface(memory), skyKeyframer(keyframer)
	{
		// The allocator that supplies the block must also take it back, so the destructor makes
		// the same choice. If no memory comes, lineVertices stays null.
		void *block = memory ? memory->Allocate(sizeof(LineVertex) * kLineVertices, 0, "operator new[]")
							 : std::malloc(sizeof(LineVertex) * kLineVertices);
		if (block)
		{
			std::memset(block, 0, sizeof(LineVertex) * kLineVertices);
			lineVertices = static_cast<LineVertex *>(block);
		}
	}

	BaseSkyRenderer::~BaseSkyRenderer()
	{
		// This must run before the generator is deleted, because it still calls the generator to
		// detach its tables. Inside a destructor the call resolves to this class's version, so a
		// derived class has to release its own device objects itself.
		InvalidateDeviceObjects();
		base::DeleteWithMemoryInterface(gpuSkyGenerator, memoryInterface);
		gpuSkyGenerator = nullptr;
		if (lineVertices)
		{
			if (memoryInterface)
				memoryInterface->Deallocate(lineVertices);
			else
				std::free(lineVertices);
		}
	}

	// The generator, the textures and the vertex memory are owned through raw pointers; copying
	// those would have two renderers delete the same objects.
	BaseSkyRenderer &BaseSkyRenderer::operator=(const BaseSkyRenderer &other)
	{
		skyKeyframer = other.skyKeyframer;
		return *this;
	}

	// The object is constructed in raw memory, so it must be ended through
	// DeleteWithMemoryInterface with the same interface, which for the destructor is
	// memoryInterface. A plain delete would not match the allocation.
	GpuSkyGenerator *BaseSkyRenderer::CreateGpuSkyGenerator(base::MemoryInterface *memory)
	{
		void *block = memory ? memory->Allocate(sizeof(GpuSkyGenerator), 0, "operator new") : std::malloc(sizeof(GpuSkyGenerator));
		if (!block)
			return nullptr;
		return ::new (block) GpuSkyGenerator();
	}

	// With these records empty the next comparison against them fails, so the results are made
	// again even if the sky has not changed.
	void BaseSkyRenderer::ForgetMadeFrom()
	{
		lightTableBlend.reset();
		illuminationInputs.clear();
		lastQueryDispatch.reset();
		sameQuerySerials.clear();
	}

	void BaseSkyRenderer::RestoreDeviceObjects(crossplatform::RenderPlatform *r)
	{
		renderPlatform = r;
		ForgetMadeFrom();
		// The generator outlives the device objects: it is made on the first restore and kept
		// until the destructor, and later restores renew only its device side. It stays null if
		// memory fails, hence the checks around its uses.
		if (!gpuSkyGenerator)
		{
			gpuSkyGenerator = CreateGpuSkyGenerator(memoryInterface);
			if (gpuSkyGenerator)
				gpuSkyGenerator->SetEnabled(true);
		}
		ResizeQueryBuffers(kInitialQueryCount);
		crossplatform::InvalidateAndDelete(sunQuery);
		if (renderPlatform)
		{
			sunQuery = renderPlatform->CreateQuery(crossplatform::QueryType::QUERY_OCCLUSION);
			if (sunQuery)
				sunQuery->RestoreDeviceObjects(renderPlatform);
		}
		DeleteRingTextures();
		if (renderPlatform)
			for (int i = 0; i < kNumSlots; i++)
			{
				lossTextures[i] = renderPlatform->CreateTexture("loss");
				inscTextures[i] = renderPlatform->CreateTexture("insc");
				skylTextures[i] = renderPlatform->CreateTexture("skyl");
			}
		// The ring textures are new, so progress counted for the old ones no longer holds.
		if (gpuSkyGenerator)
			gpuSkyGenerator->ResetProgress();
		crossplatform::InvalidateAndDelete(lightTableTexture, lightTable2DTexture, illuminationTexture);
		if (renderPlatform)
		{
			lightTableTexture = renderPlatform->CreateTexture("2d");
			lightTable2DTexture = renderPlatform->CreateTexture("2d");
			illuminationTexture = renderPlatform->CreateTexture("2d");
		}
		skyConstants.RestoreDeviceObjects(renderPlatform);
		earthShadowConstants.RestoreDeviceObjects(renderPlatform);
		groundShadowConstants.RestoreDeviceObjects(renderPlatform);
		starsBuffer.InvalidateDeviceObjects();
		numStars = 0;
		ReloadTextures();
		if (gpuSkyGenerator)
		{
			gpuSkyGenerator->InvalidateDeviceObjects();
			gpuSkyGenerator->RestoreDeviceObjects(renderPlatform);
			// The textures the generator filled before were deleted above, so it must be given the
			// new pointers.
			gpuSkyGenerator->SetTargetTables(lossTextures, inscTextures, skylTextures, lightTableTexture);
		}
		RecompileShaders();
		// Zero counts make EnsureCorrectTextureSizes treat the next complete table size as a
		// change.
		numAltitudes = numDistances = numElevations = 0;
	}

	void BaseSkyRenderer::DeleteRingTextures()
	{
		for (int i = 0; i < kNumSlots; i++)
		{
			crossplatform::InvalidateAndDelete(lossTextures[i], inscTextures[i], skylTextures[i]);
		}
	}

	void BaseSkyRenderer::InvalidateDeviceObjects()
	{
		DeleteColourTable();
		lightingQueries.clear();
		dispatchedQueryIds.clear();
		if (starData)
		{
			if (memoryInterface)
				memoryInterface->Deallocate(starData);
			else
				std::free(starData);
			starData = nullptr;
		}
		lightingQueryResults.InvalidateDeviceObjects();
		lightingQueryInputs.InvalidateDeviceObjects();
		crossplatform::InvalidateAndDelete(sunQuery);
		delete effect;
		effect = nullptr;
		// The techniques were obtained from the effect, so none of them may be used past its
		// deletion.
		fadeTechnique = sunTechnique = sunMsaaTechnique = starsTechnique = flareTechnique = planetTechnique = nullptr;
		planetUntexturedTechnique = showIlluminationBufferTechnique = showCrossSectionTechnique = showLightTableTechnique = nullptr;
		show2DLightTableTechnique = sunQueryTechnique = backgroundTechnique = interpLightTableTechnique = nullptr;
		lightingQueriesTechnique = planetMsaaTechnique = nullptr;
		// The generator is detached before the ring textures go, so that it does not keep pointers
		// to deleted tables.
		if (gpuSkyGenerator)
			gpuSkyGenerator->SetTargetTables(nullptr, nullptr, nullptr, nullptr);
		DeleteRingTextures();
		// Deleting a record releases its textures through its destructor. Pointers handed out by
		// GetFadeTextures end here too.
		for (auto &entry : fadeTextures)
			delete entry.second;
		fadeTextures.clear();
		crossplatform::InvalidateAndDelete(lightTable2DTexture, illuminationTexture, lightTableTexture);
		skyConstants.InvalidateDeviceObjects();
		earthShadowConstants.InvalidateDeviceObjects();
		groundShadowConstants.InvalidateDeviceObjects();
		// The shadow's textures went with the device.
		cloudShadow = clouds::CloudShadowStruct();
		crossplatform::InvalidateAndDelete(moonTexture, backgroundTexture);
		// These two belong to the host, so they are forgotten and not deleted; the host has to set
		// them again after a restore.
		externalBackgroundTexture = nullptr;
		externalMoonTexture = nullptr;
		starsBuffer.InvalidateDeviceObjects();
		numAltitudes = numDistances = numElevations = 0;
		if (gpuSkyGenerator)
			gpuSkyGenerator->InvalidateDeviceObjects();
		ForgetMadeFrom();
		// Cleared last. Without a platform LoadShaders and RecompileShaders return at once until
		// the next restore.
		renderPlatform = nullptr;
	}

	void BaseSkyRenderer::RecompileShaders()
	{
		if (!renderPlatform)
			return;
		delete effect;
		effect = nullptr;
		LoadShaders();
	}

	void BaseSkyRenderer::EnsureEffectsAreBuilt(crossplatform::RenderPlatform *r)
	{
		if (!r)
			return;
		r->EnsureEffectIsBuilt("sky", {});
		r->EnsureEffectIsBuilt("vanto_gpu_sky", {});
	}

	void BaseSkyRenderer::LoadShaders()
	{
		if (!renderPlatform)
			return;
		renderPlatform->EnsureEffectIsBuilt("sky", {});
		delete effect;
		effect = renderPlatform->CreateEffect("sky", crossplatform::EffectDefines());
		// What the last effect made is made again by the new one.
		ForgetMadeFrom();
		// With no effect every lookup yields null, which overwrites the technique pointers left
		// from the deleted effect.
		auto technique = [this](const char *name) { return effect ? effect->GetTechniqueByName(name) : nullptr; };
		fadeTechnique = technique("fade_3d_to_2d");
		sunTechnique = technique("sun");
		sunMsaaTechnique = technique("sun_msaa");
		starsTechnique = technique("stars");
		flareTechnique = technique("flare");
		planetTechnique = technique("planet");
		planetUntexturedTechnique = technique("planet_untextured");
		showIlluminationBufferTechnique = technique("show_illumination_buffer");
		showCrossSectionTechnique = technique("show_cross_section");
		showLightTableTechnique = technique("show_light_table");
		show2DLightTableTechnique = technique("show_2d_light_table");
		sunQueryTechnique = technique("sun_query");
		backgroundTechnique = technique("background_latlongsphere");
		interpLightTableTechnique = technique("interp_light_table");
		lightingQueriesTechnique = technique("lighting_queries");
		planetMsaaTechnique = technique("planet_msaa");
		if (effect)
		{
			earthShadowConstants.RestoreDeviceObjects(renderPlatform);
			earthShadowConstants.LinkToEffect(effect, "EarthShadowConstants");
			skyConstants.RestoreDeviceObjects(renderPlatform);
			skyConstants.LinkToEffect(effect, "SkyConstants");
			groundShadowConstants.RestoreDeviceObjects(renderPlatform);
			groundShadowConstants.LinkToEffect(effect, "GroundShadowConstants");
		}
		// The generator recompiles even when the effect above could not be made. The resource
		// lookups below dereference that effect, so they come after the null check.
		if (gpuSkyGenerator)
			gpuSkyGenerator->RecompileShaders();
		if (!effect)
			return;
		fadeTexture1Resource = crossplatform::DeclaredResource(*effect, "fadeTexture1");
		fadeTexture2Resource = crossplatform::DeclaredResource(*effect, "fadeTexture2");
		sourceTextureResource = crossplatform::DeclaredResource(*effect, "sourceTexture");
		targetTextureResource = crossplatform::DeclaredResource(*effect, "targetTexture");
		lightTable2DTextureResource = crossplatform::DeclaredResource(*effect, "lightTable2DTexture");
		inscTextureResource = crossplatform::DeclaredResource(*effect, "inscTexture");
		lossTextureResource = crossplatform::DeclaredResource(*effect, "lossTexture");
		depthTextureResource = crossplatform::DeclaredResource(*effect, "depthTexture");
		depthTextureMSResource = crossplatform::DeclaredResource(*effect, "depthTextureMS");
		flareTextureResource = crossplatform::DeclaredResource(*effect, "flareTexture");
		lightingQueryInputsResource = crossplatform::DeclaredResource(*effect, "lightingQueryInputs");
		lightingQueryResultsResource = crossplatform::DeclaredResource(*effect, "lightingQueryResults");
		starsResource = crossplatform::DeclaredResource(*effect, "starsSB");
	}

	void BaseSkyRenderer::ReloadTextures()
	{
		crossplatform::InvalidateAndDelete(moonTexture);
		if (!skyKeyframer)
			return;
		crossplatform::InvalidateAndDelete(backgroundTexture);
		if (renderPlatform)
		{
			const std::string &moonFile = skyKeyframer->GetMoonTexture();
			moonTexture = renderPlatform->CreateTexture(moonFile.empty() ? nullptr : moonFile.c_str());
		}
		// The moon's record may still point at the texture deleted above, so it is given the new
		// one here. A texture set by the host takes precedence over the one from the keyframer's
		// file.
		SetPlanetTexture(moonIndex, externalMoonTexture ? externalMoonTexture : moonTexture);
	}

	void BaseSkyRenderer::PreRenderUpdate(crossplatform::DeviceContext &deviceContext)
	{
		if (!effect)
			LoadShaders();
		EnsureTexturesAreUpToDate(deviceContext);
		// The clouds and atmospherics read the illumination buffer every frame.
		RenderIlluminationBuffer(deviceContext);
		DoLightingQueries(deviceContext);
		// The frame number is updated before the purge, which measures each view's age against it.
		frameNumber = deviceContext.frameNumber;
		PurgeUnusedFades();
	}

	void BaseSkyRenderer::PurgeUnusedFades()
	{
		// A view last used in frame 100 is kept through frame 107 and dropped in frame 108.
		// Erasing invalidates the iterator, so the loop must end there; other stale views wait for
		// later frames.
		for (auto it = fadeTextures.begin(); it != fadeTextures.end(); ++it)
			if (frameNumber - it->second->lastUsedFrame > kMaxUnusedFrames)
			{
				delete it->second;
				fadeTextures.erase(it);
				return;
			}
	}

	void BaseSkyRenderer::EnsureCorrectTextureSizes()
	{
		if (!skyKeyframer)
			return;
		const crossplatform::uint3 size = skyKeyframer->GetTableSize();
		const int d = int(size.x), e = int(size.y), a = int(size.z);
		// A size with a zero in it is ignored and the old counts stay. UpdateTableSize is virtual
		// and is called from here only when the size has changed, so an override can use it as the
		// signal to resize.
		if (d && e && a && (d != numDistances || e != numElevations || a != numAltitudes))
		{
			numDistances = d;
			numElevations = e;
			numAltitudes = a;
			UpdateTableSize();
		}
	}

	void BaseSkyRenderer::UpdateTableSize()
	{
		if (!skyKeyframer)
			return;
		const crossplatform::uint3 size = skyKeyframer->GetTableSize();
		numDistances = int(size.x);
		numElevations = int(size.y);
		numAltitudes = int(size.z);
	}

	// The map owns the record, and the pointer is good until the view is released or purged or the
	// device objects are invalidated. A new record has lastUsedFrame 0, so from frame 8 on the
	// purge can take it unless a draw has stamped it. Fetch it again each frame instead of storing
	// it.
	LocalFadeTextures *BaseSkyRenderer::GetFadeTextures(int viewId)
	{
		if (viewId < 0)
			return nullptr;
		auto it = fadeTextures.find(viewId);
		if (it != fadeTextures.end())
			return it->second;
		auto *fades = new LocalFadeTextures;
		fadeTextures[viewId] = fades;
		fades->RestoreDeviceObjects(renderPlatform);
		return fades;
	}

	void BaseSkyRenderer::ReleaseView(int viewId)
	{
		base::DeleteEntry(fadeTextures, viewId);
	}

	SkyInterface *BaseSkyRenderer::GetSkyInterface()
	{
		return skyKeyframer;
	}

	const SkyInterface *BaseSkyRenderer::GetSkyInterface() const
	{
		return skyKeyframer;
	}

	Ephemeris *BaseSkyRenderer::GetEphemerisIfLinked() const
	{
		// Null also when the link between keyframe time and daytime is off, so a caller needs to
		// test only the pointer.
		return skyKeyframer && skyKeyframer->GetLinkKeyframeTimeAndDaytime() ? skyKeyframer->GetEphemeris() : nullptr;
	}

	void BaseSkyRenderer::SetCloudKeyframer(CloudOvercastInterface *cloudKeyframer)
	{
		if (skyKeyframer)
			skyKeyframer->SetCloudKeyframer(cloudKeyframer);
	}

	// Without a keyframer out keeps what the caller put there, so give it a value beforehand. The
	// light is that of the keyframer's current time, and the reference returned is out itself.
	vec4 &BaseSkyRenderer::GetSunlightAtAltitude(vec4 &out, float altitudeKm)
	{
		if (skyKeyframer)
		{
			const vec3 s = skyKeyframer->GetSunlightAt(skyKeyframer->GetTime(), altitudeKm);
			out = vec4(s.x, s.y, s.z, 0.0f);
		}
		return out;
	}

	vec4 &BaseSkyRenderer::GetAmbientLightAtAltitude(vec4 &out, float altitudeKm)
	{
		if (skyKeyframer)
		{
			const float4 a = skyKeyframer->GetAmbient(altitudeKm);
			out = vec4(a.x, a.y, a.z, a.w);
		}
		return out;
	}

	void BaseSkyRenderer::SetBackgroundTexture(Texture *t)
	{
		externalBackgroundTexture = t;
		if (skyKeyframer)
			skyKeyframer->SetBackgroundTexture("");
	}

	void BaseSkyRenderer::SetMoonTexture(Texture *t)
	{
		externalMoonTexture = t;
		// A null texture hands the moon back to the one loaded by ReloadTextures.
		SetPlanetTexture(moonIndex, t ? t : moonTexture);
	}

	void BaseSkyRenderer::SetMoonEnabled(bool enabled)
	{
		// Disabling only clears the flag; the moon's record stays among the planets and GetPlanet
		// still finds it.
		moonEnabled = enabled;
		if (enabled)
			SetPlanet(moonIndex, externalMoonTexture ? externalMoonTexture : moonTexture, 0.02f, true);
	}

	const PlanetStruct *BaseSkyRenderer::GetPlanet(int id) const
	{
		auto it = planets.find(id);
		// A map does not move its entries, so the pointer survives the adding of other planets and
		// ends when this id is erased.
		return it == planets.end() ? nullptr : &it->second;
	}

	void BaseSkyRenderer::SetPlanet(int id, Texture *texture, float apparentRadius, bool doLighting)
	{
		if (!texture)
			planets.erase(id);
		// For an id already held, the radius and lighting passed in are not used and only the
		// texture is replaced; SetPlanetApparentSize changes the radius.
		if (!planets.count(id))
		{
			PlanetStruct p;
			p.apparentRadius = apparentRadius;
			p.doLighting = doLighting;
			planets[id] = p;
		}
		planets[id].texture = texture;
	}

	void BaseSkyRenderer::SetPlanetTexture(int id, Texture *texture)
	{
		// Indexing creates a missing record with the struct's defaults: white, lit, radius 0.02
		// and direction +x. The direction, colour and size setters below ignore an unknown id
		// instead.
		planets[id].texture = texture;
	}

	void BaseSkyRenderer::SetPlanetDirection(int id, const float direction[3])
	{
		auto it = planets.find(id);
		// The vector is stored as given, without normalising. A null pointer leaves the old
		// direction in place.
		if (it != planets.end() && direction)
			it->second.direction = vec4(direction[0], direction[1], direction[2], 0.0f);
	}

	void BaseSkyRenderer::SetPlanetColour(int id, const float colour[3])
	{
		auto it = planets.find(id);
		if (it != planets.end() && colour)
			it->second.colour = vec4(colour[0], colour[1], colour[2], 1.0f);
	}

	void BaseSkyRenderer::SetPlanetApparentSize(int id, float radius)
	{
		auto it = planets.find(id);
		if (it != planets.end())
			it->second.apparentRadius = radius;
	}
}

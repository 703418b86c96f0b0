// The cloud renderer's objects, life cycle and per-frame update.
#include "Clouds/BaseCloudRenderer.h"

#include "Base/DeleteAndNull.h"
#include "Base/MemoryInterface.h"
#include "Base/Reports.h"
#include "Clouds/BaseGpuCloudGenerator.h"
#include "Clouds/CloudKeyframer.h"
#include "Math/Matrix4x4.h"
#include "Platform/CrossPlatform/CubeFaceMatrices.h"
#include "Platform/CrossPlatform/Effect.h"
#include "Platform/CrossPlatform/EffectLookups.h"
#include "Platform/CrossPlatform/EffectTechnique.h"
#include "Platform/CrossPlatform/EffectTechniqueGroup.h"
#include "Platform/CrossPlatform/InvalidateAndDelete.h"
#include "Platform/CrossPlatform/ProfileScope.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/RenderState.h"
#include "Platform/CrossPlatform/SamplerState.h"
#include "Platform/CrossPlatform/Texture.h"

#include <algorithm>
#include <cstdio>

namespace vanto::clouds
{
	using crossplatform::DeviceContext;
	using crossplatform::InvalidateAndDelete;
	using crossplatform::LookUpShaderResources;
	using crossplatform::LookUpTechniques;
	using crossplatform::PixelFormat;
	using crossplatform::ProfileScope;
	using crossplatform::Texture;

	namespace
	{
		// Colour = source + destination x source alpha; alpha = destination x source alpha.
		crossplatform::RenderStateDesc CloudBlendDesc(uint8_t writeMask)
		{
			using crossplatform::BlendOperation;
			using crossplatform::BlendOption;
			crossplatform::RenderStateDesc desc;
			desc.type = crossplatform::RenderStateType::BLEND;
			desc.blend.AlphaToCoverageEnable = false;
			desc.blend.IndependentBlendEnable = true;
			desc.blend.numRTs = 1;
			crossplatform::RTBlendDesc &rt = desc.blend.RenderTarget[0];
			rt.blendOperation = BlendOperation::ADD;
			rt.blendOperationAlpha = BlendOperation::ADD;
			rt.SrcBlend = BlendOption::ONE;
			// The source's alpha is the transmittance of the cloud in front, so it dims what lies
			// behind. A cloud of radiance 1 and alpha 0.25 over a background of 2 gives 1 + 2 x
			// 0.25 = 1.5, and a target alpha of 0.8 becomes 0.8 x 0.25 = 0.2.
			rt.DestBlend = BlendOption::SRC_ALPHA;
			rt.SrcBlendAlpha = BlendOption::ZERO;
			rt.DestBlendAlpha = BlendOption::SRC_ALPHA;
			rt.RenderTargetWriteMask = writeMask;
			return desc;
		}

		// Makes a linear sampler that the caller owns. The address mode applies to the horizontal
		// axes only: the vertical axis clamps even when the grid wraps, so that the top of the
		// volume does not filter into its bottom.
		crossplatform::SamplerState *MakeSampler(crossplatform::RenderPlatform *r, crossplatform::AddressMode xy)
		{
			crossplatform::SamplerStateDesc desc;
			desc.addressU = xy;
			desc.addressV = xy;
			desc.addressW = crossplatform::CLAMP;
			desc.filtering = crossplatform::LINEAR;
			return r->CreateSamplerState(&desc);
		}

		template <class T>
		void DeleteAndClear(T *&p)
		{
			base::DeleteAndNull(p);
		}
	}

	// The generator is not made here, because CreateGpuCloudGenerator is virtual and a call from
	// this constructor would not reach a derived class's override. RestoreDeviceObjects makes it.
	BaseCloudRenderer::BaseCloudRenderer(CloudKeyframer *keyframer, base::MemoryInterface *m) : cloudKeyframer(keyframer), memoryInterface(m)
	{
	}

	// Frees the generator only, since that outlives device loss. The effect, textures, samplers
	// and blend states are released by InvalidateDeviceObjects.
	BaseCloudRenderer::~BaseCloudRenderer()
	{
		DeleteGenerator();
	}

	// Copies the keyframer's contents into this renderer's own keyframer. Device objects, views
	// and point sources stay as they were, and nothing happens when either side has no keyframer.
	BaseCloudRenderer &BaseCloudRenderer::operator=(const BaseCloudRenderer &other)
	{
		if (this != &other && cloudKeyframer && other.cloudKeyframer)
			*cloudKeyframer = *other.cloudKeyframer;
		return *this;
	}

	void BaseCloudRenderer::DeleteGenerator()
	{
		if (!gpuCloudGenerator)
			return;
		// The most-derived object's address is what the interface handed out.
		void *block = dynamic_cast<void *>(gpuCloudGenerator);
		// The memory came from the memory interface through placement new, so destruction and
		// release are separate steps. The address has to be taken before this call, because
		// dynamic_cast needs a living object.
		gpuCloudGenerator->~KeyframeVolumeGenerator();
		base::ReleaseTo(block, memoryInterface);
		gpuCloudGenerator = nullptr;
	}

	// An override must allocate from m, because DeleteGenerator hands the block back to that
	// interface. It may return null for a renderer without keyframe volumes, so uses of the
	// generator test it first.
	KeyframeVolumeGenerator *BaseCloudRenderer::CreateGpuCloudGenerator(base::MemoryInterface *m)
	{
		return new (m) BaseGpuCloudGenerator;
	}

	KeyframeVolumeGenerator *BaseCloudRenderer::GetBaseGpuCloudGenerator()
	{
		return gpuCloudGenerator;
	}

	CloudKeyframer *BaseCloudRenderer::GetCloudKeyframer()
	{
		return cloudKeyframer;
	}

	Texture *BaseCloudRenderer::GetNoiseTexture3D()
	{
		return noiseVolumes.GetNoiseTexture3D();
	}

	const char *BaseCloudRenderer::GetDebugText() const
	{
		static const char text[400] = "";
		return text;
	}

	void BaseCloudRenderer::EnsureEffectsAreBuilt(crossplatform::RenderPlatform *r)
	{
		if (!r)
			return;
		for (const char *name : {"clouds", "vanto_rendernoise", "vanto_gpu_clouds"})
			r->EnsureEffectIsBuilt(name, {});
	}

	void BaseCloudRenderer::ReloadShaders()
	{
		// RecompileShaders clears this flag only when it has a render platform. Without one the
		// flag stays set, and PreRenderUpdate tries again.
		recompile = true;
		RecompileShaders();
	}

	// Can be called again without InvalidateDeviceObjects in between: old textures and samplers
	// are released before new ones replace them. With a null platform it resets the state, drops
	// the combined volume and stops.
	void BaseCloudRenderer::RestoreDeviceObjects(crossplatform::RenderPlatform *r)
	{
		renderPlatform = r;
		// The generator survives InvalidateDeviceObjects, so it is made only when there is none
		// yet.
		if (!gpuCloudGenerator)
			gpuCloudGenerator = CreateGpuCloudGenerator(memoryInterface);
		// From here on, forget whatever described the contents of the old textures, so that
		// nothing drawn before the restore passes as current.
		cloudShadowStruct = CloudShadowStruct();
		dynamicsActive = false;
		combinedFrom.reset();
		lastSkyTime = 0.0f;
		lastRainMapPrecipitation = 1.0f;
		shadowHoldsClearSky = false;
		shadowDrawnFrom.SetUnfollowed();
		// A texture given through SetExternalCloudTexture belongs to its giver: drop the pointer
		// without deleting it. The renderer then goes back to a volume of its own.
		if (externalCloudTexture)
			cloudTexture = nullptr;
		else
			InvalidateAndDelete(cloudTexture);
		externalCloudTexture = false;
		if (!r)
			return;
		cloudConstants.RestoreDeviceObjects(r);
		cloudStaticConstants.RestoreDeviceObjects(r);
		cloudPerViewConstants.RestoreDeviceObjects(r);
		cloudLightpassConstants.RestoreDeviceObjects(r);
		outlineConstants.RestoreDeviceObjects(r);
		// The cube faces' matrices depend on the face alone, so they are worked out once here and
		// not per frame or view.
		for (int f = 0; f < 6; f++)
		{
			math::Matrix4x4 m;
			crossplatform::GetCubeInvViewProjMatrix(m, f, true, false);
			mat4 &face = cloudStaticConstants.faceInvViewProj[f];
			face = static_cast<const float *>(m);
			face *= -1.0f;
		}
		cloudTexture = r->CreateTexture("Clouds: Interpolated 3D Cloud");
		for (int i = 0; i < kRingSize; i++)
		{
			InvalidateAndDelete(cloudTextures[i]);
			char name[32];
			std::snprintf(name, sizeof(name), "Clouds: %d", i);
			cloudTextures[i] = r->CreateTexture(name);
		}
		// The ring's textures were just made anew and hold no keyframes, so the generator must not
		// count any slot as finished.
		if (gpuCloudGenerator)
			gpuCloudGenerator->ResetSlots();
		recompile = true;
		DeleteAndClear(wrapSamplerState);
		DeleteAndClear(clampSamplerState);
		wrapSamplerState = MakeSampler(r, crossplatform::WRAP);
		clampSamplerState = MakeSampler(r, crossplatform::CLAMP);
		InvalidateAndDelete(cloudShadowTexture);
		InvalidateAndDelete(rainMapTexture);
		InvalidateAndDelete(occupiedCellTexture);
		InvalidateAndDelete(emptyCellTexture);
		emptyCellsValid = false;
		occupiedCellTexture = r->CreateTexture("Clouds: occupied cells");
		emptyCellTexture = r->CreateTexture("Clouds: empty cells");
		cloudShadowTexture = r->CreateTexture("Clouds: shadow_fb");
		rainMapTexture = r->CreateTexture("Clouds: rain_map");
		// One texel of no inscatter and full transmittance.
		InvalidateAndDelete(neutralScatteringVolume);
		neutralScatteringVolume = r->CreateTexture("Clouds: neutral scattering volume");
		neutralScatteringVolume->ensureTexture3DSizeAndFormat(r, 1, 1, 1, PixelFormat::RGBA_32_FLOAT, false, 1, false);
		// The texel is only allocated so far; the flag records that its value has still to be
		// written.
		neutralVolumeFilled = false;
		noiseVolumes.RestoreDeviceObjects(r);
		if (gpuCloudGenerator)
		{
			// The generator needs the platform and its target textures before ReloadShaders below,
			// which recompiles the generator's programs too.
			gpuCloudGenerator->RestoreDeviceObjects(r);
			gpuCloudGenerator->SetTargetTextures(cloudTextures);
		}
		ReloadShaders();
		RestoreQueryBuffers();
		// A zero size differs from any usable grid, so the next EnsureCorrectTextureSizes is sure
		// to give the new volume its dimensions.
		gridSize[0] = gridSize[1] = gridSize[2] = 0;
		combinedUpdateCount = combinedUpdateIndex = combinedUpdateLast = 0;
		// The volume just made holds nothing: mix it again whatever the stamp.
		combinedUpdateStampValid = false;
	}

	void BaseCloudRenderer::ReleaseEffect()
	{
		DeleteAndClear(effect);
		// The techniques belong to the effect just deleted, so their pointers must go with it.
		mixCloudsTechnique = cloudShadowTechnique = altCloudShadowTechnique = rainMapTechnique = cloudMipTechnique = nullptr;
		lineQueriesTechnique = pointQueriesTechnique = nullptr;
		occupiedCellsTechnique = occupiedPairCellsTechnique = emptyCellsTechnique = nullptr;
		emptyCellsValid = false;
	}

	// Builds the effect and everything looked up in it again, then has the generator and the noise
	// volumes do the same. Textures keep their storage here, but what the old programs drew is
	// marked to be made again.
	void BaseCloudRenderer::RecompileShaders()
	{
		ReleaseEffect();
		if (!renderPlatform)
			return;
		effect = renderPlatform->CreateEffect("clouds", crossplatform::EffectDefines());
		// Counts each attempt, including one that yields no effect.
		effectBuilds++;
		if (effect)
		{
			// The links and lookups refer to one effect object, so they are repeated for every new
			// one.
			cloudConstants.LinkToEffect(effect, "CloudConstants");
			cloudStaticConstants.LinkToEffect(effect, "CloudStaticConstants");
			cloudPerViewConstants.LinkToEffect(effect, "CloudPerViewConstants");
			cloudLightpassConstants.LinkToEffect(effect, "CloudLightpassConstants");
			LookUpTechniques(*effect, {{&mixCloudsTechnique, "mix_clouds"},
									   {&cloudMipTechnique, "cloud_mip"},
									   {&rainMapTechnique, "rain_map"},
									   {&cloudShadowTechnique, "cloud_shadow"},
									   {&altCloudShadowTechnique, "alt_cloud_shadow"},
									   {&lineQueriesTechnique, "line_queries"},
									   {&pointQueriesTechnique, "point_queries"},
									   {&occupiedCellsTechnique, "occupied_cells"},
									   {&occupiedPairCellsTechnique, "occupied_pair_cells"},
									   {&emptyCellsTechnique, "empty_cells"}});
			// The resources of the passes this renderer runs.
			LookUpShaderResources(*effect, {{&cloudDensityResource, "cloudDensity"},
											{&cloudDensity2Resource, "cloudDensity2"},
											{&outputTexture3dResource, "outputTexture3d"},
											{&cloudSamplerStateResource, "cloudSamplerState"}});
		}
		// Released first because this runs on every reload, and the states from the last run would
		// otherwise leak.
		DeleteAndClear(blendState);
		DeleteAndClear(blendStateNoAlpha);
		blendState = renderPlatform->CreateRenderState(CloudBlendDesc(15));
		// The mask 7 lacks the fourth channel's bit that 15 has: colour blends as above while the
		// target's alpha is left untouched.
		blendStateNoAlpha = renderPlatform->CreateRenderState(CloudBlendDesc(7));
		if (gpuCloudGenerator)
		{
			gpuCloudGenerator->RecompileShaders();
			// Without this the keyframe volumes made by the old programs would still match their
			// checksums and be kept.
			if (cloudKeyframer)
				cloudKeyframer->ClearChecksums();
		}
		// The noise volumes are made again by the new programs.
		noiseVolumes.RecompileShaders();
		// The generator must not go on using the old noise. RenderNoise hands it the Worley volume
		// again once that is drawn.
		if (gpuCloudGenerator)
			gpuCloudGenerator->SetNoiseTexture(nullptr);
		recompile = false;
		combinedUpdateCount = combinedUpdateIndex = combinedUpdateLast = 0;
		if (crossplatform::EffectTechniqueGroup *raytrace = effect ? effect->GetTechniqueGroupByName("raytrace") : nullptr)
			raytrace->ClearTechniqueOptions();
	}

	// Releases the device objects but keeps the generator, the keyframer and the point sources, so
	// RestoreDeviceObjects can pick up from there. The platform pointer is cleared last; while it
	// is null, RecompileShaders, RenderNoise and EnsureCorrectTextureSizes do no device work.
	void BaseCloudRenderer::InvalidateDeviceObjects()
	{
		for (Texture *&t : cloudTextures)
			InvalidateAndDelete(t);
		ReleaseEffect();
		cloudConstants.InvalidateDeviceObjects();
		cloudStaticConstants.InvalidateDeviceObjects();
		cloudPerViewConstants.InvalidateDeviceObjects();
		cloudLightpassConstants.InvalidateDeviceObjects();
		outlineConstants.InvalidateDeviceObjects();
		noiseVolumes.InvalidateDeviceObjects();
		if (gpuCloudGenerator)
			gpuCloudGenerator->SetNoiseTexture(nullptr);
		InvalidateAndDelete(neutralScatteringVolume);
		InvalidateAndDelete(cloudShadowTexture);
		shadowDrawnFrom.SetUnfollowed();
		InvalidateAndDelete(occupiedCellTexture);
		InvalidateAndDelete(emptyCellTexture);
		// As in RestoreDeviceObjects, an external texture is forgotten and not deleted. The
		// external flag stays set until the next restore.
		if (externalCloudTexture)
			cloudTexture = nullptr;
		else
			InvalidateAndDelete(cloudTexture);
		InvalidateAndDelete(rainMapTexture);
		DeleteAndClear(wrapSamplerState);
		DeleteAndClear(clampSamplerState);
		DeleteAndClear(blendState);
		DeleteAndClear(blendStateNoAlpha);
		gridSize[0] = gridSize[1] = gridSize[2] = 0;
		if (gpuCloudGenerator)
			gpuCloudGenerator->InvalidateDeviceObjects();
		cloudShadowStruct = CloudShadowStruct();
		combinedFrom.reset();
		InvalidateQueries();
		renderPlatform = nullptr;
	}

	// Replaces the combined volume with the caller's texture, which the caller goes on owning and
	// sizing. Even a null texture counts as external: the renderer then has no volume until
	// RestoreDeviceObjects makes one.
	void BaseCloudRenderer::SetExternalCloudTexture(Texture *t)
	{
		if (cloudTexture && !externalCloudTexture)
			InvalidateAndDelete(cloudTexture);
		cloudTexture = t;
		externalCloudTexture = true;
		combinedFrom.reset();
	}

	// Copies the combined volume, external or not, into texels, one int for each texel. On failure
	// it warns, returns false and leaves the buffer untouched.
	bool BaseCloudRenderer::ReadExternalCloudTexture(int *texels, size_t count)
	{
		// A grid of 256 x 256 x 32 needs 2,097,152 ints. The product is zero until
		// EnsureCorrectTextureSizes has seen a grid.
		const size_t needed = size_t(gridSize[0]) * gridSize[1] * gridSize[2];
		if (!texels || !cloudTexture || !cloudTexture->IsValid() || !renderPlatform || needed == 0)
		{
			VANTO_WARN << "ReadExternalCloudTexture: there is no cloud volume to read." << std::endl;
			return false;
		}
		if (count < needed)
		{
			VANTO_WARN << "ReadExternalCloudTexture: the buffer holds " << count << " texels, the cloud volume " << needed << "." << std::endl;
			return false;
		}
		// An external texture may have another format. The renderer's own, RGBA_8_UNORM, has four
		// bytes and so fills one int exactly.
		if (crossplatform::GetBytesPerPixel(cloudTexture->GetFormat()) != int(sizeof(int)))
		{
			VANTO_WARN << "ReadExternalCloudTexture: the cloud volume's texels are not 32 bits." << std::endl;
			return false;
		}
		cloudTexture->copyToMemory(renderPlatform->GetImmediateContext(), texels, 0, int(needed));
		return true;
	}

	void BaseCloudRenderer::SetNumSlices(int viewId, int numSlices)
	{
		numSlicesPerView[viewId] = std::min(numSlices, kMaxSlices);
	}

	int BaseCloudRenderer::GetNumSlices(int viewId) const
	{
		// Looks the view up without adding it, so asking about an unknown view gives 0 and leaves
		// the map unchanged.
		auto it = numSlicesPerView.find(viewId);
		return it == numSlicesPerView.end() ? 0 : it->second;
	}

	// Drops what is held for a view that is going away, including its queries, which are kept
	// under separate ids for the volume and for sun occlusion.
	void BaseCloudRenderer::ReleaseView(int viewId)
	{
		numSlicesPerView.erase(viewId);
		volumeQueries.Forget(MakeQueryId(viewId));
		lineQueries.Forget(MakeSunOcclusionQueryId(viewId));
	}

	void BaseCloudRenderer::InvalidateCloudTextures()
	{
		if (cloudKeyframer)
			cloudKeyframer->InvalidateSubdivisions();
	}

	GridSizeInterface *BaseCloudRenderer::GetCloudGridSizeInterface()
	{
		return cloudKeyframer ? cloudKeyframer->GetCloudGridSizeInterface() : nullptr;
	}

	CloudDensityInterface *BaseCloudRenderer::GetCloudGridDensityInterface()
	{
		return cloudKeyframer ? cloudKeyframer->GetCloudGridDensityInterface() : nullptr;
	}

	// Adds the source or overwrites the one with the same id. Each call renews its stamp, so a
	// source that should last has to be set again before kPointSourceLifetime updates have passed.
	void BaseCloudRenderer::SetPointSource(int id, vec3 positionMetres, float radiusMetres, float rangeMetres, vec3 irradiance)
	{
		PointSource &p = pointSources[id];
		p.positionMetres = positionMetres;
		p.radiusMetres = radiusMetres;
		p.rangeMetres = rangeMetres;
		p.irradiance = irradiance;
		p.lastUpdate = updateCount;
	}

	void BaseCloudRenderer::ExpirePointSource()
	{
		// A source stamped at update 10 stays while the count is at most 10 + kPointSourceLifetime
		// and goes at the next. Erasing invalidates the iterator, so the loop ends there: at most
		// one source goes per frame, and other stale ones wait for later frames.
		for (auto it = pointSources.begin(); it != pointSources.end(); ++it)
			if (it->second.lastUpdate < updateCount - kPointSourceLifetime)
			{
				pointSources.erase(it);
				return;
			}
	}

	crossplatform::SamplerState *BaseCloudRenderer::CloudSampler() const
	{
		const bool wrap = cloudKeyframer && cloudKeyframer->GetCloudGridInterface()->GetWrap();
		return wrap ? wrapSamplerState : clampSamplerState;
	}

	// The order matters: textures are sized and the ring brought up to date first, then the
	// constants are set and bound, and only then do the passes that mix the ring and work from the
	// mix run.
	void BaseCloudRenderer::PreRenderUpdate(DeviceContext &deviceContext, double t)
	{
		if (recompile)
			RecompileShaders();
		realTime = t;
		ProfileScope scope(deviceContext, "BaseCloudRenderer::PreRenderUpdate");
		EnsureTexturesAreUpToDate(deviceContext);
		SetCloudConstants(cloudConstants, t);
		if (effect)
			effect->SetConstantBuffer(deviceContext, &cloudConstants);
		RenderCombinedCloudTexture(deviceContext);
		UpdateEmptyCells(deviceContext);
		FillInQueries(deviceContext);
		// Counted before expiry, so a source set since the last update is one update old when it
		// is tested.
		updateCount++;
		ExpirePointSource();
	}

	void BaseCloudRenderer::EnsureTexturesAreUpToDate(DeviceContext &deviceContext)
	{
		// No scope of its own: a scope's timestamps cost about as much as a
		// small pass on a CPU rasterizer, and most frames this does nothing
		// on the GPU. The noise and each ring slot the generator works on
		// have their own.
		EnsureCorrectTextureSizes(deviceContext);
		// The ring must be turned before the generator runs, because the slot numbers below count
		// from textureCycle.
		CycleTexturesForward();
		// Noise comes before the generator's updates, since RenderNoise gives the generator the
		// Worley volume it erodes with.
		if (NoiseSettingsChanged() || noiseVolumes.NeedsRender())
			RenderNoise(deviceContext);
		if (!gpuCloudGenerator || !gpuCloudGenerator->GetEnabled() || !cloudKeyframer)
			return;
		// The ring goes on being made while the layer is hidden, as time
		// makes its slots due: shown again, it is what it would have been.
		for (int i = 0; i < kRingSize; i++)
		{
			CloudGeneratorParameters p = cloudKeyframer->GetGeneratorParameters(i);
			// This field carries the mip count of the combined volume, or 1 when there is none.
			p.valid = cloudTexture ? cloudTexture->GetMipCount() : 1;
			// Parameter set i goes to the slot i places on from the current one. With a ring of
			// three and textureCycle at 2, sets 0, 1 and 2 go to slots 2, 0 and 1.
			gpuCloudGenerator->Update(deviceContext, (textureCycle + i) % kRingSize, p);
		}
	}

	void BaseCloudRenderer::CycleTexturesForward()
	{
		if (!cloudKeyframer)
			return;
		const int n = cloudKeyframer->GetSubdivisionNumber();
		// The remainder of a negative number is negative in C++, hence the second step: for n = -1
		// and a ring of three, -1 + 3 = 2, a valid slot.
		const int target = ((n % kRingSize) + kRingSize) % kRingSize;
		// Ends only if textureCycle is itself within the ring, which the wrap in each step
		// preserves.
		while (textureCycle != target)
			textureCycle = (textureCycle + 1) % kRingSize;
	}

	void BaseCloudRenderer::EnsureCorrectTextureSizes(DeviceContext &)
	{
		if (!cloudKeyframer || !renderPlatform)
			return;
		unsigned w = 0, l = 0, h = 0;
		cloudKeyframer->GetGridSize(w, l, h);
		const int shadowSize = cloudKeyframer->GetShadowTextureSize();
		const vec4 clear(0.5f, 0.5f, 0.2f, 1.0f);
		// A true result means the texture was made anew and its contents are gone, so the shadow
		// has to be drawn again.
		if (cloudShadowTexture && cloudShadowTexture->ensureTexture2DSizeAndFormat(renderPlatform, shadowSize, shadowSize, PixelFormat::RGBA_32_FLOAT,
																				   false, true, false, 1, 0, false, clear, 1.0f, 0))
		{
			shadowHoldsClearSky = false;
			shadowDrawnFrom.SetUnfollowed();
		}
		// Half the grid's resolution each way, rounded down: a grid of 256 x 128 gets a rain map
		// of 128 x 64.
		if (rainMapTexture)
			rainMapTexture->ensureTexture2DSizeAndFormat(renderPlatform, int(w / 2), int(l / 2), PixelFormat::RGBA_8_UNORM, false, true, false, 1, 0, false,
														 clear, 1.0f, 0);
		// An empty grid leaves the volume and the recorded size as they were.
		if (size_t(w) * l * h == 0)
			return;
		const bool changed = w != gridSize[0] || l != gridSize[1] || h != gridSize[2];
		if (changed || !cloudTexture || !cloudTexture->IsValid())
		{
			gridSize[0] = w;
			gridSize[1] = l;
			gridSize[2] = h;
			// An external texture is never resized here, though the grid size above is still
			// recorded for it.
			if (!externalCloudTexture && cloudTexture)
				cloudTexture->ensureTexture3DSizeAndFormat(renderPlatform, int(w), int(l), int(h), PixelFormat::RGBA_8_UNORM, true, 1, false);
			combinedFrom.reset(); // a new volume holds no mix yet
		}
	}


	// Both the change test and the drawing take their settings from here, so they cannot disagree.
	// Without a keyframer only the Worley size is filled in and the rest keep their defaults.
	CloudNoiseSettings BaseCloudRenderer::GetNoiseSettings() const
	{
		CloudNoiseSettings s;
		s.worleySize = worleySize;
		if (!cloudKeyframer)
			return s;
		s.edgeNoiseFrequency = cloudKeyframer->GetEdgeNoiseFrequency();
		s.edgeNoiseTextureSize = cloudKeyframer->GetEdgeNoiseTextureSize();
		s.edgeNoiseOctaves = cloudKeyframer->GetEdgeNoiseOctaves();
		s.edgeNoisePersistence = cloudKeyframer->GetEdgeNoisePersistence();
		const CloudGridInterface *grid = cloudKeyframer->GetCloudGridInterface();
		s.gridNoiseOctaves = grid->GetNoiseOctaves();
		s.gridNoisePersistence = grid->GetNoisePersistence();
		s.gridNoiseResolution = grid->GetNoiseResolution();
		return s;
	}

	bool BaseCloudRenderer::NoiseSettingsChanged()
	{
		return noiseVolumes.NoiseSettingsChanged(GetNoiseSettings());
	}

	void BaseCloudRenderer::RenderNoise(DeviceContext &deviceContext)
	{
		if (!renderPlatform)
			return;
		noiseVolumes.RenderNoiseVolumes(deviceContext, GetNoiseSettings());
		// The generator erodes its keyframe volumes with the Worley volume.
		if (gpuCloudGenerator)
			gpuCloudGenerator->SetNoiseTexture(noiseVolumes.GetWorleyTexture());
	}
}

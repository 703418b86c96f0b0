// AtmosphericsRenderer: the per-view volumes, the effect and the passes.
#include "Sky/AtmosphericsRenderer.h"

#include "Base/DeleteEntry.h"
#include "Math/GroupsToCover.h"
#include "Platform/CrossPlatform/DeviceContext.h"
#include "Platform/CrossPlatform/Effect.h"
#include "Platform/CrossPlatform/EffectLookups.h"
#include "Platform/CrossPlatform/ProfileScope.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/Texture.h"
#include "Sky/BaseSkyRenderer.h"
#include "Sky/SkyKeyframer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vanto::sky
{
	using crossplatform::DeviceContext;
	using crossplatform::PixelFormat;
	using crossplatform::ProfileScope;
	using crossplatform::Texture;
	using crossplatform::uint2;
	using crossplatform::int3;
	using crossplatform::uint3;
	using crossplatform::vec3;
	using crossplatform::vec4;
	using math::GroupsToCover;

	namespace
	{
		// Texel counts are divided by this to get dispatch counts, so it has to agree with the
		// group size the effect's compute shaders declare in x and y.
		constexpr int kGroupEdge = 16;
		// The cloud shadow follows the sun no lower than this height of its direction.
		constexpr float kMinShadowSunHeight = 0.02f;

		// A zero vector comes back as straight up instead of dividing by zero, so a light
		// direction that was never set still gives finite axes and matrices.
		vec3 Normalised(const vec3 &v)
		{
			const float l = length(v);
			return l > 0.0f ? v / l : vec3(0.0f, 0.0f, 1.0f);
		}

		// Right-handed: (0, 1, 0) with (0, 0, 1) gives (1, 0, 0). MakeLightSpace relies on this
		// order of the operands for the signs of its axes.
		vec3 Cross(const vec3 &a, const vec3 &b)
		{
			return vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
		}
	}

	AtmosphericsRenderer::AtmosphericsRenderer(base::MemoryInterface *memory) : memoryInterface(memory)
	{
	}

	AtmosphericsRenderer::~AtmosphericsRenderer()
	{
		InvalidateDeviceObjects();
	}

	// The platform is stored first because RecompileShaders returns at once without it, and the
	// constant buffers are restored before that call links them to the new effect.
	void AtmosphericsRenderer::RestoreDeviceObjects(crossplatform::RenderPlatform *r)
	{
		renderPlatform = r;
		atmosphericsPerViewConstants.RestoreDeviceObjects(renderPlatform);
		atmosphericsUniforms.RestoreDeviceObjects(renderPlatform);
		earthShadowConstants.RestoreDeviceObjects(renderPlatform);
		for (auto &entry : scatteringVolumes)
			entry.second->RestoreDeviceObjects(renderPlatform);
		RecompileShaders();
	}

	// The renderer owns the volumes and the effect through raw pointers, and this is where both
	// are released. The destructor calls it too, so the map is emptied and the effect nulled to
	// keep a second call from deleting anything twice. With the platform null, Render and
	// RecompileShaders do nothing until RestoreDeviceObjects runs again.
	void AtmosphericsRenderer::InvalidateDeviceObjects()
	{
		for (auto &entry : scatteringVolumes)
			delete entry.second;
		scatteringVolumes.clear();
		delete effect;
		effect = nullptr;
		// The techniques were obtained from the effect just deleted, so the pointers must not
		// outlive it.
		godraysAccumulationTechnique = godraysVolumeTechnique = scatteringVolumeTechnique = scatteringVolumeGodraysTechnique = nullptr;
		atmosphericsPerViewConstants.InvalidateDeviceObjects();
		atmosphericsUniforms.InvalidateDeviceObjects();
		earthShadowConstants.InvalidateDeviceObjects();
		renderPlatform = nullptr;
	}

	void AtmosphericsRenderer::EnsureEffectsAreBuilt(crossplatform::RenderPlatform *r)
	{
		if (r)
			r->EnsureEffectIsBuilt("atmospherics", {});
	}

	// Replaces the effect and everything looked up in it. If creation fails, the effect and all
	// techniques stay null and Render returns early, leaving the volumes' textures alone but
	// marked invalid.
	void AtmosphericsRenderer::RecompileShaders()
	{
		if (!renderPlatform)
			return;
		crossplatform::EffectDefines defines;
		// The define is read only here, so a change of the infrared setting reaches the shaders
		// with the next call of this method.
		if (infrared)
			defines["INFRARED"] = "1";
		delete effect;
		// Other shaders (or other defines) write other volumes.
		for (auto &entry : scatteringVolumes)
			entry.second->valid = false;
		effect = renderPlatform->CreateEffect("atmospherics", defines);
		// Cleared before the test below, so that a failed build leaves no pointer into the old
		// effect.
		godraysAccumulationTechnique = godraysVolumeTechnique = scatteringVolumeTechnique = scatteringVolumeGodraysTechnique = nullptr;
		if (!effect)
			return;
		atmosphericsPerViewConstants.LinkToEffect(effect, "AtmosphericsPerViewConstants");
		atmosphericsUniforms.LinkToEffect(effect, "AtmosphericsUniforms");
		earthShadowConstants.LinkToEffect(effect, "EarthShadowConstants");
		// The resource slots are resolved once per effect and reused by every pass; they belong to
		// this effect and are looked up again after each rebuild. The strings have to match the
		// names declared in the shader source.
		inscTextureResource = crossplatform::DeclaredResource(*effect, "inscTexture");
		skylTextureResource = crossplatform::DeclaredResource(*effect, "skylTexture");
		cloudTextureResource = crossplatform::DeclaredResource(*effect, "cloudTexture");
		targetTextureResource = crossplatform::DeclaredResource(*effect, "targetTexture");
		targetVolumeResource = crossplatform::DeclaredResource(*effect, "targetVolume");
		targetVolumeU8Resource = crossplatform::DeclaredResource(*effect, "targetVolume_U8");
		cubeDepthTextureResource = crossplatform::DeclaredResource(*effect, "cubeDepthTexture");
		cubeUpdateTextureResource = crossplatform::DeclaredResource(*effect, "cubeUpdateTexture");
		godraysTextureResource = crossplatform::DeclaredResource(*effect, "godraysTexture");
		lossTextureResource = crossplatform::DeclaredResource(*effect, "lossTexture");
		cloudShadowTextureResource = crossplatform::DeclaredResource(*effect, "cloudShadowTexture");
		godraysVolumeResource = crossplatform::DeclaredResource(*effect, "godraysVolume");
		lossVolumeResource = crossplatform::DeclaredResource(*effect, "lossVolume");
		godraysAccumulationTechnique = effect->GetTechniqueByName("godrays_accumulation");
		godraysVolumeTechnique = effect->GetTechniqueByName("godrays_volume");
		scatteringVolumeTechnique = effect->GetTechniqueByName("scattering_volume");
		scatteringVolumeGodraysTechnique = effect->GetTechniqueByName("scattering_volume_godrays");
		effect->ClearTechniqueOptions();
	}

	// Returns the view's volume, making it on first use, and marks it as used. A negative id has
	// no volume: the result is null and Render gives up on the view.
	ScatteringVolume *AtmosphericsRenderer::GetScatteringVolume(int viewId)
	{
		if (viewId < 0)
			return nullptr;
		// The subscript inserts a null entry for a new view, and the reference lets the assignment
		// below fill that same entry without a second lookup.
		ScatteringVolume *&volume = scatteringVolumes[viewId];
		if (!volume)
		{
			volume = new ScatteringVolume;
			volume->RestoreDeviceObjects(renderPlatform);
		}
		// The stamp is the frame number PurgeUnusedScatteringVolumes last stored, not one taken
		// from the current context, so ages only advance if that method is called as frames go by.
		volume->lastUsedFrame = frameNumber;
		return volume;
	}

	// Unlike GetScatteringVolume this neither creates a volume nor refreshes its stamp: reading a
	// volume does not keep it from being purged.
	const ScatteringVolume *AtmosphericsRenderer::FindScatteringVolume(int viewId) const
	{
		auto it = scatteringVolumes.find(viewId);
		return it == scatteringVolumes.end() ? nullptr : it->second;
	}

	void AtmosphericsRenderer::ReleaseView(int viewId)
	{
		base::DeleteEntry(scatteringVolumes, viewId);
	}

	// Frees at most one volume a call, so three idle views take three calls to go. Returning
	// straight after the erase also means the loop never advances the iterator that the erase has
	// invalidated.
	void AtmosphericsRenderer::PurgeUnusedScatteringVolumes(DeviceContext &deviceContext)
	{
		frameNumber = deviceContext.frameNumber;
		for (auto it = scatteringVolumes.begin(); it != scatteringVolumes.end(); ++it)
			if (frameNumber - it->second->lastUsedFrame > kMaxUnusedFrames)
			{
				delete it->second;
				scatteringVolumes.erase(it);
				return;
			}
	}

	// Builds an orthonormal frame with z toward the light, scaled so that the shadow range maps to
	// 1 across the beam and depthMetres maps to 1 along it. No translation is set, so the origin
	// stays the origin.
	LightSpace AtmosphericsRenderer::MakeLightSpace(const vec3 &lightDirection, const clouds::CloudShadowStruct &record)
	{
		LightSpace ls;
		const vec3 z = Normalised(lightDirection);
		// The light's height, kept at least 0.01 from zero (zero counts as up).
		float s = z.z;
		// Only the sine is held away from zero, to bound the division by it below; the z axis
		// keeps the true direction.
		if (std::fabs(s) < 0.01f)
			s = s < 0.0f ? -0.01f : 0.01f;
		const float a = std::max(1.0f, record.shadowRangeMetres);
		const float h = std::fabs((record.topKm - record.baseKm) * 1000.0f / s);
		// The depth is the slant of a square 2a wide plus the light's path through the cloud
		// layer. With a = 10000 m, a layer from 1 to 3 km and s = 0.5, that is 17321 + 4000 =
		// 21321 m. At s = 0.01 the path alone would be 200000 m, so the upper limit holds it to
		// 50000.
		const float L = std::clamp(std::fabs(2.0f * a * std::sqrt(std::max(0.0f, 1.0f - s * s))) + h, 1.0f, 50000.0f);
		vec3 x = Cross(vec3(0.0f, 1.0f, 0.0f), z);
		// A light along the y axis leaves no cross product: take x east.
		x = length(x) > 1e-6f ? Normalised(x) : vec3(1.0f, 0.0f, 0.0f);
		// With z straight up, x is (1, 0, 0) and this gives (0, 1, 0), so an overhead light leaves
		// the axes aligned with the world.
		const vec3 y = Normalised(Cross(z, x));
		const vec3 axes[3] = {x, y, z};
		const float scales[3] = {1.0f / a, 1.0f / a, 1.0f / L};
		// Columns x / a, y / a, z / L; the inverse has rows x a, y a, z L.
		for (int c = 0; c < 3; c++)
			for (int i = 0; i < 3; i++)
			{
				const float axis = static_cast<const float *>(axes[c])[i];
				// Since the axes are orthonormal, the inverse is the transpose with the scales
				// inverted and needs no general inversion. With a = 10000, a point 5000 m along x
				// goes to 0.5 and back to 5000.
				ls.matrix.m[i * 4 + c] = axis * scales[c];
				ls.inverse.m[c * 4 + i] = axis / scales[c];
			}
		ls.matrix.m[15] = ls.inverse.m[15] = 1.0f;
		ls.sine = s;
		ls.rangeMetres = a;
		ls.depthMetres = L;
		return ls;
	}

	// Maps a change of 0 to the full maxAmortization and a change of 1 or more to 1, a whole fill.
	// With a maximum of 4, a change of 0.5 gives 2.5, truncated to 2.
	int AtmosphericsRenderer::AmortizationFactor(float change) const
	{
		// The change vector is remade from the view each frame, so a still
		// camera or sun moves it by a few units of float rounding (about
		// 1e-7): without the tolerance that truncated a factor of 4 to 3,
		// and the volume was filled a quarter a frame instead of a sixth.
		constexpr float kRoundingTolerance = 1e-3f;
		const float f = std::clamp(change, 0.0f, 1.0f);
		return std::max(1, int(float(maxAmortization - 1) * (1.0f - f) + 1.0f + kRoundingTolerance));
	}

	// Gathers what an update would read into one value that Render compares with that of earlier
	// updates. Anything new that the shaders come to depend on has to be added here, or a change
	// of it alone would not cause a refill. FillUniforms must have run first.
	ScatteringVolumeInputs AtmosphericsRenderer::MakeInputs(const DeviceContext &deviceContext, const LocalFadeTextures &fades, const int3 &grid,
															 const int3 &godraysGrid, bool godrays) const
	{
		ScatteringVolumeInputs in;
		in.cameraMetres = deviceContext.viewStruct.cam_pos;
		// The uniforms are floats through and through; the per-view block's
		// floats come from the cloud-shadow record and the light.
		const AtmosphericsUniforms &u = atmosphericsUniforms;
		// The block is copied as plain floats, so its members have to stay floats: an integer
		// would be compared as the float its bits happen to form.
		float uniforms[sizeof(AtmosphericsUniforms) / sizeof(float)];
		std::memcpy(uniforms, &u, sizeof(uniforms));
		for (float f : uniforms)
			in.Add(f);
		const clouds::CloudShadowStruct &c = cloudShadow;
		for (float f : c.shadowMatrix.m)
			in.Add(f);
		for (const vec3 &v : {c.origin, c.scale})
			for (int i = 0; i < 3; i++)
				in.Add(v[i]);
		in.Add(c.godrayStrength);
		in.Add(c.cloudiness);
		in.grid = grid;
		in.godraysGrid = godraysGrid;
		in.godrays = godrays;
		in.textures = {fades.lossTexture, fades.inscatterTexture, fades.skylightTexture, c.cloudTexture, c.cloudShadowTexture};
		// A texture can be resized while its pointer stays the same, so the size is recorded
		// beside it. A null entry keeps the default size.
		for (size_t i = 0; i < in.textures.size(); i++)
			if (const Texture *t = in.textures[i])
				in.sizes[i] = int3(t->GetWidth(), t->GetLength(), t->GetDepth());
		// The version counters catch textures redrawn in place, which neither the pointer nor the
		// size would show.
		in.fadeVersion = fades.version;
		// Without a cloud texture the version counts as 0, so a counter that still moves does not
		// force updates.
		in.cloudVersion = c.cloudTexture ? c.volumeVersion : 0;
		in.skyGeneration = skyKeyframer ? skyKeyframer->GetSubdivisionGeneration() : 0;
		return in;
	}

	// True tells the caller that the texture was set up anew and its texels mean nothing yet:
	// callers clear it, and Render also marks its volume invalid. A null texture gives false.
	bool AtmosphericsRenderer::EnsureVolume(Texture *t, const int3 &size, PixelFormat format)
	{
		return t && t->ensureTexture3DSizeAndFormat(renderPlatform, size.x, size.y, size.z, format, true, 1, false);
	}

	// Fills the uniforms that MakeInputs, MakeLightSpace and the change test in Render read
	// afterwards. Until the keyframer is initialised, the light and overcast members keep the
	// values they had.
	void AtmosphericsRenderer::FillUniforms()
	{
		AtmosphericsUniforms &u = atmosphericsUniforms;
		// The light is known once the keyframer has been updated.
		if (skyKeyframer && skyKeyframer->IsInitialized())
		{
			u.lightDirection = skyKeyframer->GetDirectionToLight();
			const float4 ratio = skyKeyframer->GetMieRayleighRatio();
			u.mieRayleighRatio = vec3(ratio.x, ratio.y, ratio.z);
			u.hazeEccentricity = skyKeyframer->GetHazeEccentricity();
			u.directionToSun = skyKeyframer->GetDirectionToSun();
			const vec3 &overcast = skyKeyframer->GetOvercast();
			u.overcastAmount = overcast.x;
			u.overcastBaseKm = overcast.y;
			u.overcastThicknessKm = overcast.z;
		}
		u.cloudLightAsymmetry = cloudLightAsymmetry;
		// MakeInputs copies every float of the block, filler included, so this is set rather than
		// left to hold a stray value that would enter the comparison.
		u.zero = crossplatform::vec2(0.0f, 0.0f);
		u.cloudOrigin = vec3(cloudOrigin.x, cloudOrigin.y, cloudOrigin.z);
		u.cloudScales = vec3(cloudScales.x, cloudScales.y, cloudScales.z);
		u.maxDistanceMetres = maxDistanceKm * 1000.0f;
		u.planetRadiusKm = kPlanetRadiusKm;
		u.cloudBaseKm = cloudShadow.baseKm;
		u.cloudTopKm = cloudShadow.topKm;
		// The same lower limit as in MakeLightSpace, so both work with one range and neither
		// divides by zero.
		u.shadowRangeMetres = std::max(1.0f, cloudShadow.shadowRangeMetres);
		u.cloudWrap = cloudShadow.wrap ? 1.0f : 0.0f;
		vec3 toSun = Normalised(u.directionToSun);
		// A light ray that is level or points down would never climb to the cloud base. A sun
		// direction of (0.8, 0, -0.6) becomes (0.8, 0, 0.02), then about (0.9997, 0, 0.025) once
		// it is normalised again.
		toSun.z = std::max(toSun.z, kMinShadowSunHeight);
		u.shadowDirection = Normalised(toSun);
	}

	// Brings the view's volumes up to date: it settles whether god rays run, skips the work if
	// nothing it reads has changed, picks how much to fill, and then runs the god-ray passes
	// before the scattering pass that samples their result. Null fades are treated like fades
	// whose textures are missing.
	void AtmosphericsRenderer::Render(DeviceContext &deviceContext, bool smallCubemap, LocalFadeTextures *fades, Texture *depthTexture,
									  Texture *updateTexture, bool godraysWanted)
	{
		// The fades not yet drawn: nothing to take the scattering from.
		for (Texture *t : {fades ? fades->lossTexture : nullptr, fades ? fades->inscatterTexture : nullptr, fades ? fades->skylightTexture : nullptr})
			if (!t || !t->IsValid())
				return;
		if (!effect || !renderPlatform)
			return;
		ProfileScope scope(deviceContext, "LightspaceScatteringVolume");
		effect->SetTexture(deviceContext, inscTextureResource, fades->inscatterTexture);
		effect->SetTexture(deviceContext, skylTextureResource, fades->skylightTexture);
		effect->SetTexture(deviceContext, cubeDepthTextureResource, depthTexture);
		effect->SetTexture(deviceContext, cubeUpdateTextureResource, updateTexture);
		// A cloud volume or shadow not (yet) sized counts as none.
		if (cloudShadow.cloudTexture && !cloudShadow.cloudTexture->IsValid())
			cloudShadow.cloudTexture = nullptr;
		if (cloudShadow.cloudShadowTexture && !cloudShadow.cloudShadowTexture->IsValid())
			cloudShadow.cloudShadowTexture = nullptr;
		effect->SetTexture(deviceContext, cloudTextureResource, cloudShadow.cloudTexture);
		FillUniforms();
		ScatteringVolume *volume = GetScatteringVolume(deviceContext.viewStruct.view_id);
		if (!volume)
			return;
		// A view that changes between the two grids has its volumes resized below, which also
		// forces a whole fill.
		const int3 g = smallCubemap ? kSmallScatteringGridSize : scatteringGridSize;
		if (EnsureVolume(volume->worldspaceInscatterTexture, g, PixelFormat::R11G11B10_FLOAT))
		{
			renderPlatform->ClearTexture(deviceContext, volume->worldspaceInscatterTexture, vec4(0.0f, 1.0f, 0.0f, 0.0f));
			volume->valid = false;
		}
		if (EnsureVolume(volume->worldspaceLossTexture, g, PixelFormat::RGBA_16_FLOAT))
		{
			renderPlatform->ClearTexture(deviceContext, volume->worldspaceLossTexture, vec4(1.0f, 1.0f, 1.0f, 1.0f));
			volume->valid = false;
		}
		// Read before the next line overwrites the flag; the tests below need to know what the
		// stored texels were made with.
		const bool hadGodrays = volume->godrays;
		volume->godrays = godraysWanted && !smallCubemap && cloudShadow.cloudTexture;
		effect->SetUnorderedAccessView(deviceContext, targetVolumeResource, volume->worldspaceInscatterTexture);

		earthShadowConstants.sunDirection = atmosphericsUniforms.directionToSun;
		earthShadowConstants.reserved.x = kPlanetRadiusKm;

		int3 r = godraysGridSize;
		if (smallCubemap)
		{
			r = kSmallGodraysGridSize;
			volume->godrays = false;
		}
		// The wish alone is not enough: if a technique or texture is missing, the plain scattering
		// pass is used instead.
		const bool godraysRan = volume->godrays && cloudShadow.cloudTexture && godraysVolumeTechnique && godraysAccumulationTechnique &&
								volume->lightspaceGodraysTexture && volume->tempTexture;

		// Amortization: while nothing moves (the sun, the camera's height) the
		// update spreads over more frames. With god rays the volume also
		// follows the clouds: a drift of the layer by a tenth of a km, or a
		// change of its cloudiness by 0.02, fills it whole, and so do the
		// first three frames with god rays and the three after any such
		// change or movement, while the cloud volume and shadow the record
		// names are made again to match.
		const vec3 &camera = deviceContext.viewStruct.cam_pos;
		// Scaled so that a length of 1 calls for a whole fill: a change of 0.001 in the sun's
		// height, or 100 m of camera height. A climb of 50 m gives 0.5.
		const vec4 change(1000.0f * atmosphericsUniforms.directionToSun.z, camera.z * 0.001f * 10.0f, 0.0f, 0.0f);
		const vec4 &last = volume->previousChangeVector;
		float d = length(vec3(change.x - last.x, change.y - last.y, change.z - last.z));
		const vec4 clouds(cloudShadow.origin.x, cloudShadow.origin.y, cloudShadow.origin.z, cloudShadow.cloudiness);
		if (godraysRan)
		{
			// The two parts add up, so a drift of 0.05 km with a cloudiness change of 0.01 gives
			// 0.5 + 0.5 and already counts as a jump.
			const vec4 &was = volume->previousCloudState;
			const float cloudChange = 10.0f * length(vec3(clouds.x - was.x, clouds.y - was.y, clouds.z - was.z)) +
									  50.0f * std::fabs(clouds.w - was.w);
			const bool skyMade = skyKeyframer && skyKeyframer->GetSubdivisionGeneration() != volume->skyChangeCount;
			const bool jump = !volume->valid || !hadGodrays || skyMade || d >= 1.0f || cloudChange >= 1.0f;
			// The frame of the jump counts as 0, and frames fill whole until the count reaches the
			// limit; a new jump starts the count again.
			volume->steadyCloudFrames = jump ? 0 : volume->steadyCloudFrames + 1;
			d += cloudChange;
			if (volume->steadyCloudFrames < ScatteringVolume::kWholeFillsAfterCloudChange)
				d = 1.0f;
		}
		volume->previousCloudState = clouds;
		// A volume that holds what this update would write keeps it: the
		// readers take it as this frame's.
		const int skyChange = skyKeyframer ? skyKeyframer->GetSubdivisionGeneration() : 0;
		const bool complete = volume->valid && skyChange == volume->skyChangeCount && godraysRan == hadGodrays;
		// On a skip the flag set from the wish above is put back to what the volume really holds,
		// and the frame stamp still moves on.
		if (!volume->steadyUpdates.NeedsUpdate(MakeInputs(deviceContext, *fades, g, r, godraysRan), complete))
		{
			volume->godrays = godraysRan;
			volume->previousChangeVector = change;
			volume->filledFrame = deviceContext.frameNumber;
			return;
		}
		// The factor is set and the pattern advanced before the offset and scale are read below,
		// so that those belong to this update.
		const int factor = volume->amortize ? AmortizationFactor(d) : 1;
		volume->amortization.SetAmortization(factor);
		volume->amortization.NextFrame(0, 0, 0, 0);
		volume->previousChangeVector = change;

		AtmosphericsPerViewConstants &pv = atmosphericsPerViewConstants;
		pv.cameraPosition = camera;
		pv.cloudShadowMatrix = cloudShadow.shadowMatrix;
		pv.cloudShadowOrigin = cloudShadow.origin;
		pv.cloudShadowScale = cloudShadow.scale;
		pv.godrayStrength = cloudShadow.godrayStrength;
		int3 offset(0, 0, 0), scale(1, 1, 1);
		if (volume->amortization.GetAmortization() > 1)
		{
			offset = volume->amortization.GetJitterOffset();
			scale = volume->amortization.GetScale();
		}
		const LightSpace ls = MakeLightSpace(atmosphericsUniforms.lightDirection, cloudShadow);
		volume->lightSpaceMatrix = ls.matrix;
		pv.worldToLightspace = ls.matrix;
		pv.lightspaceToWorld = ls.inverse;
		pv.lightspaceOffset = 0.0f;
		pv.cloudiness = cloudShadow.cloudiness;
		pv.scatteringGridSize = g;

		// A changed sky makes the whole volume stale, and so do god rays
		// switched on or off: the texels of earlier frames hold the cloud
		// shadow, or lack it.
		if (skyChange != volume->skyChangeCount || godraysRan != hadGodrays)
			volume->valid = false;
		// Stored only after the tests above have compared against the old count; any earlier and a
		// remade sky would go unnoticed.
		volume->skyChangeCount = skyChange;
		// Overrides the amortized pattern: a partial fill would leave stale or cleared texels
		// between the new ones.
		if (!volume->valid)
		{
			offset = int3(0, 0, 0);
			scale = int3(1, 1, 1);
		}
		pv.amortizationOffset = offset;
		pv.amortizationScale = scale;

		if (volume->tempTexture &&
			volume->tempTexture->ensureTexture2DSizeAndFormat(renderPlatform, r.x, r.y, PixelFormat::R_16_FLOAT, true, false, false, 1, 0, false))
			renderPlatform->ClearTexture(deviceContext, volume->tempTexture, vec4(1.0f, 1.0f, 1.0f, 1.0f));
		effect->SetConstantBuffer(deviceContext, &atmosphericsUniforms);

		volume->godrays = godraysRan;
		// These passes take their scale from the per-view block filled above, and write the volume
		// that the scattering pass samples.
		if (godraysRan)
			RenderGodrays(deviceContext, *volume, r);

		// RenderGodrays leaves the size of its own grid here, so it is set again before the
		// constants are applied.
		pv.targetSize = uint2(uint32_t(g.x), uint32_t(g.y));
		effect->UnbindTextures(deviceContext);
		ApplyConstantBuffers(deviceContext);
		crossplatform::EffectTechnique *technique = godraysRan ? scatteringVolumeGodraysTechnique : scatteringVolumeTechnique;
		if (!technique)
			return;
		ProfileScope scattering(deviceContext, "Scattering");
		effect->SetUnorderedAccessView(deviceContext, targetVolumeResource, volume->worldspaceInscatterTexture);
		effect->SetUnorderedAccessView(deviceContext, lossVolumeResource, volume->worldspaceLossTexture);
		effect->SetTexture(deviceContext, inscTextureResource, fades->inscatterTexture);
		effect->SetTexture(deviceContext, skylTextureResource, fades->skylightTexture);
		effect->SetTexture(deviceContext, lossTextureResource, fades->lossTexture);
		if (godraysRan)
			effect->SetTexture(deviceContext, godraysVolumeResource, volume->lightspaceGodraysTexture);
		effect->Apply(deviceContext, technique, 0);
		// Each thread handles a whole column in depth, hence the single group in z. With g.x = 128
		// and scale.x = 2, 64 columns remain, or 4 groups.
		renderPlatform->DispatchCompute(deviceContext, GroupsToCover(GroupsToCover(g.x, scale.x), kGroupEdge),
										GroupsToCover(GroupsToCover(g.y, scale.y), kGroupEdge), 1);
		// The volumes are released as write targets so that later passes can sample them.
		effect->SetUnorderedAccessView(deviceContext, targetVolumeResource, nullptr);
		effect->SetUnorderedAccessView(deviceContext, lossVolumeResource, nullptr);
		effect->UnbindTextures(deviceContext);
		effect->Unapply(deviceContext);
		// A whole update leaves the volume complete: from now on it may be amortized.
		const bool whole = scale.x == 1 && scale.y == 1;
		if (whole)
			volume->valid = true;
		// An update writes one column in scale.x * scale.y, so a scale of 2 by 3 takes six updates
		// to cover the volume.
		volume->steadyUpdates.Updated(whole, factor, scale.x * scale.y);
		// Partial updates of a volume that has never been filled whole do not stamp it as current.
		if (volume->valid)
			volume->filledFrame = deviceContext.frameNumber;
	}

	// Called again for each pass, after the last write to the per-view block, because the target
	// size differs between passes.
	void AtmosphericsRenderer::ApplyConstantBuffers(DeviceContext &deviceContext)
	{
		effect->SetConstantBuffer(deviceContext, &atmosphericsPerViewConstants);
		effect->SetConstantBuffer(deviceContext, &atmosphericsUniforms);
		effect->SetConstantBuffer(deviceContext, &earthShadowConstants);
	}

	// Draws the map into tempTexture, then builds the volume from it. Render must have sized
	// tempTexture and set the amortization scale beforehand.
	void AtmosphericsRenderer::RenderGodrays(DeviceContext &deviceContext, ScatteringVolume &volume, const int3 &r)
	{
		// The clear stands for the full beam with no diffuse light until the accumulation has
		// written the texels.
		if (EnsureVolume(volume.lightspaceGodraysTexture, r, PixelFormat::RGBA_8_UNORM))
			renderPlatform->ClearTexture(deviceContext, volume.lightspaceGodraysTexture, vec4(1.0f, 0.0f, 1.0f, 1.0f));
		AtmosphericsPerViewConstants &pv = atmosphericsPerViewConstants;
		const uint3 scale = pv.amortizationScale;
		{
			ProfileScope scope(deviceContext, "Godrays");
			pv.godraysGridSize = r;
			pv.targetSize = uint2(uint32_t(r.x), uint32_t(r.y));
			ApplyConstantBuffers(deviceContext);
			effect->SetTexture(deviceContext, cloudTextureResource, cloudShadow.cloudTexture);
			effect->SetTexture(deviceContext, cloudShadowTextureResource, cloudShadow.cloudShadowTexture);
			effect->SetUnorderedAccessView(deviceContext, targetTextureResource, volume.tempTexture);
			effect->Apply(deviceContext, godraysVolumeTechnique, 0);
			renderPlatform->DispatchCompute(deviceContext, GroupsToCover(GroupsToCover(r.x, int(scale.x)), kGroupEdge),
											GroupsToCover(GroupsToCover(r.y, int(scale.y)), kGroupEdge), 1);
			// The map has to be unbound as a target here, because the next pass reads it as a
			// texture.
			effect->SetUnorderedAccessView(deviceContext, targetTextureResource, nullptr);
			effect->Unapply(deviceContext);
			effect->UnbindTextures(deviceContext);
		}
		ProfileScope scope(deviceContext, "Godrays Accumulation");
		// One thread a column of the volume, walking up it.
		pv.targetSize = uint2(uint32_t(r.x), uint32_t(r.y));
		ApplyConstantBuffers(deviceContext);
		effect->SetTexture(deviceContext, cloudTextureResource, cloudShadow.cloudTexture);
		// The clouds' optical depth above each point, for their diffuse light.
		effect->SetTexture(deviceContext, cloudShadowTextureResource, cloudShadow.cloudShadowTexture);
		effect->SetUnorderedAccessView(deviceContext, targetVolumeU8Resource, volume.lightspaceGodraysTexture);
		effect->SetTexture(deviceContext, godraysTextureResource, volume.tempTexture);
		effect->Apply(deviceContext, godraysAccumulationTechnique, 0);
		// Not divided by the amortization scale: every column is rebuilt, even when only part of
		// the map was redrawn.
		renderPlatform->DispatchCompute(deviceContext, GroupsToCover(r.x, kGroupEdge), GroupsToCover(r.y, kGroupEdge), 1);
		effect->SetUnorderedAccessView(deviceContext, targetVolumeU8Resource, nullptr);
		effect->Unapply(deviceContext);
	}
}

// The 2D cloud layer: its effect, textures and constants, the once-a-frame
// detail and coverage passes and the per-view layer passes.
#include "Clouds/Base2DCloudRenderer.h"

#include "Base/RuntimeError.h"
#include "Clouds/CloudGridInterface.h"
#include "Clouds/CloudKeyframer.h"
#include "Clouds/TwoResFramebuffer.h"
#include "Math/Constants.h"
#include "Math/Matrix4x4.h"
#include "Math/RandomNumberGenerator.h"
#include "Platform/CrossPlatform/Effect.h"
#include "Platform/CrossPlatform/EffectLookups.h"
#include "Platform/CrossPlatform/EffectTechnique.h"
#include "Platform/CrossPlatform/EffectTechniqueGroup.h"
#include "Platform/CrossPlatform/InvalidateAndDelete.h"
#include "Platform/CrossPlatform/ProfileScope.h"
#include "Platform/CrossPlatform/ProjectionAnalysis.h"
#include "Platform/CrossPlatform/ProjectionMatrices.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/Texture.h"
#include "Platform/CrossPlatform/ViewStruct.h"
#include "Sky/AtmosphericFormulas.h"
#include "Sky/BaseSkyRenderer.h"
#include "Sky/ScatteringVolume.h"
#include "Sky/SkyInterface.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace vanto::clouds
{
	using crossplatform::DeviceContext;
	using crossplatform::PixelFormat;
	using crossplatform::ProfileScope;
	using crossplatform::Texture;

	namespace
	{
		const vec4 kClearColour(0.5f, 0.5f, 0.2f, 1.0f);

		// Returns true when the texture was made anew and its old contents are gone, which the
		// callers take as the sign to clear, fill or draw it again. A null texture gives false, so
		// callers still have to check the pointer before they use the texture.
		bool Ensure2D(crossplatform::RenderPlatform *r, Texture *t, int width, int length, PixelFormat format, bool computable, bool renderTarget)
		{
			return t && t->ensureTexture2DSizeAndFormat(r, width, length, format, computable, renderTarget, false, 1, 0, true, kClearColour, 1.0f, 0);
		}

	}

	Base2DCloudRenderer::Base2DCloudRenderer(CloudKeyframer *keyframer, base::MemoryInterface *m) : BaseCloudRenderer(keyframer, m) {}

	Base2DCloudRenderer::~Base2DCloudRenderer()
	{
		// The textures and the effect belong to this class. The light table texture that Render
		// binds is not among them and is not released here.
		DeleteTextures();
		delete effect2D;
	}

	void Base2DCloudRenderer::EnsureEffectsAreBuilt(crossplatform::RenderPlatform *r)
	{
		if (r)
			r->EnsureEffectIsBuilt("vanto_clouds_2d", {});
	}

	void Base2DCloudRenderer::DeleteTextures()
	{
		// These are the six textures that RecompileShaders creates; a texture added there has to
		// be added here too.
		crossplatform::InvalidateAndDelete(coverageTexture, rankTexture, imageTexture, noiseTexture, detailTexture, directLightTexture);
	}

	void Base2DCloudRenderer::ReloadShaders()
	{
		// Dropped here as well as in RecompileShaders, which returns before its own delete when
		// there is no render platform.
		delete effect2D;
		effect2D = nullptr;
		RecompileShaders();
	}

	void Base2DCloudRenderer::RestoreDeviceObjects(crossplatform::RenderPlatform *r)
	{
		// The base goes first: ReloadShaders depends on renderPlatform, which nothing in this
		// function sets.
		BaseCloudRenderer::RestoreDeviceObjects(r);
		// The base has restored the static constants with the cube faces' matrices.
		if (r)
		{
			cloud2DConstants.RestoreDeviceObjects(r);
			detail2DConstants.RestoreDeviceObjects(r);
		}
		ReloadShaders();
		// The new textures hold nothing yet. If this stayed true, RenderDetailTexture would leave
		// them undrawn for as long as the sky is cloudless.
		detailRenderedEmpty = false;
		drawnDetail.reset();
	}

	void Base2DCloudRenderer::InvalidateDeviceObjects()
	{
		delete effect2D;
		effect2D = nullptr;
		// The techniques were looked up in the effect just deleted, so no pointer to them may
		// remain.
		cubemapTechnique = quadTechnique = fillTechnique = detailDensityTechnique = detailLightingTechnique = coverageTechnique = coverageRankTechnique = nullptr;
		cloud2DConstants.InvalidateDeviceObjects();
		detail2DConstants.InvalidateDeviceObjects();
		cloudStaticConstants.InvalidateDeviceObjects();
		DeleteTextures();
		drawnDetail.reset();
		// Last, in the reverse order of RestoreDeviceObjects, so that this class lets go of its
		// own objects before the base does.
		BaseCloudRenderer::InvalidateDeviceObjects();
	}

	void Base2DCloudRenderer::RecompileShaders()
	{
		if (!renderPlatform)
			return;
		// An owner recompiles after restoring, which has loaded the effect already.
		delete effect2D;
		effect2D = nullptr;
		// The textures are replaced below, so the record of what was drawn into them no longer
		// holds and the next RenderDetailTexture draws every pass it can.
		drawnDetail.reset();
		renderPlatform->EnsureEffectIsBuilt("vanto_clouds_2d", {});
		effect2D = renderPlatform->CreateEffect("vanto_clouds_2d", crossplatform::EffectDefines());
		// Cleared before the lookup, so that an effect that failed to load leaves null techniques
		// and not ones from the deleted effect.
		cubemapTechnique = quadTechnique = fillTechnique = detailDensityTechnique = detailLightingTechnique = coverageTechnique = coverageRankTechnique = nullptr;
		if (effect2D)
		{
			crossplatform::LookUpTechniques(*effect2D, {{&cubemapTechnique, "clouds_2d_cubemap"}, {&quadTechnique, "clouds_2d_quad"},
														{&fillTechnique, "clouds_2d_fill"}, {&detailDensityTechnique, "detail_density"},
														{&detailLightingTechnique, "detail_lighting"}, {&coverageTechnique, "coverage"},
														{&coverageRankTechnique, "coverage_rank"}});
		}
		cloud2DConstants.RestoreDeviceObjects(renderPlatform);
		detail2DConstants.RestoreDeviceObjects(renderPlatform);
		cloudStaticConstants.RestoreDeviceObjects(renderPlatform);
		// The links are made again on each reload, because they tie the constant buffers to one
		// particular effect object.
		cloud2DConstants.LinkToEffect(effect2D, "Cloud2DConstants");
		detail2DConstants.LinkToEffect(effect2D, "Detail2DConstants");
		cloudStaticConstants.LinkToEffect(effect2D, "CloudStaticConstants");
		DeleteTextures();
		// These are texture objects without a size so far; Ensure2D gives each its size and format
		// when it is first needed. They are created even when the effect is missing, so the update
		// functions find objects to work on.
		for (Texture **t : {&coverageTexture, &rankTexture, &imageTexture, &noiseTexture, &detailTexture, &directLightTexture})
			*t = renderPlatform->CreateTexture("Clouds 2D");
		if (!effect2D)
			return;
		crossplatform::LookUpShaderResources(*effect2D, {
			{&imageTextureResource, "imageTexture"},
			{&noiseTextureResource, "noiseTexture"},
			{&coverageTextureResource, "coverageTexture"},
			{&lossTextureResource, "lossTexture"},
			{&inscatterTextureResource, "inscatterTexture"},
			{&skylightTextureResource, "skylightTexture"},
			{&depthTextureMSResource, "depthTextureMS"},
			{&depthTextureResource, "depthTexture"},
			{&lightTableTextureResource, "lightTableTexture"},
			{&outputTextureResource, "outputTexture"},
			{&volumeLossTextureResource, "volumeLossTexture"},
			{&volumeInscatterTextureResource, "volumeInscatterTexture"},
			{&directLightTextureResource, "directLightTexture"},
		});
		// The test picks the techniques without "fill" in their names: clouds_2d_quad is picked
		// and clouds_2d_fill passed over.
		if (crossplatform::EffectTechniqueGroup *techniques = effect2D->GetTechniqueGroupByName(""))
			techniques->ClearTechniqueOptions([](const std::string &name) { return name.find("fill") == std::string::npos; });
	}

	// The frame's shared work, to be done before Render reads the results. The sizes come first,
	// because the detail passes draw into the coverage and rank textures that
	// EnsureTexturesAreUpToDate prepares. A missing effect is tried again on each call.
	void Base2DCloudRenderer::PreRenderUpdate(DeviceContext &deviceContext, double)
	{
		if (!effect2D)
			RecompileShaders();
		EnsureTexturesAreUpToDate(deviceContext);
		RenderDetailTexture(deviceContext);
		// Only the layer's own draw reads the direct light, and a hidden layer
		// is not drawn: the table (the sky's light for 512 elevations, most of
		// a frame's CPU time) is made again in the frame the layer shows.
		if (cloudKeyframer && cloudKeyframer->IsVisible())
			UpdateDirectLight(deviceContext);
	}

	// Works in two stages, each skipped when nothing has changed: the table of light colours is
	// computed on the CPU, then it is copied to the texture. directLightSky and directLightInputs
	// remember what the table was made from; uploadedDirectLight remembers what the texture holds.
	void Base2DCloudRenderer::UpdateDirectLight(DeviceContext &deviceContext)
	{
		if (!cloudKeyframer || !renderPlatform)
			return;
		const int n = Cloud2DDirectLightTable::kTexels;
		if (skyInterface)
			try
			{
				// A still sky gives the same table (the sky's light at 512
				// elevations): it is made again only when what it is made from moves.
				const float altitudeKm = cloudKeyframer->GetInterpolatedCloudKeyframe().cloudBase;
				const Cloud2DDirectLightInputs inputs = Cloud2DDirectLightInputsOf(*skyInterface, altitudeKm);
				// Another sky object forces a new table even with equal inputs, and so does a
				// table of the wrong size, as on the first call.
				if (directLightSky != skyInterface || !inputs.SameAs(directLightInputs) || directLight.texels.size() != size_t(n))
				{
					// Marked as unmade while the table is being filled. Should the sky throw
					// halfway, directLightSky stays null and the next frame starts over instead of
					// taking a half-filled table as finished.
					directLightSky = nullptr;
					directLightUploadChecked = false;
					MakeCloud2DDirectLightTable(*skyInterface, altitudeKm, directLight);
					directLightSky = skyInterface;
					directLightInputs = inputs;
				}
			}
			catch (const base::RuntimeError &)
			{
				// Before the sky's first update it has no light to give.
				directLight.texels.assign(size_t(n), vec3(0.0f, 0.0f, 0.0f));
				// Set here too, because the inputs may throw before the reset above is reached. A
				// null sky makes the next frame try again, so the black table lasts just until the
				// sky can answer.
				directLightSky = nullptr;
				directLightUploadChecked = false;
			}
		if (directLight.texels.size() != size_t(n))
		{
			// Reached when there is no sky and no table yet: the texture then gets black texels
			// instead of staying undefined.
			directLight.texels.assign(size_t(n), vec3(0.0f, 0.0f, 0.0f));
			directLightUploadChecked = false;
		}
		// One row of n texels. A texture made anew has lost its contents, so it is filled below
		// even if the table itself has not changed.
		const bool madeAnew = Ensure2D(renderPlatform, directLightTexture, n, 1, PixelFormat::RGBA_32_FLOAT, false, false);
		if (!directLightTexture || !directLightTexture->IsValid())
			return;
		// A table already held against the texture's texels, in a texture
		// not made anew, is what the texture holds.
		if (!madeAnew && directLightUploadChecked)
			return;
		// Set before the comparison, since both ways on from here end with the texture equal to
		// the table: either it already was, or it is uploaded now.
		directLightUploadChecked = true;
		std::vector<vec4> texels;
		texels.reserve(size_t(n));
		// The texture format has four channels, so each colour is widened with a fourth value of
		// 0.
		for (const vec3 &t : directLight.texels)
			texels.emplace_back(t.x, t.y, t.z, 0.0f);
		// Each upload takes a staging buffer: a still light uploads nothing.
		if (!madeAnew && texels == uploadedDirectLight)
			return;
		directLightTexture->setTexels(deviceContext, texels.data(), 0, n);
		// Kept as the copy that the next changed table is compared with; moved only after
		// setTexels has read it.
		uploadedDirectLight = std::move(texels);
	}

	void Base2DCloudRenderer::EnsureTexturesAreUpToDate(DeviceContext &deviceContext)
	{
		// No scope: it records GPU work only when the coverage is made anew.
		EnsureCorrectTextureSizes(deviceContext);
		CycleTexturesForward();
	}

	void Base2DCloudRenderer::EnsureCorrectTextureSizes(DeviceContext &deviceContext)
	{
		if (!cloudKeyframer || !renderPlatform)
			return;
		unsigned w = 0, l = 0, h = 0;
		cloudKeyframer->GetGridSize(w, l, h);
		// A grid without an extent cannot size a texture; the textures are left as they are until
		// the keyframer has one.
		if (w == 0 || l == 0)
			return;
		if (Ensure2D(renderPlatform, coverageTexture, int(w), int(l), PixelFormat::R_8_UNORM, true, true))
		{
			// The detail passes may not draw this frame, for instance without an effect, so the
			// new texture is given a defined value of 0 right away.
			renderPlatform->ClearTexture(deviceContext, coverageTexture, vec4(0.0f, 0.0f, 0.0f, 0.0f));
			drawnDetail.reset(); // the coverage is drawn anew
		}
		// The rank holds one of 513 steps: more than eight bits.
		if (Ensure2D(renderPlatform, rankTexture, int(w), int(l), PixelFormat::R_32_FLOAT, false, true))
			drawnDetail.reset();
		// The layer is flat: the height from the keyframer is ignored and the third dimension is
		// held at 1.
		if (gridSize[0] != w || gridSize[1] != l || gridSize[2] != 1)
		{
			gridSize[0] = w;
			gridSize[1] = l;
			gridSize[2] = 1;
		}
	}

	// Gathers the detail passes' constants from the interpolated keyframe and the sky.
	// RenderDetailTexture also compares these values with those of the last drawing to choose its
	// passes, so a constant added here must also be covered by the DetailInputs comparisons, or a
	// change in it would draw nothing.
	void Base2DCloudRenderer::SetDetail2DConstants()
	{
		if (!cloudKeyframer)
			return;
		const CloudKeyframe &kf = cloudKeyframer->GetInterpolatedCloudKeyframe();
		Detail2DConstants &d = detail2DConstants;
		d.edgeNoisePersistence = cloudKeyframer->GetEdgeNoisePersistence();
		d.edgeNoiseOctaves = cloudKeyframer->GetEdgeNoiseOctaves();
		d.fractalAmplitude = kf.fractalAmplitude;
		d.upperDensity = kf.upperDensity;
		if (skyInterface)
			try
			{
				d.directionToLight = skyInterface->GetDirectionToLight();
			}
			catch (const base::RuntimeError &)
			{
				// Before the sky's first update: the light stays where it was.
			}
		// A fractional count above 0 wins, so 2.5 is used as it is; a fractional count of 0 with 3
		// whole octaves gives 3.0.
		d.octaves = kf.fractionalOctaves > 0.0f ? kf.fractionalOctaves : float(kf.octaves);
		d.persistence = kf.persistence;
		d.cloudiness = kf.cloudiness;
		d.diffusivity = kf.diffusivity;
		const int cells = cloudKeyframer->GetCloudGridInterface()->GetNoiseResolution();
		// A frequency of 32 over a resolution of 8 gives 4 texels a cell. A resolution of 0 gives
		// 0 instead of a division by zero.
		d.noiseTexelsPerCell = cells != 0 ? float(cloudKeyframer->GetEdgeNoiseFrequency()) / float(cells) : 0.0f;
		d.cloudShadowStrength = cloudKeyframer->GetCloudShadowStrength();
		d.edgeNoiseTextureSize = float(cloudKeyframer->GetEdgeNoiseTextureSize());
		d.detailScale = 0.75f;
		d.edgeSharpness = kf.edgeSharpness * 5.0f;
	}

	// Draws two chains of textures: noise to density to lit image, and coverage rank to coverage.
	// Within a chain the later pass reads the earlier one's result, so a redrawn first step forces
	// the second, while the two chains can be redrawn independently of each other.
	void Base2DCloudRenderer::RenderDetailTexture(DeviceContext &deviceContext)
	{
		if (!cloudKeyframer || !renderPlatform)
			return;
		const int d = cloudKeyframer->GetEdgeNoiseTextureSize();
		const int n = cloudKeyframer->GetEdgeNoiseFrequency();
		const CloudKeyframe &kf = cloudKeyframer->GetInterpolatedCloudKeyframe();
		bool madeAnew = false;
		// The noise is filled just once for each texture that is made, so its pattern stays still
		// from frame to frame; a changed frequency resizes the texture and brings new noise.
		if (n > 0 && Ensure2D(renderPlatform, noiseTexture, n, n, PixelFormat::RGBA_8_UNORM, false, false))
		{
			madeAnew = true;
			math::RandomNumberGenerator random(memoryInterface);
			std::vector<uint32_t> texels(size_t(n) * size_t(n));
			for (uint32_t &t : texels)
				t = random.IRand(4294967295u);
			noiseTexture->setTexels(deviceContext, texels.data(), 0, int(texels.size()));
		}
		if (d <= 0)
			return;
		// The |= makes both Ensure2D calls run and keeps an earlier true; a short-circuiting ||
		// could leave the second texture without its size.
		madeAnew |= Ensure2D(renderPlatform, detailTexture, d, d, PixelFormat::R_8_UNORM, false, true);
		madeAnew |= Ensure2D(renderPlatform, imageTexture, d, d, PixelFormat::RGBA_8_UNORM, false, true);
		// A cloudless sky is drawn once, so that the textures lose their old clouds, and then
		// skipped until the cloudiness rises again.
		if (kf.cloudiness <= 0.0f && detailRenderedEmpty)
			return;
		if (!effect2D)
			return;
		// Each texture is drawn again only when what it is drawn from changes
		// or it is made anew: while the time moves, the light's direction and
		// the cloudiness move on every frame, and the coverage field's rank,
		// which reads the field 256 times a texel, depends on neither.
		SetDetail2DConstants();
		const Detail2DConstants &k = detail2DConstants;
		// Without valid textures or the rank technique the coverage chain is left out, while
		// density and lighting still go ahead.
		const bool coverage = coverageTexture && coverageTexture->IsValid() && rankTexture && rankTexture->IsValid() && coverageRankTechnique;
		const DetailInputs inputs{k, coverage};
		// True whenever there is no earlier record, which is what keeps the comparisons below from
		// reading an empty drawnDetail. A coverage chain that has become available, or has gone,
		// counts as a fresh start too.
		const bool anew = madeAnew || !drawnDetail || drawnDetail->coverageDrawn != coverage;
		const bool detail = anew || !inputs.SameDetail(*drawnDetail);
		// If the lighting comparison alone fails, detail stays false and this is true, so one pass
		// is drawn instead of four.
		const bool lighting = detail || !inputs.SameLighting(*drawnDetail);
		const bool rank = coverage && (anew || !inputs.SameRank(*drawnDetail));
		const bool covered = coverage && (rank || !inputs.SameCoverage(*drawnDetail));
		if (!lighting && !covered)
			return;
		// The whole record may be replaced although some passes are skipped: the inputs of a
		// skipped pass were found equal, so its texture still matches.
		drawnDetail = inputs;
		ProfileScope scope(deviceContext, "Base2DCloudRenderer::RenderDetailTexture");
		// One full-screen pass into target.
		auto draw = [&](const char *name, Texture *target, crossplatform::EffectTechnique *technique, Texture *image) {
			ProfileScope pass(deviceContext, name);
			target->activateRenderTarget(deviceContext, -1, 0);
			effect2D->SetConstantBuffer(deviceContext, &detail2DConstants);
			// The image slot carries each pass's own input: the noise for the density, the density
			// for the lighting and the rank for the coverage. The rank pass has none.
			effect2D->SetTexture(deviceContext, imageTextureResource, image);
			effect2D->SetTexture(deviceContext, noiseTextureResource, noiseTexture);
			effect2D->Apply(deviceContext, technique, 0);
			renderPlatform->DrawQuad(deviceContext);
			// Released after each pass, because a texture read here can be the render target of a
			// later drawing and must not be bound as both.
			effect2D->UnbindTextures(deviceContext);
			effect2D->Unapply(deviceContext);
			target->deactivateRenderTarget(deviceContext);
		};
		if (detail)
			draw("detail_density", detailTexture, detailDensityTechnique, noiseTexture);
		if (lighting)
			draw("detail_lighting", imageTexture, detailLightingTechnique, detailTexture);
		if (rank)
			draw("coverage_rank", rankTexture, coverageRankTechnique, nullptr);
		if (covered)
			draw("coverage", coverageTexture, coverageTechnique, rankTexture);
		// Remembered after the drawing, so the early return above can apply only once the textures
		// really show a cloudless sky.
		detailRenderedEmpty = kf.cloudiness == 0.0f;
	}

	// Fills the constants that hold for the whole view. Render has to pass its changed copy of the
	// view, since the near plane and the depth parameters are taken from it, and it sets the
	// target sizes, face ranges and amortization itself.
	void Base2DCloudRenderer::SetCloud2DConstants(const crossplatform::ViewStruct &view, float exposure, const vec4 *viewportRegion, const vec4 &integrationFactors)
	{
		if (!cloudKeyframer)
			return;
		const CloudKeyframe &kf = cloudKeyframer->GetInterpolatedCloudKeyframe();
		Cloud2DConstants &c = cloud2DConstants;
		// The order is swapped so that the scale comes first: a region of (0, 0.5, 1, 0.5) becomes
		// (1, 0.5, 0, 0.5).
		if (viewportRegion)
			c.viewportScaleOffset = vec4(viewportRegion->z, viewportRegion->w, viewportRegion->x, viewportRegion->y);
		// A half-angle tangent of 1 is a 90-degree view with no offset, the same projection that
		// Render sets up for the cube faces.
		c.tanHalfFovAndOffset = vec4(1.0f, 1.0f, 0.0f, 0.0f);
		const float w = kf.cloudWidth * 1000.0f;
		// The layer is centred on the origin and then moved by the offsets, which are in metres
		// while width and base are in kilometres. A width of 100 km and an x offset of 5000 put
		// the corner at -50000 + 5000 = -45000.
		c.cloudCornerMetres = vec3(-w / 2.0f + kf.offsetx, -w / 2.0f + kf.offsety, kf.cloudBase * 1000.0f);
		c.cloudWidthMetres = w;
		c.lightAsymmetry = kf.lightAsymmetry;
		c.extinction = kf.extinction * kExtinctionFactor;
		c.cameraPositionMetres = view.cam_pos;
		c.interpolation = cloudKeyframer->GetInterpolation(kf.time).interpolation;
		c.fractalWavelength = kf.fractalWavelength;
		c.fractalWavelength2 = kf.fractalWavelength;
		c.fractalAmplitude = kf.fractalAmplitude;
		// Stays 0 while no fade distance is set, which avoids dividing by zero.
		c.nearOverMaxFade = maxFadeDistanceMetres > 0.0f ? view.frustum.nearZ / maxFadeDistanceMetres : 0.0f;
		c.upperDensity = kf.upperDensity;
		c.depthToLinFadeDistParams = crossplatform::GetDepthToDistanceParameters(view, maxFadeDistanceMetres);
		c.million = 1000000.0f;
		c.maxCloudDistanceMetres = cloudKeyframer->GetMaxCloudDistanceKm() * 1000.0f;
		c.irIntegrationFactors = vec3(integrationFactors.x, integrationFactors.y, integrationFactors.z);
		c.cloudBaseKm = kf.cloudBase;
		c.exposure = exposure;
		if (!skyInterface)
		{
			c.irRadiance = vec3(0.0f, 0.0f, 0.0f);
			return;
		}
		c.lightResponse = vec4(kLightResponseScale * kf.directLight, kLightResponseScale * kf.indirectLight, 0.0f, 0.0f);
		try
		{
			// The sky's answers are gathered in one function so that a single catch covers them;
			// whichever query throws, the three light terms are then set to black together.
			SetCloud2DSkyConstants(c, kf.cloudBase);
		}
		catch (const base::RuntimeError &)
		{
			// Before the sky's first update it has no light to give.
			c.sunIrradiance = c.ambientRadiance = c.irRadiance = vec3(0.0f, 0.0f, 0.0f);
		}
		// Goes with the texels that UpdateDirectLight uploaded: the shader needs the table's
		// lowest elevation to find its place in the row.
		c.directLightMinElevation = directLight.minElevation;
		c.maxFadeDistance = maxFadeDistanceMetres;
		// The sky keeps no scalar for the clouds.
		c.skyScalar = 0.0f;
		c.planetRadiusMetres = kPlanetRadiusMetres;
	}

	// Needs a sky, which the caller has checked, and lets the sky's RuntimeError pass through to
	// the caller. The light, ambient and temperature are asked for at the cloud base, in
	// kilometres, so the whole layer is lit as at its underside.
	void Base2DCloudRenderer::SetCloud2DSkyConstants(Cloud2DConstants &c, float cloudBaseKm)
	{
		const float base = cloudBaseKm;
		c.directionToLight = skyInterface->GetDirectionToLight();
		c.sunIrradiance = skyInterface->GetDirectLight(base);
		const sky::float4 ambient = skyInterface->GetAmbient(base);
		c.ambientRadiance = vec3(ambient.x, ambient.y, ambient.z);
		const sky::float4 ratio = skyInterface->GetMieRayleighRatio();
		c.mieRayleighRatio = vec3(ratio.x, ratio.y, ratio.z);
		c.hazeEccentricity = skyInterface->GetHazeEccentricity();
		const float temperature = skyInterface->GetTemperatureK(base);
		const sky::float4 nm = skyInterface->GetColourWavelengthsNm();
		// The layer's own glow, taken as that of a black body at the air temperature of the cloud
		// base, with one value for each of the three colour wavelengths.
		c.irRadiance = vec3(sky::BlackBodyRadiance(temperature, nm.x), sky::BlackBodyRadiance(temperature, nm.y), sky::BlackBodyRadiance(temperature, nm.z));
	}

	void Base2DCloudRenderer::SetCloud2DMatrices(const crossplatform::ViewStruct &view)
	{
		math::Matrix4x4 viewProj;
		math::Multiply4x4(viewProj, view.view, view.proj);
		cloud2DConstants.viewProj = static_cast<const float *>(viewProj);
		cloud2DConstants.invViewProj = static_cast<const float *>(view.invViewProj);
	}

	// Draws the layer into framebuffer 3 with compute passes, using the textures that
	// PreRenderUpdate has prepared. False means that there was no framebuffer or no keyframe to
	// draw; a missing effect or an invalid target also draws nothing but gives true.
	bool Base2DCloudRenderer::Render(DeviceContext &deviceContext, float exposure, int flags, int, Texture *depthTexture, sky::ScatteringVolume *scatteringVolume,
									 bool, const vec4 *viewportRegion, AmortizationStruct *amortization, TwoResFramebuffer *framebuffer,
									 sky::LocalFadeTextures *fadeTextures)
	{
		if (!framebuffer)
			return false;
		if (!cloudKeyframer || cloudKeyframer->GetNumKeyframes() == 0)
		{
			// With no keyframes the target is emptied, so a layer drawn earlier does not linger in
			// the picture.
			framebuffer->EnsureFramebufferCleared(deviceContext, 3);
			return false;
		}
		// The target is about to be written, so its mark as cleared is taken back.
		framebuffer->SetFramebufferCleared(3, false);
		// The flags are single bits: 1 selects the cube map technique and 2048 the use of depth,
		// so 2049 asks for both.
		const bool cubemap = (flags & 1) != 0;
		const bool useDepth = (flags & 2048) != 0;
		Texture *target = framebuffer->GetFramebuffer(3);
		if (!effect2D || !target || !target->IsValid())
			return true;
		ProfileScope scope(deviceContext, "2DCloudRenderer");
		crossplatform::EffectTechnique *layerTechnique = cubemap ? cubemapTechnique : quadTechnique;

		effect2D->SetTexture(deviceContext, depthTextureResource, nullptr);
		effect2D->SetTexture(deviceContext, imageTextureResource, imageTexture);
		effect2D->SetTexture(deviceContext, noiseTextureResource, noiseTexture);
		effect2D->SetTexture(deviceContext, coverageTextureResource, coverageTexture);
		// The fade textures are optional; binding null also removes what an earlier view left in
		// the slot.
		effect2D->SetTexture(deviceContext, lossTextureResource, fadeTextures ? fadeTextures->lossTexture : nullptr);
		effect2D->SetTexture(deviceContext, inscatterTextureResource, fadeTextures ? fadeTextures->inscatterTexture : nullptr);
		effect2D->SetTexture(deviceContext, skylightTextureResource, fadeTextures ? fadeTextures->skylightTexture : nullptr);
		// A volume still being made holds nothing to read yet.
		const bool useVolume = scatteringVolume && scatteringVolume->valid && scatteringVolume->worldspaceLossTexture &&
							   scatteringVolume->worldspaceLossTexture->IsValid() && scatteringVolume->worldspaceInscatterTexture &&
							   scatteringVolume->worldspaceInscatterTexture->IsValid();
		effect2D->SetTexture(deviceContext, volumeLossTextureResource, useVolume ? scatteringVolume->worldspaceLossTexture : nullptr);
		effect2D->SetTexture(deviceContext, volumeInscatterTextureResource, useVolume ? scatteringVolume->worldspaceInscatterTexture : nullptr);
		// Tells the shader whether the two volume slots hold anything, since they are bound as
		// null when the volume is not ready.
		cloud2DConstants.useScatteringVolume = useVolume ? 1.0f : 0.0f;
		if (scatteringVolume)
			cloud2DConstants.worldToScatteringVolume = scatteringVolume->lightSpaceMatrix;
		// A multisampled depth texture binds only as such: a single-sampled
		// binding of it is not valid. The other slot is cleared of whatever
		// another effect left there.
		const bool multisampled = depthTexture && depthTexture->GetSampleCount() > 0;
		effect2D->SetTexture(deviceContext, depthTextureMSResource, multisampled ? depthTexture : nullptr);
		effect2D->SetTexture(deviceContext, depthTextureResource, multisampled ? nullptr : depthTexture);
		effect2D->SetTexture(deviceContext, lightTableTextureResource, lightTableTexture);
		effect2D->SetTexture(deviceContext, directLightTextureResource, directLightTexture);

		// The view as the layer's cube faces see it: a 90-degree reverse-depth projection.
		crossplatform::ViewStruct view = deviceContext.viewStruct;
		// The changes go into a local copy, so the device context keeps the caller's projection. A
		// quarter turn each way makes the field of view of one cube face.
		view.proj = crossplatform::MakeDepthReversedProjectionMatrix(math::kHalfPiF, math::kHalfPiF, view.frustum.nearZ, view.frustum.farZ);
		// Half of 90 degrees is 45, whose tangent is 1. These fields have to agree with the new
		// projection, because SetCloud2DConstants derives the depth parameters from this view.
		view.frustum.tanHalfHorizontalFov = view.frustum.tanHalfVerticalFov = 1.0f;
		view.frustum.horizontalOffset = view.frustum.verticalOffset = 0.0f;
		view.frustum.reverseDepth = true;

		cloud2DConstants.targetDims = int2(target->GetWidth(), target->GetLength());
		SetCloud2DConstants(view, exposure, viewportRegion, vec4(0.0f, 0.0f, 0.0f, 0.0f));

		uint2 grids[TwoResFramebuffer::kFaces];
		bool anyFace = false;
		for (int face = 0; face < TwoResFramebuffer::kFaces; face++)
		{
			// The range holds the start in x and y and the end in z and w, so the size of the
			// face's area is the difference.
			const int4 r = framebuffer->GetFaceTargetRange(face);
			uint2 grid(uint32_t(r.z - r.x), uint32_t(r.w - r.y));
			// An inverted range wraps round in unsigned arithmetic: 4 - 10 becomes 4294967290,
			// which is greater than the end 4, and the face is taken as empty.
			if (grid.x > uint32_t(r.z))
				grid.x = 0;
			if (grid.y > uint32_t(r.w))
				grid.y = 0;
			grids[face] = grid;
			// One face with an area is enough; if none has one, the dispatches are skipped and
			// just the unbinding at the end is done.
			anyFace = anyFace || grid.x * grid.y != 0;
			cloud2DConstants.faceTargetRanges[face] = uint4(uint32_t(r.x), uint32_t(r.y), uint32_t(r.z), uint32_t(r.w));
		}

		effect2D->SetConstantBuffer(deviceContext, &cloudStaticConstants);
		SetCloud2DMatrices(view);
		effect2D->SetUnorderedAccessView(deviceContext, outputTextureResource, target);
		// Without amortization the cell is a single texel with no jitter, so the layer pass covers
		// every texel of the ranges.
		const crossplatform::int3 scale = amortization ? amortization->GetScale() : crossplatform::int3(1, 1, 1);
		const crossplatform::int3 jitter = amortization ? amortization->GetJitterOffset() : crossplatform::int3(0, 0, 0);
		cloud2DConstants.amortizationScale = int2(scale.x, scale.y);
		cloud2DConstants.jitterOffset = int2(jitter.x, jitter.y);
		cloud2DConstants.zeroOffset = int2(0, 0);
		cloud2DConstants.targetDims2 = uint2(uint32_t(target->GetWidth()), uint32_t(target->GetLength()));
		effect2D->SetConstantBuffer(deviceContext, &cloud2DConstants);

		if (anyFace)
		{
			// A cell larger than one texel leaves texels that the layer pass does not reach, which
			// the fill deals with. Cube map views go without it.
			const bool fill = amortization && amortization->GetAmortization() > 1 && !cubemap;
			// Without a depth texture there is nothing to hide the layer behind.
			const char *passName = depthTexture && (useDepth || cubemap) ? "depth" : "no_depth";
			// Pass 0 is the fill and pass 1 the layer; starting at 1 leaves the fill out. The fill
			// goes first because both write to the same target and the layer's fresh texels must
			// stay.
			for (int i = fill ? 0 : 1; i <= 1; i++)
			{
				// The fill runs a texel an invocation, the layer an amortization
				// cell; each face gets the groups of its own range.
				const unsigned sx = i == 0 ? 1u : unsigned(std::max(scale.x, 1)), sy = i == 0 ? 1u : unsigned(std::max(scale.y, 1));
				// The divisions round up, so a partly covered cell still gets its invocation: a
				// width of 130 in cells of 4 gives (130 + 3) / 4 = 33. An empty face stays at 0.
				FaceDispatch dispatch;
				for (int face = 0; face < TwoResFramebuffer::kFaces; face++)
					dispatch.AddFace(unsigned(face), (grids[face].x + sx - 1) / sx, (grids[face].y + sy - 1) / sy, unsigned(kGroupEdge));
				for (int k = 0; k < 6; k++)
					cloud2DConstants.activeFaces[k] = dispatch.entries[k];
				// Sent again for each pass, because the fill and the layer divide the faces into
				// different numbers of groups.
				effect2D->SetConstantBuffer(deviceContext, &cloud2DConstants);
				effect2D->Apply(deviceContext, i == 0 ? fillTechnique : layerTechnique, passName);
				ProfileScope pass(deviceContext, i == 0 ? "Main" : "Edge");
				renderPlatform->DispatchCompute(deviceContext, int(dispatch.GroupsX()), int(dispatch.GroupsY()), 1);
				effect2D->Unapply(deviceContext);
			}
		}
		// The target is released as an output so that later passes can bind it as a texture to
		// read.
		effect2D->SetUnorderedAccessView(deviceContext, outputTextureResource, nullptr);
		effect2D->UnbindTextures(deviceContext);
		return true;
	}

	void Base2DCloudRenderer::RenderCrossSections(DeviceContext &deviceContext, int x0, int y0, int width, int height)
	{
		// The panel is laid out as four square tiles across and two up; an edge of 0 or less means
		// that there is no room to draw.
		const int s = DebugPanelEdge(width, height, 4, 2);
		if (s <= 0)
			return;
		// The bottom edge of the lower row, 8 pixels above the panel's own; tiles are placed
		// upwards from it.
		const int yb = y0 + height - 8;
		const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f}, black[4] = {0.0f, 0.0f, 0.0f, 0.5f};
		struct Tile
		{
			Texture *texture;
			int x;
			const char *caption;
		};
		// Each column starts one tile and an 8-pixel gap after the last: with an edge of 100 they
		// lie at 8, 116 and 224, and the fourth, drawn below, at 332.
		for (const Tile &t : {Tile{coverageTexture, x0 + 8, "coverage"}, Tile{noiseTexture, x0 + s + 16, "noiseTexture"}, Tile{detailTexture, x0 + 2 * s + 24, "dens"}})
		{
			renderPlatform->DrawTexture(deviceContext, t.x, yb - s, s, s, t.texture, vec4(1.0f, 1.0f, 1.0f, 1.0f), false, 1.0f);
			renderPlatform->Print(deviceContext, t.x, yb - s, t.caption, white, black);
		}
		if (effect2D)
		{
			effect2D->SetTexture(deviceContext, imageTextureResource, imageTexture);
			// The constants are those left by the latest Render, so this tile shows the detail as
			// the last drawn view used it.
			effect2D->SetConstantBuffer(deviceContext, &cloud2DConstants);
			effect2D->SetTexture(deviceContext, lightTableTextureResource, lightTableTexture);
			renderPlatform->DrawQuad(deviceContext, x0 + 3 * s + 32, yb - s, s, s, effect2D, effect2D->GetTechniqueByName("show_detail_texture"), nullptr);
			effect2D->UnbindTextures(deviceContext);
		}
		// The plain lit image goes in the upper row, right above the tile that the effect draws
		// from the same texture.
		renderPlatform->DrawTexture(deviceContext, x0 + 3 * s + 32, yb - 2 * s, s, s, imageTexture, vec4(1.0f, 1.0f, 1.0f, 1.0f), true, 1.0f);
		renderPlatform->Print(deviceContext, x0 + 3 * s + 32, yb - 2 * s, "detail", white, black);
		const CloudKeyframe &kf = cloudKeyframer->GetInterpolatedCloudKeyframe();
		char text[64];
		// The offsets are kept in metres and shown in kilometres: 2500 appears as 2.5000.
		std::snprintf(text, sizeof(text), "offset %4.4f %4.4f", double(kf.offsetx / 1000.0f), double(kf.offsety / 1000.0f));
		renderPlatform->Print(deviceContext, x0 + s, y0 + 12, text, white, black);
		// The direction is turned from radians into degrees for display, so 1.5708 shows as about
		// 90.
		std::snprintf(text, sizeof(text), "spd %4.4f dir %4.4f", double(kf.windSpeed), double(kf.windDirection * 180.0f / 3.14159f));
		renderPlatform->Print(deviceContext, x0 + s, y0 + 24, text, white, black);
	}
}

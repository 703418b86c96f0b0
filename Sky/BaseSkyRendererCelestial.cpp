// BaseSkyRenderer: what lies beyond the atmosphere. The planet's ground
// below the horizon, the cosmic background, the catalogue stars, the sun
// disc, the moon and the planets, each drawn with the effect "sky" on the
// far plane and dimmed by the view's loss; the sun's occlusion query.
#include "Sky/BaseSkyRenderer.h"

#include "Base/Reports.h"
#include "Math/Constants.h"
#include "Platform/CrossPlatform/BaseFramebuffer.h"
#include "Platform/CrossPlatform/DeviceContext.h"
#include "Platform/CrossPlatform/Effect.h"
#include "Platform/CrossPlatform/ProfileScope.h"
#include "Platform/CrossPlatform/Query.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/Texture.h"
#include "Platform/CrossPlatform/ViewMatrices.h"
#include "Sky/AtmosphereInterface.h"
#include "Sky/Celestial.h"
#include "Sky/GroundCloudShadow.h"
#include "Sky/GroundRows.h"
#include "Sky/GroundLight.h"
#include "Sky/MemoryInterfaceArrays.h"
#include "Sky/SkyKeyframer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vanto::sky
{
	using crossplatform::DeviceContext;
	using crossplatform::Texture;
	using crossplatform::ViewStruct;

	namespace
	{
		using math::kPiF;

		// A null texture counts as single-sampled, so callers may ask before they know whether a
		// depth texture exists.
		bool IsMultisampled(const Texture *t)
		{
			return t && t->GetSampleCount() > 1;
		}

		bool ReverseDepth(const ViewStruct &view)
		{
			return view.frustum.reverseDepth;
		}

		// A depth texture without an image (a framebuffer made without a depth
		// format has one on Direct3D) is no depth: binding it is refused, and
		// the pass would read whatever the slot held before.
		bool HasDepth(const Texture *depthTexture)
		{
			return depthTexture && depthTexture->IsValid();
		}

		// The pass by the view's depth convention, or the far-plane test without a depth texture.
		const char *DepthPassName(const ViewStruct &view, const Texture *depthTexture)
		{
			if (!HasDepth(depthTexture))
				return "depth_test";
			// The names carry no sample count: the stars, sun and planets select their
			// multisampled variant by technique, so the same pass names serve both.
			return ReverseDepth(view) ? "reverse_depth" : "forward_depth";
		}

		// The full-screen passes: the host's depth texture by its convention
		// and sample count, or the far-plane test without one.
		const char *QuadPassName(const ViewStruct &view, const Texture *depthTexture)
		{
			if (!HasDepth(depthTexture))
				return "depth_test";
			// Here the multisampled variant is a pass of the same technique, in contrast to
			// DepthPassName. A reverse-depth view with a 4-sample depth texture gives
			// "reverse_depth_msaa".
			if (IsMultisampled(depthTexture))
				return ReverseDepth(view) ? "reverse_depth_msaa" : "forward_depth_msaa";
			return ReverseDepth(view) ? "reverse_depth" : "forward_depth";
		}

		// Samples a pixel of the active colour target (1 for the host's own).
		int TargetSampleCount()
		{
			const crossplatform::TargetsAndViewport *top = crossplatform::BaseFramebuffer::GetFrameBufferStack().top();
			const Texture *t = top ? top->textureTargets[0].texture : nullptr;
			// Without a texture in slot 0 the answer is 1, and the lower limit of 1 keeps a
			// reported count of zero from making the sun's expected area zero in CalcSunOcclusion.
			return t ? std::max(1, t->GetSampleCount()) : 1;
		}

		// Scales x, y and z to unit length and carries w through. A zero vector comes back
		// unchanged instead of dividing by zero, which lets SetConstantsForPlanet still recognise
		// a missing direction.
		vec4 Normalised(const vec4 &v)
		{
			const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
			return l > 0.0f ? vec4(v.x / l, v.y / l, v.z / l, v.w) : v;
		}

		// Copies the 16 elements in the order they stand, without transposing. A caller whose
		// shader needs the other layout has to transpose first, as RenderPointStars does.
		void StoreMatrix(crossplatform::mat4 &out, const math::Matrix4x4 &m)
		{
			for (int i = 0; i < 16; i++)
				out.m[i] = m.m[i];
		}
	}

	// Takes the same branch on HasDepth as the pass name functions, and the two must agree: the
	// "depth_test" pass relies on the fixed-function state set here, the other passes on the
	// texture bound here.
	void BaseSkyRenderer::BindDepth(DeviceContext &deviceContext, const ViewStruct &view, Texture *depthTexture)
	{
		if (!HasDepth(depthTexture))
		{
			// With reversed depth the far plane lies at 0 and nearer surfaces have larger values,
			// so the comparison turns round. Equality has to pass, because the sky is drawn at the
			// far plane itself, where a cleared depth buffer holds the same value.
			renderPlatform->SetStandardRenderState(deviceContext, ReverseDepth(view) ? crossplatform::STANDARD_TEST_DEPTH_GREATER_EQUAL
																				  : crossplatform::STANDARD_TEST_DEPTH_LESS_EQUAL);
			return;
		}
		effect->SetTexture(deviceContext, IsMultisampled(depthTexture) ? depthTextureMSResource : depthTextureResource, depthTexture);
	}

	// Binds the view's loss texture, and its inscatter texture if there is one, and returns
	// whether the loss was bound. It also writes fadesBound and horizonSine into skyConstants, so
	// it must run before the constants are handed to the effect. The fades are looked up by the id
	// of the device context's view, not by a view passed to the caller.
	bool BaseSkyRenderer::BindLossFade(DeviceContext &deviceContext)
	{
		const LocalFadeTextures *fades = GetFadeTextures(deviceContext.viewStruct.view_id);
		const bool bound = fades && fades->lossTexture && fades->lossTexture->IsValid();
		if (bound)
		{
			effect->SetTexture(deviceContext, lossTextureResource, fades->lossTexture);
			if (fades->inscatterTexture && fades->inscatterTexture->IsValid())
				effect->SetTexture(deviceContext, inscTextureResource, fades->inscatterTexture);
		}
		skyConstants.fadesBound = bound ? 1.0f : 0.0f;
		// Every celestial pass binds the fade: the planet's horizon goes with it.
		skyConstants.horizonSine = std::sin(skyKeyframer->GetHorizonElevation(deviceContext.viewStruct.cam_pos.z * 0.001f));
		return bound;
	}

	bool BaseSkyRenderer::LossFadeHoldsTableCells(const DeviceContext &deviceContext, const Texture *first, const Texture *second)
	{
		// Drawn this frame from these two slots at this blend and altitude, a
		// texel a cell: its bilinear read is the slots' trilinear reads
		// blended, one read in place of two. A cubemap's fades are smaller.
		const LocalFadeTextures *fades = GetFadeTextures(deviceContext.viewStruct.view_id);
		// Fades last drawn in another frame are refused, since they may hold another blend or
		// altitude.
		if (!fades || !fades->lossTexture || !fades->lossTexture->IsValid() || fades->lastUsedFrame != deviceContext.frameNumber)
			return false;
		const FadeSource &drawn = fades->source;
		// The fade's source is identified by its two inscatter slots, while the sizes come from
		// the loss tables passed in: table depth against fade width, table length against fade
		// height. Blend and altitude are compared exactly, so skyConstants.interpolation must
		// already hold this frame's value. Any mismatch sends the ground back to reading the two
		// tables.
		return drawn.tables[0] == inscTextures[cycle % kNumSlots] && drawn.tables[1] == inscTextures[(cycle + 1) % kNumSlots] &&
			   first->GetDepth() == drawn.width && first->GetLength() == drawn.height && second->GetDepth() == drawn.width &&
			   second->GetLength() == drawn.height && drawn.interpolation == skyConstants.interpolation &&
			   drawn.altitudeMetres == deviceContext.viewStruct.cam_pos.z;
	}

	void BaseSkyRenderer::RenderGround(DeviceContext &deviceContext, ViewStruct &view, Texture *depthTexture, vec4 viewport, float exposure,
									   const vec3 &albedo)
	{
		// The two neighbouring slots of the ring are the keyframes being blended; the modulo on
		// cycle + 1 wraps the second one back to slot 0 after the last. Both have to be valid,
		// since the shader may read either.
		Texture *first = lossTextures[cycle % kNumSlots], *second = lossTextures[(cycle + 1) % kNumSlots];
		if (!skyKeyframer->IsInitialized() || !first || !second || !first->IsValid() || !second->IsValid())
			return;
		const float altitudeKm = deviceContext.viewStruct.cam_pos.z * 0.001f;
		crossplatform::ProfileScope scope(deviceContext, "RenderGround");
		const AtmosphereInterface *atmosphere = skyKeyframer->GetAtmosphereInterface();
		const GroundLight light = GetGroundLight(*skyKeyframer, albedo);
		// Used twice: by the shader to turn a window position into a direction, and by GroundRows
		// below to find the rows that can show ground.
		crossplatform::MakeInvViewProjMatrix(skyConstants.invViewProj.m, view.view.m, view.proj.m);
		// The order is size first, then offset: the viewport's z and w are its width and height, x
		// and y its corner.
		skyConstants.viewportToTexRegionScaleBias = vec4(viewport.z, viewport.w, viewport.x, viewport.y);
		skyConstants.brightness = exposure;
		skyConstants.forwardDepth = ReverseDepth(view) ? 0.0f : 1.0f;
		skyConstants.colour = vec4(light.sunlight.x, light.sunlight.y, light.sunlight.z, 0.0f);
		skyConstants.lightDirection = vec4(light.toSun.x, light.toSun.y, light.toSun.z, 0.0f);
		// The spare w component carries the planet's radius in kilometres, with 6378 standing in
		// when there is no atmosphere interface.
		skyConstants.groundLight =
			vec4(light.diffuse.x, light.diffuse.y, light.diffuse.z, atmosphere ? atmosphere->GetPlanetRadiusKm() : 6378.0f);
		skyConstants.cameraPosition = vec4(0.0f, 0.0f, altitudeKm * 1000.0f, 0.0f);
		skyConstants.maxFadeDistanceKm = skyKeyframer->GetMaxDistanceKm();
		skyConstants.interpolation = CurrentInterpolation();
		skyConstants.altitudeTexCoord = skyKeyframer->GetAltitudeTexCoord(altitudeKm);
		// Has to come before GroundRows, which reads the horizonSine set here, and before the
		// draw, which uploads the constants.
		BindLossFade(deviceContext);
		effect->SetTexture(deviceContext, fadeTexture1Resource, first);
		effect->SetTexture(deviceContext, fadeTexture2Resource, second);
		// Asked only after interpolation has been set and the fade bound: the test compares that
		// interpolation, and the techniques it selects read the bound fade in place of the two
		// tables.
		const bool fromFade = LossFadeHoldsTableCells(deviceContext, first, second);
		Texture *shadowMap = cloudShadow.cloudShadowTexture && cloudShadow.cloudShadowTexture->IsValid() ? cloudShadow.cloudShadowTexture : nullptr;
		// A copy, so that an invalid map can be replaced by null for the constants without
		// changing the cloudShadow the renderer holds.
		clouds::CloudShadowStruct cast = cloudShadow;
		cast.cloudShadowTexture = shadowMap;
		// Assigning through the base reference replaces the constants alone and leaves the rest of
		// the derived object, which is later passed to SetConstantBuffer, as it was.
		static_cast<GroundShadowConstants &>(groundShadowConstants) = MakeGroundShadowConstants(cast, view.cam_pos, light.toSun);
		// Chosen by what the shader reads: the technique without the map's
		// reads only while the constants say no layer casts a shadow.
		const bool shadowed = groundShadowConstants.groundCloudShadow > 0.5f;
		// Indexed by the two flags as 0 or 1: a usable fade with no shadow, [1][0], gives
		// "ground_from_fade_unshadowed". The names must match techniques in the effect, or nothing
		// is drawn.
		const char *const techniques[2][2] = {{"ground_unshadowed", "ground"}, {"ground_from_fade_unshadowed", "ground_from_fade"}};
		crossplatform::EffectTechnique *technique = effect->GetTechniqueByName(techniques[fromFade][shadowed]);
		if (!technique)
			return;
		effect->SetConstantBuffer(deviceContext, &groundShadowConstants);
		if (shadowMap)
			effect->SetTexture(deviceContext, "cloudShadowTexture", shadowMap);
		// Only the rows that can show ground: the shader finds each pixel's
		// direction from its window position and the whole viewport's
		// region, which stay as they are.
		const crossplatform::Viewport whole = renderPlatform->GetViewport(deviceContext, 0);
		const RowRange rows = GroundRows(skyConstants.invViewProj.m, int(viewport.z), int(viewport.w), skyConstants.horizonSine);
		// With no ground in view nothing is drawn. The textures bound above are released here
		// because DrawFarPlaneQuad, which otherwise does so, is not reached.
		if (rows.Empty())
		{
			effect->UnbindTextures(deviceContext);
			return;
		}
		// Starts from the whole viewport so that its other values are kept, and narrows the rows.
		// The end row is exclusive: with viewport.y at 0 and rows 400 to 1080, the band begins at
		// 400 and is 680 high.
		crossplatform::Viewport band = whole;
		band.y = int(viewport.y) + rows.first;
		band.h = rows.end - rows.first;
		renderPlatform->SetViewports(deviceContext, 1, &band);
		DrawFarPlaneQuad(deviceContext, view, depthTexture, technique, QuadPassName(view, depthTexture));
		// The viewport is device state and outlasts this call; left narrowed, it would cut later
		// draws down to the ground's band.
		renderPlatform->SetViewports(deviceContext, 1, &whole);
	}

	// The common last step of the full-screen passes and the sun. Constants and the pass's own
	// textures must be set beforehand, since skyConstants is handed over here as it stands.
	// Afterwards the textures are unbound, so callers have to bind theirs again for each draw.
	void BaseSkyRenderer::DrawFarPlaneQuad(DeviceContext &deviceContext, const ViewStruct &view, Texture *depthTexture,
										   crossplatform::EffectTechnique *technique, const char *pass)
	{
		BindDepth(deviceContext, view, depthTexture);
		effect->Apply(deviceContext, technique, pass);
		effect->SetConstantBuffer(deviceContext, &skyConstants);
		renderPlatform->DrawQuad(deviceContext);
		effect->UnbindTextures(deviceContext);
		effect->Unapply(deviceContext);
	}

	// The last parameter is unnamed because the caller's exposure is not used: the brightness
	// comes from the keyframer alone.
	void BaseSkyRenderer::RenderCosmicBackground(DeviceContext &deviceContext, ViewStruct &view, Texture *depthTexture, vec4 viewport, float)
	{
		if (!effect || !renderPlatform || !skyKeyframer || !backgroundTechnique)
			return;
		// A texture supplied from outside takes precedence; the renderer's own, created on first
		// need from the keyframer's file name, is used only without one.
		Texture *texture = externalBackgroundTexture;
		if (!texture)
		{
			// A texture made from its file now is drawn from the next call on.
			if (!backgroundTexture && !skyKeyframer->GetBackgroundTexture().empty())
			{
				backgroundTexture = renderPlatform->CreateTexture(skyKeyframer->GetBackgroundTexture().c_str());
				return;
			}
			texture = backgroundTexture;
		}
		if (!texture || !texture->IsValid())
			return;
		const float brightness = skyKeyframer->GetCurrentBackgroundBrightness();
		// Too faint to matter, so the full-screen pass is saved.
		if (brightness < 0.005f)
			return;
		crossplatform::ProfileScope scope(deviceContext, "RenderCosmicBackground");
		// Galactic directions to the equatorial frame, then the sky's rotation to the world.
		math::Matrix4x4 world;
		math::Multiply4x4(world, GalacticToEquatorial(), skyKeyframer->GetInterpolatedSkyRotation());
		crossplatform::MakeCentredWorldViewProjMatrix(skyConstants.worldViewProj.m, world.m, view.view.m, view.proj.m);
		// The inverse includes the world matrix, unlike in the other passes: a window position
		// goes straight back to a galactic direction, the frame in which the background is looked
		// up.
		crossplatform::MakeInvWorldViewProjMatrix(skyConstants.invViewProj.m, world.m, view.view.m, view.proj.m);
		StoreMatrix(skyConstants.reservedMatrix, world);
		skyConstants.brightness = brightness;
		skyConstants.forwardDepth = ReverseDepth(view) ? 0.0f : 1.0f;
		skyConstants.viewportToTexRegionScaleBias = vec4(viewport.z, viewport.w, viewport.x, viewport.y);
		BindLossFade(deviceContext);
		effect->SetTexture(deviceContext, "backgroundTexture", texture);
		DrawFarPlaneQuad(deviceContext, view, depthTexture, backgroundTechnique, QuadPassName(view, depthTexture));
	}

	// Rebuilds the star array and its device buffer from the catalogue. The old ones are released
	// and the count cleared first, so every early return leaves an empty state that
	// RenderPointStars takes as nothing to draw.
	void BaseSkyRenderer::UpdateStarBuffer()
	{
		starsBuffer.InvalidateDeviceObjects();
		MemoryInterfaceFree(starData, memoryInterface);
		starData = nullptr;
		numStars = 0;
		if (!skyKeyframer)
			return;
		const StarCatalogue &catalogue = skyKeyframer->GetStarCatalogue();
		const int n = catalogue.GetNumVisibleStars();
		if (n <= 0)
			return;
		// The array comes from memoryInterface and must go back through MemoryInterfaceFree with
		// the same interface, as at the top of this method.
		starData = static_cast<vec4 *>(MemoryInterfaceAllocate(sizeof(vec4) * size_t(n), memoryInterface));
		if (!starData)
			return;
		for (int i = 0; i < n; i++)
			starData[i] = StarElement(catalogue.GetVisibleStar(i));
		// Set only once the array is filled, so a count above zero implies that star data exists.
		// After a failed allocation starData stays null and the next star draw tries again.
		numStars = n;
		starsBuffer.RestoreDeviceObjects(renderPlatform, n, false, true, starData);
	}

	// Draws the visible stars as one triangle each. The result is true on every path, including
	// those that draw nothing, so it doesn't tell whether stars appeared.
	bool BaseSkyRenderer::RenderPointStars(DeviceContext &deviceContext, ViewStruct &view, Texture *depthTexture, vec4 viewport,
										   float brightness, float pointSize)
	{
		if (!effect || !starsTechnique || !renderPlatform || !skyKeyframer)
			return true;
		brightness *= skyKeyframer->GetCurrentStarBrightness();
		if (brightness < minimumStarBrightness)
			return true;
		crossplatform::ProfileScope scope(deviceContext, "RenderPointStars");
		const math::Matrix4x4 rotation = skyKeyframer->GetInterpolatedSkyRotation();
		// The star shader multiplies column vectors: the row-major product as it stands.
		float transposed[16];
		crossplatform::MakeCentredWorldViewProjMatrix(transposed, rotation.m, view.view.m, view.proj.m);
		math::Matrix4x4 product;
		math::Matrix4x4(transposed).Transpose(product);
		StoreMatrix(skyConstants.worldViewProj, product);
		crossplatform::MakeInvViewProjMatrix(skyConstants.invViewProj.m, view.view.m, view.proj.m);
		const crossplatform::Viewport vp = renderPlatform->GetViewport(deviceContext, 0);
		// Turns the point size into fractions of the viewport's width and height, which keeps
		// stars from stretching with its shape. A size of 4 on 1920 by 1080 gives about 0.0021 and
		// 0.0037. The lower limit of 1 guards the division for an empty viewport.
		skyConstants.starPointSize = crossplatform::vec2(pointSize / float(std::max(vp.w, 1)), pointSize / float(std::max(vp.h, 1)));
		skyConstants.viewportToTexRegionScaleBias = vec4(viewport.z, viewport.w, viewport.x, viewport.y);
		skyConstants.brightness = brightness;
		skyConstants.forwardDepth = ReverseDepth(view) ? 0.0f : 1.0f;
		BindLossFade(deviceContext);
		const bool ms = IsMultisampled(depthTexture);
		if (HasDepth(depthTexture))
			effect->SetTexture(deviceContext, ms ? depthTextureMSResource : depthTextureResource, depthTexture);
		effect->Apply(deviceContext, ms ? "stars_msaa" : "stars", DepthPassName(view, depthTexture));
		effect->SetConstantBuffer(deviceContext, &skyConstants);
		// The buffer is built on demand: when there is no array yet, when the number of visible
		// stars differs from the one uploaded, or when the device buffer is empty.
		if (!starData || numStars != skyKeyframer->GetStarCatalogue().GetNumVisibleStars() || starsBuffer.GetCount() == 0)
			UpdateStarBuffer();
		if (numStars > 0)
		{
			// The shader builds each star from its vertex index and the buffer.
			crossplatform::Buffer *const none[1] = {nullptr};
			renderPlatform->SetVertexBuffers(deviceContext, 0, 1, none);
			starsBuffer.Apply(deviceContext, effect, "starsSB");
			BindDepth(deviceContext, view, depthTexture);
			renderPlatform->SetTopology(deviceContext, crossplatform::Topology::TRIANGLELIST);
			// Three vertices a star, so 5000 stars make 15000 vertices without any vertex buffer.
			renderPlatform->Draw(deviceContext, 3 * numStars, 0);
		}
		effect->UnbindTextures(deviceContext);
		effect->Unapply(deviceContext);
		return true;
	}

	// Fills the constants shared by the sun, the moon, the planets and the occlusion query. A zero
	// direction returns false before anything is written, leaving the previous object's values in
	// place, so the caller must not draw. Brightness and the fade values are not set here.
	bool BaseSkyRenderer::SetConstantsForPlanet(SkyConstants &constants, const ViewStruct &view, const vec4 &direction, float radius,
												float discBrightness, const vec4 &colour, const vec4 &toSun, const vec4 &viewport)
	{
		const vec3 d(direction.x, direction.y, direction.z);
		if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f)
		{
			VANTO_WARN << "No direction for planet" << std::endl;
			return false;
		}
		const math::Matrix4x4 o = PlanetOrientation(d);
		// The sun in the planet's local axes: the rows of o are those axes.
		const vec4 sun = Normalised(toSun);
		// Each component is the dot product of the sun's direction with one row of the
		// orientation, which turns it from world to local axes without an inverse, as the rows are
		// perpendicular unit axes. The w of 0 marks a direction.
		constants.lightDirection = vec4(sun.x * o.m[0] + sun.y * o.m[1] + sun.z * o.m[2], sun.x * o.m[4] + sun.y * o.m[5] + sun.z * o.m[6],
										sun.x * o.m[8] + sun.y * o.m[9] + sun.z * o.m[10], 0.0f);
		crossplatform::MakeWorldViewProjMatrix(constants.worldViewProj.m, o.m, view.view.m, view.proj.m);
		crossplatform::MakeInvViewProjMatrix(constants.invViewProj.m, view.view.m, view.proj.m);
		constants.colour = colour;
		constants.forwardDepth = ReverseDepth(view) ? 0.0f : 1.0f;
		constants.viewportToTexRegionScaleBias = vec4(viewport.z, viewport.w, viewport.x, viewport.y);
		constants.radiusRadians = radius;
		constants.discBrightness = discBrightness;
		return true;
	}

	// The view parameter is unnamed and unused: matrices and depth convention come from the device
	// context's view, the same one BindLossFade looks up.
	void BaseSkyRenderer::RenderSun(DeviceContext &deviceContext, ViewStruct &, Texture *depthTexture, vec4 viewport, float brightness)
	{
		if (!effect || !renderPlatform || !skyKeyframer || !skyKeyframer->GetAtmosphereInterface())
			return;
		const float r = skyKeyframer->GetAtmosphereInterface()->GetSunRadiusArcMinutes();
		if (r <= 0.0f)
			return;
		const SunDisc disc = CalcSunDisc(skyKeyframer->GetSunIrradiance(), skyKeyframer->GetMaxSunRadiance(), skyKeyframer->GetAdjustSunRadius());
		const vec3 d = skyKeyframer->GetDirectionToSun();
		// Arc minutes to degrees to radians, after the disc's own scale. With a scale of 1, 16 arc
		// minutes are 0.267 degrees or about 0.00465 radians.
		const float radius = disc.radiusScale * r / 60.0f * kPiF / 180.0f;
		// Skips the sun once its centre is well below the horizontal, with a margin of four radii.
		// For a radius of 0.00465 that is an elevation under about -0.069 radians, near -3.9
		// degrees. The clamp matters because rounding can push d.z just past 1, where asin gives
		// NaN and the comparison would fail.
		if (std::asin(std::clamp(d.z, -1.0f, 1.0f)) + 4.0f * radius < -0.05f)
			return;
		crossplatform::ProfileScope scope(deviceContext, "RenderSun");
		const ViewStruct &view = deviceContext.viewStruct;
		const vec4 toSun(d.x, d.y, d.z, 0.0f);
		if (!SetConstantsForPlanet(skyConstants, view, toSun, radius, 4.0f, disc.colour, toSun, viewport))
			return;
		skyConstants.sunDiscBrightness = disc.discBrightness;
		// Depends on the format of the target bound at this moment, so it is worked out at each
		// draw and not kept.
		skyConstants.sunDiscClamp = SunDiscTargetClamp(crossplatform::BaseFramebuffer::GetCurrentTargetFormat(), disc.discBrightness, brightness);
		skyConstants.brightness = brightness;
		BindLossFade(deviceContext);
		const bool ms = IsMultisampled(depthTexture);
		crossplatform::EffectTechnique *technique = ms ? sunMsaaTechnique : sunTechnique;
		if (!technique)
			return;
		DrawFarPlaneQuad(deviceContext, view, depthTexture, technique, DepthPassName(view, depthTexture));
	}

	void BaseSkyRenderer::RenderPlanets(DeviceContext &deviceContext, ViewStruct &view, Texture *depthTexture, vec4 viewport, float brightness)
	{
		if (!skyKeyframer)
			return;
		// The moon is kept as an ordinary entry among the planets. Its direction, size and colour
		// are refreshed from the keyframer here, before the loop draws it with the rest; without
		// an atmosphere interface the last size stays.
		if (moonEnabled)
		{
			const vec3 toMoon = skyKeyframer->GetDirectionToMoon();
			const float direction[3] = {toMoon.x, toMoon.y, toMoon.z};
			SetPlanetDirection(moonIndex, direction);
			if (const AtmosphereInterface *atmosphere = skyKeyframer->GetAtmosphereInterface())
				SetPlanetApparentSize(moonIndex, atmosphere->GetMoonRadiusArcMinutes() * 3.14159f / 180.0f / 60.0f);
			vec3 c = skyKeyframer->GetMoonIrradiance();
			const float length = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
			// Limits the irradiance to a length of 10 while keeping its hue, and applies
			// brightness after the limit. An irradiance of (12, 16, 0) has length 20, so at
			// brightness 1 the scale is 0.5 and the colour (6, 8, 0).
			const float scale = (length > 10.0f ? 10.0f / length : 1.0f) * brightness;
			const float colour[3] = {c.x * scale, c.y * scale, c.z * scale};
			SetPlanetColour(moonIndex, colour);
		}
		for (const auto &entry : planets)
		{
			const PlanetStruct &p = entry.second;
			RenderPlanet(deviceContext, view, p.texture, depthTexture, viewport, p.apparentRadius, p.direction, p.colour, p.doLighting);
		}
	}

	void BaseSkyRenderer::RenderPlanet(DeviceContext &deviceContext, ViewStruct &, Texture *texture, Texture *depthTexture, vec4 viewport,
									   float apparentRadius, const vec4 &direction, const vec4 &colour, bool doLighting)
	{
		if (!effect || !renderPlatform || !skyKeyframer)
			return;
		crossplatform::ProfileScope scope(deviceContext, "RenderPlanet");
		const ViewStruct &view = deviceContext.viewStruct;
		const vec3 sun = skyKeyframer->GetDirectionToSun();
		// A planet without a direction is not drawn (the constants would be another object's).
		if (!SetConstantsForPlanet(skyConstants, view, Normalised(direction), apparentRadius, 1.0f,
								   vec4(colour.x, colour.y, colour.z, 1.0f), vec4(sun.x, sun.y, sun.z, 0.0f), viewport))
			return;
		const bool textured = texture && texture->IsValid();
		// The last matching choice wins: an unlit body replaces the choice made by texture, and a
		// multisampled depth texture replaces both.
		crossplatform::EffectTechnique *technique = textured ? planetTechnique : planetUntexturedTechnique;
		if (!doLighting)
			technique = flareTechnique;
		if (IsMultisampled(depthTexture))
			technique = planetMsaaTechnique;
		if (!technique)
			return;
		BindLossFade(deviceContext);
		BindDepth(deviceContext, view, depthTexture);
		if (textured)
			effect->SetTexture(deviceContext, flareTextureResource, texture);
		effect->Apply(deviceContext, technique, DepthPassName(view, depthTexture));
		effect->SetConstantBuffer(deviceContext, &skyConstants);
		renderPlatform->SetTopology(deviceContext, crossplatform::Topology::TRIANGLESTRIP);
		renderPlatform->DrawQuad(deviceContext);
		effect->UnbindTextures(deviceContext);
		effect->Unapply(deviceContext);
	}

	// Draws the sun's disc inside a sample-counting query and compares the count with the disc's
	// expected area. The hidden share is then combined with the occlusion the caller already
	// knows.
	float BaseSkyRenderer::CalcSunOcclusion(DeviceContext &deviceContext, float occlusion)
	{
		// Stored first, so that each early return reports the caller's own occlusion.
		sunOcclusion = occlusion;
		if (!effect || !sunQueryTechnique || !renderPlatform || !skyKeyframer || !skyKeyframer->GetAtmosphereInterface())
			return sunOcclusion;
		const ViewStruct &view = deviceContext.viewStruct;
		const vec3 d = skyKeyframer->GetDirectionToSun();
		const float radius = skyKeyframer->GetAtmosphereInterface()->GetSunRadiusArcMinutes() / 60.0f * kPiF / 180.0f;
		const vec4 toSun(d.x, d.y, d.z, 0.0f);
		if (!SetConstantsForPlanet(skyConstants, view, toSun, radius, 1.0f, vec4(1.0f, 1.0f, 1.0f, 1.0f), toSun, vec4(1.0f, 1.0f, 1.0f, 1.0f)))
			return sunOcclusion;
		if (sunQuery)
			sunQuery->Begin(deviceContext);
		// The query works through the fixed-function depth test against the bound depth buffer:
		// samples behind nearer surfaces fail and are not counted.
		renderPlatform->SetStandardRenderState(deviceContext, ReverseDepth(view) ? crossplatform::STANDARD_TEST_DEPTH_GREATER_EQUAL
																			  : crossplatform::STANDARD_TEST_DEPTH_LESS_EQUAL);
		effect->Apply(deviceContext, sunQueryTechnique, 0);
		effect->SetConstantBuffer(deviceContext, &skyConstants);
		renderPlatform->DrawQuad(deviceContext);
		effect->Unapply(deviceContext);
		if (sunQuery)
			sunQuery->End(deviceContext);
		const crossplatform::Viewport vp = renderPlatform->GetViewport(deviceContext, 0);
		// The disc's radius in pixels. Half the angle with the full width is, for so small an
		// angle, the same as the full angle with half the width. For 0.00465 radians, a width of
		// 1920 and a projection scale of 1 this is about 4.5 pixels, an area near 63, or 251
		// samples with four a pixel.
		const float p = std::tan(skyConstants.radiusRadians / 2.0f) * float(vp.w) * view.proj.m[0];
		// The query counts samples: a multisampled target has several a pixel.
		const float area = kPiF * p * p * float(TargetSampleCount());
		// The query answers some frames later: until a count arrives the sun
		// counts as hidden, then the latest count holds.
		uint64_t samples = 0;
		// When no result is ready sunHidden keeps its value. A count of 94 against an area of 251
		// gives about 0.63 hidden. Rasterising can cover slightly more than the computed circle,
		// hence the floor at 0; an area of zero counts as fully hidden.
		if (sunQuery && sunQuery->GetData(deviceContext, &samples, sizeof(samples)))
			sunHidden = area > 0.0f ? std::max(0.0f, 1.0f - float(samples) / area) : 1.0f;
		// The visible shares multiply, so neither source can cancel the other: 0.5 from the caller
		// and 0.5 from the query leave a quarter visible, an occlusion of 0.75.
		sunOcclusion = 1.0f - (1.0f - occlusion) * (1.0f - sunHidden);
		return sunOcclusion;
	}
}

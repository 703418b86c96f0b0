/*
 * Draws a light's flare as one quad at the light and one for each artifact, all with the same
 * effect pass. RestoreDeviceObjects has to come before Render, since it creates the effect and the
 * textures. Render fades the stored visibility, lets LensFlare place the artifacts, then for each
 * sprite binds a texture, fills opticsConstants and draws. Visibility carries over from draw to
 * draw, so views drawn with one renderer share a single fade.
 */
#include "Sky/OpticsRenderer.h"

#include "Base/DeleteAndNull.h"
#include "Platform/CrossPlatform/DeviceContext.h"
#include "Platform/CrossPlatform/Effect.h"
#include "Platform/CrossPlatform/InvalidateAndDelete.h"
#include "Platform/CrossPlatform/ProfileScope.h"
#include "Platform/CrossPlatform/ProjectionAnalysis.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/Texture.h"
#include "Platform/CrossPlatform/ViewMatrices.h"
#include "Sky/Celestial.h"

#include <algorithm>

namespace vanto::sky
{
	namespace
	{
		// The share of the way to the target visibility taken each draw: one third.
		constexpr float kSmoothing = 1.0f - 1.0f / (1.0f + 0.1f * 5.0f);
		// The flare's sprite against the light's radiance, and the artifacts' against the sprite's.
		constexpr float kFlareBrightness = 0.05f;
		// At full visibility an artifact gets 0.05 * 0.25 = 0.0125 of the light's colour.
		constexpr float kArtifactBrightness = 0.25f;

		void Store(crossplatform::mat4 &out, const math::Matrix4x4 &m)
		{
			for (int i = 0; i < 16; i++)
				out.m[i] = m.m[i];
		}
	}

	OpticsRenderer::OpticsRenderer(base::MemoryInterface *memory) : memoryInterface(memory)
	{
	}

	OpticsRenderer::~OpticsRenderer()
	{
		// A virtual call in a destructor runs this class's version, so a derived class has to
		// release its own objects itself.
		InvalidateDeviceObjects();
	}

	void OpticsRenderer::RestoreDeviceObjects(crossplatform::RenderPlatform *r)
	{
		renderPlatform = r;
		crossplatform::InvalidateAndDelete(flareTexture);
		if (renderPlatform)
			flareTexture = renderPlatform->CreateTexture(flareTextureName.c_str());
		opticsConstants.RestoreDeviceObjects(renderPlatform);
		RecompileShaders();
		// The old textures go before assign overwrites their pointers; the new list has one slot
		// per type in use.
		for (crossplatform::Texture *&t : artifactTextures)
			crossplatform::InvalidateAndDelete(t);
		artifactTextures.assign(size_t(lensFlare.GetNumArtifactTypes()), nullptr);
		if (renderPlatform)
			for (size_t i = 0; i < artifactTextures.size(); i++)
				artifactTextures[i] = renderPlatform->CreateTexture((lensFlare.GetTypeName(int(i)) + ".png").c_str());
		RecompileShaders();
	}

	void OpticsRenderer::RecompileShaders()
	{
		if (!renderPlatform)
			return;
		delete effect;
		effect = renderPlatform->CreateEffect("optics", {});
		// The technique and the constant block's link belonged to the effect just replaced, so
		// both are made anew.
		flareTechnique = effect ? effect->GetTechniqueByName("vanto_flare") : nullptr;
		if (effect)
			opticsConstants.LinkToEffect(effect, "OpticsConstants");
	}

	void OpticsRenderer::DeleteTextures()
	{
		crossplatform::InvalidateAndDelete(flareTexture);
		for (crossplatform::Texture *&t : artifactTextures)
			crossplatform::InvalidateAndDelete(t);
		artifactTextures.clear();
	}

	void OpticsRenderer::InvalidateDeviceObjects()
	{
		opticsConstants.InvalidateDeviceObjects();
		base::DeleteAndNull(effect);
		flareTechnique = nullptr;
		DeleteTextures();
		renderPlatform = nullptr;
	}

	void OpticsRenderer::EnsureEffectsAreBuilt(crossplatform::RenderPlatform *r)
	{
		if (r)
			r->EnsureEffectIsBuilt("optics", {});
	}

	void OpticsRenderer::SetSpriteConstants(const crossplatform::ViewStruct &view, const math::Vector3 &direction, const float colour[3],
											float radius)
	{
		// This only fills the block; the caller passes it to SetConstantBuffer afterwards, before
		// the quad is drawn.
		const math::Matrix4x4 frame = PlanetOrientation(crossplatform::vec3(direction.x, direction.y, direction.z));
		crossplatform::MakeWorldViewProjMatrix(opticsConstants.worldViewProj.m, frame.m, view.view.m, view.proj.m);
		opticsConstants.colour = crossplatform::vec4(colour[0], colour[1], colour[2], visibility);
		math::Matrix4x4 t, inverse;
		view.view.Transpose(t);
		Store(opticsConstants.view, t);
		view.proj.Inverse(inverse);
		inverse.Transpose(t);
		Store(opticsConstants.invProj, t);
		crossplatform::MakeInvViewProjMatrix(opticsConstants.invViewProj.m, view.view.m, view.proj.m);
		opticsConstants.direction = crossplatform::vec3(direction.x, direction.y, direction.z);
		opticsConstants.radius = radius;
		opticsConstants.depthToDistanceParams = crossplatform::GetDepthToDistanceParameters(view, 10000.0f);
		opticsConstants.flareConstant1 = 0.1f;
		opticsConstants.flareConstant2 = 6.25f;
		opticsConstants.reserved0 = opticsConstants.reserved1 = 0.0f;
	}

	void OpticsRenderer::Render(crossplatform::DeviceContext &deviceContext, float targetVisibility, const float *lightDirection,
								const float *lightColour)
	{
		// Leaving before StoreRenderState keeps store and restore paired, and the fade stays where
		// it was.
		if (!effect || !flareTechnique || !renderPlatform || !lightDirection || !lightColour)
			return;
		crossplatform::ProfileScope scope(deviceContext, "Lens Flare");
		renderPlatform->StoreRenderState(deviceContext);
		// From 0 with a target of 1, successive draws give about 0.33, 0.56 and 0.70. The step
		// counts draws, not time.
		visibility = std::min(1.0f, visibility * (1.0f - kSmoothing) + targetVisibility * kSmoothing);
		const crossplatform::ViewStruct &view = deviceContext.viewStruct;
		float look[3];
		crossplatform::GetCameraPosVector(view.view.m, nullptr, look, nullptr);
		math::Vector3 light(lightDirection[0], lightDirection[1], lightDirection[2]);
		// The cone test in UpdateCamera needs a unit vector: a light of length 2 at 60 degrees
		// would give a dot product of 1 and pass.
		light.Normalise();
		lensFlare.UpdateCamera(math::Vector3(look), light);
		// Outside the cone this clears the stored value too, so a returning light fades in from 0.
		visibility *= lensFlare.GetStrength();
		float colour[3];
		for (int i = 0; i < 3; i++)
			colour[i] = lightColour[i] * visibility * kFlareBrightness;
		if (visibility > 0.0f)
		{
			effect->SetTexture(deviceContext, "flareTexture", flareTexture);
			// Visibility scales both colour and size: at 0.5 the sprite has half its radius, 0.087
			// rather than 0.175 radians.
			SetSpriteConstants(view, light, colour, flareAngularSize * visibility);
			effect->SetConstantBuffer(deviceContext, &opticsConstants);
			effect->Apply(deviceContext, flareTechnique, 0);
			renderPlatform->DrawQuad(deviceContext);
			for (float &c : colour)
				c *= kArtifactBrightness;
			for (int i = 0; i < lensFlare.GetNumArtifacts(); i++)
			{
				const int type = lensFlare.GetArtifactType(i);
				effect->SetTexture(deviceContext, "flareTexture", type < int(artifactTextures.size()) ? artifactTextures[size_t(type)] : nullptr);
				SetSpriteConstants(view, lensFlare.GetArtifactDirection(i), colour, flareAngularSize * lensFlare.GetArtifactSize(i) * visibility);
				effect->SetConstantBuffer(deviceContext, &opticsConstants);
				// The pass is still applied from the first sprite; Reapply follows the new texture
				// and constants so that this quad uses them.
				effect->Reapply(deviceContext);
				renderPlatform->DrawQuad(deviceContext);
			}
			effect->UnbindTextures(deviceContext);
			effect->Unapply(deviceContext);
		}
		renderPlatform->RestoreRenderState(deviceContext);
	}
}

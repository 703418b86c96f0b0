#pragma once
// Draws the lens flare of a bright light with the effect "optics": a
// camera-facing sprite at the light ("SunFlare.png") and the lens flare's
// artifacts along the line from the light through the centre of the view,
// each with the sprite of its type ("<type name>.png"). The flare fades in
// and out over a few draws and vanishes when the light leaves the 45-degree
// cone about the look direction. The frame owner's direct path draws it for
// the sun after the sky, with the sunlight at the camera.
//
// Life cycle: construct, RestoreDeviceObjects (loads the textures and the
// effect), Render per view, InvalidateDeviceObjects.
#include "Base/PolymorphicBase.h"
#include "Platform/CrossPlatform/ConstantBuffer.h"
#include "Platform/CrossPlatform/Forward.h"
#include "Sky/LensFlare.h"
#include "Sky/OpticsConstants.h"

#include <string>
#include <vector>

namespace vanto::base
{
	class MemoryInterface;
}

namespace vanto::sky
{
	class OpticsRenderer : public base::PolymorphicBase
	{
	public:
		explicit OpticsRenderer(base::MemoryInterface *memoryInterface = nullptr);
		~OpticsRenderer() override;
		OpticsRenderer(const OpticsRenderer &) = delete;
		OpticsRenderer &operator=(const OpticsRenderer &) = delete;

		virtual void RestoreDeviceObjects(crossplatform::RenderPlatform *renderPlatform);
		virtual void RecompileShaders();
		virtual void InvalidateDeviceObjects();
		// lightDirection: four floats, xyz the direction to the light; lightColour:
		// three floats, the light's radiance scale. targetVisibility in [0, 1]
		// is how much of the light is seen (1 - its occlusion).
		virtual void Render(crossplatform::DeviceContext &deviceContext, float targetVisibility, const float *lightDirection,
							const float *lightColour);
		static void EnsureEffectsAreBuilt(crossplatform::RenderPlatform *renderPlatform);

		float GetVisibility() const { return visibility; }
		const LensFlare &GetLensFlare() const { return lensFlare; }
		crossplatform::Texture *GetFlareTexture() const { return flareTexture; }
		const std::vector<crossplatform::Texture *> &GetArtifactTextures() const { return artifactTextures; }
		crossplatform::Effect *GetEffect() const { return effect; }
		const OpticsConstants &GetOpticsConstants() const { return opticsConstants; }

	protected:
		// The constants of a sprite of angular radius at a direction.
		void SetSpriteConstants(const crossplatform::ViewStruct &view, const math::Vector3 &direction, const float colour[3], float radius);
		void DeleteTextures();

		float visibility = 0.0f;
		float flareAngularSize = 0.1745328f;
		LensFlare lensFlare;
		crossplatform::RenderPlatform *renderPlatform = nullptr;
		crossplatform::Effect *effect = nullptr;
		crossplatform::EffectTechnique *flareTechnique = nullptr;
		crossplatform::Texture *flareTexture = nullptr;
		std::vector<crossplatform::Texture *> artifactTextures;
		std::string flareTextureName = "SunFlare.png";
		crossplatform::ConstantBuffer<OpticsConstants> opticsConstants;
		base::MemoryInterface *memoryInterface = nullptr;
	};
}

#pragma once
// Turns the high-dynamic-range image of a view into the displayed one: a
// full-screen pass with an exposure multiplier and a gamma exponent, an
// infra-red display, a glow chain of half-resolution and smaller bright-pass
// images blurred by compute passes, and a debug view of those images.
#include "Base/NonCopyable.h"
#include "Platform/CrossPlatform/ConstantBuffer.h"
#include "Platform/CrossPlatform/Forward.h"
#include "Platform/CrossPlatform/HdrConstants.h"

namespace vanto::crossplatform
{
	// The box filter of which three passes approximate a Gaussian of sigma 2.
	HdrExtraConstants MakeGlowBlurConstants(int width, int length, bool columns);

	class HdrRenderer : public base::NonCopyable
	{
	public:
		static constexpr int kGlowLevels = 4;

		virtual ~HdrRenderer();

		void RestoreDeviceObjects(RenderPlatform *renderPlatform);
		void InvalidateDeviceObjects();
		void RecompileShaders();
		void ScheduleRecompileShaders(RenderPlatform *renderPlatform);
		void SetBufferSize(int w, int h);
		void Render(DeviceContext &deviceContext, Texture *image, float exposure, float gamma);
		void Render(DeviceContext &deviceContext, Texture *image, float offsetX, float exposure, float gamma);
		void RenderInfraRed(DeviceContext &deviceContext, Texture *image, const vec3 &infraredIntegrationFactors, float exposure, float gamma);
		void RenderWithDistortion(DeviceContext &deviceContext, Texture *image, float offsetX, float exposure, float gamma);
		void RenderGlowTexture(DeviceContext &deviceContext, Texture *image);
		void RenderDebug(DeviceContext &deviceContext, int x, int y, int width);
		Texture *GetGlowTexture() { return glowTarget; }

		bool doGlow = false;
		RenderPlatform *renderPlatform = nullptr;
		Texture *brightTextures[kGlowLevels] = {};
		Texture *glowTextures[kGlowLevels] = {};
		Texture *glowTarget = nullptr;
		int width = 0;
		int height = 0;
		Effect *hdrEffect = nullptr;
		EffectTechnique *exposureGammaTechnique = nullptr;
		EffectTechnique *glowExposureGammaTechnique = nullptr;
		EffectTechnique *distortionTechnique = nullptr;
		EffectTechnique *distortionGlowTechnique = nullptr;
		EffectTechnique *glowTechnique = nullptr;
		Effect *gaussianEffect = nullptr;
		EffectTechnique *gaussianRowTechnique = nullptr;
		EffectTechnique *gaussianColTechnique = nullptr;
		ConstantBuffer<HdrConstants> hdrConstants;
		ConstantBuffer<HdrExtraConstants> hdrExtraConstants;

	private:
		void SizeTextures();
		// Deletes both effects and forgets their techniques.
		void DeleteEffects();
		void SetImage(DeviceContext &deviceContext, Texture *image, bool msaa);
		// Draws the applied pass over the target, then lets go of the image and the main constants.
		void DrawImagePass(DeviceContext &deviceContext);
		void Blur(DeviceContext &deviceContext, int level);
		void BlurPass(DeviceContext &deviceContext, Texture *src, Texture *dst, bool columns);
	};
}

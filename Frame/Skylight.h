#pragma once
// A small cubemap of the sky, clouds and air around a point, drawn face by
// face through the weather renderer with a 90-degree camera per face. After
// a restore every update draws all six faces until six updates have passed;
// from then on one face per update period is drawn again and blended over
// the old content. Each update also refills the lower mips for growing
// roughness and, when asked, projects the cubemap onto spherical harmonics,
// whose coefficients and probe texels read back some frames later.
#include "Base/NonCopyable.h"
#include "Math/Matrix4x4.h"
#include "Platform/CrossPlatform/PixelFormat.h"
#include "Platform/CrossPlatform/SphericalHarmonicsRenderer.h"
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

#include <cstddef>

namespace vanto::crossplatform
{
	class BaseFramebuffer;
	class RenderPlatform;
	struct DeviceContext;
}

namespace vanto::clouds
{
	class BaseWeatherRenderer;

	class Skylight : public base::NonCopyable
	{
	public:
		// Where a skylight without a view id draws one from; std::rand unless replaced.
		using RandomSource = int (*)();

		Skylight();
		~Skylight();

		void RestoreDeviceObjects(crossplatform::RenderPlatform *renderPlatform);
		void InvalidateDeviceObjects();
		void RecompileShaders();
		// One update: all faces until the cube is complete, then one face
		// every updatePeriod frames.
		void Render(crossplatform::DeviceContext &deviceContext, BaseWeatherRenderer *weatherRenderer);
		// Copies up to shOrder² RGB coefficients of an earlier update into out,
		// which has room for outFloats floats: the first min(3 shOrder², outFloats)
		// are zeroed, and only whole triples that fit are written. False when
		// nothing was read.
		bool ReadCoefficients(crossplatform::DeviceContext &deviceContext, float *out, size_t outFloats);
		// size.x × size.y texels of layer z from origin, as read back some frames
		// after the query that asked for them; false when nothing was read.
		bool Probe(crossplatform::DeviceContext &deviceContext, int unused, int z, crossplatform::int2 origin, crossplatform::int2 size,
				   crossplatform::vec4 *out);

		crossplatform::BaseFramebuffer *GetCubemapFramebuffer() const { return cubemapFramebuffer; }
		crossplatform::Texture *GetCubemapTexture() const;
		crossplatform::SphericalHarmonicsRenderer &GetSphericalHarmonics() { return sphericalHarmonics; }
		void SetRandomSource(RandomSource source) { randomSource = source ? source : DefaultRandom; }
		// "Skylight Cubemap " and the decimal view id: the framebuffer's name and its profiling label.
		const char *GetName() const { return name; }

		crossplatform::RenderPlatform *renderPlatform = nullptr;
		int cubeSize = 32;
		int mipCount = 3;
		// 0: chosen at the first update among the ids the weather renderer does not use.
		int viewId = 0;
		crossplatform::PixelFormat pixelFormat = crossplatform::PixelFormat::RGBA_16_FLOAT;
		int currentFace = 0; // the face the next one-face update draws
		int currentMip = 0;	 // the source mip the next one-mip update filters from
		int shOrder = 0;	 // spherical-harmonic bands to encode; 0: none
		int lastSetupFrame = 0;
		int updatePeriod = 4; // frames between one-face updates
		bool hasContent = false;
		bool allFacesDone = false;
		bool addFlag4096 = true; // pass the cloud renderers' flag on
		float blend = 0.5f;
		float exposure = 1.0f;
		float gamma = 1.0f;
		crossplatform::vec3 colour; // the albedo of the cube's ground; black: the mean land's
		math::Matrix4x4 transform = math::Matrix4x4::IdentityMatrix();
		int blendAmortization = 8;
		bool updateAllFaces = false;
		bool allMipsEveryUpdate = false;

	private:
		static int DefaultRandom();
		void ChooseViewId(BaseWeatherRenderer *weatherRenderer);
		void RenderFace(crossplatform::DeviceContext &deviceContext, BaseWeatherRenderer *weatherRenderer, int face, float faceBlend);
		void RenderMips(crossplatform::DeviceContext &deviceContext, int firstFace, int faceCount);

		crossplatform::SphericalHarmonicsRenderer sphericalHarmonics;
		crossplatform::BaseFramebuffer *cubemapFramebuffer = nullptr; // owned
		RandomSource randomSource = DefaultRandom;
		const char *name; // interned: profilers key scopes by the label's address
	};
}

#pragma once
// What the cloud renderer's tests and benchmarks set up around it: a
// renderer whose keyframe volumes are uploaded rather than generated, and
// one view's targets for the raytrace (cube faces with every face in view,
// the sky's fades and light table, uniform at every altitude and distance).
#include "Clouds/BaseCloudRenderer.h"
#include "Clouds/TwoResFramebuffer.h"
#include "Platform/CrossPlatform/DeviceContext.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/Texture.h"
#include "Sky/BaseSkyRenderer.h"

#include <vector>

namespace vanto::test
{
	class UploadedVolumesRenderer : public clouds::BaseCloudRenderer
	{
	public:
		using BaseCloudRenderer::BaseCloudRenderer;
		clouds::KeyframeVolumeGenerator *CreateGpuCloudGenerator(base::MemoryInterface *) override { return nullptr; }
	};

	struct CloudViewTargets
	{
		static constexpr int kLightTableWidth = 8;
		static constexpr int kFadeSize = 4;

		// Sizes framebuffers 0 and 2 as the depth downscale would and puts
		// every face wholly in view; makes the light table and the fades.
		void Restore(crossplatform::RenderPlatform *platform, int faceSize)
		{
			using crossplatform::PixelFormat;
			framebuffer.RestoreDeviceObjects(platform);
			framebuffer.SetResolution(faceSize);
			for (int i : {0, 2})
				framebuffer.GetFramebuffer(i)->ensureTextureArraySizeAndFormat(platform, faceSize, faceSize, 1, 1, PixelFormat::RGBA_16_FLOAT, true, false,
																			   true);
			for (int f = 0; f < 6; f++)
				framebuffer.SetFaceViewRegion(f, crossplatform::vec4(0.0f, 0.0f, 1.0f, 1.0f));
			lightTable = platform->CreateTexture("light table");
			lightTable->ensureTexture2DSizeAndFormat(platform, kLightTableWidth, 4, PixelFormat::RGBA_32_FLOAT);
			fades.lossTexture = platform->CreateTexture("loss");
			fades.inscatterTexture = platform->CreateTexture("inscatter");
			fades.skylightTexture = platform->CreateTexture("skylight");
			for (crossplatform::Texture *t : {fades.lossTexture, fades.inscatterTexture, fades.skylightTexture})
				t->ensureTexture2DSizeAndFormat(platform, kFadeSize, kFadeSize, PixelFormat::RGBA_32_FLOAT);
		}

		void Invalidate()
		{
			framebuffer.InvalidateDeviceObjects();
			fades.InvalidateDeviceObjects();
			delete lightTable;
			lightTable = nullptr;
		}

		// Rows: sunlight, moonlight (none), ambient light, transmittance toward the sun (1).
		void SetLight(crossplatform::vec3 sunlight, crossplatform::vec3 ambient)
		{
			lightTexels.clear();
			for (crossplatform::vec3 row : {sunlight, crossplatform::vec3(0.0f, 0.0f, 0.0f), ambient, crossplatform::vec3(1.0f, 1.0f, 1.0f)})
				for (int x = 0; x < kLightTableWidth; x++)
					lightTexels.insert(lightTexels.end(), {row.x, row.y, row.z, 0.0f});
		}

		void SetFades(crossplatform::vec3 loss, crossplatform::vec3 inscatter, crossplatform::vec3 skylight)
		{
			crossplatform::vec3 values[3] = {loss, inscatter, skylight};
			for (int i = 0; i < 3; i++)
			{
				fadeTexels[i].clear();
				for (int t = 0; t < kFadeSize * kFadeSize; t++)
					fadeTexels[i].insert(fadeTexels[i].end(), {values[i].x, values[i].y, values[i].z, 0.0f});
			}
		}

		// Records the uploads of the light table and fades.
		void Upload(crossplatform::DeviceContext &context)
		{
			if (!lightTexels.empty())
				lightTable->setTexels(context, lightTexels.data(), 0, kLightTableWidth * 4);
			crossplatform::Texture *t[3] = {fades.lossTexture, fades.inscatterTexture, fades.skylightTexture};
			for (int i = 0; i < 3; i++)
				if (!fadeTexels[i].empty())
					t[i]->setTexels(context, fadeTexels[i].data(), 0, kFadeSize * kFadeSize);
		}

		clouds::TwoResFramebuffer framebuffer{0};
		sky::LocalFadeTextures fades;
		crossplatform::Texture *lightTable = nullptr;
		std::vector<float> lightTexels;
		std::vector<float> fadeTexels[3];
	};
}

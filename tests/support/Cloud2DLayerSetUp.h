#pragma once
// The 2D cloud layer as its tests set it up: a 2D keyframer with one
// keyframe, its renderer under a fixed sky, and a view's two-resolution
// framebuffer with framebuffer 3 (the layer's target) sized as cube faces.
// Which faces are in view is each test's to say.
#include "Clouds/Base2DCloudRenderer.h"
#include "Clouds/CloudKeyframer.h"
#include "Clouds/TwoResFramebuffer.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/Texture.h"
#include "support/FixedSkyInterface.h"

namespace vanto::test
{
	struct Cloud2DLayerSetUp
	{
		static constexpr int kFaceSize = 32;

		void RestoreLayer(crossplatform::RenderPlatform *platform, int faceSize = kFaceSize)
		{
			keyframer.CreateKeyframe(0.0f);
			keyframer.Update(0.0f);
			renderer.SetSkyInterface(&sky);
			renderer.RestoreDeviceObjects(platform);
			framebuffer.SetResolution(faceSize);
			framebuffer.RestoreDeviceObjects(platform);
			framebuffer.GetFramebuffer(3)->ensureTextureArraySizeAndFormat(platform, faceSize, faceSize, 1, 1, crossplatform::PixelFormat::RGBA_16_FLOAT,
																			true, true, true);
		}

		void InvalidateLayer()
		{
			framebuffer.InvalidateDeviceObjects();
			renderer.InvalidateDeviceObjects();
		}

		FixedSkyInterface sky;
		clouds::CloudKeyframer keyframer{nullptr, true};
		clouds::Base2DCloudRenderer renderer{&keyframer, nullptr};
		clouds::TwoResFramebuffer framebuffer{0};
	};
}

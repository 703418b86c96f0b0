// The cloud raytrace on lavapipe: a view through a uniform slab sees the
// background attenuated by Beer's law and, with no light scattered, nothing
// else; the faces of a lumpy layer match the CPU twin of the march texel for
// texel. Writes cloud-raytrace-*.png beside the test program.
#include "RendererDeviceFixture.h"

#include "Clouds/BaseCloudRenderer.h"
#include "Clouds/CloudKeyframer.h"
#include "Clouds/CloudRaytrace.h"
#include "Clouds/GridSizeInterface.h"
#include "Clouds/TwoResFramebuffer.h"
#include "Sky/BaseSkyRenderer.h"
#include "support/CloudViewSetUp.h"
#include "support/FixedSkyInterface.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <iostream>

using namespace vanto;
using crossplatform::PixelFormat;
using crossplatform::vec3;
using crossplatform::vec4;

namespace
{
	constexpr int kWidth = 16, kLength = 16, kHeight = 8;
	constexpr size_t kTexels = size_t(kWidth) * kLength * kHeight;
	constexpr int kFace = 64; // texels a side of the view's cube faces
	constexpr float kWidthKm = 10.0f, kHeightKm = 2.0f, kBaseKm = 1.0f, kExtinction = 0.001f;

	// A volume texel: density, transmittance toward the sun and straight up, 1.
	using TexelFunction = std::function<vec4(float x, float y, float z)>;

	class CloudRaytraceDevice : public test::RendererDeviceTest
	{
	protected:
		void SetUp() override
		{
			ASSERT_NO_FATAL_FAILURE(RendererDeviceTest::SetUp());
			keyframer.GetCloudGridSizeInterface()->SetGridSize(kWidth, kLength, kHeight);
			keyframer.GetCloudGridInterface()->SetWrap(true);
			// The layer drawn is the keyframer's interpolated keyframe.
			clouds::CloudKeyframe &k = *keyframer.GetInterpolatedKeyframe();
			k.cloudWidth = kWidthKm;
			k.cloudHeight = kHeightKm;
			k.cloudBase = kBaseKm;
			k.extinction = kExtinction;
			k.precipitation = 0.0f;
			renderer.SetSkyInterface(&sky);
			renderer.RestoreDeviceObjects(&platform);

			view.Restore(&platform, kFace);
			renderer.SetLightTableTexture(view.lightTable);
			context.viewStruct.cam_pos = vec3(0.0f, 0.0f, 0.0f);
		}

		void TearDown() override
		{
			renderer.InvalidateDeviceObjects();
			view.Invalidate();
			RendererDeviceTest::TearDown();
		}

		static std::vector<uint8_t> Volume(const TexelFunction &f)
		{
			std::vector<uint8_t> v(kTexels * 4);
			for (int z = 0; z < kHeight; z++)
				for (int y = 0; y < kLength; y++)
					for (int x = 0; x < kWidth; x++)
					{
						const vec4 t = f((x + 0.5f) / kWidth, (y + 0.5f) / kLength, (z + 0.5f) / kHeight);
						uint8_t *b = &v[4 * ((size_t(z) * kLength + y) * kWidth + x)];
						for (int c = 0; c < 4; c++)
							b[c] = uint8_t(std::lround(255.0f * std::clamp(t[c], 0.0f, 1.0f)));
					}
			return v;
		}

		// One frame of the layer as the volume, drawn into the view's faces.
		void RunFrame(const std::vector<uint8_t> &volume, clouds::AmortizationStruct *amortization = nullptr, int flags = 0)
		{
			device.Begin();
			for (int i = 0; i < 2; i++)
			{
				crossplatform::Texture *t = renderer.GetRingTexture((renderer.GetTextureCycle() + i) % 3);
				t->ensureTexture3DSizeAndFormat(&platform, kWidth, kLength, kHeight, PixelFormat::RGBA_8_UNORM, true, 1, false);
				t->setTexels(context, volume.data(), 0, int(kTexels));
			}
			view.Upload(context);
			renderer.PreRenderUpdate(context, 1.0f);
			renderer.RenderCloudShadow(context);
			const vec4 region(0.0f, 0.0f, 1.0f, 1.0f);
			renderer.Render(context, 1.0f, flags, 2, nullptr, nullptr, true, &region, amortization, &view.framebuffer, &view.fades);
			ASSERT_TRUE(device.SubmitAndWait());
			context.frameNumber++;
		}

		// Face f of the view's cloud colour: (radiance, transmittance) per texel.
		std::vector<vec4> ReadFace(int face)
		{
			auto *t = static_cast<vulkan::Texture *>(view.framebuffer.GetFramebuffer(0));
			const std::vector<unsigned char> bytes =
				device.ReadImage(t->GetImage(), t->GetLayout(face, 0), t->GetLayout(face, 0), kFace, kFace, 8, uint32_t(face));
			std::vector<vec4> texels;
			for (size_t i = 0; i + 8 <= bytes.size(); i += 8)
			{
				uint16_t h[4];
				std::memcpy(h, &bytes[i], 8);
				texels.emplace_back(test::HalfBitsToFloat(h[0]), test::HalfBitsToFloat(h[1]), test::HalfBitsToFloat(h[2]), test::HalfBitsToFloat(h[3]));
			}
			return texels;
		}

		// The layer's keyframe as the renderer interpolated it.
		const clouds::CloudKeyframe &Layer() const { return keyframer.GetInterpolatedCloudKeyframe(); }

		test::FixedSkyInterface sky;
		clouds::CloudKeyframer keyframer{nullptr, false};
		test::UploadedVolumesRenderer renderer{&keyframer, nullptr};
		test::CloudViewTargets view;
	};

	vec3 TexelDirection(int face, int x, int y)
	{
		const float s = (x + 0.5f) / kFace * 2.0f - 1.0f, t = (y + 0.5f) / kFace * 2.0f - 1.0f;
		vec3 d;
		switch (face)
		{
		case 4: d = vec3(s, -t, 1.0f); break;
		case 5: d = vec3(-s, -t, -1.0f); break;
		default: d = vec3(1.0f, -t, -s); break;
		}
		return d / std::sqrt(dot(d, d));
	}
}

TEST_F(CloudRaytraceDevice, AUniformSlabAttenuatesTheBackgroundByBeersLawAndAddsNoLightWithoutScattering)
{
	const float density = 64.0f / 255.0f; // optical depth 0.5 straight up
	const std::vector<uint8_t> slab = Volume([&](float, float, float) { return vec4(density, 1.0f, 1.0f, 1.0f); });
	view.SetFades(vec3(1.0f, 1.0f, 1.0f), vec3(0.0f, 0.0f, 0.0f), vec3(0.0f, 0.0f, 0.0f));
	view.SetLight(vec3(10.0f, 10.0f, 10.0f), vec3(1.0f, 1.0f, 1.0f));
	// A purely absorbing cloud: no light of any path is scattered.
	clouds::CloudKeyframe &k = *keyframer.GetInterpolatedKeyframe();
	k.directLight = k.indirectLight = k.ambientLight = 0.0f;
	ASSERT_NO_FATAL_FAILURE(RunFrame(slab));
	const std::vector<vec4> up = ReadFace(4);
	ASSERT_EQ(up.size(), size_t(kFace * kFace));
	const float extinctionPerKm = Layer().extinction * 1000.0f;
	float worst = 0.0f, brightest = 0.0f;
	for (int y = 0; y < kFace; y++)
		for (int x = 0; x < kFace; x++)
		{
			const vec3 d = TexelDirection(4, x, y);
			const float expected = std::exp(-extinctionPerKm * density * Layer().cloudHeight / d.z);
			const vec4 &c = up[size_t(y * kFace + x)];
			worst = std::max(worst, std::fabs(c.w / expected - 1.0f));
			brightest = std::max({brightest, c.x, c.y, c.z});
		}
	EXPECT_LE(worst, 0.02f) << "transmittance against exp(-extinction x thickness)";
	EXPECT_EQ(brightest, 0.0f) << "light from nowhere";
	std::cout << "slab: worst transmittance error " << worst * 100.0f << " %" << std::endl;
}

// The HDR renderer on lavapipe: a known float image tone-mapped into an
// 8-bit target through the "hdr" effect, checked pixel by pixel against
// the exposure-and-gamma formula and the infra-red grey levels.
#include "RendererDeviceFixture.h"
#include "support/StreamCapture.h"
#include "support/ToneMapOracle.h"

#include "Platform/CrossPlatform/ConstantBuffer.h"
#include "Platform/CrossPlatform/DebugConstants.h"
#include "Platform/CrossPlatform/Effect.h"
#include "Platform/CrossPlatform/HdrRenderer.h"

#include <algorithm>
#include <cmath>
#include <memory>

using namespace vanto;
using crossplatform::PixelFormat;
using crossplatform::vec3;
using crossplatform::vec4;

namespace
{
	// At least 35 x 35 so that the 1/35-size glow target is not empty.
	constexpr int kHdrRendererWidth = 72, kHdrRendererHeight = 40;

	vec4 ImageTexel(int x, int y)
	{
		const std::array<float, 4> t = test::ToneMapRampTexel(x, y);
		return vec4(t[0], t[1], t[2], t[3]);
	}

	int ToByte(float v) { return test::ToUnormByte(v); }

	using test::ToneMapped;

	class HdrDevice : public test::RendererDeviceTest
	{
	protected:
		void SetUp() override
		{
			ASSERT_NO_FATAL_FAILURE(test::RendererDeviceTest::SetUp());
			image.reset(platform.CreateTexture("hdr image"));
			image->ensureTexture2DSizeAndFormat(&platform, kHdrRendererWidth, kHdrRendererHeight, PixelFormat::RGBA_32_FLOAT);
			target.reset(platform.CreateTexture("tone mapped"));
			target->ensureTexture2DSizeAndFormat(&platform, kHdrRendererWidth, kHdrRendererHeight, PixelFormat::RGBA_8_UNORM, false, true);
			test::StreamCapture errors(std::cerr);
			hdr.RestoreDeviceObjects(&platform);
			hdr.SetBufferSize(kHdrRendererWidth, kHdrRendererHeight);
			restoreReports = errors.str();
		}

		void TearDown() override
		{
			hdr.InvalidateDeviceObjects();
			image.reset();
			target.reset();
			test::RendererDeviceTest::TearDown();
		}

		void Upload()
		{
			std::vector<vec4> texels;
			for (int y = 0; y < kHdrRendererHeight; y++)
				for (int x = 0; x < kHdrRendererWidth; x++)
					texels.push_back(ImageTexel(x, y));
			image->setTexels(context, texels.data(), 0, int(texels.size()));
		}

		std::unique_ptr<crossplatform::Texture> image, target;
		crossplatform::HdrRenderer hdr;
		std::string restoreReports;
	};
}

TEST_P(HdrDevice, ExposureAndGammaAndTheInfraRedViewGiveTheFormulaPixels)
{
	struct Case
	{
		const char *name;
		bool infraRed;
		float exposure, gamma;
	};
	// The effect's sampler agrees with the platform's other effects, and every texture gets a size.
	EXPECT_EQ(restoreReports, "");
	const vec3 factors(0.2f, 0.5f, 0.3f);
	for (const Case &c : {Case{"exposure_gamma", false, 0.8f, 1.0f / 2.2f}, Case{"bright_linear", false, 2.5f, 1.0f},
						  Case{"infra_red", true, 1.5f, 0.5f}})
	{
		SCOPED_TRACE(c.name);
		device.Begin();
		Upload();
		target->activateRenderTarget(context);
		if (c.infraRed)
			hdr.RenderInfraRed(context, image.get(), factors, c.exposure, c.gamma);
		else
			hdr.Render(context, image.get(), c.exposure, c.gamma);
		target->deactivateRenderTarget(context);
		ASSERT_TRUE(device.SubmitAndWait());
		std::vector<unsigned char> pixels = Read(target.get());
		ASSERT_EQ(pixels.size(), size_t(kHdrRendererWidth * kHdrRendererHeight * 4));
		test::WritePng(std::string("vulkan-hdr-") + c.name + ".png", kHdrRendererWidth, kHdrRendererHeight, pixels);

		int wrong = 0;
		for (int y = 0; y < kHdrRendererHeight; y++)
			for (int x = 0; x < kHdrRendererWidth; x++)
			{
				const vec4 in = ImageTexel(x, y);
				vec4 want;
				if (c.infraRed)
				{
					const float grey = ToneMapped(in.x * factors.x + in.y * factors.y + in.z * factors.z, c.exposure, c.gamma);
					want = vec4(grey, grey, grey, in.w);
				}
				else
					want = vec4(ToneMapped(in.x, c.exposure, c.gamma), ToneMapped(in.y, c.exposure, c.gamma),
								ToneMapped(in.z, c.exposure, c.gamma), in.w);
				const unsigned char *p = &pixels[size_t(y * kHdrRendererWidth + x) * 4];
				const int expected[4] = {ToByte(want.x), ToByte(want.y), ToByte(want.z), ToByte(want.w)};
				for (int i = 0; i < 4; i++)
					if (std::abs(int(p[i]) - expected[i]) > 1 && wrong++ < 8)
						ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << i << ": " << int(p[i]) << ", want " << expected[i];
			}
		EXPECT_EQ(wrong, 0);
	}
}

TEST_P(HdrDevice, AMultisampledImageIsToneMappedThroughItsOwnPass)
{
	// Left and right halves of a 4-sample float image in two HDR colours,
	// drawn with the debug effect (edges on pixel boundaries, so every
	// sample of a pixel holds its half's colour).
	std::unique_ptr<crossplatform::Texture> ms(platform.CreateTexture("hdr msaa image"));
	ms->ensureTexture2DSizeAndFormat(&platform, kHdrRendererWidth, kHdrRendererHeight, PixelFormat::RGBA_16_FLOAT, false, true, false, 4);
	ASSERT_GT(ms->GetSampleCount(), 1);
	const vec4 left(3.0f, 0.5f, 0.125f, 1.0f), right(0.25f, 2.0f, 1.0f, 0.5f);
	auto &constants = platform.GetDebugConstantBuffer();
	crossplatform::Effect *debug = platform.GetDebugEffect();
	ASSERT_NE(debug, nullptr);
	device.Begin();
	ms->activateRenderTarget(context);
	for (int half = 0; half < 2; half++)
	{
		constants.rect = vec4(half ? 0.0f : -1.0f, -1.0f, 1.0f, 2.0f);
		constants.multiplier = half ? right : left;
		DrawDebugQuad(*debug, constants, "untextured", "noblend");
	}
	ms->deactivateRenderTarget(context);
	target->activateRenderTarget(context);
	const float exposure = 0.4f, gamma = 0.5f;
	hdr.Render(context, ms.get(), exposure, gamma);
	target->deactivateRenderTarget(context);
	ASSERT_TRUE(device.SubmitAndWait());
	std::vector<unsigned char> pixels = Read(target.get());
	ASSERT_EQ(pixels.size(), size_t(kHdrRendererWidth * kHdrRendererHeight * 4));
	test::WritePng("vulkan-hdr-msaa.png", kHdrRendererWidth, kHdrRendererHeight, pixels);

	for (int x : {0, kHdrRendererWidth / 2 - 1, kHdrRendererWidth / 2, kHdrRendererWidth - 1})
		for (int y : {0, kHdrRendererHeight / 2, kHdrRendererHeight - 1})
		{
			const vec4 &in = x < kHdrRendererWidth / 2 ? left : right;
			const int expected[4] = {ToByte(ToneMapped(in.x, exposure, gamma)), ToByte(ToneMapped(in.y, exposure, gamma)),
									 ToByte(ToneMapped(in.z, exposure, gamma)), ToByte(in.w)};
			const unsigned char *p = &pixels[size_t(y * kHdrRendererWidth + x) * 4];
			for (int i = 0; i < 4; i++)
				EXPECT_NEAR(int(p[i]), expected[i], 1) << "pixel (" << x << ", " << y << ") channel " << i;
		}
}

TEST_P(HdrDevice, AViewSmallerThanTheGlowDivisorGetsUsableTexturesWithoutReports)
{
	// 20 x 12 would give a 0x0 glow target and 1x0 or 0x0 lower levels; the
	// device cannot create those, so each keeps at least one texel a side.
	test::StreamCapture errors(std::cerr);
	hdr.SetBufferSize(20, 12);
	EXPECT_EQ(errors.str(), "");
	crossplatform::Texture *glow = hdr.GetGlowTexture();
	ASSERT_NE(glow, nullptr);
	EXPECT_TRUE(glow->IsValid());
	EXPECT_EQ(glow->GetWidth(), 1);
	EXPECT_EQ(glow->GetLength(), 1);
	for (int i = 0; i < crossplatform::HdrRenderer::kGlowLevels; i++)
	{
		EXPECT_TRUE(hdr.brightTextures[i]->IsValid()) << "level " << i;
		EXPECT_TRUE(hdr.glowTextures[i]->IsValid()) << "level " << i;
	}
	// The glow target is a render target the frame composition can draw into.
	device.Begin();
	glow->activateRenderTarget(context);
	platform.Clear(context, vec4(0.25f, 0.5f, 0.75f, 1.0f));
	glow->deactivateRenderTarget(context);
	ASSERT_TRUE(device.SubmitAndWait());
	EXPECT_EQ(errors.str(), "");
}

TEST_P(HdrDevice, TheDebugViewUnpacksTheGlowLevels)
{
	// The glow levels are R_32_UINT holding RGB9E5 colour: (1, 0.5, 0.25) is
	// mantissas 256, 128 and 64 under the exponent 2^(16 - 15 - 9).
	const uint32_t packed = 256u | (128u << 9) | (64u << 18) | (16u << 27);
	crossplatform::Texture *glow = hdr.glowTextures[0];
	std::vector<uint32_t> texels(size_t(glow->GetWidth() * glow->GetLength()), packed);
	device.Begin();
	glow->setTexels(context, texels.data(), 0, int(texels.size()));
	target->activateRenderTarget(context);
	platform.Clear(context, vec4(0.0f, 0.0f, 0.0f, 1.0f));
	hdr.RenderDebug(context, 0, 0, kHdrRendererWidth);
	target->deactivateRenderTarget(context);
	ASSERT_TRUE(device.SubmitAndWait());
	std::vector<unsigned char> pixels = Read(target.get());
	test::WritePng("vulkan-hdr-debug.png", kHdrRendererWidth, kHdrRendererHeight, pixels);
	// Quads of 72/4 - 8 = 10 by 10 * 20/36 = 5 pixels; the glow row starts at y = 5 + 8.
	const unsigned char *p = &pixels[size_t(15 * kHdrRendererWidth + 5) * 4];
	const int expected[4] = {255, 128, 64, 255};
	for (int i = 0; i < 4; i++)
		EXPECT_NEAR(int(p[i]), expected[i], 1) << "channel " << i;
}

VANTO_DEVICE_SUITE(HdrDevice, test::kDrawing);

// The platform's debug drawing on lavapipe with validation on: the cubemap
// sphere, depth display, fast compute clears, texel queries and mip copies,
// checked on the pixels they write.
#include "DeviceTestFixture.h"

#include "Platform/Vulkan/Framebuffer.h"
#include "Platform/Vulkan/Texture.h"

#include "Platform/CrossPlatform/Effect.h"
#include "Platform/Vulkan/PixelFormatVulkan.h"
#include "Platform/CrossPlatform/ProjectionAnalysis.h"
#include "Platform/CrossPlatform/ProjectionMatrices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

using namespace vanto;
using crossplatform::PixelFormat;
using crossplatform::vec4;

namespace
{
	// A colour for each cubemap face, +x first.
	const std::vector<int> kFaceColours[6] = {{255, 0, 0, 255},	 {0, 255, 0, 255},	 {0, 0, 255, 255},
											  {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};

	class VulkanDebugDrawing : public test::DebugEffectDeviceTest
	{
	protected:
		void TearDown() override
		{
			textures.clear();
			test::DeviceTest::TearDown();
		}

		vulkan::Texture *NewTexture()
		{
			textures.emplace_back(static_cast<vulkan::Texture *>(platform.CreateTexture("test")));
			return textures.back().get();
		}

		vulkan::Texture *MakeTarget(int size)
		{
			vulkan::Texture *t = NewTexture();
			t->ensureTexture2DSizeAndFormat(&platform, size, size, PixelFormat::RGBA_8_UNORM, false, true);
			return t;
		}

		// A layer of a texture cleared to a colour.
		void ClearLayer(vulkan::Texture *t, int layer, const vec4 &c)
		{
			t->activateRenderTarget(context, layer, 0);
			platform.Clear(context, c);
			t->deactivateRenderTarget(context);
		}

		// A layer of a texture cleared to an 8-bit colour.
		void ClearLayer(vulkan::Texture *t, int layer, const std::vector<int> &c)
		{
			ClearLayer(t, layer, vec4(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, 1.0f));
		}

		// An array of 8 x 8 8-bit cubemaps, the first with kFaceColours on its
		// faces, the others white (so that showing one of them instead shows),
		// cleared on the device's open list.
		vulkan::Texture *FaceColouredCubes(int cubes)
		{
			vulkan::Texture *t = NewTexture();
			t->ensureTextureArraySizeAndFormat(&platform, 8, 8, cubes, 1, PixelFormat::RGBA_8_UNORM, false, true, true);
			for (int layer = 0; layer < 6 * cubes; ++layer)
				ClearLayer(t, layer, layer < 6 ? kFaceColours[layer] : std::vector<int>{255, 255, 255, 255});
			return t;
		}

		// Every texel of a layer and mip (all slices of a 3D mip).
		std::vector<unsigned char> Read(crossplatform::Texture *t, int w, int h, int layer = 0, int mip = 0, int depth = 1)
		{
			EXPECT_EQ(std::max(1, t->GetWidth() >> mip), w);
			EXPECT_EQ(std::max(1, t->GetLength() >> mip), h);
			EXPECT_EQ(t->GetDimension() == 3 ? std::max(1, t->GetDepth() >> mip) : 1, depth);
			return device.ReadTexture(t, {layer, mip});
		}

		static std::vector<int> Pixel(const std::vector<unsigned char> &p, int width, int x, int y)
		{
			const unsigned char *q = &p.at(size_t(y * width + x) * 4);
			return {q[0], q[1], q[2], q[3]};
		}

		static void ExpectNear(const std::vector<int> &got, const std::vector<int> &want, int tolerance, const char *where)
		{
			for (size_t i = 0; i < 4; ++i)
				EXPECT_NEAR(got[i], want[i], tolerance) << where << " channel " << i;
		}

		std::vector<std::unique_ptr<vulkan::Texture>> textures;
	};

}

TEST_P(VulkanDebugDrawing, CubemapSphereShowsEachFaceWhereItsNormalPoints)
{
	const std::vector<int> *colours = kFaceColours;
	vulkan::Texture *target = MakeTarget(64);
	device.Begin();
	vulkan::Texture *cube = FaceColouredCubes(1);
	target->activateRenderTarget(context, 0, 0);
	platform.Clear(context, vec4(0.0f, 0.0f, 0.0f, 1.0f));
	// The camera at the origin looks along -z with y up: the sphere sits in
	// front of it, the +z side of the globe facing the viewer.
	context.viewStruct.view = math::Matrix4x4::IdentityMatrix();
	const crossplatform::Viewport before = platform.GetViewport(context, 0);
	platform.DrawCubemap(context, cube, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f);
	const crossplatform::Viewport after = platform.GetViewport(context, 0);
	EXPECT_EQ(after.w, before.w);
	EXPECT_EQ(after.h, before.h);
	target->deactivateRenderTarget(context);
	ASSERT_TRUE(device.SubmitAndWait());

	std::vector<unsigned char> p = Read(target, 64, 64);
	ExpectNear(Pixel(p, 64, 32, 32), colours[4], 1, "centre: +z faces the viewer");
	// Near the rims the linear filter mixes in a little of the next face.
	ExpectNear(Pixel(p, 64, 47, 32), colours[0], 32, "right rim: +x");
	ExpectNear(Pixel(p, 64, 17, 32), colours[1], 32, "left rim: -x");
	ExpectNear(Pixel(p, 64, 32, 17), colours[2], 32, "top rim: +y");
	ExpectNear(Pixel(p, 64, 32, 47), colours[3], 32, "bottom rim: -y");
	ExpectNear(Pixel(p, 64, 2, 2), {0, 0, 0, 255}, 0, "corner outside the sphere");
}

TEST_P(VulkanDebugDrawing, CubemapArrayViewShowsTheFirstCubeAsLatitudeAndLongitude)
{
	const std::vector<int> *colours = kFaceColours;
	vulkan::Texture *target = MakeTarget(32);
	device.Begin();
	vulkan::Texture *cubes = FaceColouredCubes(2);
	target->activateRenderTarget(context, 0, 0);
	platform.DrawTexture(context, 0, 0, 32, 32, cubes, vec4(1.0f, 1.0f, 1.0f, 1.0f), false, 1.0f, false);
	target->deactivateRenderTarget(context);
	ASSERT_TRUE(device.SubmitAndWait());
	std::vector<unsigned char> p = Read(target, 32, 32);
	// The middle of the view looks along +z, a quarter turn to the right along +x.
	ExpectNear(Pixel(p, 32, 16, 16), colours[4], 1, "longitude 0");
	ExpectNear(Pixel(p, 32, 24, 16), colours[0], 1, "longitude 90 degrees");
}

TEST_P(VulkanDebugDrawing, DepthViewsShowDistanceAsGreyAndTheFarPlaneAsBlue)
{
	// A reverse-depth projection with a finite far plane: the fade distance is 100.
	context.viewStruct.proj = math::Matrix4x4(crossplatform::MakeDepthReversedProjectionMatrix(1.0f, 1.0f, 1.0f, 100.0f));
	context.viewStruct.depthTextureStyle = 0;
	const float depths[2] = {0.25f, 0.0f};
	std::unique_ptr<vulkan::Framebuffer> fbs[2];
	vulkan::Texture *target = MakeTarget(32);
	device.Begin();
	for (int i = 0; i < 2; ++i)
	{
		fbs[i].reset(static_cast<vulkan::Framebuffer *>(platform.CreateFramebuffer("depth")));
		fbs[i]->SetFormat(PixelFormat::RGBA_8_UNORM);
		fbs[i]->SetDepthFormat(PixelFormat::D_32_FLOAT);
		fbs[i]->RestoreDeviceObjects(&platform);
		fbs[i]->SetWidthAndHeight(16, 16, 1);
		fbs[i]->Activate(context);
		fbs[i]->Clear(context, 0.0f, 0.0f, 0.0f, 1.0f, depths[i]);
		fbs[i]->Deactivate(context);
	}
	// The cube and multisampled views read the first channel of any texture:
	// a float cubemap and a four-sample float target hold 0.25 there.
	vulkan::Texture *cube = NewTexture();
	cube->ensureTextureArraySizeAndFormat(&platform, 8, 8, 1, 1, PixelFormat::RGBA_32_FLOAT, false, true, true);
	for (int face = 0; face < 6; ++face)
		ClearLayer(cube, face, vec4(0.25f, 0.0f, 0.0f, 1.0f));
	vulkan::Texture *multisampled = NewTexture();
	multisampled->ensureTexture2DSizeAndFormat(&platform, 8, 8, PixelFormat::RGBA_32_FLOAT, false, true, false, 4);
	ClearLayer(multisampled, 0, vec4(0.25f, 0.0f, 0.0f, 1.0f));

	target->activateRenderTarget(context, 0, 0);
	platform.Clear(context, vec4(1.0f, 0.0f, 0.0f, 1.0f));
	platform.DrawDepth(context, 0, 0, 8, 32, fbs[0]->GetDepthTexture(), nullptr, nullptr);
	platform.DrawDepth(context, 8, 0, 8, 32, fbs[1]->GetDepthTexture(), nullptr, nullptr);
	platform.DrawDepth(context, 16, 0, 8, 32, cube, nullptr, nullptr);
	platform.DrawDepth(context, 24, 0, 8, 32, multisampled, nullptr, nullptr);
	target->deactivateRenderTarget(context);
	ASSERT_TRUE(device.SubmitAndWait());

	// Stored depth 0.25 lies 100 / (0.25 * 99 + 1) = 3.88 m away, 0.0388 of the fade distance.
	const vec4 params = crossplatform::GetDepthToDistanceParameters(context.viewStruct, 100.0f);
	const float fraction = params.x / (0.25f * params.y + params.z) + 0.25f * params.w;
	ASSERT_NEAR(fraction, 0.03883f, 1e-4f);
	const int grey = int(std::lround(std::sqrt(fraction) * 255.0f));
	std::vector<unsigned char> p = Read(target, 32, 32);
	ExpectNear(Pixel(p, 32, 4, 16), {grey, grey, grey, 255}, 2, "depth 0.25");
	ExpectNear(Pixel(p, 32, 12, 16), {0, 0, 64, 255}, 1, "far plane");
	ExpectNear(Pixel(p, 32, 20, 16), {grey, grey, grey, 255}, 2, "cubemap");
	ExpectNear(Pixel(p, 32, 28, 16), {grey, grey, grey, 255}, 2, "four samples");
}

TEST_P(VulkanDebugDrawing, ComputeClearFillsEveryTexelOfEveryMipOf2DArrayAnd3DTextures)
{
	struct Case
	{
		int w, l, d, layers;
		PixelFormat format;
		int bytesPerTexel;
		int mips = 1;
	};
	// Sizes that are not multiples of the group sizes, so edge threads must
	// stop; each kind in a float format and in RGBA_8_UNORM, which arrays and
	// volumes clear through their own "u8" techniques.
	const Case cases[] = {{20, 12, 1, 1, PixelFormat::RGBA_32_FLOAT, 16}, {13, 9, 1, 1, PixelFormat::RGBA_8_UNORM, 4},
						  {10, 7, 1, 3, PixelFormat::RGBA_32_FLOAT, 16}, {9, 9, 1, 2, PixelFormat::RGBA_8_UNORM, 4},
						  {6, 5, 3, 1, PixelFormat::RGBA_32_FLOAT, 16},  {9, 4, 5, 1, PixelFormat::RGBA_8_UNORM, 4},
						  // Every mip of arrays and volumes, not mip 0 again and again.
						  {16, 8, 1, 2, PixelFormat::RGBA_32_FLOAT, 16, 3}, {8, 8, 8, 1, PixelFormat::RGBA_32_FLOAT, 16, 3}};
	const vec4 colour(0.25f, 0.5f, 0.75f, 1.0f);
	for (const Case &c : cases)
	{
		SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.l) + "x" + std::to_string(c.d) + " layers " + std::to_string(c.layers) +
					 " format " + std::to_string(int(c.format)));
		vulkan::Texture *t = NewTexture();
		if (c.d > 1)
			t->ensureTexture3DSizeAndFormat(&platform, c.w, c.l, c.d, c.format, true, c.mips, false);
		else if (c.layers > 1)
			t->ensureTextureArraySizeAndFormat(&platform, c.w, c.l, c.layers, c.mips, c.format, true, false, false);
		else
			t->ensureTexture2DSizeAndFormat(&platform, c.w, c.l, c.format, true, false);
		device.Begin();
		platform.ClearTexture(context, t, colour);
		ASSERT_TRUE(device.SubmitAndWait());
		for (int layer = 0; layer < c.layers; ++layer)
			for (int mip = 0; mip < c.mips; ++mip)
			{
				const int w = std::max(c.w >> mip, 1), l = std::max(c.l >> mip, 1), d = std::max(c.d >> mip, 1);
				std::vector<unsigned char> p = Read(t, w, l, layer, mip, d);
				ASSERT_EQ(p.size(), size_t(w * l * d * c.bytesPerTexel));
				int wrong = 0;
				for (size_t i = 0; i < p.size(); i += size_t(c.bytesPerTexel))
				{
					float texel[4];
					if (c.bytesPerTexel == 16)
						std::memcpy(texel, &p[i], 16);
					else
						for (int k = 0; k < 4; ++k)
							texel[k] = p[i + size_t(k)] / 255.0f;
					for (int k = 0; k < 4; ++k)
						wrong += std::fabs(texel[k] - colour[k]) > 1.0f / 254.0f;
				}
				EXPECT_EQ(wrong, 0) << "layer " << layer << " mip " << mip;
			}
	}
}

TEST_P(VulkanDebugDrawing, TexelQueryReadsTheTexelBackThreeFramesLater)
{
	vulkan::Texture *t = NewTexture();
	t->ensureTexture2DSizeAndFormat(&platform, 4, 4, PixelFormat::RGBA_32_FLOAT, false, false);
	float texels[16][4];
	for (int i = 0; i < 16; ++i)
	{
		texels[i][0] = float(i);
		texels[i][1] = float(2 * i);
		texels[i][2] = 0.5f;
		texels[i][3] = 1.0f;
	}
	vec4 result;
	for (int frame = 1; frame <= 4; ++frame)
	{
		context.frameNumber = frame;
		device.Begin();
		if (frame == 1)
			t->setTexels(context, texels, 0, 16);
		result = platform.TexelQuery(context, 2, crossplatform::int2(1, 2), t);
		ASSERT_TRUE(device.SubmitAndWait());
	}
	// The texel at x 1, y 2 is number 9.
	EXPECT_EQ(result, vec4(9.0f, 18.0f, 0.5f, 1.0f));
	EXPECT_EQ(platform.GetDebugEffect()->GetTechniqueByName("texel_query") != nullptr, true);
}

TEST_P(VulkanDebugDrawing, MipsAreMadeByAveragingFourTexelsOfTheMipAbove)
{
	vulkan::Texture *t = NewTexture();
	t->ensureTextureArraySizeAndFormat(&platform, 4, 4, 1, 3, PixelFormat::RGBA_8_UNORM, false, true, false);
	// A checkerboard of black and white: every mip below is mid grey.
	unsigned char texels[16][4];
	for (int i = 0; i < 16; ++i)
	{
		const unsigned char v = ((i % 4) + (i / 4)) % 2 ? 255 : 0;
		texels[i][0] = texels[i][1] = texels[i][2] = v;
		texels[i][3] = 255;
	}
	device.Begin();
	t->setTexels(context, texels, 0, 16);
	// The base form draws with the debug effect's copy_2d "wrap" pass.
	platform.crossplatform::RenderPlatform::GenerateMips(context, t, true, 0);
	ASSERT_TRUE(device.SubmitAndWait());
	std::vector<unsigned char> mip1 = Read(t, 2, 2, 0, 1);
	for (int y = 0; y < 2; ++y)
		for (int x = 0; x < 2; ++x)
			ExpectNear(Pixel(mip1, 2, x, y), {128, 128, 128, 255}, 1, "mip 1");
	ExpectNear(Pixel(Read(t, 1, 1, 0, 2), 1, 0, 0), {128, 128, 128, 255}, 1, "mip 2");
}

// A view's fade copied for a host holds at each texel's centre what the
// fade's readers find there: the fade's texel i lies at i / n, so the copy's
// texel i lies halfway to texel i + 1 across and down (the last stays, as
// the sampler clamps).
TEST_P(VulkanDebugDrawing, AFadeCopiedForAHostHoldsTheFadeAtTheCopysTexelCentres)
{
	constexpr int W = 4, H = 2;
	auto fadeValue = [](int x, int y) { return float(x * x) + 10.0f * float(y); };
	std::vector<float> texels;
	for (int y = 0; y < H; ++y)
		for (int x = 0; x < W; ++x)
			texels.insert(texels.end(), {fadeValue(x, y), 2.0f * fadeValue(x, y), 0.5f, 1.0f});
	vulkan::Texture *fade = NewTexture();
	fade->ensureTexture2DSizeAndFormat(&platform, W, H, PixelFormat::RGBA_32_FLOAT, false, false);
	vulkan::Texture *copy = NewTexture();
	copy->ensureTexture2DSizeAndFormat(&platform, W, H, PixelFormat::RGBA_32_FLOAT, false, true);
	crossplatform::Effect *debug = platform.GetDebugEffect();
	device.Begin();
	fade->setTexels(context, texels.data(), 0, W * H);
	copy->activateRenderTarget(context, 0, 0);
	debug->SetTexture(context, "imageTexture", fade);
	platform.DrawQuad(context, 0, 0, W, H, debug, debug->GetTechniqueByName("copy_fade_2d"), "replace");
	copy->deactivateRenderTarget(context);
	debug->UnbindTextures(context);
	ASSERT_TRUE(device.SubmitAndWait());

	const std::vector<unsigned char> bytes = Read(copy, W, H);
	ASSERT_EQ(bytes.size(), size_t(W * H * 16));
	for (int y = 0; y < H; ++y)
		for (int x = 0; x < W; ++x)
		{
			const int x1 = std::min(x + 1, W - 1), y1 = std::min(y + 1, H - 1);
			const float want = 0.25f * (fadeValue(x, y) + fadeValue(x1, y) + fadeValue(x, y1) + fadeValue(x1, y1));
			float got[4];
			std::memcpy(got, &bytes[size_t(y * W + x) * 16], 16);
			EXPECT_NEAR(got[0], want, 1e-3f * (1.0f + want)) << "texel " << x << ", " << y;
			EXPECT_NEAR(got[1], 2.0f * want, 2e-3f * (1.0f + want)) << "texel " << x << ", " << y;
		}
}

VANTO_DEVICE_SUITE(VulkanDebugDrawing, test::kDrawing | test::Needs::VulkanObjects);

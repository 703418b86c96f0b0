// The light_probes effect on lavapipe with validation on: cubemap mips
// filtered by roughness, and the irradiance of spherical harmonics rendered
// into a cubemap, checked on the texels they write.
#include "DeviceTestFixture.h"

#include "Platform/Vulkan/Texture.h"

#include "Platform/CrossPlatform/SphericalHarmonics.h"
#include "Platform/CrossPlatform/SphericalHarmonicsRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <numbers>

using namespace vanto;
using crossplatform::PixelFormat;
using crossplatform::vec4;

namespace
{
	class VulkanLightProbes : public test::DeviceTest
	{
	protected:
		void SetUp() override
		{
			ASSERT_NO_FATAL_FAILURE(test::DeviceTest::SetUp());
			renderer.RestoreDeviceObjects(&platform);
			renderer.RecompileShaders();
		}

		void TearDown() override
		{
			renderer.InvalidateDeviceObjects();
			textures.clear();
			test::DeviceTest::TearDown();
		}

		// A float cubemap that can be drawn into, its faces cleared to the given values.
		vulkan::Texture *MakeCube(int size, int mips, const float faceValues[6])
		{
			textures.emplace_back(static_cast<vulkan::Texture *>(platform.CreateTexture("cube")));
			vulkan::Texture *cube = textures.back().get();
			cube->ensureTextureArraySizeAndFormat(&platform, size, size, 1, mips, PixelFormat::RGBA_32_FLOAT, false, true, true);
			for (int face = 0; face < 6; ++face)
			{
				cube->activateRenderTarget(context, face, 0);
				const float v = faceValues[face];
				platform.Clear(context, vec4(v, v, v, 1.0f));
				cube->deactivateRenderTarget(context);
			}
			return cube;
		}

		// The red channel of every texel of one face and mip.
		std::vector<float> ReadFace(crossplatform::Texture *t, int face, int mip, int size)
		{
			EXPECT_EQ(std::max(1, t->GetWidth() >> mip), size);
			std::vector<unsigned char> bytes = device.ReadTexture(t, {face, mip});
			std::vector<float> red(size_t(size * size));
			for (size_t i = 0; i < red.size() && bytes.size() == red.size() * 16; ++i)
				std::memcpy(&red[i], &bytes[i * 16], 4);
			return red;
		}

		crossplatform::SphericalHarmonicsRenderer renderer;
		std::vector<std::unique_ptr<vulkan::Texture>> textures;
	};
}

TEST_P(VulkanLightProbes, RoughnessMipsSpreadALitFaceAndKeepItsEnergy)
{
	// Only +x is lit. Sixteen texels a side give five mips: mip 1 has roughness
	// 0.56 (the GGX pass), mips 2 to 4 are fully rough (the cosine pass).
	const int size = 16, mips = 5;
	const float lit[6] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
	device.Begin();
	vulkan::Texture *cube = MakeCube(size, mips, lit);
	EXPECT_EQ(renderer.RenderAllMipsByRoughness(context, cube), 4u);
	ASSERT_TRUE(device.SubmitAndWait());

	float previousLit = 2.0f, previousSide = -1.0f, previousFar = 0.0f;
	for (int mip = 1; mip < mips; ++mip)
	{
		SCOPED_TRACE("mip " + std::to_string(mip));
		const int n = size >> mip;
		double energy = 0.0;
		float centre[6];
		for (int face = 0; face < 6; ++face)
		{
			std::vector<float> red = ReadFace(cube, face, mip, n);
			for (int y = 0; y < n; ++y)
				for (int x = 0; x < n; ++x)
					energy += red[size_t(y * n + x)] * crossplatform::CubeTexelSolidAngle(x, y, n);
			// The mean of the (up to) four texels around the face's centre.
			const int lo = (n - 1) / 2, hi = n / 2;
			centre[face] = 0.25f * (red[size_t(lo * n + lo)] + red[size_t(lo * n + hi)] + red[size_t(hi * n + lo)] + red[size_t(hi * n + hi)]);
		}
		// The lit face covers a sixth of the sphere; filtering moves light, it does not make or lose much.
		EXPECT_NEAR(energy / (4.0 * 3.14159265), 1.0 / 6.0, 0.025);
		// Filtered from the original, the face opposite the lit one stays dark;
		// each later mip is filtered from the one above, so some light creeps round.
		if (mip == 1)
		{
			EXPECT_NEAR(centre[1], 0.0f, 1e-4f);
		}
		EXPECT_GE(centre[1], previousFar);
		// The lit face dims and its neighbours brighten as the roughness grows.
		EXPECT_LT(centre[0], previousLit);
		EXPECT_GT(centre[2], previousSide);
		EXPECT_GT(centre[0], centre[2]);
		EXPECT_GT(centre[2], centre[1]);
		for (int face : {3, 4, 5})
			EXPECT_NEAR(centre[face], centre[2], 0.01f) << "neighbour " << face;
		previousLit = centre[0];
		previousSide = centre[2];
		previousFar = centre[1];
	}
	EXPECT_GT(previousSide, 0.1f) << "the last mip sees the lit face from its neighbours";
}

TEST_P(VulkanLightProbes, IrradianceMapOfAUniformSkyIsUniformAndALitFaceLightsItsSide)
{
	struct Case
	{
		const char *name;
		float faces[6];
	};
	const Case cases[] = {{"uniform", {1, 1, 1, 1, 1, 1}}, {"+z lit", {0, 0, 0, 0, 1, 0}}};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		device.Begin();
		vulkan::Texture *sky = MakeCube(16, 1, c.faces);
		const float dark[6] = {};
		vulkan::Texture *irradiance = MakeCube(8, 1, dark);
		renderer.CalcSphericalHarmonics(context, sky);
		renderer.RenderEnvmap(context, irradiance, -1, 0.0f);
		ASSERT_TRUE(device.SubmitAndWait());

		// The reference: the brute-force projection of the same cubemap and the
		// clamped-cosine convolution of its first three bands, over pi.
		std::vector<vec4> sh = crossplatform::ProjectCubemapOntoSh(
			renderer.GetOrder(), 16, [&](int face, int, int) { return vec4(c.faces[face], c.faces[face], c.faces[face], 1.0f); });
		auto expected = [&](int face, int x, int y) {
			const crossplatform::vec3 d = crossplatform::CubeTexelDirection(face, x, y, 8);
			return std::max(crossplatform::ShIrradiance(sh, d).x / std::numbers::pi_v<float>, 0.0f);
		};
		for (int face = 0; face < 6; ++face)
		{
			std::vector<float> red = ReadFace(irradiance, face, 0, 8);
			for (int y = 0; y < 8; y += 3)
				for (int x = 0; x < 8; x += 3)
					EXPECT_NEAR(red[size_t(y * 8 + x)], expected(face, x, y), 0.03f) << "face " << face << " texel " << x << "," << y;
		}
	}
}

TEST_P(VulkanLightProbes, BlendingMixesTheFilteredMipIntoOneFaceByTheBlendFactor)
{
	const float lit[6] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
	device.Begin();
	vulkan::Texture *cube = MakeCube(16, 5, lit);
	renderer.RenderMipsByRoughness(context, cube, 0, 0, 0.0f);
	ASSERT_TRUE(device.SubmitAndWait());
	const std::vector<float> filtered = ReadFace(cube, 0, 1, 8);

	// Mip 1 of faces 0 and 1 set to known values; blending 0.25 of the old
	// into face 0 keeps 0.75 of the filtered light and leaves face 1 alone.
	device.Begin();
	for (int face : {0, 1})
	{
		cube->activateRenderTarget(context, face, 1);
		platform.Clear(context, vec4(face == 0 ? 0.5f : 0.3f, 0.0f, 0.0f, 1.0f));
		cube->deactivateRenderTarget(context);
	}
	renderer.RenderMipsByRoughness(context, cube, 0, 0, 0.25f);
	ASSERT_TRUE(device.SubmitAndWait());
	const std::vector<float> blended = ReadFace(cube, 0, 1, 8);
	const std::vector<float> untouched = ReadFace(cube, 1, 1, 8);
	for (size_t i = 0; i < blended.size(); ++i)
	{
		EXPECT_NEAR(blended[i], 0.75f * filtered[i] + 0.25f * 0.5f, 1e-3f) << "texel " << i;
		EXPECT_FLOAT_EQ(untouched[i], 0.3f) << "texel " << i;
	}
	EXPECT_GT(filtered[size_t(3 * 8 + 3)], 0.5f) << "the lit face is bright at its centre";
}

VANTO_DEVICE_SUITE(VulkanLightProbes, test::kDrawing | test::Needs::VulkanObjects);

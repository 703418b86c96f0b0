// Textures on lavapipe with the validation layer on: image files loaded
// through the texture folders, uploads and read-backs of every kind and
// format the renderers use, mips, re-creation and storage-image writes.
#include "Platform/Vulkan/RenderPlatform.h"
#include "Platform/Vulkan/Texture.h"
#include "Platform/Vulkan/TextureFile.h"
#include "support/StreamCapture.h"
#include "tools/HeadlessHost/HeadlessDevice.h"

#include "Platform/CrossPlatform/ConstantBuffer.h"
#include "Platform/CrossPlatform/DebugConstants.h"
#include "Platform/CrossPlatform/DeviceContext.h"
#include "Platform/CrossPlatform/Effect.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace vanto;
using crossplatform::PixelFormat;
using ::testing::HasSubstr;

namespace
{
	const std::string kFixtures = VANTO_SOURCE_DIR "/tests/Vulkan/textures";

	std::string DataDir()
	{
		const char *env = std::getenv("VANTO_TEST_DATA");
		return env && *env ? env : VANTO_DATA_DIR;
	}

	class VulkanTextures : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			ASSERT_TRUE(device.IsValid()) << device.GetFailure();
			platform.SetShaderBinaryPath(VANTO_SHADER_BINARY_DIR);
			platform.RestoreDeviceObjects(device.GetDeviceRecord());
			context.platform_context = device.GetCommandBufferPointer();
			context.renderPlatform = &platform;
			context.frameNumber = 1;
		}

		void TearDown() override
		{
			platform.InvalidateDeviceObjects();
			EXPECT_TRUE(device.GetValidationMessages().empty()) << device.GetValidationMessages().front();
		}

		std::unique_ptr<vulkan::Texture> Create(const char *name)
		{
			return std::unique_ptr<vulkan::Texture>(static_cast<vulkan::Texture *>(platform.CreateTexture(name)));
		}

		// Mip 0 of one layer as 8-bit RGBA texels.
		std::vector<unsigned char> ReadRgba8(vulkan::Texture &t, int layer = 0)
		{
			return device.ReadImage(t.GetImage(), t.GetLayout(layer, 0), t.GetLayout(layer, 0), uint32_t(t.width), uint32_t(t.length), 4,
									uint32_t(layer));
		}

		vulkan::HeadlessDevice device{true};
		vulkan::RenderPlatform platform;
		crossplatform::DeviceContext context;
	};
}

TEST_F(VulkanTextures, LoadsImageFilesThroughTheTextureFoldersAndUploadsThemAtFirstUse)
{
	platform.PushTexturePath(kFixtures.c_str());
	std::unique_ptr<vulkan::Texture> t = Create("rgb3x2.png");
	ASSERT_TRUE(t->IsValid());
	EXPECT_EQ(t->GetWidth(), 3);
	EXPECT_EQ(t->GetLength(), 2);
	EXPECT_EQ(t->GetFormat(), PixelFormat::RGBA_8_UNORM);
	EXPECT_EQ(t->AsVulkanImageView(16), nullptr) << "no view before the texels are on the device";
	crossplatform::DeviceContext noCommands;
	t->FinishLoading(noCommands);
	EXPECT_FALSE(t->textureLoadComplete) << "stays pending without a command buffer";

	device.Begin();
	t->FinishLoading(context);
	EXPECT_NE(t->AsVulkanImageView(16), nullptr);
	ASSERT_TRUE(device.SubmitAndWait());
	EXPECT_EQ(ReadRgba8(*t), (std::vector<unsigned char>{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0, 255,
														  10, 20, 30, 255}));

	// The shipped debug font, compared texel for texel with its decoded file.
	platform.PushTexturePath((DataDir() + "/Textures").c_str());
	std::unique_ptr<vulkan::Texture> font = Create("Font16.png");
	ASSERT_TRUE(font->IsValid());
	vulkan::TextureFileImage file;
	std::string problem;
	ASSERT_TRUE(vulkan::DecodeTextureFile(DataDir() + "/Textures/Font16.png", file, &problem)) << problem;
	EXPECT_EQ(font->GetWidth(), file.width);
	EXPECT_EQ(font->GetLength(), file.height);
	device.Begin();
	font->FinishLoading(context);
	ASSERT_TRUE(device.SubmitAndWait());
	EXPECT_TRUE(ReadRgba8(*font) == file.texels);
}

TEST_F(VulkanTextures, LoadsFileArraysAndReportsMissingUnsafeAndUndecodableFiles)
{
	platform.PushTexturePath(kFixtures.c_str());
	std::unique_ptr<vulkan::Texture> array = Create("array");
	{
		test::StreamCapture err(std::cerr);
		ASSERT_TRUE(array->LoadTextureArray(&platform, {"rgb3x2.png", "missing.png", "sub/nested.png"}));
		EXPECT_THAT(err.str(), HasSubstr("Failed to find texture file missing.png"));
	}
	EXPECT_EQ(array->GetArraySize(), 3);
	EXPECT_EQ(array->GetLength(), 2);
	device.Begin();
	array->FinishLoading(context);
	ASSERT_TRUE(device.SubmitAndWait());
	EXPECT_EQ(ReadRgba8(*array, 0)[4], 0);
	EXPECT_EQ(ReadRgba8(*array, 0)[5], 255);
	EXPECT_EQ(ReadRgba8(*array, 1), std::vector<unsigned char>(24, 0)) << "a missing file's layer is zeros, not undefined";
	EXPECT_EQ(ReadRgba8(*array, 2)[23], 24);

	struct Case
	{
		const char *name, *report;
	} cases[] = {
		{"missing.png", "Failed to find texture file missing.png"},
		{"../textures/rgb3x2.png", "Failed to find texture file ../textures/rgb3x2.png (the name is empty, absolute or leaves"},
		{"/etc/hostname", "Failed to find texture file /etc/hostname"},
		{"truncated.png", "Failed to load the texture: truncated.png"},
		{"sub", "Failed to load the texture: sub"},
	};
	for (const Case &c : cases)
	{
		test::StreamCapture err(std::cerr);
		std::unique_ptr<vulkan::Texture> t = Create("t");
		EXPECT_FALSE(t->LoadFromFile(&platform, c.name));
		EXPECT_FALSE(t->IsValid()) << c.name;
		EXPECT_THAT(err.str(), HasSubstr(c.report));
	}
	// A failed load releases what the texture held before.
	test::StreamCapture err(std::cerr);
	EXPECT_FALSE(array->LoadFromFile(&platform, "missing.png"));
	EXPECT_FALSE(array->IsValid());
}

TEST_F(VulkanTextures, ALoadedFileIsUploadedWhenAnEffectFirstBindsIt)
{
	platform.PushTexturePath(kFixtures.c_str());
	std::unique_ptr<crossplatform::Effect> debug(platform.CreateEffect("debug"));
	ASSERT_NE(debug, nullptr);
	crossplatform::ConstantBuffer<crossplatform::DebugConstants> constants;
	constants.RestoreDeviceObjects(&platform);
	constants.LinkToEffect(debug.get(), "DebugConstants");
	std::unique_ptr<vulkan::Texture> target = Create("target");
	// 21 target pixels per image texel, so texel centres fall on pixel centres.
	target->ensureTexture2DSizeAndFormat(&platform, 63, 42, PixelFormat::RGBA_8_UNORM, false, true);
	std::unique_ptr<vulkan::Texture> image = Create("rgb3x2.png");
	ASSERT_FALSE(image->textureLoadComplete);

	device.Begin();
	target->activateRenderTarget(context);
	constants.multiplier = {1.0f, 1.0f, 1.0f, 1.0f};
	constants.rect = {-1.0f, -1.0f, 2.0f, 2.0f};
	debug->SetConstantBuffer(context, &constants);
	debug->SetTexture(context, "imageTexture", image.get());
	debug->Apply(context, "textured", "noblend");
	platform.DrawQuad(context);
	debug->Unapply(context);
	target->deactivateRenderTarget(context);
	ASSERT_TRUE(device.SubmitAndWait());
	EXPECT_TRUE(image->textureLoadComplete);
	std::vector<unsigned char> pixels = ReadRgba8(*target);
	auto at = [&](int x, int y) { return std::vector<int>(pixels.begin() + (y * 63 + x) * 4, pixels.begin() + (y * 63 + x) * 4 + 4); };
	auto near = [](std::vector<int> got, std::vector<int> want) {
		for (size_t i = 0; i < 4; ++i)
			if (std::abs(got[i] - want[i]) > 1)
				return false;
		return true;
	};
	EXPECT_TRUE(near(at(10, 10), {255, 0, 0, 255}));
	EXPECT_TRUE(near(at(52, 31), {10, 20, 30, 255}));
	debug.reset();
	constants.InvalidateDeviceObjects();
}

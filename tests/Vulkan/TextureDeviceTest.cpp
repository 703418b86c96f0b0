// Textures on lavapipe with the validation layer on: image files loaded
// through the texture folders, uploads and read-backs of every kind and
// format the renderers use, mips, re-creation and storage-image writes.
#include "RendererDeviceFixture.h"
#include "VulkanTestHost.h"

#include "Platform/Vulkan/Texture.h"
#include "Platform/Vulkan/TextureFile.h"
#include "support/BytesAs.h"
#include "support/StreamCapture.h"
#include "tools/EffectCompiler/ProgramRunner.h"

#include "Platform/CrossPlatform/ConstantBuffer.h"
#include "Platform/CrossPlatform/DebugConstants.h"
#include "Platform/CrossPlatform/Effect.h"
#include "Platform/Vulkan/PixelFormatVulkan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <tuple>
#include <cstring>
#include <filesystem>
#include <memory>
#include <unistd.h>

using namespace vanto;
using crossplatform::PixelFormat;
using ::testing::HasSubstr;

namespace
{
	// The folder comes from the source path set at compile time, so the tests find their images
	// from any working directory.
	const std::string kFixtures = VANTO_SOURCE_DIR "/tests/Vulkan/textures";

	// Fixture for the texture tests, built on the platform, context and device of DeviceTest.
	// Texels come back by two routes: Read and ReadRgba8 use the test device's own copy, which can
	// also check a texture that copyToMemory has never touched, while CopyToMemory exercises the
	// texture's own delayed read-back.
	class VulkanTextures : public test::DeviceTest
	{
	protected:
		// The Vulkan back end's own objects: the suite runs on the Vulkan row alone.
		vulkan::RenderPlatform &vulkanPlatform = test::AsVulkan(device).GetVulkanPlatform();
		vulkan::HeadlessDevice &vulkanDevice = test::AsVulkan(device).GetDevice();

		// The caller owns the result. A name such as rgb3x2.png is looked up as an image file, so
		// its folder has to be pushed first; a name such as "none" gives a texture without an
		// image until an ensure, load or wrap call makes one. The cast holds because the suite
		// runs on Vulkan devices only.
		std::unique_ptr<vulkan::Texture> Create(const char *name)
		{
			return std::unique_ptr<vulkan::Texture>(static_cast<vulkan::Texture *>(platform.CreateTexture(name)));
		}

		// One layer and mip (every slice of a 3D mip), read by the test's own copy.
		std::vector<unsigned char> Read(vulkan::Texture &t, int layer, int mip) { return device.ReadTexture(&t, {layer, mip}); }

		// The whole of mip 0 through copyToMemory, which answers in frame F the
		// copy recorded in frame F - 3 and zeros before one exists.
		std::vector<unsigned char> CopyToMemory(vulkan::Texture &t, int texels, int bytesPerTexel)
		{
			// The 0xab filling makes the zeros expected in the first three steps prove that
			// copyToMemory wrote them.
			std::vector<unsigned char> out(size_t(texels) * size_t(bytesPerTexel), 0xab);
			// Starting from frame F, the steps run as frames F + 1 to F + 4, and the last one
			// answers the copy recorded in F + 1. The texture must not change meanwhile, or the
			// result would be the older texels.
			for (int i = 0; i < 4; ++i)
			{
				context.frameNumber++;
				device.Begin();
				// One call does both halves: it fills out at once from the old copy, which is why
				// out can be checked before the submit, and records this frame's copy for a later
				// call.
				t.copyToMemory(context, out.data(), 0, texels);
				if (i < 3)
				{
					EXPECT_EQ(out, std::vector<unsigned char>(out.size(), 0)) << "no copy three frames old yet, step " << i;
				}
				EXPECT_TRUE(device.SubmitAndWait());
			}
			return out;
		}

		// Mip 0 of one layer as 8-bit RGBA texels.
		std::vector<unsigned char> ReadRgba8(vulkan::Texture &t, int layer = 0)
		{
			EXPECT_EQ(crossplatform::GetBytesPerPixel(t.GetFormat()), 4);
			return device.ReadTexture(&t, {layer});
		}
	};
}

TEST_P(VulkanTextures, LoadsImageFilesThroughTheTextureFoldersAndUploadsThemAtFirstUse)
{
	platform.PushTexturePath(kFixtures.c_str());
	std::unique_ptr<vulkan::Texture> t = Create("rgb3x2.png");
	ASSERT_TRUE(t->IsValid());
	EXPECT_EQ(t->GetWidth(), 3);
	EXPECT_EQ(t->GetLength(), 2);
	EXPECT_EQ(t->GetFormat(), PixelFormat::RGBA_8_UNORM);
	EXPECT_EQ(t->AsVulkanImageView(16), nullptr) << "no view before the texels are on the device";
	// A default context carries no command buffer to record the upload into, so the texels have to
	// be kept for the real call below.
	crossplatform::DeviceContext noCommands;
	t->FinishLoading(noCommands);
	EXPECT_FALSE(t->textureLoadComplete) << "stays pending without a command buffer";

	device.Begin();
	t->FinishLoading(context);
	EXPECT_NE(t->AsVulkanImageView(16), nullptr);
	ASSERT_TRUE(device.SubmitAndWait());
	// Two rows of three texels: red, green, blue, then white, black and (10, 20, 30). The file has
	// three channels, so each alpha of 255 is added by the decoder.
	EXPECT_EQ(ReadRgba8(*t), (std::vector<unsigned char>{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0, 255,
														  10, 20, 30, 255}));

	// The shipped debug font, compared texel for texel with its decoded file.
	platform.PushTexturePath((test::DataDir() + "/Textures").c_str());
	std::unique_ptr<vulkan::Texture> font = Create("Font16.png");
	ASSERT_TRUE(font->IsValid());
	vulkan::TextureFileImage file;
	std::string problem;
	ASSERT_TRUE(vulkan::DecodeTextureFile(test::DataDir() + "/Textures/Font16.png", file, &problem)) << problem;
	EXPECT_EQ(font->GetWidth(), file.width);
	EXPECT_EQ(font->GetLength(), file.height);
	device.Begin();
	font->FinishLoading(context);
	ASSERT_TRUE(device.SubmitAndWait());
	EXPECT_TRUE(ReadRgba8(*font) == file.texels);
}

TEST_P(VulkanTextures, LoadsFileArraysAndReportsMissingUnsafeAndUndecodableFiles)
{
	platform.PushTexturePath(kFixtures.c_str());
	std::unique_ptr<vulkan::Texture> array = Create("array");
	{
		test::StreamCapture err(std::cerr);
		// One missing file does not fail the load: the call returns true and the missing file
		// keeps its place as layer 1, so the later file stays at index 2.
		ASSERT_TRUE(array->LoadTextureArray(&platform, {"rgb3x2.png", "missing.png", "sub/nested.png"}));
		EXPECT_THAT(err.str(), HasSubstr("Failed to find texture file missing.png"));
	}
	EXPECT_EQ(array->GetArraySize(), 3);
	EXPECT_EQ(array->GetLength(), 2);
	device.Begin();
	array->FinishLoading(context);
	ASSERT_TRUE(device.SubmitAndWait());
	// Bytes 4 and 5 are the red and green of the second texel, which is pure green in rgb3x2.png.
	EXPECT_EQ(ReadRgba8(*array, 0)[4], 0);
	EXPECT_EQ(ReadRgba8(*array, 0)[5], 255);
	EXPECT_EQ(ReadRgba8(*array, 1), std::vector<unsigned char>(24, 0)) << "a missing file's layer is zeros, not undefined";
	// Byte 23 is the alpha of the last of six texels. In rgb3x2.png it would be 255, so 24 shows
	// that layer 2 came from the nested file.
	EXPECT_EQ(ReadRgba8(*array, 2)[23], 24);

	// The first three names fail in the folder lookup. The last two are found, but a cut file and
	// a folder cannot be decoded, and the report says so with different words.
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
		// A fresh texture for each case, so that no result can be left over from the case before.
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

TEST_P(VulkanTextures, ALoadedFileIsUploadedWhenAnEffectFirstBindsIt)
{
	platform.PushTexturePath(kFixtures.c_str());
	std::unique_ptr<crossplatform::Effect> debug;
	crossplatform::ConstantBuffer<crossplatform::DebugConstants> constants;
	// A fatal failure inside a helper only returns from that helper; the macro stops the test
	// here, before an effect that was not made is used.
	ASSERT_NO_FATAL_FAILURE(MakeDebugEffect(debug, constants));
	std::unique_ptr<vulkan::Texture> target = Create("target");
	// 21 target pixels per image texel, so texel centres fall on pixel centres.
	target->ensureTexture2DSizeAndFormat(&platform, 63, 42, PixelFormat::RGBA_8_UNORM, false, true);
	std::unique_ptr<vulkan::Texture> image = Create("rgb3x2.png");
	ASSERT_FALSE(image->textureLoadComplete);

	device.Begin();
	target->activateRenderTarget(context);
	constants.multiplier = {1.0f, 1.0f, 1.0f, 1.0f};
	constants.rect = {-1.0f, -1.0f, 2.0f, 2.0f};
	// Nothing in this test calls FinishLoading, so binding the image has to start its upload.
	// Vulkan allows no buffer-to-image copy inside a render pass, so that copy must be recorded
	// outside one although the target is already active.
	debug->SetTexture(context, "imageTexture", image.get());
	DrawDebugQuad(*debug, constants, "textured", "noblend");
	target->deactivateRenderTarget(context);
	ASSERT_TRUE(device.SubmitAndWait());
	EXPECT_TRUE(image->textureLoadComplete);
	std::vector<unsigned char> pixels = ReadRgba8(*target);
	auto at = [&](int x, int y) { return std::vector<int>(pixels.begin() + (y * 63 + x) * 4, pixels.begin() + (y * 63 + x) * 4 + 4); };
	// One step of difference per channel is allowed for the rounding of sampling and of the 8-bit
	// target.
	auto near = [](std::vector<int> got, std::vector<int> want) {
		for (size_t i = 0; i < 4; ++i)
			if (std::abs(got[i] - want[i]) > 1)
				return false;
		return true;
	};
	// Pixel (10, 10) has its centre at 10.5 / 21 = 0.5, the centre of image texel (0, 0). Pixel
	// (52, 31) gives 52.5 / 21 = 2.5 and 31.5 / 21 = 1.5, the centre of texel (2, 1), so filtering
	// mixes in no neighbour at either point.
	EXPECT_TRUE(near(at(10, 10), {255, 0, 0, 255}));
	EXPECT_TRUE(near(at(52, 31), {10, 20, 30, 255}));
	// Locals are destroyed in reverse order, which would take the image before the effect it was
	// bound to; the reset lets the effect go first.
	debug.reset();
	constants.InvalidateDeviceObjects();
}

namespace
{
	// Bit patterns that every copy keeps exactly: bytes, normal halves between
	// 1 and 2, and quarter-step floats; seed changes them per upload.
	std::vector<unsigned char> Pattern(PixelFormat format, size_t texels, int seed)
	{
		std::vector<unsigned char> bytes;
		// Formats other than R_32_FLOAT count as four channels, and those that are neither
		// RGBA_8_UNORM nor RGBA_16_FLOAT are filled with 32-bit floats. A new format of another
		// shape needs its own branch here.
		const size_t channels = format == PixelFormat::R_32_FLOAT ? 1 : 4;
		for (size_t i = 0; i < texels * channels; ++i)
		{
			// With seed 1 the bytes start 16, 53, 90; with seed 2 they start 27, 64, 101. The step
			// of 37 is odd, so a value comes back only after 256 bytes and a shifted row or slice
			// shows up.
			if (format == PixelFormat::RGBA_8_UNORM)
				bytes.push_back((unsigned char)((i * 37 + size_t(seed) * 11 + 5) & 0xff));
			else if (format == PixelFormat::RGBA_16_FLOAT)
			{
				// 0x3c00 is the half 1.0 and the mask keeps the changes inside the ten mantissa
				// bits, so no NaN, infinity or denormal can arise. Seed 1 and i = 1 give 0x3c0a,
				// which is 1 + 10 / 1024. The low byte is stored first.
				uint16_t h = uint16_t(0x3c00 | ((i * 7 + size_t(seed) * 3) & 0x3ff));
				bytes.insert(bytes.end(), {(unsigned char)(h & 0xff), (unsigned char)(h >> 8)});
			}
			else
			{
				// Seed 1 and i = 3 give 1000.75, which a float holds exactly. The largest texture
				// here has 768 channels, less than 192 in quarter steps, so the ranges of two
				// seeds never meet.
				float f = float(i) * 0.25f + float(seed) * 1000.0f;
				unsigned char b[4];
				std::memcpy(b, &f, 4);
				bytes.insert(bytes.end(), b, b + 4);
			}
		}
		return bytes;
	}

	std::vector<float> AsFloats(const std::vector<unsigned char> &bytes)
	{
		return test::BytesAs<float>(bytes);
	}
}

TEST_P(VulkanTextures, UploadsEverySliceAndLayerAndReadsThemBackForEveryKindAndFormat)
{
	// For cubes, slices counts faces: the cube array's 12 are two cubes, hence the division by 6
	// in the call that makes it.
	struct Kind
	{
		const char *name;
		int w, l, slices; // layers, faces or depth
	} kinds[] = {{"2D", 5, 3, 1}, {"3D", 4, 3, 3}, {"array", 4, 3, 3}, {"cube", 4, 4, 6}, {"cube array", 4, 4, 12}};
	for (PixelFormat format : {PixelFormat::RGBA_8_UNORM, PixelFormat::RGBA_16_FLOAT, PixelFormat::RGBA_32_FLOAT, PixelFormat::R_32_FLOAT})
		for (const Kind &k : kinds)
		{
			SCOPED_TRACE(std::string(k.name) + " of format " + std::to_string(int(format)));
			std::unique_ptr<vulkan::Texture> t = Create("t");
			const std::string kind = k.name;
			if (kind == "2D")
				ASSERT_TRUE(t->ensureTexture2DSizeAndFormat(&platform, k.w, k.l, format));
			else if (kind == "3D")
				ASSERT_TRUE(t->ensureTexture3DSizeAndFormat(&platform, k.w, k.l, k.slices, format));
			else if (kind == "array")
				ASSERT_TRUE(t->ensureTextureArraySizeAndFormat(&platform, k.w, k.l, k.slices, 1, format));
			else
				ASSERT_TRUE(t->ensureTextureArraySizeAndFormat(&platform, k.w, k.l, k.slices / 6, 1, format, false, false, true));
			const int sliceTexels = k.w * k.l, texels = sliceTexels * k.slices, bpt = crossplatform::GetBytesPerPixel(format);
			const size_t sliceBytes = size_t(sliceTexels) * size_t(bpt);
			EXPECT_EQ(t->GetLength(), k.l) << "the length, not the layer count";
			EXPECT_EQ(kind == "3D" ? t->GetDepth() : t->NumFaces(), k.slices);

			// Everything at once, then the last slice again on its own.
			std::vector<unsigned char> want = Pattern(format, size_t(texels), 1);
			std::vector<unsigned char> last = Pattern(format, size_t(sliceTexels), 2);
			// The expected result is the first upload with its last slice replaced. For the 4 x 3
			// array of 3 layers that is texels 24 to 35 of 36.
			std::copy(last.begin(), last.end(), want.end() - std::ptrdiff_t(sliceBytes));
			device.Begin();
			t->setTexels(context, Pattern(format, size_t(texels), 1).data(), 0, texels);
			// Offset and count are in texels running through all slices, not in bytes. Both
			// uploads go into one command buffer and overlap, so the copies must stay in order for
			// the second to win.
			t->setTexels(context, last.data(), texels - sliceTexels, sliceTexels);
			ASSERT_TRUE(device.SubmitAndWait());

			// A volume is a single layer whose read returns all its slices together; the other
			// kinds are read layer by layer and compared with their own part of want.
			if (kind == "3D")
				EXPECT_TRUE(Read(*t, 0, 0) == want);
			else
				for (int layer = 0; layer < k.slices; ++layer)
					EXPECT_TRUE(Read(*t, layer, 0) == std::vector<unsigned char>(want.begin() + std::ptrdiff_t(sliceBytes) * layer,
																				 want.begin() + std::ptrdiff_t(sliceBytes) * (layer + 1)))
						<< "layer " << layer;
			EXPECT_TRUE(CopyToMemory(*t, texels, bpt) == want);
			// A part across the end of the first slice, from the next frame's copy.
			std::vector<unsigned char> part(size_t(3 * bpt));
			// With 12 texels a slice this reads texels 11 to 13, the last of slice 0 and the first
			// two of slice 1. The 2D texture has no second slice and reads texels 2 to 4.
			const int from = k.slices > 1 ? sliceTexels - 1 : 2;
			// One call is enough here: three frames back lies the second of the four frames that
			// CopyToMemory just ran, and the texels have not changed since.
			context.frameNumber++;
			device.Begin();
			t->copyToMemory(context, part.data(), from, 3);
			ASSERT_TRUE(device.SubmitAndWait());
			EXPECT_TRUE(part == std::vector<unsigned char>(want.begin() + std::ptrdiff_t(from) * bpt, want.begin() + std::ptrdiff_t(from + 3) * bpt));
		}
}

TEST_P(VulkanTextures, CopyToMemoryRefusesRangesOutsideTheTextureAndReadsEachFramesOwnCopy)
{
	std::unique_ptr<vulkan::Texture> t = Create("t");
	t->ensureTexture2DSizeAndFormat(&platform, 2, 2, PixelFormat::R_32_FLOAT);
	// The value 7 marks floats that no read has written.
	std::vector<float> out(8, 7.0f);
	{
		test::StreamCapture err(std::cerr);
		// The texture has texels 0 to 3, so a read of three from texel 2 runs one past the end.
		t->copyToMemory(context, out.data(), 2, 3);
		t->copyToMemory(context, out.data(), -1, 1);
		EXPECT_THAT(err.str(), HasSubstr("cannot read back texels 2 to 4"));
	}
	EXPECT_EQ(out, std::vector<float>(8, 7.0f)) << "a refused read leaves the target alone";
	std::unique_ptr<vulkan::Texture> none = Create("none");
	test::StreamCapture err(std::cerr);
	none->copyToMemory(context, out.data(), 0, 1);
	EXPECT_THAT(err.str(), HasSubstr("without an image"));

	// Frame by frame new texels: each read answers the upload of three frames before.
	for (int frame = 10; frame < 16; ++frame)
	{
		context.frameNumber = frame;
		device.Begin();
		float value[4] = {float(frame), float(frame), float(frame), float(frame)};
		// The copy this call records comes before the frame's upload and has to give way to the
		// second one below. If it were kept, frame 14 would answer 10 instead of 11.
		t->copyToMemory(context, out.data(), 0, 4);
		// Frames 10 to 12 have no copy three frames old and read zeros; frame 13 reads 10 and
		// frame 15 reads 12.
		EXPECT_EQ(out[3], frame < 13 ? 0.0f : float(frame - 3)) << "frame " << frame;
		t->setTexels(context, value, 0, 4);
		// The frame's last copy is the one read three frames later: it holds this frame's texels.
		t->copyToMemory(context, out.data(), 0, 4);
		ASSERT_TRUE(device.SubmitAndWait());
	}
}

TEST_P(VulkanTextures, GeneratesMipsOfEveryLayerAndOfVolumes)
{
	std::unique_ptr<vulkan::Texture> array = Create("array");
	// Four mips are the full chain of an 8 x 8 image: 8, 4, 2 and 1 texels a side. Layer 0 stores
	// each texel's own x and y, layer 1 the constant 5, so the source of any average can be told.
	ASSERT_TRUE(array->ensureTextureArraySizeAndFormat(&platform, 8, 8, 2, 4, PixelFormat::RGBA_32_FLOAT));
	std::vector<float> texels;
	for (int layer = 0; layer < 2; ++layer)
		for (int y = 0; y < 8; ++y)
			for (int x = 0; x < 8; ++x)
				texels.insert(texels.end(), {layer ? 5.0f : float(x), layer ? 5.0f : float(y), 0.0f, 1.0f});
	std::unique_ptr<vulkan::Texture> volume = Create("volume");
	ASSERT_TRUE(volume->ensureTexture3DSizeAndFormat(&platform, 4, 4, 4, PixelFormat::R_32_FLOAT, false, 3));
	std::vector<float> slices;
	for (int z = 0; z < 4; ++z)
		slices.insert(slices.end(), 16, float(z));
	device.Begin();
	array->setTexels(context, texels.data(), 0, 128);
	volume->setTexels(context, slices.data(), 0, 64);
	// The mips are made from mip 0, so this has to be recorded after the uploads. The array goes
	// through the platform's call and the volume through the texture's own.
	platform.GenerateMips(context, array.get(), false);
	volume->GenerateMips(context);
	ASSERT_TRUE(device.SubmitAndWait());

	// A halved level averages 2x2 texels: texel (i, j) of mip 1 holds (2i + 0.5, 2j + 0.5).
	std::vector<float> mip1 = AsFloats(Read(*array, 0, 1));
	ASSERT_EQ(mip1.size(), 64u);
	// Texel (3, 2) of the 4-wide level: columns 6 and 7 average to 6.5, rows 4 and 5 to 4.5.
	EXPECT_NEAR(mip1[(2 * 4 + 3) * 4 + 0], 6.5f, 1e-4f);
	EXPECT_NEAR(mip1[(2 * 4 + 3) * 4 + 1], 4.5f, 1e-4f);
	std::vector<float> mip3 = AsFloats(Read(*array, 0, 3));
	ASSERT_EQ(mip3.size(), 4u);
	// The 1 x 1 level averages x over 0 to 7, which is 3.5, and the alpha of 1 stays 1.
	EXPECT_NEAR(mip3[0], 3.5f, 1e-4f);
	EXPECT_NEAR(mip3[3], 1.0f, 1e-4f);
	// Index 5 is the green of texel (1, 0) in the 2 x 2 level. Made from layer 0 it would be 1.5,
	// the average of rows 0 to 3.
	EXPECT_NEAR(AsFloats(Read(*array, 1, 2))[5], 5.0f, 1e-4f) << "the second layer has its own mips";
	std::vector<float> volumeMip1 = AsFloats(Read(*volume, 0, 1));
	ASSERT_EQ(volumeMip1.size(), 8u);
	// Each slice holds its own z, so the 2 x 2 x 2 level has 0.5 from slices 0 and 1, and 2.5 from
	// slices 2 and 3. The last level averages all four to 1.5.
	EXPECT_NEAR(volumeMip1[0], 0.5f, 1e-4f);
	EXPECT_NEAR(volumeMip1[7], 2.5f, 1e-4f) << "slices average in depth too";
	EXPECT_NEAR(AsFloats(Read(*volume, 0, 2))[0], 1.5f, 1e-4f);
}

TEST_P(VulkanTextures, EnsureMakesANewImageWhenAnyPropertyChanges)
{
	std::unique_ptr<vulkan::Texture> t = Create("t");
	// The ensure calls return true when they made a new image and false when the present one
	// already fits. Size and format are fixed here, so only the named arguments can cause a new
	// image.
	auto array = [&](int layers, int mips, bool cube) {
		return t->ensureTextureArraySizeAndFormat(&platform, 4, 4, layers, mips, PixelFormat::RGBA_16_FLOAT, false, false, cube);
	};
	EXPECT_TRUE(array(2, 1, false));
	VkImage image = t->GetImage();
	EXPECT_FALSE(array(2, 1, false));
	EXPECT_EQ(t->GetImage(), image) << "same everything keeps the image";
	// Each step starts from the texture the step before it left, so their order matters. The
	// expected layers are faces for cubes, 3 x 6 = 18, and 1 for a volume, whose slices count as
	// depth.
	struct Step
	{
		const char *change;
		std::function<bool()> ensure;
		int layers, mips;
	} steps[] = {
		{"layer count", [&] { return array(3, 1, false); }, 3, 1},
		{"mip count", [&] { return array(3, 2, false); }, 3, 2},
		{"cubemap", [&] { return array(3, 2, true); }, 18, 2},
		{"to 3D", [&] { return t->ensureTexture3DSizeAndFormat(&platform, 4, 4, 2, PixelFormat::RGBA_16_FLOAT); }, 1, 1},
		{"depth", [&] { return t->ensureTexture3DSizeAndFormat(&platform, 4, 4, 3, PixelFormat::RGBA_16_FLOAT); }, 1, 1},
		{"3D mips", [&] { return t->ensureTexture3DSizeAndFormat(&platform, 4, 4, 3, PixelFormat::RGBA_16_FLOAT, false, 2); }, 1, 2},
		{"to 2D", [&] { return t->ensureTexture2DSizeAndFormat(&platform, 4, 4, PixelFormat::RGBA_16_FLOAT); }, 1, 1},
		{"samples", [&] { return t->ensureTexture2DSizeAndFormat(&platform, 4, 4, PixelFormat::RGBA_16_FLOAT, false, false, false,
																  vulkanPlatform.GetDummyMultisampleCount()); }, 1, 1},
	};
	for (Step &s : steps)
	{
		EXPECT_TRUE(s.ensure()) << s.change;
		EXPECT_EQ(t->NumFaces(), s.layers) << s.change;
		EXPECT_EQ(t->GetMipCount(), s.mips) << s.change;
		EXPECT_EQ(t->GetLength(), 4) << s.change;
		// The same request again must find a match. A property stored differently from how it is
		// compared would make a new image on every call.
		EXPECT_FALSE(s.ensure()) << s.change << " again";
	}
	// The volume steps had a depth of 3, which must not outlive the change to 2D.
	EXPECT_EQ(t->GetDepth(), 1);
	test::StreamCapture err(std::cerr);
	EXPECT_FALSE(t->ensureTexture2DSizeAndFormat(&platform, 0, 4, PixelFormat::RGBA_16_FLOAT)) << "nothing to make";
}

TEST_P(VulkanTextures, AComputePassWritesStorageImagesOfAVolumeAndOfOneMipOfAnArray)
{
	namespace fs = std::filesystem;
	// The process id keeps test processes that run at the same time out of each other's folder.
	fs::path dir = fs::temp_directory_path() / ("vanto_textures_" + std::to_string(getpid()));
	fs::remove_all(dir);
	// The effect compiler runs as a separate process and writes its output to dir. It has to
	// finish before the platform is pointed at that folder and asked for the effect.
	vulkan::ProgramResult built = vulkan::RunProgram(
		{VANTO_EKT_PATH, VANTO_TEST_EFFECTS_DIR "/textures.ekt", std::string("-I") + VANTO_SOURCE_DIR "/Platform/Vulkan/GLSL;" VANTO_TEST_EFFECTS_DIR,
		 std::string("-P") + VANTO_SOURCE_DIR "/Platform/Vulkan/GLSL/GLSL.json", "-O" + dir.string()});
	ASSERT_EQ(built.exitCode, 0) << built.output;
	platform.SetShaderBinaryPath(dir.string().c_str());
	std::unique_ptr<crossplatform::Effect> effect(platform.CreateEffect("textures"));
	ASSERT_NE(effect, nullptr);

	std::unique_ptr<vulkan::Texture> volume = Create("volume");
	ASSERT_TRUE(volume->ensureTexture3DSizeAndFormat(&platform, 8, 4, 4, PixelFormat::R_32_FLOAT, true));
	std::unique_ptr<vulkan::Texture> layers = Create("layers");
	ASSERT_TRUE(layers->ensureTextureArraySizeAndFormat(&platform, 6, 6, 3, 2, PixelFormat::RGBA_16_FLOAT, true));
	device.Begin();
	effect->SetUnorderedAccessView(context, "volumeTexture", volume.get());
	effect->Apply(context, "fill_volume", 0);
	platform.DispatchCompute(context, 2, 1, 1);
	effect->Unapply(context);
	effect->UnbindTextures(context);
	// Without a mip the storage view is mip 0's (a storage view holds one mip).
	for (int mip : {-1, 1})
	{
		// The layer index of -1 binds all layers at once, as the checks of layers 0 to 2 need. The
		// first pass writes the 6 x 6 mip and the second the 3 x 3 one.
		effect->SetUnorderedAccessView(context, "layerTexture", layers.get(), -1, mip);
		effect->Apply(context, "fill_layers", 0);
		platform.DispatchCompute(context, 1, 1, 3);
		effect->Unapply(context);
		effect->UnbindTextures(context);
	}
	ASSERT_TRUE(device.SubmitAndWait());

	std::vector<float> v = AsFloats(Read(*volume, 0, 0));
	ASSERT_EQ(v.size(), 128u);
	// Expected values carry x, y and z in separate decimal digits, so swapped axes show: (7, 3, 3)
	// is 337 at index 127, the last texel, and (5, 1, 2) is 215 at index 77.
	for (auto [x, y, z] : {std::tuple{0, 0, 0}, std::tuple{7, 3, 3}, std::tuple{5, 1, 2}})
		EXPECT_EQ(v[size_t((z * 4 + y) * 8 + x)], float(x + 10 * y + 100 * z)) << x << "," << y << "," << z;
	for (int layer = 0; layer < 3; ++layer)
	{
		std::vector<unsigned char> mip1 = Read(*layers, layer, 1);
		ASSERT_EQ(mip1.size(), size_t(3 * 3 * 8));
		uint16_t texel[4];
		// Texel (1, 2) of the 3 x 3 mip, at 8 bytes a texel. The channels hold x, y, the layer and
		// 1.
		std::memcpy(texel, &mip1[size_t((2 * 3 + 1) * 8)], 8);
		EXPECT_EQ(test::HalfBitsToFloat(texel[0]), 1.0f) << "layer " << layer;
		EXPECT_EQ(test::HalfBitsToFloat(texel[1]), 2.0f) << "layer " << layer;
		EXPECT_EQ(test::HalfBitsToFloat(texel[2]), float(layer));
		EXPECT_EQ(test::HalfBitsToFloat(texel[3]), 1.0f);
		std::vector<unsigned char> mip0 = Read(*layers, layer, 0);
		// Texel (4, 5) lies outside a 3 x 3 mip, so only the pass that wrote mip 0 can have set
		// it.
		std::memcpy(texel, &mip0[size_t((5 * 6 + 4) * 8)], 8);
		EXPECT_EQ(test::HalfBitsToFloat(texel[0]), 4.0f) << "mip 0, layer " << layer;
		EXPECT_EQ(test::HalfBitsToFloat(texel[1]), 5.0f) << "mip 0, layer " << layer;
	}
	effect.reset();
	fs::remove_all(dir);
}

TEST_P(VulkanTextures, UploadsEveryFrameKeepOnlyTheStagingBuffersOfFramesInFlight)
{
	std::unique_ptr<vulkan::Texture> t = Create("t");
	t->ensureTexture2DSizeAndFormat(&platform, 2, 2, PixelFormat::R_32_FLOAT);
	std::vector<float> out(4);
	for (int frame = 1; frame < 12; ++frame)
	{
		context.frameNumber = frame;
		device.Begin();
		const float value[4] = {float(frame), 0.0f, 0.0f, float(frame)};
		t->setTexels(context, value, 0, 4);
		// A second upload in the same frame needs a staging buffer of its own, since the first
		// one's copy is recorded but not yet run.
		t->setTexels(context, value, 0, 4);
		EXPECT_LE(t->GetStagingUploadCount(), 6u) << "two uploads in each of three frames, frame " << frame;
		t->copyToMemory(context, out.data(), 0, 4);
		// Frame 4 is the first with a copy three frames old, that of frame 1.
		if (frame > 3)
		{
			EXPECT_EQ(out[3], float(frame - 3));
		}
		ASSERT_TRUE(device.SubmitAndWait());
	}
	// The count must also reach 6: fewer would mean that buffers of the last three frames had been
	// dropped early.
	EXPECT_EQ(t->GetStagingUploadCount(), 6u);
	// Dropping all the buffers at once is allowed here because each frame was waited for, so the
	// device no longer reads them.
	t->InvalidateDeviceObjects();
	EXPECT_EQ(t->GetStagingUploadCount(), 0u);
}

TEST_P(VulkanTextures, WrapsAHostImageWithoutOwningItAndReturnsItToTheHostsLayout)
{
	std::unique_ptr<crossplatform::Effect> debug;
	crossplatform::ConstantBuffer<crossplatform::DebugConstants> constants;
	ASSERT_NO_FATAL_FAILURE(MakeDebugEffect(debug, constants));
	// The host's image, in the colour-attachment layout it keeps between frames.
	std::unique_ptr<vulkan::Texture> host = Create("host");
	host->ensureTexture2DSizeAndFormat(&platform, 8, 8, PixelFormat::RGBA_8_UNORM, false, true);
	device.Begin();
	// Wrapping records no transition and takes the image to be in this layout already, as the
	// GetLayout check below shows, so the host has to bring it there first.
	host->SetLayout(*vulkanDevice.GetCommandBufferPointer(), VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
	ASSERT_TRUE(device.SubmitAndWait());

	std::unique_ptr<vulkan::Texture> wrapper = Create("wrapper");
	// Without an image, a size or a format nothing is wrapped.
	wrapper->InitFromExternalTexture2D(&platform, nullptr, nullptr, true, 8, 8, PixelFormat::RGBA_8_UNORM);
	wrapper->InitFromExternalTexture2D(&platform, host->GetImage(), nullptr, true, 0, 8, PixelFormat::RGBA_8_UNORM);
	EXPECT_FALSE(wrapper->IsValid());
	// The two refused calls before this one must leave the wrapper usable for a proper image.
	wrapper->InitFromExternalTexture2D(&platform, host->GetImage(), nullptr, true, 8, 8, PixelFormat::RGBA_8_UNORM);
	ASSERT_TRUE(wrapper->IsValid());
	EXPECT_TRUE(wrapper->external_texture);
	EXPECT_EQ(wrapper->GetName(), "External rt");
	EXPECT_EQ(wrapper->GetLayout(0, 0), VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
	void *view = wrapper->AsVulkanImageView(16);
	wrapper->InitFromExternalTexture2D(&platform, host->GetImage(), nullptr, true, 8, 8, PixelFormat::RGBA_8_UNORM);
	EXPECT_EQ(wrapper->AsVulkanImageView(16), view) << "wrapping the same image again keeps the views";

	// The second round starts from the image as the first one handed it back, and its different
	// colour shows that the frame was really drawn again.
	for (int frame = 2; frame < 4; ++frame)
	{
		context.frameNumber = frame;
		device.Begin();
		wrapper->SetImageLayout(4); // the host's render-target state
		wrapper->activateRenderTarget(context);
		constants.debugColour = {frame == 2 ? 1.0f : 0.0f, 0.0f, 1.0f, 1.0f};
		DrawDebugQuad(*debug, constants, "clear", 0);
		wrapper->deactivateRenderTarget(context);
		// Sampled afterwards, then handed back in the host's layout.
		wrapper->SetLayout(*vulkanDevice.GetCommandBufferPointer(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
		wrapper->RestoreImageLayout(context);
		EXPECT_EQ(wrapper->GetLayout(0, 0), VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
		ASSERT_TRUE(device.SubmitAndWait());
		// The read goes through the host's handle and names the colour-attachment layout as the
		// one before and after it, so it depends on RestoreImageLayout having recorded a real
		// transition.
		std::vector<unsigned char> p =
			vulkanDevice.ReadImage(host->GetImage(), VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
							 {8, 8, 1});
		// Frame 2 is red plus blue, frame 3 blue alone.
		EXPECT_EQ(std::vector<int>(p.begin(), p.begin() + 4), (std::vector<int>{frame == 2 ? 255 : 0, 0, 255, 255})) << "frame " << frame;
	}
	// Releasing the wrapper leaves the host's image alive: the validation layer
	// would report its use after destruction.
	wrapper.reset();
	device.Begin();
	// The host texture's own record of the layout dates from before the wrapping. It still fits
	// only because the wrapper gave the image back in that layout.
	host->SetLayout(*vulkanDevice.GetCommandBufferPointer(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
	ASSERT_TRUE(device.SubmitAndWait());
	debug.reset();
	constants.InvalidateDeviceObjects();
}

// The VulkanObjects need keeps the suite off other devices, where the fixture's AsVulkan calls and
// casts would not hold.
VANTO_DEVICE_SUITE(VulkanTextures, test::kDrawing | test::Needs::VulkanObjects);

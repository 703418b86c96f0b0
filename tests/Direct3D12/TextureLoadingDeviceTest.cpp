// Texture files on vkd3d: DDS through our reader, other images through the
// decoder; bad files give a report and no texture.
#include "D3D12DeviceFixture.h"
#include "TextureRoundTrip.h"

#include "support/FileBytes.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace vanto::test
{
	using namespace crossplatform;

	// Gives the tests a device whose texture search path includes the test images, so they can
	// name files without a folder.
	class D3D12TextureLoading : public D3D12DeviceTest
	{
	protected:
		void SetUp() override
		{
			// The base set-up has to run first, as the platform must be ready before it is given a
			// path.
			D3D12DeviceTest::SetUp();
			platform.PushTexturePath(VANTO_SOURCE_DIR "/tests/Direct3D12/textures");
		}
	};

	TEST_F(D3D12TextureLoading, ADdsAndAPngLoadWithTheirTexels)
	{
		std::unique_ptr<Texture> dds(platform.CreateTexture("mips.dds"));
		ASSERT_TRUE(dds->IsValid());
		EXPECT_EQ(dds->GetName(), "mips.dds");
		EXPECT_EQ(dds->GetWidth(), 4);
		EXPECT_EQ(dds->GetMipCount(), 1); // the top of the chain only
		// The texels follow a formula on x and y, so swapped axes or a flipped image would fail:
		// texel (3, 2) is 180, 120, 10, 255.
		std::vector<uint8_t> expected;
		for (int y = 0; y < 4; ++y)
			for (int x = 0; x < 4; ++x)
				expected.insert(expected.end(), {uint8_t(x * 60), uint8_t(y * 60), 10, 255});
		EXPECT_EQ(ReadTexels(device, context, *dds, 16, 4), expected);

		std::unique_ptr<Texture> half(platform.CreateTexture("half2x1.dds"));
		ASSERT_TRUE(half->IsValid());
		// Two texels of four 16-bit halves, 16 bytes in all. They are compared as bit patterns, so
		// no conversion or rounding comes into it.
		const std::vector<uint8_t> halves = ReadTexels(device, context, *half, 2, 8);
		const uint16_t expectedHalves[8] = {0x3C00, 0x3800, 0x3400, 0x3C00, 0x0000, 0x4000, 0xBC00, 0x3C00};
		EXPECT_EQ(std::memcmp(halves.data(), expectedHalves, 16), 0);

		std::unique_ptr<Texture> png(platform.CreateTexture("rgba3x2.png"));
		ASSERT_TRUE(png->IsValid());
		EXPECT_EQ(png->GetWidth(), 3);
		EXPECT_EQ(png->GetLength(), 2);
		// Red grows with x, green with y, and alpha falls with x, so texel (2, 1) is 200, 200, 50,
		// 235. At 3 texels a row is only 12 bytes, far from D3D12's 256-byte row pitch, so padding
		// handled wrongly would show in the second row.
		expected.clear();
		for (int y = 0; y < 2; ++y)
			for (int x = 0; x < 3; ++x)
				expected.insert(expected.end(), {uint8_t(x * 100), uint8_t(y * 200), 50, uint8_t(255 - x * 10)});
		EXPECT_EQ(ReadTexels(device, context, *png, 6, 4), expected);

		// A loaded texture takes no texels.
		StreamCapture err(std::cerr);
		png->setTexels(context, expected.data(), 0, 6);
		EXPECT_NE(err.str().find("This is not yet supported for textures loaded from file."), std::string::npos);
	}

	TEST_F(D3D12TextureLoading, AFileLoadedWithoutACommandListIsUploadedAtItsFirstUse)
	{
		// As when a host's device is restored outside a frame.
		platform.SetD3D12Device(nullptr);
		std::unique_ptr<Texture> png(platform.CreateTexture("other3x2.png"));
		ASSERT_TRUE(png->IsValid());
		// Valid but not complete: the texture exists, while its texels wait for a command list to
		// copy them.
		EXPECT_FALSE(png->textureLoadComplete);
		platform.SetD3D12Device(device.GetCommandList());
		// This read is the first use and so triggers the upload; it needs the command list given
		// back just above. The file's 6 texels have 7 in all 24 bytes.
		EXPECT_EQ(ReadTexels(device, context, *png, 6, 4), std::vector<uint8_t>(24, 7));
		EXPECT_TRUE(png->textureLoadComplete);
		EXPECT_EQ(static_cast<dx12::Texture *>(png.get())->GetCurrentState(), D3D12_RESOURCE_STATE_GENERIC_READ);
	}

	TEST_F(D3D12TextureLoading, ArraysOfFilesShareTheirShape)
	{
		dx12::Texture array;
		ASSERT_TRUE(array.LoadTextureArray(&platform, {"rgba3x2.png", "other3x2.png", "rgba3x2.png"}));
		// The name is made from the first file only.
		EXPECT_EQ(array.GetName(), "Array:rgba3x2.png,...");
		EXPECT_EQ(array.GetArraySize(), 3);
		// 3 layers of 6 texels, 24 bytes a layer. Layer 1 starts at byte 24 and must hold the
		// other file's 7s, while layers 0 and 2, from bytes 0 and 48, come from the same file and
		// must match.
		const std::vector<uint8_t> texels = ReadTexels(device, context, array, 18, 4);
		EXPECT_EQ(std::vector<uint8_t>(texels.begin() + 24, texels.begin() + 28), (std::vector<uint8_t>{7, 7, 7, 7}));
		EXPECT_EQ(std::vector<uint8_t>(texels.begin(), texels.begin() + 24), std::vector<uint8_t>(texels.begin() + 48, texels.end()));

		StreamCapture err(std::cerr);
		dx12::Texture mismatched;
		// The files are 3 by 2 and 2 by 2, and the layers of an array must all have one size.
		EXPECT_FALSE(mismatched.LoadTextureArray(&platform, {"rgba3x2.png", "small2x2.png"}));
		EXPECT_FALSE(mismatched.IsValid());
		EXPECT_NE(err.str().find("The textures provided don't have the same properties"), std::string::npos);
		// Tried on the same object after the first failure; a missing file also leaves no partly
		// filled array behind.
		EXPECT_FALSE(mismatched.LoadTextureArray(&platform, {"rgba3x2.png", "missing.png"}));
		EXPECT_FALSE(mismatched.IsValid());
	}

	TEST_F(D3D12TextureLoading, BadFilesGiveAReportAndNoTexture)
	{
		// The process id keeps test runs going on at the same time out of each other's folder.
		const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("d3d12-bad-textures-" + std::to_string(getpid()));
		std::filesystem::create_directories(folder);
		platform.PushTexturePath(folder.string().c_str());
		const std::string good = ReadFile(VANTO_SOURCE_DIR "/tests/Direct3D12/textures/mips.dds");
		const std::string goodPng = ReadFile(VANTO_SOURCE_DIR "/tests/Direct3D12/textures/rgba3x2.png");
		std::string unsupported(good);
		unsupported[88] = 24; // 24-bit RGB, which the reader does not take
		std::string wide(good);
		// The width is stored lowest byte first, so a 1 in its third byte is 65536, above the
		// 16384 that D3D12 allows.
		wide[16] = 0, wide[17] = 0, wide[18] = 1; // 65536 texels wide
		// Each case pairs a file with a part of the report it must cause. Cutting 9 bytes off the
		// end leaves the header whole and the texels short, while 60 bytes do not even hold the
		// 128 bytes of signature and header.
		struct Case
		{
			const char *name;
			std::string contents; // not written when empty
			const char *reason;
		} cases[] = {
			{"truncated.dds", good.substr(0, good.size() - 9), "truncated"},
			{"header.dds", good.substr(0, 60), "shorter than a DDS header"},
			{"unsupported.dds", unsupported, "not supported"},
			{"oversize.dds", wide, "beyond the device's limits"},
			{"empty.png", "", "no texture folder holds it"},
			{"noise.png", std::string(300, '\x5a'), "Failed to load this texture: noise.png"},
			{"cut.png", goodPng.substr(0, 40), "Failed to load this texture: cut.png"},
			{"MIPS.DDS", good, "Failed to load this texture: MIPS.DDS"}, // not ".dds": the image decoder's
			{"../textures/mips.dds", "", "leaves the texture folders"},
			{"/etc/hosts.png", "", "leaves the texture folders"},
		};
		for (const Case &c : cases)
		{
			// Cases without contents test names that must not be found. Writing them would also be
			// wrong, since joining an absolute path replaces the folder. The stream is a
			// temporary, so the file is closed before CreateTexture opens it.
			if (!c.contents.empty())
				std::ofstream(folder / c.name, std::ios::binary) << c.contents;
			StreamCapture err(std::cerr);
			std::unique_ptr<Texture> texture(platform.CreateTexture(c.name));
			// A failed load still gives an object to call, not null; IsValid is how a caller finds
			// out.
			EXPECT_FALSE(texture->IsValid()) << c.name;
			EXPECT_NE(err.str().find(c.reason), std::string::npos) << c.name << ": " << err.str();
		}
		// Reached even when a case fails, because the checks in the loop do not end the test.
		std::filesystem::remove_all(folder);
	}
}

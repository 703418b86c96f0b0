// The DDS reader: the fixtures read with their sizes, formats and first
// images; damaged and hostile headers are refused with a reason. The same
// cases seed the reader's fuzzer.
#include "Platform/Direct3D12/DdsFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace vanto::test
{
	namespace
	{
		// Feeds whole DDS files held in memory to ReadDdsFile. The first test compares the
		// description of intact fixtures with a table; the second damages copies of two fixtures,
		// mostly one header field at a time, and expects a refusal whose text names the cause. The
		// fixtures are read from the source tree, so the tests need it at run time.
		const std::string kFolder = VANTO_SOURCE_DIR "/tests/Direct3D12/textures/";

		// A file that cannot be opened gives an empty vector, not an error.
		std::vector<uint8_t> ReadFixture(const std::string &name)
		{
			std::ifstream file(kFolder + name, std::ios::binary);
			return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
		}

		// Overwrites four bytes in the machine's byte order, which has to be little-endian to
		// match the file. The vector must hold at least at + 4 bytes, as nothing is checked here.
		void Put32(std::vector<uint8_t> &bytes, size_t at, uint32_t value) { std::memcpy(bytes.data() + at, &value, 4); }

		// Offsets of the header's fields, counted from the start of the file.
		constexpr size_t kFlags = 8, kHeight = 12, kWidth = 16, kDepth = 24, kMips = 28, kPixelFlags = 80, kFourCC = 84, kCaps2 = 112,
						 kDx10 = 128;
	}

	TEST(D3D12DdsFile, ReadsTheFixturesWithTheirShapeAndFirstImage)
	{
		struct Case
		{
			const char *file;
			uint32_t width, height, arraySize, mipCount;
			bool cubemap;
			DXGI_FORMAT format;
			// Pitch and rows count blocks for compressed formats: bc1.dds is 8 texels wide, so two
			// blocks of 8 bytes make 16, and its 4 texel rows are one row of blocks.
			size_t rowPitch;
			uint32_t rows;
		} cases[] = {
			{"mips.dds", 4, 4, 1, 3, false, DXGI_FORMAT_R8G8B8A8_UNORM, 16, 4},
			{"half2x1.dds", 2, 1, 1, 1, false, DXGI_FORMAT_R16G16B16A16_FLOAT, 16, 1},
			{"bc1.dds", 8, 4, 1, 1, false, DXGI_FORMAT_BC1_UNORM, 16, 1},
			{"cube.dds", 2, 2, 6, 1, true, DXGI_FORMAT_B8G8R8A8_UNORM, 8, 2},
		};
		for (const Case &c : cases)
		{
			const std::vector<uint8_t> bytes = ReadFixture(c.file);
			dx12::DdsImage image;
			std::string problem;
			ASSERT_TRUE(dx12::ReadDdsFile(bytes.data(), bytes.size(), image, problem)) << c.file << ": " << problem;
			EXPECT_EQ(image.width, c.width) << c.file;
			EXPECT_EQ(image.height, c.height) << c.file;
			EXPECT_EQ(image.arraySize, c.arraySize) << c.file;
			EXPECT_EQ(image.mipCount, c.mipCount) << c.file;
			EXPECT_EQ(image.cubemap, c.cubemap) << c.file;
			EXPECT_EQ(image.format, c.format) << c.file;
			EXPECT_EQ(image.rowPitch, c.rowPitch) << c.file;
			EXPECT_EQ(image.rowCount, c.rows) << c.file;
			// The image points into the caller's bytes and owns no copy, so they must outlive it.
			// Pixels start after the 4-byte magic and 124-byte header, at 128, or at 148 when the
			// 20-byte DX10 header follows.
			EXPECT_EQ(image.pixels, bytes.data() + (c.format == DXGI_FORMAT_R16G16B16A16_FLOAT ? 148 : 128)) << c.file;
		}
		// The first image of the mip chain is mip 0: texel (1, 2) is (60, 120, 10, 255).
		const std::vector<uint8_t> mips = ReadFixture("mips.dds");
		dx12::DdsImage image;
		std::string problem;
		ASSERT_TRUE(dx12::ReadDdsFile(mips.data(), mips.size(), image, problem));
		// Row 2 of 16 bytes plus one texel of 4 puts the texel at bytes 36 to 39.
		EXPECT_EQ(std::vector<uint8_t>(image.pixels + 2 * 16 + 4, image.pixels + 2 * 16 + 8), (std::vector<uint8_t>{60, 120, 10, 255}));
	}

	TEST(D3D12DdsFile, RefusesDamagedAndHostileFilesWithAReason)
	{
		const std::vector<uint8_t> good = ReadFixture("mips.dds");
		const std::vector<uint8_t> dx10 = ReadFixture("half2x1.dds");
		// The cases below cut ranges such as begin() + 100 out of these files, which would be
		// undefined on an empty vector.
		ASSERT_FALSE(good.empty());
		ASSERT_FALSE(dx10.empty());
		// Takes the bytes by value, so each case starts from an intact file, and calls can be
		// nested to change several fields.
		auto edited = [](std::vector<uint8_t> bytes, size_t at, uint32_t value)
		{
			Put32(bytes, at, value);
			return bytes;
		};
		// The values sit close to a limit where they can. A 4x4 image has three mips (4, 2, 1), so
		// 4 is one too many; 16385 is one above the widest texture; 0x7C00 sets five of the six
		// face bits. A cube array of 400 needs 2400 faces, above the limit of 2048 layers. Two
		// slices need 128 bytes for mip 0 alone, but the file has 84 for its whole chain.
		struct Case
		{
			const char *what;
			std::vector<uint8_t> bytes;
			// A fragment of the expected message, so that a file refused for some other reason
			// fails the test.
			const char *reason;
		} cases[] = {
			{"empty", {}, "shorter than a DDS header"},
			{"cut inside the header", std::vector<uint8_t>(good.begin(), good.begin() + 100), "shorter than a DDS header"},
			{"another magic", edited(good, 0, 0x20534444 + 1), "does not begin"},
			{"a header size of 100", edited(good, 4, 100), "sizes are not 124 and 32"},
			{"the last mip cut off", std::vector<uint8_t>(good.begin(), good.end() - 1), "truncated"},
			{"more mips than the size has", edited(good, kMips, 4), "mips, more than"},
			{"no texels", edited(good, kWidth, 0), "no texels"},
			{"wider than the device takes", edited(good, kWidth, 16385), "beyond the device's limits"},
			{"a width of 2^32 - 1", edited(good, kWidth, 0xFFFFFFFF), "beyond the device's limits"},
			{"an unknown four-character code", edited(edited(good, kPixelFlags, 4), kFourCC, 0x31313131), "not supported"},
			{"a cubemap of five faces", edited(good, kCaps2, 0x200 | 0x7C00), "six faces"},
			{"a volume deeper than the device takes", edited(edited(edited(good, kFlags, 0x801007), kCaps2, 0x200000), kDepth, 4096),
			 "beyond the device's limits"},
			{"a volume whose slices are missing", edited(edited(edited(good, kFlags, 0x801007), kCaps2, 0x200000), kDepth, 2), "truncated"},
			{"cut inside the DX10 header", std::vector<uint8_t>(dx10.begin(), dx10.begin() + 140), "inside the DX10 header"},
			{"a DX10 format of 0", edited(dx10, kDx10, 0), "not supported"},
			{"a DX10 format beyond the table", edited(dx10, kDx10, 0x7FFFFFFF), "not supported"},
			{"a DX10 1D resource", edited(dx10, kDx10 + 4, 2), "not 2D or 3D"},
			{"a DX10 array of 0", edited(dx10, kDx10 + 12, 0), "array size is 0"},
			{"a DX10 array of 2^31", edited(dx10, kDx10 + 12, 0x80000000u), "beyond the device's limits"},
			{"a DX10 cube array beyond the limits", edited(edited(dx10, kDx10 + 8, 4), kDx10 + 12, 400), "beyond the device's limits"},
			{"a DX10 array whose items are missing", edited(dx10, kDx10 + 12, 2), "truncated"},
		};
		for (const Case &c : cases)
		{
			// Made anew for each case, so no result of an earlier one can be mistaken for this
			// one's.
			dx12::DdsImage image;
			std::string problem;
			EXPECT_FALSE(dx12::ReadDdsFile(c.bytes.data(), c.bytes.size(), image, problem)) << c.what;
			EXPECT_NE(problem.find(c.reason), std::string::npos) << c.what << ": " << problem;
			// A refused file must leave no pointer that a caller could read through.
			EXPECT_EQ(image.pixels, nullptr) << c.what;
		}
	}
}

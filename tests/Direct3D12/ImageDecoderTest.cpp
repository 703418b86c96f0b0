// The image decoder of texture files that are not DDS, without a device: the
// Windows Imaging Component in the Windows build, its stand-in on Linux. The
// same fixtures give the same texels through either, and bad files a reason.
#include "Platform/Direct3D12/TextureImage.h"

#include "Direct3D11/PngFile.h"
#include "support/FileBytes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace vanto::test
{
	namespace
	{
		std::string Fixture(const char *name) { return ReadFile(std::filesystem::path(VANTO_SOURCE_DIR "/tests/Direct3D12/textures") / name); }

		bool Decode(const std::string &name, const std::string &bytes, dx12::TextureImage &image, std::string &problem)
		{
			return dx12::DecodeTextureImage(name, reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), image, problem);
		}

		// A valid PNG of width x 1 grey texels, written by the test's encoder.
		std::string WideImage(int width)
		{
			const std::filesystem::path path = std::filesystem::temp_directory_path() / ("d3d12-wide-" + std::to_string(width) + ".png");
			EXPECT_TRUE(dx11::test::WritePng(path.string(), std::vector<uint8_t>(size_t(width) * 4, 9), width, 1));
			std::string bytes = ReadFile(path);
			std::filesystem::remove(path);
			return bytes;
		}
	}

	TEST(D3D12ImageDecoder, PngFixturesDecodeToStraightRgbaTexels)
	{
		std::vector<uint8_t> gradient;
		for (int y = 0; y < 2; ++y)
			for (int x = 0; x < 3; ++x)
				gradient.insert(gradient.end(), {uint8_t(x * 100), uint8_t(y * 200), 50, uint8_t(255 - x * 10)});
		struct Case
		{
			const char *file;
			std::vector<uint8_t> texels;
		} cases[] = {{"rgba3x2.png", gradient}, {"other3x2.png", std::vector<uint8_t>(24, 7)}};
		for (const Case &c : cases)
		{
			dx12::TextureImage image;
			std::string problem;
			ASSERT_TRUE(Decode(c.file, Fixture(c.file), image, problem)) << c.file << ": " << problem;
			EXPECT_EQ(image.width, 3u) << c.file;
			EXPECT_EQ(image.height, 2u) << c.file;
			EXPECT_EQ(image.format, DXGI_FORMAT_R8G8B8A8_UNORM) << c.file;
			EXPECT_EQ(image.rowPitch, 12u) << c.file;
			EXPECT_EQ(image.rowCount, 2u) << c.file;
			EXPECT_EQ(image.pixels, c.texels) << c.file;
		}
	}

	TEST(D3D12ImageDecoder, BadFilesAndImagesBeyondTheDeviceAreRefusedWithAReason)
	{
		const std::string png = Fixture("rgba3x2.png");
		struct Case
		{
			const char *what;
			std::string bytes;
			const char *reason; // any reason when empty: the decoders word their own
		} cases[] = {
			{"empty", "", "empty"},
			{"noise", std::string(300, '\x5a'), ""},
			{"cut in its header", png.substr(0, 20), ""},
			{"cut in its texels", png.substr(0, 60), ""},
			{"wider than the device", WideImage(16385), "16385x1, beyond the device's limits"},
		};
		for (const Case &c : cases)
		{
			dx12::TextureImage image;
			std::string problem;
			EXPECT_FALSE(Decode("bad.png", c.bytes, image, problem)) << c.what;
			EXPECT_TRUE(image.pixels.empty()) << c.what;
			EXPECT_FALSE(problem.empty()) << c.what;
			EXPECT_NE(problem.find(c.reason), std::string::npos) << c.what << ": " << problem;
		}
		// The widest image the device takes still decodes.
		dx12::TextureImage widest;
		std::string problem;
		EXPECT_TRUE(Decode("widest.png", WideImage(16384), widest, problem)) << problem;
		EXPECT_EQ(widest.width, 16384u);
		EXPECT_EQ(widest.pixels, std::vector<uint8_t>(16384 * 4, 9));
	}
}

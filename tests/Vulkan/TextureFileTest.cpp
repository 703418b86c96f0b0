// Texture file names from sequence text resolve only inside the texture
// folders, and files that are not images are refused with a reason.
#include "Platform/Vulkan/TextureFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <unistd.h>

using namespace vanto;

namespace
{
	const std::string kFolder = VANTO_SOURCE_DIR "/tests/Vulkan/textures";

	// What decoding a file to bytes and to floats gives.
	struct DecodedFile
	{
		bool read = false, readAsFloats = false;
		std::string problem, floatProblem;
		int width = 0, floatWidth = 0;
	};

	DecodedFile WriteAndDecode(const std::filesystem::path &file, const std::string &bytes)
	{
		std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
		DecodedFile d;
		vulkan::TextureFileImage image;
		vulkan::FloatTextureFileImage floats;
		d.read = vulkan::DecodeTextureFile(file.string(), image, &d.problem);
		d.readAsFloats = vulkan::DecodeFloatTextureFile(file.string(), floats, &d.floatProblem);
		d.width = image.width;
		d.floatWidth = floats.width;
		return d;
	}
}

TEST(VulkanTextureFile, NamesResolveOnlyInsideTheTextureFolders)
{
	struct Case
	{
		const char *name;
		bool found;
	} cases[] = {
		{"rgb3x2.png", true},
		{"sub/nested.png", true},
		{"sub\\nested.png", true}, // written on Windows
		{"./rgb3x2.png", true},
		{"sub/../rgb3x2.png", false},
		{"../textures/rgb3x2.png", false},
		{"..", false},
		{"sub/..", false},
		{"..\\textures\\rgb3x2.png", false},
		{"/etc/passwd", false},
		{"\\etc\\passwd", false},
		{"C:/Windows/win.ini", false},
		{"", false},
		{"missing.png", false},
	};
	for (const Case &c : cases)
	{
		std::string problem;
		std::string path = vulkan::FindTextureFile(c.name, {"/nowhere", kFolder + "/"}, &problem);
		EXPECT_EQ(!path.empty(), c.found) << c.name << ": " << path;
		EXPECT_EQ(problem.empty(), c.found) << c.name;
	}
	// An absolute name is refused even where it exists, and so is the name
	// on its own: only the folders are searched.
	std::string problem;
	EXPECT_EQ(vulkan::FindTextureFile(kFolder + "/rgb3x2.png", {kFolder}, &problem), "");
	EXPECT_EQ(vulkan::FindTextureFile("tests/Vulkan/textures/rgb3x2.png", {}, &problem), "");
	EXPECT_EQ(problem, "no texture folder is set");
	// An empty folder is skipped rather than read as the root folder.
	EXPECT_EQ(vulkan::FindTextureFile("etc/passwd", {""}, &problem), "");
	// The last listed folder wins.
	EXPECT_EQ(vulkan::FindTextureFile("nested.png", {kFolder + "/sub", kFolder}, &problem), kFolder + "/sub/nested.png");
}

TEST(VulkanTextureFile, DecodesToRgbaAndReportsWhatItCannotRead)
{
	vulkan::TextureFileImage image;
	std::string problem;
	ASSERT_TRUE(vulkan::DecodeTextureFile(kFolder + "/rgb3x2.png", image, &problem)) << problem;
	EXPECT_EQ(image.width, 3);
	EXPECT_EQ(image.height, 2);
	ASSERT_EQ(image.texels.size(), 24u);
	EXPECT_EQ(std::vector<uint8_t>(image.texels.begin() + 20, image.texels.end()), (std::vector<uint8_t>{10, 20, 30, 255}))
		<< "three channels gain an opaque alpha";

	for (const char *bad : {"truncated.png", "missing.png", "sub", "../TextureFileTest.cpp"})
	{
		SCOPED_TRACE(bad);
		image.width = 7;
		problem.clear();
		EXPECT_FALSE(vulkan::DecodeTextureFile(kFolder + "/" + bad, image, &problem));
		EXPECT_FALSE(problem.empty());
		EXPECT_EQ(image.width, 0);
		EXPECT_TRUE(image.texels.empty());
	}
}

TEST(VulkanTextureFile, RefusesImagesLargerThanAnyDeviceHoldsBeforeDecodingThem)
{
	// A PNG header that claims 100000 x 8 texels, with no image data behind it.
	const unsigned char header[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 1, 0x86, 0xa0,
									0,	  0,   0,	8,	 8,	   6,	 0,	   0,	 0,	  0, 0, 0,	0,	 0,	  0,   0,	'I', 'E', 'N', 'D'};
	std::filesystem::path file = std::filesystem::temp_directory_path() / ("vanto_huge_" + std::to_string(getpid()) + ".png");
	std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char *>(header), sizeof(header));
	vulkan::TextureFileImage image;
	std::string problem;
	EXPECT_FALSE(vulkan::DecodeTextureFile(file.string(), image, &problem));
	EXPECT_EQ(problem, "the image is 100000x8, more than 16384 texels a side");
	std::filesystem::remove(file);
}

TEST(VulkanTextureFile, RefusesPngsWhoseChunksFailTheirCheck)
{
	// The decoder reads no chunk check of its own: these single bit flips of
	// rgb3x2.png decoded, to a 2x2 image of the same data and to other texels.
	std::ifstream in(kFolder + "/rgb3x2.png", std::ios::binary);
	const std::string intact((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	ASSERT_EQ(intact.size(), 78u);
	struct Case
	{
		size_t offset;
		char flip;
		const char *problem;
	} cases[] = {
		{19, 0x01, "its IHDR chunk fails its CRC check: the PNG is damaged"}, // width 3 -> 2
		{25, 0x02, "its IHDR chunk fails its CRC check: the PNG is damaged"}, // RGB -> grey
		{52, 0x01, "its IDAT chunk fails its CRC check: the PNG is damaged"},
	};
	const std::filesystem::path file = std::filesystem::temp_directory_path() / ("vanto_damaged_" + std::to_string(getpid()) + ".png");
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.offset);
		std::string damaged = intact;
		damaged[c.offset] = char(damaged[c.offset] ^ c.flip);
		std::ofstream(file, std::ios::binary | std::ios::trunc) << damaged;
		vulkan::TextureFileImage image;
		vulkan::FloatTextureFileImage floats;
		std::string problem, floatProblem;
		EXPECT_FALSE(vulkan::DecodeTextureFile(file.string(), image, &problem));
		EXPECT_EQ(problem, c.problem);
		EXPECT_TRUE(image.texels.empty());
		EXPECT_FALSE(vulkan::DecodeFloatTextureFile(file.string(), floats, &floatProblem));
		EXPECT_EQ(floatProblem, c.problem);
	}
	std::filesystem::remove(file);
}

TEST(VulkanTextureFile, RefusesRadianceFilesCutShort)
{
	// The decoder reads past the end of a Radiance file's data as zeros: it
	// took these files as whole, or, cut inside run-length encoded scanlines,
	// never returned. Scanlines of 5 texels are stored flat, of 40 encoded.
	const std::filesystem::path file = std::filesystem::temp_directory_path() / ("vanto_cut_" + std::to_string(getpid()) + ".hdr");
	const std::string cutShort = "its texels end early: the Radiance file is cut short";
	for (int width : {5, 40})
	{
		SCOPED_TRACE(width);
		std::vector<float> texels(size_t(width) * 4 * 4);
		for (size_t i = 0; i < texels.size(); ++i)
			texels[i] = (i / 16) % 3 ? 0.5f : float(i % 11) * 0.2f; // runs and single texels

		std::vector<uint8_t> encoded;
		ASSERT_TRUE(vulkan::EncodeSavedImage(vulkan::SavedImageKind::Radiance, crossplatform::PixelFormat::RGBA_32_FLOAT, width, 4, texels.data(), encoded));
		const std::string whole(encoded.begin(), encoded.end());
		const size_t height = whole.find("-Y 4 ");
		ASSERT_NE(height, std::string::npos);
		const size_t data = whole.find('\n', height) + 1;
		std::string taller = whole;
		taller.replace(height, 4, "-Y 5");
		struct Case
		{
			std::string bytes;
			bool whole;
		} cases[] = {{whole, true}, {whole.substr(0, data + 1), false}, {whole.substr(0, (data + whole.size()) / 2), false},
					 {whole.substr(0, whole.size() - 1), false}, {taller, false}};
		for (const Case &c : cases)
		{
			SCOPED_TRACE(c.bytes.size());
			const DecodedFile d = WriteAndDecode(file, c.bytes);
			EXPECT_EQ(d.read, c.whole);
			EXPECT_EQ(d.readAsFloats, c.whole);
			EXPECT_EQ(d.problem, c.whole ? "" : cutShort);
			EXPECT_EQ(d.floatProblem, c.whole ? "" : cutShort);
			EXPECT_EQ(d.floatWidth, c.whole ? width : 0);
		}
	}
	std::filesystem::remove(file);
}

TEST(VulkanTextureFile, RefusesTgaBmpAndPnmFilesCutShort)
{
	// The decoder read the missing texels of these formats as zeros and took
	// the file as whole. Each is 3 x 2 texels; a BMP's last row may lack its
	// padding, which nothing reads.
	auto bytes = [](std::initializer_list<int> values) {
		std::string s;
		for (int v : values)
			s += char(v);
		return s;
	};
	const std::string texels24 = bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18});
	const std::string tgaHeader = bytes({0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 24, 0});
	std::string tgaRle = tgaHeader;
	tgaRle[2] = 10;
	// A run of four texels, then a raw packet of two.
	tgaRle += bytes({0x83, 9, 9, 9, 0x01, 1, 2, 3, 4, 5, 6});
	std::string bmp = bytes({'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0});
	bmp.resize(54, '\0');
	bmp += texels24.substr(0, 9) + std::string(3, '\0') + texels24.substr(9) + std::string(3, '\0');
	const std::string ppm = "P6\n# made by hand\n3 2\n255\n" + texels24;
	const std::string pgm16 = "P5 3 2 65535\n" + texels24.substr(0, 12);
	struct Case
	{
		const char *what;
		std::string file;
		const char *format; // null: whole
	} cases[] = {
		{"TGA", tgaHeader + texels24, nullptr},
		{"TGA less a byte", tgaHeader + texels24.substr(0, 17), "TGA"},
		{"TGA header alone", tgaHeader, "TGA"},
		{"run-length TGA", tgaRle, nullptr},
		{"run-length TGA less a byte", tgaRle.substr(0, tgaRle.size() - 1), "TGA"},
		{"run-length TGA without its last packet", tgaRle.substr(0, 22), "TGA"},
		{"BMP", bmp, nullptr},
		{"BMP without its last padding", bmp.substr(0, 75), nullptr},
		{"BMP less a texel byte", bmp.substr(0, 74), "BMP"},
		{"BMP headers alone", bmp.substr(0, 54), "BMP"},
		{"PPM", ppm, nullptr},
		{"PPM less a byte", ppm.substr(0, ppm.size() - 1), "PNM"},
		{"PPM cut in its header", ppm.substr(0, 22), "PNM"},
		{"16-bit PGM less a sample", pgm16.substr(0, pgm16.size() - 2), "PNM"},
	};
	const std::filesystem::path file = std::filesystem::temp_directory_path() / ("vanto_cut_" + std::to_string(getpid()) + ".img");
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		const DecodedFile d = WriteAndDecode(file, c.file);
		EXPECT_EQ(d.read, !c.format);
		EXPECT_EQ(d.problem, c.format ? std::string("its texels end early: the ") + c.format + " file is cut short" : "");
		EXPECT_EQ(d.width, c.format ? 0 : 3);
	}
	std::filesystem::remove(file);
}

TEST(VulkanTextureFile, RefusesPgmAndPpmFilesOfSixteenBitsASample)
{
	// The decoder's conversion of these to four channels wrote past the end
	// of its buffer (AddressSanitizer: heap-buffer-overflow); eight bits a
	// sample read as before.
	const std::string samples(36, '\x40');
	struct Case
	{
		std::string file;
		bool read;
	} cases[] = {{"P5 3 2 65535\n" + samples.substr(0, 12), false}, {"P6 3 2 1000\n" + samples, false}, {"P6 3 2 255\n" + samples.substr(0, 18), true}};
	const std::filesystem::path file = std::filesystem::temp_directory_path() / ("vanto_deep_" + std::to_string(getpid()) + ".pnm");
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.file.substr(0, 12));
		const DecodedFile d = WriteAndDecode(file, c.file);
		EXPECT_EQ(d.read, c.read);
		EXPECT_EQ(d.readAsFloats, c.read);
		EXPECT_EQ(d.problem, c.read ? "" : "PGM and PPM files of 16 bits a sample are not read");
		EXPECT_EQ(d.width, c.read ? 3 : 0);
	}
	std::filesystem::remove(file);
}

// Texture files on the Direct3D 11 device: image files decoded through the
// Windows Imaging Component into textures with the file's texels, bad files
// refused with one line each, and textures saved as PNG files of 24-bit BGR
// pixels that WIC reads back with the texture's colours.
#include "Direct3D11/CapturedErrors.h"
#include "Direct3D11/D3D11Device.h"
#include "Direct3D11/PngFile.h"
#include "Direct3D11/ScratchFolder.h"
#include "Platform/CrossPlatform/Texture.h"
#include "Platform/Direct3D11/TextureFiles.h"
#include "Platform/Wic/WicCodec.h"
#include "support/FileBytes.h"

#include <wincodec.h>

#include <algorithm>
#include <cstring>

namespace vanto::dx11::test
{
	namespace
	{
		const std::filesystem::path kFixtures = std::filesystem::path(VANTO_D3D11_TEST_SOURCES) / "textures";

		// Binary mode keeps Windows from turning each newline byte into two, which would change
		// the image bytes. The temporary stream closes at the end of the statement, so the file is
		// complete before a loader opens it.
		void WriteBytes(const std::filesystem::path &path, const std::string &bytes)
		{
			std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
		}

		// The texels the fixture rgba4x3.png holds (its README).
		std::vector<uint8_t> FixtureTexels()
		{
			// Rows run from top to bottom with four bytes for each texel, 48 in all. Texel (3, 2)
			// is 190, 205, 222, 115: red 60 * 3 + 10, green 100 * 2 + 5, blue 3 * 2 * 37, alpha
			// 255 - 120 - 20.
			std::vector<uint8_t> texels;
			for (int y = 0; y < 3; ++y)
				for (int x = 0; x < 4; ++x)
					texels.insert(texels.end(), {uint8_t(60 * x + 10), uint8_t(100 * y + 5), uint8_t((x * y * 37) & 255), uint8_t(255 - 40 * x - 10 * y)});
			return texels;
		}

		// Counts newline characters, so a message without its closing newline counts as no line.
		size_t LineCount(const std::string &text) { return size_t(std::count(text.begin(), text.end(), '\n')); }
	}

	class Dx11TextureFiles : public D3D11DeviceTest
	{
	protected:
		// The texels of a 2D texture's top mip, 4 bytes each.
		std::vector<uint8_t> Texels(ID3D11Texture2D *texture)
		{
			return ReadRows(texture, 4);
		}

		std::vector<uint8_t> Texels(ID3D11ShaderResourceView *view)
		{
			// GetResource hands out a new reference, which the Com object holds until the function
			// returns.
			Com<ID3D11Resource> resource;
			view->GetResource(&resource);
			Com<ID3D11Texture2D> texture;
			// A view of anything but a 2D texture gives an empty list, which then fails the
			// caller's comparison with the expected texels.
			if (FAILED(resource->QueryInterface(__uuidof(ID3D11Texture2D), reinterpret_cast<void **>(&texture))))
				return {};
			return Texels(texture);
		}
	};

	TEST_F(Dx11TextureFiles, APngFixtureLoadsWithItsTexelsThroughTheSearchPaths)
	{
		const ScratchFolder scratch("celvane-dx11-no-textures");
		const std::filesystem::path &empty = scratch.Path();
		// The fixture folder stands between two entries for a folder without the file, so the
		// search must go on after a miss and must keep what it found.
		const std::vector<std::string> paths = {empty.string(), kFixtures.string(), empty.string()};

		Com<ID3D11ShaderResourceView> view;
		view.Adopt(LoadTexture(device, "rgba4x3.png", paths));
		ASSERT_TRUE(view.Get());
		EXPECT_EQ(Texels(view), FixtureTexels());

		// Each path is tried in turn; an empty one stands for the bare name.
		for (const std::vector<std::string> &tried : {paths, std::vector<std::string>{empty.string(), "", (kFixtures / "x").string()}})
		{
			// Only the second list has an empty string at index 1. There the name becomes the
			// fixture's full path; with the first list it stays a plain file name that the fixture
			// folder completes.
			const bool bare = tried[1].empty();
			const std::string name = bare ? (kFixtures / "rgba4x3.png").string() : "rgba4x3.png";
			Com<ID3D11Texture2D> texture;
			texture.Adopt(LoadTextureFromPaths(device, name.c_str(), tried));
			ASSERT_TRUE(texture.Get()) << name;
			D3D11_TEXTURE2D_DESC d = {};
			texture->GetDesc(&d);
			EXPECT_EQ(d.Width, 4u);
			EXPECT_EQ(d.Height, 3u);
			EXPECT_EQ(d.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
			EXPECT_EQ(Texels(texture), FixtureTexels()) << name;
		}
	}

	TEST_F(Dx11TextureFiles, BadFilesGiveOneLineWithTheirReasonAndNoTexture)
	{
		const ScratchFolder scratch("celvane-dx11-bad-textures");
		const std::filesystem::path &folder = scratch.Path();
		const std::string png = vanto::test::ReadFile(kFixtures / "rgba4x3.png");
		// The two cut cases below take the first 20 and 60 bytes, so they rely on this size. Byte
		// 20 falls inside the PNG header chunk, which fills bytes 8 to 32.
		ASSERT_EQ(png.size(), 99u);
		std::string dds = "DDS ";
		// The four-character mark is followed by zeros up to 148 bytes. The next line sets the
		// first header field, the header's own size of 124, in its low byte.
		dds.resize(148, '\0');
		dds[4] = 124;
		// This file is a well-formed PNG, so it decodes, but its width is one texel more than the
		// 16384 that Direct3D 11 allows for a 2D texture.
		ASSERT_TRUE(WritePng((folder / "wide.png").string(), std::vector<uint8_t>(16385 * 4, 9), 16385, 1));
		// The table keeps bare pointers into png and dds, so both strings must stay unchanged
		// until the loop has ended.
		struct Case
		{
			const char *file;
			const char *bytes; // none: not written
			size_t size;
			// A piece of text that the error line must contain, to show that the load failed for
			// the intended cause and not for another one.
			const char *reason;
		} cases[] = {
			{"missing.png", nullptr, 0, "not"},
			{"empty.png", "", 0, "empty"},
			{"cut-header.png", png.data(), 20, "Imaging Component"},
			{"cut-texels.png", png.data(), 60, "Imaging Component"},
			{"noise.png", "\x5a\x5a\x5a\x5a\x5a\x5a\x5a\x5a\x5a\x5a\x5a\x5a\x5a\x5a\x5a\x5a", 16, "Imaging Component"},
			{"sky.dds", dds.data(), dds.size(), "DDS"},
			{"wide.png", nullptr, 0, "16385x1, beyond the device's limits"},
		};
		for (const Case &c : cases)
		{
			// A null pointer leaves the disk alone: missing.png stays absent and wide.png keeps
			// the content written above. The empty.png case has a non-null pointer with size 0, so
			// an empty file is created.
			if (c.bytes)
				WriteBytes(folder / c.file, std::string(c.bytes, c.size));
			const std::vector<std::string> paths = {folder.string()};
			// Pass 0 asks for a shader resource view and pass 1 for the bare texture; both must
			// report a bad file in the same manner.
			for (int way = 0; way < 2; ++way)
			{
				// A new capture for each pass keeps the count of one line from including the
				// messages of an earlier load.
				CapturedErrors errors;
				if (way == 0)
				{
					ID3D11ShaderResourceView *view = LoadTexture(device, c.file, paths);
					EXPECT_FALSE(view) << c.file;
					// EXPECT_FALSE lets the test go on after a failure, so a view returned by
					// mistake is released here.
					SafeRelease(view);
				}
				else
				{
					ID3D11Texture2D *texture = LoadTextureFromPaths(device, c.file, paths);
					EXPECT_FALSE(texture) << c.file;
					SafeRelease(texture);
				}
				const std::string text = errors.Text();
				EXPECT_EQ(LineCount(text), 1u) << c.file << " (" << way << "): " << text;
				EXPECT_NE(text.find("Failed to load texture: "), std::string::npos) << text;
				EXPECT_NE(text.find(c.file), std::string::npos) << text;
				EXPECT_NE(text.find(c.reason), std::string::npos) << c.file << " (" << way << "): " << text;
			}
		}
		// No search paths: the bare name is not tried.
		CapturedErrors errors;
		// The name is the full path of a good file, so the empty list alone makes this load fail.
		// A list with an empty string in it is a different case: the first test loads the same
		// path that way.
		EXPECT_FALSE(LoadTextureFromPaths(device, (kFixtures / "rgba4x3.png").string().c_str(), {}));
		EXPECT_NE(errors.Text().find("Failed to load texture: "), std::string::npos);
	}

	TEST_F(Dx11TextureFiles, SavedTexturesReadBackAs24BitBgrPngWithTheirColours)
	{
		const ScratchFolder scratch("celvane-dx11-saved-textures");
		const std::filesystem::path &folder = scratch.Path();
		// Five texels take 15 bytes in 24-bit BGR, which is no multiple of 4, so a mix-up between
		// padded and packed rows would shift the colours.
		const int w = 5, h = 3;
		// Red, green and blue bytes every row of the saved image should hold.
		std::vector<uint8_t> rgb;
		std::vector<uint8_t> rgba8, bgra8;
		std::vector<float> rgba32;
		for (int y = 0; y < h; ++y)
			for (int x = 0; x < w; ++x)
			{
				// No value wraps in its byte: texel (4, 2) is 200, 240, 95 with alpha 162. The
				// alpha varies so that any trace of it in the saved file would show.
				const uint8_t r = uint8_t(50 * x), g = uint8_t(120 * y), b = uint8_t(255 - 30 * x - 20 * y), a = uint8_t(40 * x + y);
				rgb.insert(rgb.end(), {r, g, b});
				rgba8.insert(rgba8.end(), {r, g, b, a});
				bgra8.insert(bgra8.end(), {b, g, r, a});
				rgba32.insert(rgba32.end(), {r / 255.0f, g / 255.0f, b / 255.0f, 0.5f});
			}
		// Float texels beyond 0..1 are clamped.
		std::vector<uint8_t> clampedRgb = rgb;
		// Texel 0 began with red 0 and green 0. Red 7.0 must be saved as 255 and green -2.0 as 0,
		// so only the red byte of the expected copy really changes; rgb itself stays as it is for
		// the 8-bit formats.
		rgba32[0] = 7.0f;
		rgba32[1] = -2.0f;
		clampedRgb[0] = 255;
		clampedRgb[1] = 0;
		struct Case
		{
			const char *file;
			DXGI_FORMAT format;
			const void *texels;
			// Bytes from one row to the next: 20 for the 8-bit formats and 80 for the float
			// format.
			UINT pitch;
			const std::vector<uint8_t> &expected;
		} cases[] = {
			{"rgba8.png", DXGI_FORMAT_R8G8B8A8_UNORM, rgba8.data(), w * 4, rgb},
			{"bgra8.png", DXGI_FORMAT_B8G8R8A8_UNORM, bgra8.data(), w * 4, rgb},
			// The name's extension changes nothing: the file is a PNG.
			{"rgba32f.dds", DXGI_FORMAT_R32G32B32A32_FLOAT, rgba32.data(), w * 16, clampedRgb},
		};
		for (const Case &c : cases)
		{
			const D3D11_TEXTURE2D_DESC d = dx11::Texture2DDesc(w, h, c.format, D3D11_BIND_SHADER_RESOURCE);
			const D3D11_SUBRESOURCE_DATA data = {c.texels, c.pitch, 0};
			Com<ID3D11Texture2D> texture;
			ASSERT_TRUE(SUCCEEDED(device->CreateTexture2D(&d, &data, &texture))) << c.file;
			const std::filesystem::path path = folder / c.file;
			CapturedErrors errors;
			SaveTexture(device, texture, path.string().c_str());
			EXPECT_EQ(errors.Text(), "") << c.file;

			const std::string bytes = vanto::test::ReadFile(path);
			ASSERT_GT(bytes.size(), 8u) << c.file;
			// These eight bytes are the PNG signature. The length is given explicitly, and the
			// check also holds for the file with the .dds name.
			EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << c.file;
			wic::DecodedImage image;
			std::string problem;
			ASSERT_TRUE(wic::DecodeImage(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), 16384, image, problem)) << problem;
			// fileFormat tells how the pixels are stored in the file, while image.rgba is already
			// widened to four bytes for each pixel.
			EXPECT_TRUE(IsEqualGUID(image.fileFormat, GUID_WICPixelFormat24bppBGR)) << c.file;
			ASSERT_EQ(image.width, uint32_t(w));
			ASSERT_EQ(image.height, uint32_t(h));
			std::vector<uint8_t> savedRgb, alpha;
			// Colour and alpha are compared apart: the 60 decoded bytes split into 45 colour bytes
			// and 15 alpha bytes.
			for (size_t i = 0; i < image.rgba.size(); i += 4)
			{
				savedRgb.insert(savedRgb.end(), image.rgba.begin() + std::ptrdiff_t(i), image.rgba.begin() + std::ptrdiff_t(i + 3));
				alpha.push_back(image.rgba[i + 3]);
			}
			EXPECT_EQ(savedRgb, c.expected) << c.file;
			// The sources hold other alphas, such as 0 in texel 0 of the 8-bit ones, so 255
			// everywhere shows that alpha was not saved.
			EXPECT_EQ(alpha, std::vector<uint8_t>(size_t(w * h), 255)) << c.file;
		}
	}

	TEST_F(Dx11TextureFiles, ATextureThatCannotBeSavedGivesOneLineAndNoFile)
	{
		const ScratchFolder scratch("celvane-dx11-unsaved-textures");
		const std::filesystem::path &folder = scratch.Path();
		// Read back, but with no colour form.
		const D3D11_TEXTURE2D_DESC d = dx11::Texture2DDesc(2, 2, DXGI_FORMAT_R32G32_UINT, D3D11_BIND_SHADER_RESOURCE);
		Com<ID3D11Texture2D> texture;
		ASSERT_TRUE(SUCCEEDED(device->CreateTexture2D(&d, nullptr, &texture)));
		struct Case
		{
			const char *file;
			ID3D11Resource *resource;
			const char *reason;
		} cases[] = {
			{"none.png", nullptr, "no resource"},
			{"uint.png", texture.Get(), "24-bit BGR"},
		};
		for (const Case &c : cases)
		{
			// The path is new in the scratch folder, so the last check of the loop proves that a
			// refused save leaves not even a partial file.
			const std::filesystem::path path = folder / c.file;
			CapturedErrors errors;
			SaveTexture(device, c.resource, path.string().c_str());
			const std::string text = errors.Text();
			EXPECT_EQ(LineCount(text), 1u) << text;
			EXPECT_NE(text.find("Failed to save texture " + path.string()), std::string::npos) << text;
			EXPECT_NE(text.find(c.reason), std::string::npos) << text;
			EXPECT_FALSE(std::filesystem::exists(path)) << c.file;
		}
	}
}

namespace vanto::dx11::test
{
	// The render platform's textures made from image files and saved again.
	class Dx11TextureFromFiles : public D3D11PlatformTest
	{
	protected:
		void TearDown() override
		{
			// Undoes the one path that the test pushes, also when an ASSERT ends the test early.
			// It comes before the base class tears down, while the platform can still be used.
			platform.PopTexturePath();
			D3D11PlatformTest::TearDown();
		}
		std::unique_ptr<crossplatform::Texture> Create(const char *name)
		{
			return std::unique_ptr<crossplatform::Texture>(platform.CreateTexture(name));
		}
	};

	TEST_F(Dx11TextureFromFiles, TexturesLoadFromTheSearchPathsAndSaveTheirTexelsBack)
	{
		platform.PushTexturePath(kFixtures.string().c_str());
		const std::vector<uint8_t> fixture = FixtureTexels();

		// No load call follows: the file name given at creation is enough to fill the texture.
		std::unique_ptr<crossplatform::Texture> loaded = Create("rgba4x3.png");
		ASSERT_TRUE(loaded->IsValid());
		EXPECT_EQ(loaded->GetWidth(), 4);
		EXPECT_EQ(loaded->GetLength(), 3);
		std::vector<uint8_t> texels(fixture.size());
		// The last argument counts texels, not bytes: 4 * 3 = 12 texels fill the 48-byte buffer.
		loaded->copyToMemory(deviceContext, texels.data(), 0, 12);
		EXPECT_EQ(texels, fixture);

		// Saved, it reads back as the fixture's colours with no alpha.
		const ScratchFolder scratch("celvane-dx11-texture-saved");
		const std::filesystem::path saved = scratch.Path() / "again.png";
		platform.SaveTexture(loaded.get(), saved.string().c_str());
		const std::string bytes = vanto::test::ReadFile(saved);
		wic::DecodedImage image;
		std::string problem;
		ASSERT_TRUE(wic::DecodeImage(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), 16384, image, problem)) << problem;
		EXPECT_TRUE(IsEqualGUID(image.fileFormat, GUID_WICPixelFormat24bppBGR));
		std::vector<uint8_t> opaque = fixture;
		for (size_t i = 3; i < opaque.size(); i += 4)
			opaque[i] = 255;
		EXPECT_EQ(image.rgba, opaque);

		// Two files of one size make a two-layer array with its mips.
		std::unique_ptr<crossplatform::Texture> array = Create("layers");
		ASSERT_TRUE(array->LoadTextureArray(&platform, {"rgba4x3.png", "rgba4x3.png"}));
		EXPECT_EQ(array->GetArraySize(), 2);
		// The full chain for 4x3 is 4x3, 2x1 and 1x1.
		EXPECT_EQ(array->GetMipCount(), 3);
		std::vector<uint8_t> layers(fixture.size() * 2);
		// Two layers of 12 texels make 24. The second layer's top mip follows the first directly,
		// at byte 48, with no smaller mips between them.
		array->copyToMemory(deviceContext, layers.data(), 0, 24);
		EXPECT_EQ(std::vector<uint8_t>(layers.begin() + 48, layers.end()), fixture);

		// A missing file leaves the texture empty, with one line.
		CapturedErrors errors;
		std::unique_ptr<crossplatform::Texture> missing = Create("missing.png");
		EXPECT_FALSE(missing->IsValid());
		EXPECT_EQ(missing->AsD3D11ShaderResourceView(0, -1, -1), nullptr);
		// The array was valid until now; a failed reload must drop the old layers, not keep them.
		EXPECT_FALSE(array->LoadTextureArray(&platform, {"rgba4x3.png", "missing.png"}));
		EXPECT_FALSE(array->IsValid());
		// One line comes from the missing texture and one from the failed array, as both fall
		// under the same capture.
		EXPECT_EQ(LineCount(errors.Text()), 2u) << errors.Text();
		EXPECT_NE(errors.Text().find("Failed to load texture: missing.png"), std::string::npos) << errors.Text();
	}
}

// The text renderer on lavapipe: lines drawn with the "font" effect and the
// shipped Font16.png must light exactly the pixels the glyph table puts
// them on, with the font's coverage, and leave every other pixel alone.
#include "RendererDeviceFixture.h"

#include "Platform/CrossPlatform/GlyphTable.h"
#include "Platform/CrossPlatform/TextRenderer.h"
#include "Platform/CrossPlatform/BaseFramebuffer.h"
#include "Platform/Vulkan/TextureFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

using namespace vanto;
using crossplatform::PixelFormat;

namespace
{
	// The lowest line starts at row 34 and is 20 rows tall, so it ends at row 53 of 64.
	constexpr int kTextRendererWidth = 320, kTextRendererHeight = 64;
	using test::DataDir;

	struct Line
	{
		int x, y;
		const char *text;
		float colour[4];
		// An alpha of 0 means no box, both in the expected picture and in the call to Render.
		float background[4];
	};

	// The picture the lines should make over a clear colour, in floats:
	// background boxes, then each glyph's strip columns one to one (scale 1,
	// 20-pixel lines on a 20-texel font), blended by coverage.
	std::vector<float> ExpectedPicture(const std::vector<Line> &lines, const vulkan::TextureFileImage &font, const float clear[3])
	{
		std::vector<float> rgb(size_t(kTextRendererWidth * kTextRendererHeight * 3));
		for (size_t i = 0; i < rgb.size(); i++)
			rgb[i] = clear[i % 3];
		// Pixels off the target are dropped, as the GPU clips them. Coverage 0.5 of colour 1 over
		// 0.1 gives 0.5 + 0.05 = 0.55.
		auto blend = [&](int px, int py, const float *c, float a) {
			if (px < 0 || py < 0 || px >= kTextRendererWidth || py >= kTextRendererHeight)
				return;
			float *p = &rgb[size_t(py * kTextRendererWidth + px) * 3];
			for (int k = 0; k < 3; k++)
				p[k] = c[k] * a + p[k] * (1.0f - a);
		};
		for (const Line &line : lines)
		{
			// Each glyph adds its width and a one-pixel gap, the last one too, so the box runs one
			// column past the text.
			int width = 0;
			for (const char *c = line.text; *c; c++)
				width += crossplatform::FindGlyph(*c)->width + 1;
			// The box goes down before the glyphs, because blend mixes with what is already there.
			if (line.background[3] > 0.0f)
				for (int j = 0; j < 20; j++)
					for (int i = 0; i < width; i++)
						blend(line.x + i, line.y + j, line.background, line.background[3]);
			int pen = line.x;
			for (const char *c = line.text; *c; c++)
			{
				const crossplatform::Glyph *g = crossplatform::FindGlyph(*c);
				// The glyph's left edge is a fraction of the strip: 0.25 gives column 256.
				// Rounding keeps a product just under a whole number from landing one column too
				// far left.
				const int column = int(std::lround(g->left * 1024.0f));
				// A space draws nothing but still moves the pen below.
				if (*c != ' ')
					for (int j = 0; j < font.height; j++)
						for (int i = 0; i < g->width; i++)
						{
							// Coverage is the font's alpha byte; its colour channels are not used.
							const float coverage = font.texels[size_t(j * font.width + column + i) * 4 + 3] / 255.0f;
							blend(pen + i, line.y + j, line.colour, line.colour[3] * coverage);
						}
				pen += g->width + 1;
			}
		}
		return rgb;
	}

	class TextDevice : public test::RendererDeviceTest
	{
	};
}

TEST_P(TextDevice, LinesLightTheirGlyphPixelsAndNothingElse)
{
	vulkan::TextureFileImage font;
	std::string problem;
	ASSERT_TRUE(vulkan::DecodeTextureFile(DataDir() + "/Textures/Font16.png", font, &problem)) << problem;
	// ExpectedPicture copies texels to pixels one to one, which holds only for a strip of this
	// size.
	ASSERT_EQ(font.width, crossplatform::kGlyphStripWidth);
	ASSERT_EQ(font.height, 20);

	crossplatform::TextRenderer text;
	text.RestoreDeviceObjects(&platform);
	ASSERT_NE(text.fontTexture, nullptr);
	ASSERT_TRUE(text.fontTexture->IsValid()) << "Font16.png found through the texture folders";

	std::unique_ptr<crossplatform::BaseFramebuffer> fb(platform.CreateFramebuffer("text"));
	fb->SetFormat(PixelFormat::RGBA_8_UNORM);
	fb->RestoreDeviceObjects(&platform);
	fb->SetWidthAndHeight(kTextRendererWidth, kTextRendererHeight, 1);

	// Red is zero here and in the one background box, so any red in the result comes from a glyph.
	const float clear[3] = {0.0f, 0.1f, 0.0f};
	const std::vector<Line> lines = {
		{6, 4, "Celvane 1.0: {sky} & [clouds]?", {1.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}},
		{40, 34, "Wq|@ MW_~", {1.0f, 0.5f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.6f, 1.0f}},
		// The platform's Print: one line per line feed, 16 pixels apart.
		{200, 4, "Print", {0.4f, 1.0f, 0.6f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}},
		{200, 20, "splits lines", {0.4f, 1.0f, 0.6f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}},
	};
	device.Begin();
	fb->Activate(context);
	fb->Clear(context, clear[0], clear[1], clear[2], 1.0f, 1.0f);
	// Only the first two lines go through Render; the last two describe what the single Print call
	// below should draw.
	for (size_t i = 0; i < 2; i++)
		text.Render(context, float(lines[i].x), float(lines[i].y), float(kTextRendererWidth), float(kTextRendererHeight), lines[i].text,
					lines[i].colour, lines[i].background[3] > 0.0f ? lines[i].background : nullptr);
	// Print starts its second row at 4 + 16 = 20, where lines[3] expects it. Glyph rows are 20
	// tall, so the two strips share rows 20 to 23.
	platform.Print(context, lines[2].x, lines[2].y, "Print\nsplits lines", lines[2].colour);
	fb->Deactivate(context);
	ASSERT_TRUE(device.SubmitAndWait());

	std::vector<unsigned char> pixels = Read(fb->GetTexture());
	ASSERT_EQ(pixels.size(), size_t(kTextRendererWidth * kTextRendererHeight * 4));
	test::WritePng("vulkan-text.png", kTextRendererWidth, kTextRendererHeight, pixels);

	const std::vector<float> want = ExpectedPicture(lines, font, clear);
	// Starting at 255 leaves alpha opaque, since the loop writes colour only. Float 7 is green of
	// pixel 2 and goes to byte 2 * 4 + 1 = 9.
	std::vector<unsigned char> wantPixels(pixels.size(), 255);
	for (size_t i = 0; i < want.size(); i++)
		wantPixels[i / 3 * 4 + i % 3] = (unsigned char)std::lround(want[i] * 255.0f);
	// Both pictures are written before the comparison, so they are there to look at when it fails.
	test::WritePng("vulkan-text-expected.png", kTextRendererWidth, kTextRendererHeight, wantPixels);
	int wrong = 0, lit = 0;
	for (int y = 0; y < kTextRendererHeight; y++)
		for (int x = 0; x < kTextRendererWidth; x++)
			for (int k = 0; k < 3; k++)
			{
				const int got = pixels[size_t(y * kTextRendererWidth + x) * 4 + size_t(k)];
				const int expected = int(std::lround(want[size_t(y * kTextRendererWidth + x) * 3 + size_t(k)] * 255.0f));
				// Counted once per pixel, on red, which only glyphs light. This keeps an empty
				// picture from passing.
				lit += k == 0 && got > 0;
				// Two steps of slack absorb rounding: the clear green is 0.1 * 255 = 25.5, which
				// may be stored as 25 or 26. The increment runs only for a pixel out of range, so
				// all are counted but just the first ten are printed.
				if (std::abs(got - expected) > 2 && wrong++ < 10)
					ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << k << ": " << got << ", want " << expected;
			}
	EXPECT_EQ(wrong, 0);
	EXPECT_GT(lit, 200) << "the glyphs drew something";
	text.InvalidateDeviceObjects();
}

VANTO_DEVICE_SUITE(TextDevice, test::kDrawing | test::Needs::VulkanObjects);

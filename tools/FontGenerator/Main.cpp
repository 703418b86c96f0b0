// Makes the debug font image "Font16.png": a 598 x 20 strip in which each
// printable character fills the columns the built-in glyph table gives it.
// Glyphs are rasterised from a TrueType font and squeezed horizontally when
// wider than their column span. Run by hand; the image is kept in data/.
//   FontGenerator <font.ttf> <out.png>
#include "Platform/CrossPlatform/GlyphTable.h"

#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

using namespace vanto::crossplatform;

namespace
{
	constexpr int kHeight = 20;
	constexpr int kBaseline = 15;	  // row of the baseline, counted from the top
	constexpr float kPixelHeight = 17.0f; // ascent to descent, in pixels

	int StripColumn(float edge)
	{
		return int(std::lround(edge * 1024.0f));
	}
}

int main(int argc, char **argv)
{
	if (argc != 3)
	{
		std::fprintf(stderr, "usage: FontGenerator <font.ttf> <out.png>\n");
		return 2;
	}
	std::ifstream in(argv[1], std::ios::binary);
	std::vector<unsigned char> ttf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	stbtt_fontinfo font;
	if (ttf.empty() || !stbtt_InitFont(&font, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0)))
	{
		std::fprintf(stderr, "FontGenerator: cannot read the font %s\n", argv[1]);
		return 1;
	}
	const float scale = stbtt_ScaleForPixelHeight(&font, kPixelHeight);
	std::vector<unsigned char> rgba(size_t(kGlyphStripWidth) * kHeight * 4, 0);
	for (int code = kFirstGlyphCode + 1; code <= kLastGlyphCode; code++)
	{
		const Glyph &glyph = *FindGlyph(code);
		const int column = StripColumn(glyph.left);
		const int cellWidth = glyph.width;
		int x0, y0, x1, y1;
		stbtt_GetCodepointBitmapBox(&font, code, scale, scale, &x0, &y0, &x1, &y1);
		const int inkWidth = std::max(1, x1 - x0);
		const float scaleX = inkWidth > cellWidth ? scale * float(cellWidth) / float(inkWidth) : scale;
		int w = 0, h = 0, xoff = 0, yoff = 0;
		unsigned char *bitmap = stbtt_GetCodepointBitmap(&font, scaleX, scale, code, &w, &h, &xoff, &yoff);
		const int left = column + std::max(0, (cellWidth - w) / 2);
		for (int y = 0; y < h; y++)
		{
			const int row = kBaseline + yoff + y;
			if (row < 0 || row >= kHeight)
				continue;
			for (int x = 0; x < w; x++)
			{
				const int col = left + x;
				if (col < column || col >= column + cellWidth || col >= kGlyphStripWidth)
					continue;
				unsigned char *p = &rgba[(size_t(row) * kGlyphStripWidth + col) * 4];
				p[0] = p[1] = p[2] = 255;
				p[3] = std::max(p[3], bitmap[y * w + x]);
			}
		}
		stbtt_FreeBitmap(bitmap, nullptr);
	}
	if (!stbi_write_png(argv[2], kGlyphStripWidth, kHeight, 4, rgba.data(), kGlyphStripWidth * 4))
	{
		std::fprintf(stderr, "FontGenerator: cannot write %s\n", argv[2]);
		return 1;
	}
	return 0;
}

/*
 * Measures and places a line of text through one shared walk over its characters, so that the
 * measured width and the glyph positions follow the same rules. Both callers advance by the scaled
 * glyph width plus one pixel; change one and the background no longer fits the text.
 */
#include "Platform/CrossPlatform/TextLayout.h"

#include "Platform/CrossPlatform/GlyphTable.h"

namespace vanto::crossplatform
{
	namespace
	{
		// Calls f(glyph, code) for each character of the line that the table holds.
		template <typename F>
		void ForEachLineGlyph(const char *text, F &&f)
		{
			if (!text)
				return;
			for (int i = 0; i < kMaxTextLineChars && text[i] != '\0' && text[i] != '\n'; i++)
			{
				// Unsigned, so that bytes above 127 do not become negative codes.
				int code = static_cast<unsigned char>(text[i]);
				if (const Glyph *glyph = FindGlyph(code))
					f(*glyph, code);
			}
		}
	}

	float MeasureTextLine(const char *text, float fontScale)
	{
		float w = 0.0f;
		ForEachLineGlyph(text, [&](const Glyph &glyph, int) { w += float(glyph.width) * fontScale + 1.0f; });
		return w;
	}

	vec4 TextLineRect(float x, float y, float targetWidth, float targetHeight, float w, float h)
	{
		// A 100 x 20 box at (0, 0) of an 800 x 600 target gives about (-1, 0.933, 0.25, 0.067).
		return vec4(2.0f * x / targetWidth - 1.0f, 1.0f - 2.0f * (y + h) / targetHeight, 2.0f * w / targetWidth, 2.0f * h / targetHeight);
	}

	int LayoutTextLine(const char *text, float x, const vec4 &lineRect, float targetWidth, float fontScale, FontChar *out, int capacity)
	{
		int n = 0;
		float pen = x;
		ForEachLineGlyph(text, [&](const Glyph &glyph, int code) {
			// A full buffer stops the records, not the pen.
			if (code != ' ' && out && n < capacity)
			{
				FontChar &c = out[n++];
				c.rect = lineRect;
				c.rect.x = 2.0f * pen / targetWidth - 1.0f;
				c.rect.z = 2.0f * float(glyph.width) * fontScale / targetWidth;
				c.texc = vec4(glyph.left * kGlyphTexCoordScale, 0.0f, (glyph.right - glyph.left) * kGlyphTexCoordScale, 1.0f);
			}
			pen += float(glyph.width) * fontScale + 1.0f;
		});
		return n;
	}
}

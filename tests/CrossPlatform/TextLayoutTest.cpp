// The built-in glyph table and the layout of one line of debug text.
#include "Platform/CrossPlatform/GlyphTable.h"
#include "Platform/CrossPlatform/TextLayout.h"

#include <gtest/gtest.h>

#include <string>

using namespace vanto::crossplatform;

TEST(GlyphTableTest, EntriesTileTheStripAndMatchTheirColumns)
{
	struct Case
	{
		char c;
		int column, width;
	};
	// Columns count along the strip. '~' starts at 591 and is 7 wide, so it ends at 598, the
	// strip's last column; that makes it the entry whose scaled right edge comes nearest to 1.
	for (Case k : {Case{'!', 0, 1}, Case{'#', 6, 8}, Case{'0', 78, 6}, Case{'@', 177, 12}, Case{'A', 190, 9}, Case{'W', 366, 13},
				   Case{'\\', 407, 4}, Case{'m', 493, 9}, Case{'~', 591, 7}})
	{
		const Glyph *g = FindGlyph(k.c);
		ASSERT_NE(g, nullptr) << k.c;
		EXPECT_EQ(g->width, k.width) << k.c;
		// The table stores edges as fractions of 1024, not of the 598-column strip, so '0' at
		// column 78 is held as 78/1024. kGlyphTexCoordScale turns them into texture coordinates of
		// the strip.
		EXPECT_NEAR(g->left * 1024.0f, float(k.column), 1e-3f) << k.c;
		EXPECT_NEAR((g->right - g->left) * 1024.0f, float(k.width), 1e-3f) << k.c;
	}
	// Every drawn glyph stays inside the 598-column strip, so its texture
	// coordinates stay inside [0, 1], and none overlaps the next.
	for (int code = 33; code <= 126; code++)
	{
		const Glyph *g = FindGlyph(code);
		EXPECT_LE(g->right * kGlyphTexCoordScale, 1.0f + 1e-5f) << code;
		// Code 127 has no entry, so comparing '~' with its successor would dereference null.
		if (code < 126)
		{
			EXPECT_LE(g->right, FindGlyph(code + 1)->left + 1e-6f) << code;
		}
	}
	// The space has a width to advance by but an empty texture range.
	const Glyph *space = FindGlyph(' ');
	EXPECT_EQ(space->left, 0.0f);
	EXPECT_EQ(space->right, 0.0f);
	EXPECT_EQ(space->width, 5);
	EXPECT_EQ(FindGlyph(31), nullptr);
	EXPECT_EQ(FindGlyph(127), nullptr);
	EXPECT_EQ(FindGlyph(200), nullptr);
}

TEST(TextLayoutTest, MeasuresUpToLineEndOrSeventyCharacters)
{
	EXPECT_EQ(MeasureTextLine("A B", 1.0f), 24.0f); // (9+1) + (5+1) + (7+1)
	EXPECT_EQ(MeasureTextLine("A B\nWWW", 1.0f), 24.0f);
	EXPECT_EQ(MeasureTextLine("", 1.0f), 0.0f);
	EXPECT_EQ(MeasureTextLine(nullptr, 1.0f), 0.0f);
	EXPECT_EQ(MeasureTextLine("A\tB\x7f", 1.0f), 18.0f); // codes outside the table add nothing
	// The scale applies to the glyph and not to the gap after it: 9 * 2 + 1 = 19.
	EXPECT_EQ(MeasureTextLine("A", 2.0f), 19.0f);
	EXPECT_EQ(MeasureTextLine(std::string(80, 'i').c_str(), 1.0f), 70.0f * 2.0f);
	EXPECT_EQ(MeasureTextLine("\xe9", 1.0f), 0.0f); // high codes are not negative indices
}

TEST(TextLayoutTest, LineRectangleIsInClipSpace)
{
	// The y component is the bottom edge, because clip space points up: 50 + 20 = 70 pixels down
	// gives 1 - 0.7 = 0.3. Positions map to [-1, 1], so sizes are doubled too: 24 of 400 pixels is
	// 0.12.
	vec4 r = TextLineRect(100.0f, 50.0f, 400.0f, 200.0f, 24.0f, 20.0f);
	EXPECT_FLOAT_EQ(r.x, 2.0f * 100 / 400 - 1);
	EXPECT_FLOAT_EQ(r.y, 1.0f - 2.0f * 70 / 200);
	EXPECT_FLOAT_EQ(r.z, 2.0f * 24 / 400);
	EXPECT_FLOAT_EQ(r.w, 2.0f * 20 / 200);
}

TEST(TextLayoutTest, RecordsVisibleCharactersAndAdvancesOverSpaces)
{
	const float W = 400.0f, H = 200.0f;
	vec4 line = TextLineRect(10.0f, 0.0f, W, H, MeasureTextLine("A B", 1.0f), kTextLineHeight);
	FontChar chars[kMaxTextLineChars];
	ASSERT_EQ(LayoutTextLine("A B", 10.0f, line, W, 1.0f, chars, kMaxTextLineChars), 2);
	EXPECT_FLOAT_EQ(chars[0].rect.x, 2.0f * 10 / W - 1);
	EXPECT_FLOAT_EQ(chars[1].rect.x, 2.0f * 26 / W - 1); // 16 pixels right of the first
	// The rectangle covers the glyph without the gap: 9 pixels wide, although the next character
	// starts 10 further on.
	EXPECT_FLOAT_EQ(chars[0].rect.z, 2.0f * 9 / W);
	EXPECT_FLOAT_EQ(chars[1].rect.z, 2.0f * 7 / W);
	EXPECT_EQ(chars[1].rect.y, line.y);
	EXPECT_EQ(chars[1].rect.w, line.w);
	const Glyph *a = FindGlyph('A');
	EXPECT_FLOAT_EQ(chars[0].texc.x, a->left * kGlyphTexCoordScale);
	EXPECT_EQ(chars[0].texc.y, 0.0f);
	EXPECT_FLOAT_EQ(chars[0].texc.z, (a->right - a->left) * kGlyphTexCoordScale);
	EXPECT_EQ(chars[0].texc.w, 1.0f);

	EXPECT_EQ(LayoutTextLine("", 0.0f, line, W, 1.0f, chars, kMaxTextLineChars), 0);
	EXPECT_EQ(LayoutTextLine(std::string(80, 'x').c_str(), 0.0f, line, W, 1.0f, chars, kMaxTextLineChars), 70);
	EXPECT_EQ(LayoutTextLine("ab\ncd", 0.0f, line, W, 1.0f, chars, kMaxTextLineChars), 2);
	// A short buffer is never overrun.
	EXPECT_EQ(LayoutTextLine("abcdef", 0.0f, line, W, 1.0f, chars, 3), 3);
}

#pragma once
// The built-in metrics of the debug font "Font16.png": one entry for each
// character code 32 (space) to 126 (tilde). The glyphs sit side by side in a
// 598-pixel strip; edges are strip columns divided by 1024, so texture
// coordinates are the edges times kGlyphTexCoordScale (1024 / 598).

namespace vanto::crossplatform
{
	struct Glyph
	{
		float left;	 // left edge in the strip, column / 1024
		float right; // left + width / 1024
		int width;	 // advance in pixels
	};

	inline constexpr int kFirstGlyphCode = 32;
	inline constexpr int kLastGlyphCode = 126;
	inline constexpr int kGlyphCount = kLastGlyphCode - kFirstGlyphCode + 1;
	inline constexpr int kGlyphStripWidth = 598;
	inline constexpr float kGlyphTexCoordScale = 1.7123746f;

	extern const Glyph kGlyphTable[kGlyphCount];

	// The entry for a character code, or null for codes outside 32..126.
	inline const Glyph *FindGlyph(int code)
	{
		if (code < kFirstGlyphCode || code > kLastGlyphCode)
			return nullptr;
		return &kGlyphTable[code - kFirstGlyphCode];
	}
}

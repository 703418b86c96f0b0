#pragma once
// Lays out one line of debug text with the built-in glyph table. Pixel
// positions become clip-space units: x -> 2x/W - 1, y (down from the top) ->
// 1 - 2y/H, extents 2e/W and 2e/H.
#include "Platform/CrossPlatform/TextRecords.h"

namespace vanto::crossplatform
{
	// The longest line that is drawn; the glyph buffer holds this many records.
	inline constexpr int kMaxTextLineChars = 70;
	// Line height in pixels at font scale 1.
	inline constexpr float kTextLineHeight = 20.0f;

	// Width in pixels of the text up to its end, a line feed or 70 characters:
	// each character of the table adds its width times the scale, plus 1.
	float MeasureTextLine(const char *text, float fontScale);

	// The clip-space rectangle (left, bottom, width, height) of a w x h box
	// whose top-left corner is at pixel (x, y) of a W x H target.
	vec4 TextLineRect(float x, float y, float targetWidth, float targetHeight, float w, float h);

	// Writes one record per visible character (codes 33..126) of the line
	// into out, at most capacity, with the pen starting at pixel x; spaces
	// only advance. Returns the number of records written.
	int LayoutTextLine(const char *text, float x, const vec4 &lineRect, float targetWidth, float fontScale, FontChar *out, int capacity);
}

#pragma once
// Records shared with the "font" effect: the per-line constants and one
// element of the structured buffer "fontChars" per drawn character.
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

#include <cstddef>

namespace vanto::crossplatform
{
	struct TextConstants
	{
		static constexpr int bindingIndex = 8;
		vec4 colour;
		vec4 background; // alpha 0: no background
		vec4 rect;		 // the line in clip space: left, bottom, width, height
	};

	struct FontChar
	{
		vec4 rect; // clip space: left, bottom of the line, width, line height
		vec4 texc; // left u, top v, width in u, height in v
	};

	static_assert(sizeof(TextConstants) == 48);
	static_assert(offsetof(TextConstants, background) == 16 && offsetof(TextConstants, rect) == 32);
	static_assert(sizeof(FontChar) == 32);
	static_assert(offsetof(FontChar, texc) == 16);
}

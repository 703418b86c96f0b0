#pragma once
#include <cstdint>

namespace vanto::crossplatform
{
	// The engine's texel and vertex-element formats. The numbers are shared
	// with hosts and stored records, so they never change; the gaps are values
	// nothing produces, and every table treats them as UNKNOWN.
	enum class PixelFormat : int32_t
	{
		UNKNOWN = 0,
		RGBA_32_FLOAT = 1,
		RGBA_32_UINT = 2,
		RGBA_16_FLOAT = 4,
		RGBA_8_SNORM = 11,
		RGBA_8_UNORM = 12,
		BC7_UNORM = 13,
		RGBA_8_UNORM_SRGB = 14,
		BGRA_8_UNORM = 15,
		RGB_32_FLOAT = 16,
		RGB_32_UINT = 17,
		RGB_16_FLOAT = 18,
		R11G11B10_FLOAT = 21,
		RGB_8_UNORM = 22,
		RGB_8_SNORM = 23,
		RG_32_FLOAT = 24,
		RG_32_UINT = 25,
		RG_16_FLOAT = 26,
		R_32_FLOAT = 31,
		R_32_FLOAT_ALT1 = 33, // translated like R_32_FLOAT everywhere
		R_32_FLOAT_ALT2 = 34, // translated like R_32_FLOAT everywhere
		R_32_UINT = 35,
		D_32_FLOAT = 37,
		D_32_FLOAT_S8_UINT = 39,
		D_24_UNORM_S8_UINT = 40,
		D_16_UNORM = 41,
		R_16_FLOAT = 42,
		R_8_UNORM = 43,
		R_8_SNORM = 44,
	};

	// Channels per texel; 0 for packed, block-compressed and 3-byte formats
	// and for values nothing produces.
	int GetComponentCount(PixelFormat format);
	// Bytes per channel, 0 where the channel count is 0.
	int GetByteSize(PixelFormat format);
	// GetComponentCount x GetByteSize: the stride a vertex element advances by.
	int GetBytesPerPixel(PixelFormat format);
	// The format of a shader-language vertex element type, by case-insensitive
	// name ("vec4", "vec3", "vec2", "float", "uint", "uint2", "uint3", "uint4");
	// UNKNOWN for any other name or null.
	PixelFormat TypeToFormat(const char *typeName);
}

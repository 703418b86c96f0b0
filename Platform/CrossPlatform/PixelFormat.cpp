/*
 * Answers size questions about formats from one constant table and turns shader type names into
 * formats. The size functions all end in Find, and a format it does not list gives 0 instead of an
 * error, so callers must check before dividing by a result. TypeToFormat reports failure as
 * UNKNOWN, which has no sizes either, so a bad type name ends up as a stride of 0.
 */
#include "Platform/CrossPlatform/PixelFormat.h"

#include <cstring>

namespace vanto::crossplatform
{
	namespace
	{
		struct FormatSizes
		{
			PixelFormat format;
			int components;
			// Bytes of one channel, not of the texel. D_24_UNORM_S8_UINT is entered as one channel
			// of 4 bytes so that the product is still its texel size.
			int byteSize;
		};

		// Formats absent here have no sizes: UNKNOWN, BC7_UNORM,
		// R11G11B10_FLOAT, RGB_8_UNORM, RGB_8_SNORM, D_32_FLOAT_S8_UINT.
		constexpr FormatSizes sizes[] = {
			{PixelFormat::RGBA_32_FLOAT, 4, 4},
			{PixelFormat::RGBA_32_UINT, 4, 4},
			{PixelFormat::RGBA_16_FLOAT, 4, 2},
			{PixelFormat::RGBA_8_SNORM, 4, 1},
			{PixelFormat::RGBA_8_UNORM, 4, 1},
			{PixelFormat::RGBA_8_UNORM_SRGB, 4, 1},
			{PixelFormat::BGRA_8_UNORM, 4, 1},
			{PixelFormat::RGB_32_FLOAT, 3, 4},
			{PixelFormat::RGB_32_UINT, 3, 4},
			{PixelFormat::RGB_16_FLOAT, 3, 2},
			{PixelFormat::RG_32_FLOAT, 2, 4},
			{PixelFormat::RG_32_UINT, 2, 4},
			{PixelFormat::RG_16_FLOAT, 2, 2},
			{PixelFormat::R_32_FLOAT, 1, 4},
			{PixelFormat::R_32_FLOAT_ALT1, 1, 4},
			{PixelFormat::R_32_FLOAT_ALT2, 1, 4},
			{PixelFormat::R_32_UINT, 1, 4},
			{PixelFormat::D_32_FLOAT, 1, 4},
			{PixelFormat::D_24_UNORM_S8_UINT, 1, 4},
			{PixelFormat::D_16_UNORM, 1, 2},
			{PixelFormat::R_16_FLOAT, 1, 2},
			{PixelFormat::R_8_UNORM, 1, 1},
			{PixelFormat::R_8_SNORM, 1, 1},
		};

		const FormatSizes *Find(PixelFormat format)
		{
			for (const FormatSizes &entry : sizes)
				if (entry.format == format)
					return &entry;
			return nullptr;
		}
	}

	int GetComponentCount(PixelFormat format)
	{
		const FormatSizes *entry = Find(format);
		return entry ? entry->components : 0;
	}

	int GetByteSize(PixelFormat format)
	{
		const FormatSizes *entry = Find(format);
		return entry ? entry->byteSize : 0;
	}

	int GetBytesPerPixel(PixelFormat format)
	{
		// RGB_16_FLOAT gives 3 x 2 = 6; an unlisted format gives 0 x 0.
		return GetComponentCount(format) * GetByteSize(format);
	}

	PixelFormat TypeToFormat(const char *typeName)
	{
		static constexpr struct
		{
			const char *name;
			PixelFormat format;
		} types[] = {
			{"vec4", PixelFormat::RGBA_32_FLOAT}, {"vec3", PixelFormat::RGB_32_FLOAT}, {"vec2", PixelFormat::RG_32_FLOAT},
			{"float", PixelFormat::R_32_FLOAT},   {"uint", PixelFormat::R_32_UINT},     {"uint2", PixelFormat::RG_32_UINT},
			{"uint3", PixelFormat::RGB_32_UINT},  {"uint4", PixelFormat::RGBA_32_UINT},
		};
		if (!typeName)
			return PixelFormat::UNKNOWN;
		for (const auto &type : types)
		{
			// Names are ASCII; compare without the locale's case rules.
			size_t i = 0;
			for (; type.name[i] && typeName[i]; i++)
			{
				char c = typeName[i];
				// Only the argument is lowered, so the names in the table must be lower case.
				if (c >= 'A' && c <= 'Z')
					c = char(c - 'A' + 'a');
				if (c != type.name[i])
					break;
			}
			// Both names must end together: "uint2" stops against "uint" with its 2 left over, and
			// the search goes on to the longer entry.
			if (!type.name[i] && !typeName[i])
				return type.format;
		}
		return PixelFormat::UNKNOWN;
	}
}

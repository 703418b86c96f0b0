#pragma once
// What the Direct3D back ends need to know of a DXGI format by its number:
// the size of its element and its typeless forms. Both back ends size
// uploads and read-backs and make their views from these.
#ifdef _WIN32
#include <dxgiformat.h>
#else
#include <vkd3d_windows.h>
#include <vkd3d_dxgiformat.h>
#endif

namespace vanto::dxgi
{
	// Bytes per element, or per 4 by 4 block of a block-compressed format; 0
	// for UNKNOWN and for the formats after BC5 (88 and below only).
	constexpr int FormatElementSize(DXGI_FORMAT format)
	{
		const int f = int(format);
		if (f < 1 || f > 88)
			return 0;
		if (f <= 4 || (f >= 73 && f <= 78) || (f >= 82 && f <= 84))
			return 16;
		if (f <= 8)
			return 12;
		if (f <= 22 || f == 66 || (f >= 70 && f <= 72) || (f >= 79 && f <= 81))
			return 8;
		if ((f >= 48 && f <= 59) || f == 85 || f == 86)
			return 2;
		if (f >= 60 && f <= 65)
			return 1;
		return 4;
	}

	// Whether a format is typeless; the partly typeless ones (a typeless and
	// a typed part: the depth-stencil view forms, and 119 and 120 after
	// DXGI_FORMAT_V408) answer partial.
	constexpr bool IsTypeless(DXGI_FORMAT format, bool partial = true)
	{
		switch (int(format))
		{
		case DXGI_FORMAT_R32G32B32A32_TYPELESS:
		case DXGI_FORMAT_R32G32B32_TYPELESS:
		case DXGI_FORMAT_R16G16B16A16_TYPELESS:
		case DXGI_FORMAT_R32G32_TYPELESS:
		case DXGI_FORMAT_R32G8X24_TYPELESS:
		case DXGI_FORMAT_R10G10B10A2_TYPELESS:
		case DXGI_FORMAT_R8G8B8A8_TYPELESS:
		case DXGI_FORMAT_R16G16_TYPELESS:
		case DXGI_FORMAT_R32_TYPELESS:
		case DXGI_FORMAT_R24G8_TYPELESS:
		case DXGI_FORMAT_R8G8_TYPELESS:
		case DXGI_FORMAT_R16_TYPELESS:
		case DXGI_FORMAT_R8_TYPELESS:
		case DXGI_FORMAT_BC1_TYPELESS:
		case DXGI_FORMAT_BC2_TYPELESS:
		case DXGI_FORMAT_BC3_TYPELESS:
		case DXGI_FORMAT_BC4_TYPELESS:
		case DXGI_FORMAT_BC5_TYPELESS:
		case DXGI_FORMAT_B8G8R8A8_TYPELESS:
		case DXGI_FORMAT_B8G8R8X8_TYPELESS:
		case DXGI_FORMAT_BC6H_TYPELESS:
		case DXGI_FORMAT_BC7_TYPELESS:
			return true;
		case DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS:
		case DXGI_FORMAT_X32_TYPELESS_G8X24_UINT:
		case DXGI_FORMAT_R24_UNORM_X8_TYPELESS:
		case DXGI_FORMAT_X24_TYPELESS_G8_UINT:
		case 119:
		case 120:
			return partial;
		default:
			return false;
		}
	}

	// The format to make views of a texture with: a typeless format becomes
	// its first typed form (depth formats their readable colour form); every
	// other format comes back unchanged.
	constexpr DXGI_FORMAT TypelessToTyped(DXGI_FORMAT format)
	{
		if (!IsTypeless(format, true))
			return format;
		switch (format)
		{
		case DXGI_FORMAT_R32G8X24_TYPELESS:
			return DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS;
		case DXGI_FORMAT_R32_TYPELESS:
			return DXGI_FORMAT_R32_FLOAT;
		case DXGI_FORMAT_R24G8_TYPELESS:
			return DXGI_FORMAT_R24_UNORM_X8_TYPELESS;
		case DXGI_FORMAT_B8G8R8A8_TYPELESS:
			return DXGI_FORMAT_B8G8R8A8_UNORM;
		default:
			// In each DXGI family the first typed format follows the typeless one.
			return DXGI_FORMAT(int(format) + 1);
		}
	}
}

#pragma once
// The engine's pixel formats in DXGI's terms, one table for the Direct3D back
// ends. Some formats are made but never taken from a host, and a host's BGRA
// texture reads as RGBA: a row says which way it converts.
#ifdef _WIN32
#include <dxgiformat.h>
#else
#include <vkd3d_windows.h>
#include <vkd3d_dxgiformat.h>
#endif

#include "Platform/CrossPlatform/PixelFormat.h"

namespace vanto::dxgi
{
	struct PixelFormatRow
	{
		crossplatform::PixelFormat engine;
		DXGI_FORMAT dxgi;
		bool toDxgi;   // the engine's format is created as this DXGI format
		bool fromDxgi; // a texture of this DXGI format is read as the engine's format
	};

	inline constexpr PixelFormatRow kPixelFormats[] = {
		{crossplatform::PixelFormat::RGBA_32_FLOAT, DXGI_FORMAT_R32G32B32A32_FLOAT, true, true},
		{crossplatform::PixelFormat::RGBA_32_UINT, DXGI_FORMAT_R32G32B32A32_UINT, true, true},
		{crossplatform::PixelFormat::RGBA_16_FLOAT, DXGI_FORMAT_R16G16B16A16_FLOAT, true, true},
		{crossplatform::PixelFormat::RGBA_8_SNORM, DXGI_FORMAT_R8G8B8A8_SNORM, true, true},
		{crossplatform::PixelFormat::RGBA_8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM, true, true},
		{crossplatform::PixelFormat::RGBA_8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM, false, true},
		{crossplatform::PixelFormat::BC7_UNORM, DXGI_FORMAT_BC7_UNORM, true, false},
		{crossplatform::PixelFormat::RGB_32_FLOAT, DXGI_FORMAT_R32G32B32_FLOAT, true, true},
		{crossplatform::PixelFormat::RGB_32_UINT, DXGI_FORMAT_R32G32B32_UINT, true, true},
		{crossplatform::PixelFormat::R11G11B10_FLOAT, DXGI_FORMAT_R11G11B10_FLOAT, true, false},
		{crossplatform::PixelFormat::RG_32_FLOAT, DXGI_FORMAT_R32G32_FLOAT, true, true},
		{crossplatform::PixelFormat::RG_32_UINT, DXGI_FORMAT_R32G32_UINT, true, true},
		{crossplatform::PixelFormat::RG_16_FLOAT, DXGI_FORMAT_R16G16_FLOAT, true, false},
		{crossplatform::PixelFormat::R_32_FLOAT, DXGI_FORMAT_R32_FLOAT, true, true},
		{crossplatform::PixelFormat::R_32_FLOAT_ALT1, DXGI_FORMAT_R32_FLOAT, true, false},
		{crossplatform::PixelFormat::R_32_FLOAT_ALT2, DXGI_FORMAT_R32_FLOAT, true, false},
		{crossplatform::PixelFormat::R_32_UINT, DXGI_FORMAT_R32_UINT, true, true},
		{crossplatform::PixelFormat::D_32_FLOAT, DXGI_FORMAT_D32_FLOAT, true, true},
		{crossplatform::PixelFormat::D_24_UNORM_S8_UINT, DXGI_FORMAT_D24_UNORM_S8_UINT, true, true},
		{crossplatform::PixelFormat::D_16_UNORM, DXGI_FORMAT_D16_UNORM, true, true},
		{crossplatform::PixelFormat::R_16_FLOAT, DXGI_FORMAT_R16_FLOAT, true, true},
		{crossplatform::PixelFormat::R_8_UNORM, DXGI_FORMAT_R8_UNORM, true, false},
		{crossplatform::PixelFormat::R_8_SNORM, DXGI_FORMAT_R8_SNORM, true, false},
	};

	// DXGI_FORMAT_UNKNOWN for a format the Direct3D back ends do not create.
	constexpr DXGI_FORMAT ToDxgiFormat(crossplatform::PixelFormat format)
	{
		for (const PixelFormatRow &row : kPixelFormats)
			if (row.toDxgi && row.engine == format)
				return row.dxgi;
		return DXGI_FORMAT_UNKNOWN;
	}

	// The engine's format of a host's texture; UNKNOWN for formats it has none of.
	constexpr crossplatform::PixelFormat FromDxgiFormat(DXGI_FORMAT format)
	{
		for (const PixelFormatRow &row : kPixelFormats)
			if (row.fromDxgi && row.dxgi == format)
				return row.engine;
		return crossplatform::PixelFormat::UNKNOWN;
	}
}

#pragma once
// PixelFormat to and from VkFormat, for the Vulkan back end. Header-only so
// the cross-platform libraries need no Vulkan headers of their own.
#include "Base/Reports.h"
#include "Platform/CrossPlatform/PixelFormat.h"

#include <vulkan/vulkan_core.h>

namespace vanto::crossplatform
{
	namespace detail
	{
		struct VulkanFormatEntry
		{
			PixelFormat format;
			VkFormat vulkanFormat;
		};

		// Every format has its exact Vulkan counterpart. 16-bit depth has no
		// stencil, like the engine's value, so its aspects match what
		// IsStencilFormat says.
		inline constexpr VulkanFormatEntry vulkanFormats[] = {
			{PixelFormat::RGBA_32_FLOAT, VK_FORMAT_R32G32B32A32_SFLOAT},
			{PixelFormat::RGBA_32_UINT, VK_FORMAT_R32G32B32A32_UINT},
			{PixelFormat::RGBA_16_FLOAT, VK_FORMAT_R16G16B16A16_SFLOAT},
			{PixelFormat::RGBA_8_SNORM, VK_FORMAT_R8G8B8A8_SNORM},
			{PixelFormat::RGBA_8_UNORM, VK_FORMAT_R8G8B8A8_UNORM},
			{PixelFormat::BC7_UNORM, VK_FORMAT_BC7_UNORM_BLOCK},
			{PixelFormat::RGBA_8_UNORM_SRGB, VK_FORMAT_R8G8B8A8_SRGB},
			{PixelFormat::BGRA_8_UNORM, VK_FORMAT_B8G8R8A8_UNORM},
			{PixelFormat::RGB_32_FLOAT, VK_FORMAT_R32G32B32_SFLOAT},
			{PixelFormat::RGB_32_UINT, VK_FORMAT_R32G32B32_UINT},
			{PixelFormat::RGB_16_FLOAT, VK_FORMAT_R16G16B16_SFLOAT},
			{PixelFormat::R11G11B10_FLOAT, VK_FORMAT_B10G11R11_UFLOAT_PACK32},
			{PixelFormat::RGB_8_UNORM, VK_FORMAT_R8G8B8_UNORM},
			{PixelFormat::RGB_8_SNORM, VK_FORMAT_R8G8B8_SNORM},
			{PixelFormat::RG_32_FLOAT, VK_FORMAT_R32G32_SFLOAT},
			{PixelFormat::RG_32_UINT, VK_FORMAT_R32G32_UINT},
			{PixelFormat::RG_16_FLOAT, VK_FORMAT_R16G16_SFLOAT},
			{PixelFormat::R_32_FLOAT, VK_FORMAT_R32_SFLOAT},
			{PixelFormat::R_32_FLOAT_ALT1, VK_FORMAT_R32_SFLOAT},
			{PixelFormat::R_32_FLOAT_ALT2, VK_FORMAT_R32_SFLOAT},
			{PixelFormat::R_32_UINT, VK_FORMAT_R32_UINT},
			{PixelFormat::D_32_FLOAT, VK_FORMAT_D32_SFLOAT},
			{PixelFormat::D_32_FLOAT_S8_UINT, VK_FORMAT_D32_SFLOAT_S8_UINT},
			{PixelFormat::D_24_UNORM_S8_UINT, VK_FORMAT_D24_UNORM_S8_UINT},
			{PixelFormat::D_16_UNORM, VK_FORMAT_D16_UNORM},
			{PixelFormat::R_16_FLOAT, VK_FORMAT_R16_SFLOAT},
			{PixelFormat::R_8_UNORM, VK_FORMAT_R8_UNORM},
			{PixelFormat::R_8_SNORM, VK_FORMAT_R8_SNORM},
		};
	}

	// VK_FORMAT_UNDEFINED, with a report, for UNKNOWN and values nothing
	// produces: the caller refuses to create the resource rather than guess a
	// format whose texel size differs from the data.
	inline VkFormat ToVulkanFormat(PixelFormat format)
	{
		for (const auto &entry : detail::vulkanFormats)
			if (entry.format == format)
				return entry.vulkanFormat;
		VANTO_WARN << "No Vulkan format for pixel format " << int(format) << std::endl;
		return VK_FORMAT_UNDEFINED;
	}

	// The first engine format that translates to the Vulkan format (so the
	// 32-bit float aliases come back as R_32_FLOAT); UNKNOWN for any other.
	// A stencil-carrying 16-bit depth image from a host counts as D_16_UNORM.
	inline PixelFormat FromVulkanFormat(VkFormat vulkanFormat)
	{
		if (vulkanFormat == VK_FORMAT_D16_UNORM_S8_UINT)
			return PixelFormat::D_16_UNORM;
		for (const auto &entry : detail::vulkanFormats)
			if (entry.vulkanFormat == vulkanFormat)
				return entry.format;
		return PixelFormat::UNKNOWN;
	}
}

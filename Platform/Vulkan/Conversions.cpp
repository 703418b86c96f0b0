#include "Platform/Vulkan/Conversions.h"

#include "Base/Reports.h"

#include <iterator>

namespace vanto::vulkan
{
	namespace
	{
		struct FormatEntry
		{
			int pixelFormat;
			VkFormat format;
			int byteSize;
			int channels;
		};

		// Codes missing here have no Vulkan format of their own.
		constexpr FormatEntry kFormats[] = {
			{1, VK_FORMAT_R32G32B32A32_SFLOAT, 16, 4},
			{2, VK_FORMAT_R32G32B32A32_UINT, 16, 4},
			{4, VK_FORMAT_R16G16B16A16_SFLOAT, 8, 4},
			{11, VK_FORMAT_R8G8B8A8_SNORM, 4, 4},
			{12, VK_FORMAT_R8G8B8A8_UNORM, 4, 4},
			{13, VK_FORMAT_BC7_UNORM_BLOCK, 0, 0},
			{14, VK_FORMAT_R8G8B8A8_SRGB, 4, 4},
			{15, VK_FORMAT_B8G8R8A8_UNORM, 4, 4},
			{16, VK_FORMAT_R32G32B32_SFLOAT, 12, 3},
			{17, VK_FORMAT_R32G32B32_UINT, 12, 3},
			{21, VK_FORMAT_B10G11R11_UFLOAT_PACK32, 4, 3},
			{22, VK_FORMAT_R8G8B8_UNORM, 3, 3},
			{23, VK_FORMAT_R8G8B8_SNORM, 3, 3},
			{24, VK_FORMAT_R32G32_SFLOAT, 8, 2},
			{25, VK_FORMAT_R32G32_UINT, 8, 2},
			{26, VK_FORMAT_R16G16_SFLOAT, 4, 2},
			{31, VK_FORMAT_R32_SFLOAT, 4, 1},
			{33, VK_FORMAT_R32_SFLOAT, 4, 1},
			{34, VK_FORMAT_R32_SFLOAT, 4, 1},
			{35, VK_FORMAT_R32_UINT, 4, 1},
			{37, VK_FORMAT_D32_SFLOAT, 4, 1},
			{39, VK_FORMAT_D32_SFLOAT_S8_UINT, 0, 0},
			{40, VK_FORMAT_D24_UNORM_S8_UINT, 4, 3},
			{41, VK_FORMAT_D16_UNORM, 2, 1},
			{42, VK_FORMAT_R16_SFLOAT, 2, 1},
			{43, VK_FORMAT_R8_UNORM, 1, 1},
			{44, VK_FORMAT_R8_SNORM, 1, 1},
		};

		const FormatEntry *FindFormat(int pixelFormat)
		{
			for (const FormatEntry &e : kFormats)
				if (e.pixelFormat == pixelFormat)
					return &e;
			return nullptr;
		}
	}

	VkFormat ToVulkanFormat(int pixelFormat)
	{
		if (const FormatEntry *e = FindFormat(pixelFormat))
			return e->format;
		VANTO_WARN << "No Vulkan format for pixel format " << pixelFormat << std::endl;
		return VK_FORMAT_UNDEFINED;
	}

	int FromVulkanFormat(VkFormat format)
	{
		// The first code of the table wins for formats that several codes share.
		for (const FormatEntry &e : kFormats)
			if (e.format == format)
				return e.pixelFormat;
		return 0;
	}

	int FormatByteSize(int pixelFormat)
	{
		const FormatEntry *e = FindFormat(pixelFormat);
		return e ? e->byteSize : 0;
	}

	int FormatChannelCount(int pixelFormat)
	{
		const FormatEntry *e = FindFormat(pixelFormat);
		return e ? e->channels : 0;
	}

	VkPrimitiveTopology ToVulkanTopology(int topology)
	{
		switch (topology)
		{
		case 1:
			return VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
		case 2:
			return VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
		case 3:
			return VK_PRIMITIVE_TOPOLOGY_LINE_STRIP;
		case 4:
			return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
		case 5:
			return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
		case 6:
			return VK_PRIMITIVE_TOPOLOGY_LINE_LIST_WITH_ADJACENCY;
		case 7:
			return VK_PRIMITIVE_TOPOLOGY_LINE_STRIP_WITH_ADJACENCY;
		case 8:
			return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST_WITH_ADJACENCY;
		case 9:
			return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP_WITH_ADJACENCY;
		default:
			return VK_PRIMITIVE_TOPOLOGY_LINE_STRIP;
		}
	}

	VkCullModeFlags ToVulkanCullMode(int cullFaceMode)
	{
		switch (cullFaceMode)
		{
		case 1:
			return VK_CULL_MODE_FRONT_BIT;
		case 2:
			return VK_CULL_MODE_BACK_BIT;
		case 3:
			return VK_CULL_MODE_FRONT_AND_BACK;
		default:
			return VK_CULL_MODE_NONE;
		}
	}

	VkPolygonMode ToVulkanPolygonMode(int polygonMode)
	{
		switch (polygonMode)
		{
		case 0:
			return VK_POLYGON_MODE_POINT;
		case 1:
			return VK_POLYGON_MODE_LINE;
		case 2:
			return VK_POLYGON_MODE_FILL;
		default:
			VANTO_BREAK("Undefined polygon mode");
			return VK_POLYGON_MODE_FILL;
		}
	}

	VkCompareOp ToVulkanCompareOp(int depthComparison)
	{
		switch (depthComparison)
		{
		case 0:
			return VK_COMPARE_OP_ALWAYS;
		case 1:
			return VK_COMPARE_OP_NEVER; // "never" must not draw as "less" would
		case 2:
			return VK_COMPARE_OP_LESS;
		case 3:
			return VK_COMPARE_OP_EQUAL;
		case 4:
			return VK_COMPARE_OP_LESS_OR_EQUAL;
		case 5:
			return VK_COMPARE_OP_GREATER;
		case 6:
			return VK_COMPARE_OP_NOT_EQUAL;
		case 7:
			return VK_COMPARE_OP_GREATER_OR_EQUAL;
		default:
			return VK_COMPARE_OP_LESS;
		}
	}

	VkBlendFactor ToVulkanBlendFactor(int blendOption)
	{
		static constexpr VkBlendFactor kFactors[] = {
			VK_BLEND_FACTOR_ZERO,
			VK_BLEND_FACTOR_ONE,
			VK_BLEND_FACTOR_SRC_COLOR,
			VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR,
			VK_BLEND_FACTOR_SRC_ALPHA,
			VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA,
			VK_BLEND_FACTOR_DST_ALPHA,
			VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA,
			VK_BLEND_FACTOR_DST_COLOR,
			VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR,
			VK_BLEND_FACTOR_SRC_ALPHA_SATURATE,
			VK_BLEND_FACTOR_CONSTANT_COLOR,
			VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR,
			VK_BLEND_FACTOR_SRC1_COLOR,
			VK_BLEND_FACTOR_ONE_MINUS_SRC1_COLOR,
			VK_BLEND_FACTOR_SRC1_ALPHA,
			VK_BLEND_FACTOR_ONE_MINUS_SRC1_ALPHA,
		};
		if (blendOption >= 0 && blendOption < int(std::size(kFactors)))
			return kFactors[blendOption];
		return VK_BLEND_FACTOR_ONE;
	}

	VkBlendOp ToVulkanBlendOp(int blendOperation)
	{
		switch (blendOperation)
		{
		case 2:
			return VK_BLEND_OP_SUBTRACT;
		case 3:
			return VK_BLEND_OP_MAX;
		case 4:
			return VK_BLEND_OP_MIN;
		default:
			return VK_BLEND_OP_ADD;
		}
	}

	VkFilter ToVulkanFilter(int filtering)
	{
		// Anisotropic filtering is linear filtering with anisotropy on top.
		return (filtering == 1 || filtering == 2) ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
	}

	VkSamplerMipmapMode ToVulkanMipmapMode(int filtering)
	{
		return (filtering == 1 || filtering == 2) ? VK_SAMPLER_MIPMAP_MODE_LINEAR : VK_SAMPLER_MIPMAP_MODE_NEAREST;
	}

	VkSamplerAddressMode ToVulkanAddressMode(int addressMode)
	{
		switch (addressMode)
		{
		case 1:
			return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
		case 2:
			return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
		default:
			return VK_SAMPLER_ADDRESS_MODE_REPEAT;
		}
	}

	VkImageLayout ToVulkanImageLayout(uint16_t resourceState)
	{
		switch (resourceState)
		{
		case 1:
		case 2:
		case 4:
			return VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
		case 8:
			return VK_IMAGE_LAYOUT_GENERAL;
		case 16:
			return VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
		case 32:
		case 64:
		case 128:
		case 192:
		case 256:
		case 512:
		case 1024:
		case 2048:
		case 2755:
		case 4096:
		case 8192:
			return VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
		default:
			return VK_IMAGE_LAYOUT_UNDEFINED;
		}
	}
}

/*
 * Turns the engine's integer codes into Vulkan enumerants, and pixel formats into texel sizes,
 * through constant tables and switches. The functions keep no state and may be called in any
 * order. A code without a case of its own gets a fixed fallback value, and the polygon mode
 * conversion also reports it. EffectPass takes its topology, raster, depth and blend values from
 * here when it fills a pipeline key or makes a pipeline.
 */
#include "Platform/Vulkan/Conversions.h"

#include "Base/Reports.h"

#include <iterator>

namespace vanto::vulkan
{
	namespace
	{
		struct FormatSize
		{
			int pixelFormat;
			int byteSize;
			int channels;
		};

		// The size is that of the whole texel: entry 16 spreads 12 bytes over 3 channels, 4 bytes
		// each. Dividing does not work for packed formats, as entry 40 shares 4 bytes among 3
		// channels.
		constexpr FormatSize kFormatSizes[] = {
			{1, 16, 4}, {2, 16, 4}, {4, 8, 4}, {11, 4, 4}, {12, 4, 4}, {14, 4, 4}, {15, 4, 4}, {16, 12, 3}, {17, 12, 3},
			{18, 6, 3}, {21, 4, 3}, {22, 3, 3}, {23, 3, 3}, {24, 8, 2}, {25, 8, 2}, {26, 4, 2}, {31, 4, 1}, {33, 4, 1},
			{34, 4, 1}, {35, 4, 1}, {37, 4, 1}, {40, 4, 3}, {41, 2, 1}, {42, 2, 1}, {43, 1, 1}, {44, 1, 1},
		};

		// The result points into the constant table, so it stays valid; null means that the format
		// is not listed, which both callers turn into 0.
		const FormatSize *FindSize(crossplatform::PixelFormat pixelFormat)
		{
			for (const FormatSize &e : kFormatSizes)
				if (e.pixelFormat == int(pixelFormat))
					return &e;
			return nullptr;
		}
	}

	int FormatByteSize(crossplatform::PixelFormat pixelFormat)
	{
		const FormatSize *e = FindSize(pixelFormat);
		return e ? e->byteSize : 0;
	}

	int FormatChannelCount(crossplatform::PixelFormat pixelFormat)
	{
		const FormatSize *e = FindSize(pixelFormat);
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
		// Code 0 and codes above 9 become a line strip, not a triangle list.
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

	// The numbering differs from Vulkan's, so a plain cast would pick the wrong test: code 2 is
	// LESS, which Vulkan numbers 1, and code 0 is ALWAYS, which Vulkan numbers 7.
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
		// The code is the index, so the order of the entries must not change. The 17 entries cover
		// codes 0 to 16; -1 or 17 falls through to ONE.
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
		// Codes 0 and 1 both add. EffectPass tells them apart before it calls this, taking 0 as no
		// blending.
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
		// The whole value is compared, not its bits, so a combination needs its own case: 192 is
		// 64 and 128 together, while 96 (32 and 64) has no case and gives UNDEFINED.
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

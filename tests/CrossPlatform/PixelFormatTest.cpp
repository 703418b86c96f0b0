/*
 * Checks the sizes of pixel formats, the lookup of formats by shader type name and the translation
 * to and from Vulkan against hand-written values. The size test and the Vulkan test walk the same
 * table of rows, then a list of the remaining numbers, which must give size 0 and no Vulkan
 * format. A newly supported format therefore needs a row in the table and has to leave the list of
 * unused values.
 */
#include "Platform/CrossPlatform/PixelFormat.h"
#include "Platform/Vulkan/PixelFormatVulkan.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>

using namespace vanto::crossplatform;
using vanto::test::StreamCapture;

namespace
{
	// byteSize is per component: row 4 has 4 components of 2 bytes, so 8 bytes per pixel. Both
	// sizes are 0 where the size functions report none, as for block-compressed 13 and packed 21.
	// Row 40 counts depth and stencil together as one component of 4 bytes.
	struct Row
	{
		int value;
		int components;
		int byteSize;
		VkFormat vulkan;
	};

	// Every value the engine produces, with its sizes and its Vulkan format.
	const Row rows[] = {
		{1, 4, 4, VK_FORMAT_R32G32B32A32_SFLOAT},
		{2, 4, 4, VK_FORMAT_R32G32B32A32_UINT},
		{4, 4, 2, VK_FORMAT_R16G16B16A16_SFLOAT},
		{11, 4, 1, VK_FORMAT_R8G8B8A8_SNORM},
		{12, 4, 1, VK_FORMAT_R8G8B8A8_UNORM},
		{13, 0, 0, VK_FORMAT_BC7_UNORM_BLOCK},
		{14, 4, 1, VK_FORMAT_R8G8B8A8_SRGB},
		{15, 4, 1, VK_FORMAT_B8G8R8A8_UNORM},
		{16, 3, 4, VK_FORMAT_R32G32B32_SFLOAT},
		{17, 3, 4, VK_FORMAT_R32G32B32_UINT},
		{18, 3, 2, VK_FORMAT_R16G16B16_SFLOAT},
		{21, 0, 0, VK_FORMAT_B10G11R11_UFLOAT_PACK32},
		{22, 0, 0, VK_FORMAT_R8G8B8_UNORM},
		{23, 0, 0, VK_FORMAT_R8G8B8_SNORM},
		{24, 2, 4, VK_FORMAT_R32G32_SFLOAT},
		{25, 2, 4, VK_FORMAT_R32G32_UINT},
		{26, 2, 2, VK_FORMAT_R16G16_SFLOAT},
		{31, 1, 4, VK_FORMAT_R32_SFLOAT},
		{33, 1, 4, VK_FORMAT_R32_SFLOAT},
		{34, 1, 4, VK_FORMAT_R32_SFLOAT},
		{35, 1, 4, VK_FORMAT_R32_UINT},
		{37, 1, 4, VK_FORMAT_D32_SFLOAT},
		{39, 0, 0, VK_FORMAT_D32_SFLOAT_S8_UINT},
		{40, 1, 4, VK_FORMAT_D24_UNORM_S8_UINT},
		{41, 1, 2, VK_FORMAT_D16_UNORM},
		{42, 1, 2, VK_FORMAT_R16_SFLOAT},
		{43, 1, 1, VK_FORMAT_R8_UNORM},
		{44, 1, 1, VK_FORMAT_R8_SNORM},
	};
	// Together with the table this covers 0 to 45 without a gap, and -1 and 1000 lie outside the
	// range.
	const int unusedValues[] = {0, 3, 5, 6, 7, 8, 9, 10, 19, 20, 27, 28, 29, 30, 32, 36, 38, 45, -1, 1000};
}

TEST(PixelFormat, SizesFollowTheTable)
{
	for (const Row &row : rows)
	{
		PixelFormat f = PixelFormat(row.value);
		EXPECT_EQ(GetComponentCount(f), row.components) << row.value;
		EXPECT_EQ(GetByteSize(f), row.byteSize) << row.value;
		EXPECT_EQ(GetBytesPerPixel(f), row.components * row.byteSize) << row.value;
	}
	for (int value : unusedValues)
		EXPECT_EQ(GetBytesPerPixel(PixelFormat(value)), 0) << value;
	// The table goes by number, these lines by enumerator name, so a name that moves to another
	// value is caught. For example, RGB_16_FLOAT is 3 * 2 = 6.
	EXPECT_EQ(GetBytesPerPixel(PixelFormat::RGBA_32_FLOAT), 16);
	EXPECT_EQ(GetBytesPerPixel(PixelFormat::RGBA_16_FLOAT), 8);
	EXPECT_EQ(GetBytesPerPixel(PixelFormat::RGB_32_FLOAT), 12);
	EXPECT_EQ(GetBytesPerPixel(PixelFormat::RGB_16_FLOAT), 6);
	EXPECT_EQ(GetBytesPerPixel(PixelFormat::D_24_UNORM_S8_UINT), 4);
	EXPECT_EQ(GetBytesPerPixel(PixelFormat::D_16_UNORM), 2);
	EXPECT_EQ(GetBytesPerPixel(PixelFormat::R_8_SNORM), 1);
	EXPECT_EQ(GetBytesPerPixel(PixelFormat::R11G11B10_FLOAT), 0);
	EXPECT_EQ(GetBytesPerPixel(PixelFormat::BC7_UNORM), 0);
}

TEST(PixelFormat, ShaderTypeNamesMapCaseInsensitively)
{
	// "vec" and "vec44" show that the whole name has to match, not just a prefix. Empty and null
	// names are valid input and give UNKNOWN.
	struct
	{
		const char *name;
		PixelFormat format;
	} cases[] = {
		{"vec4", PixelFormat::RGBA_32_FLOAT}, {"VEC3", PixelFormat::RGB_32_FLOAT}, {"Vec2", PixelFormat::RG_32_FLOAT},
		{"float", PixelFormat::R_32_FLOAT},   {"uint", PixelFormat::R_32_UINT},     {"uint2", PixelFormat::RG_32_UINT},
		{"uint3", PixelFormat::RGB_32_UINT},  {"UINT4", PixelFormat::RGBA_32_UINT}, {"int", PixelFormat::UNKNOWN},
		{"vec", PixelFormat::UNKNOWN},        {"vec44", PixelFormat::UNKNOWN},      {"", PixelFormat::UNKNOWN},
		{nullptr, PixelFormat::UNKNOWN},
	};
	// The message replaces a null name because streaming a null character pointer is undefined.
	for (const auto &c : cases)
		EXPECT_EQ(TypeToFormat(c.name), c.format) << (c.name ? c.name : "(null)");
}

TEST(PixelFormat, VulkanTranslationRoundTripsAndRefusesUnknownValues)
{
	for (const Row &row : rows)
	{
		EXPECT_EQ(ToVulkanFormat(PixelFormat(row.value)), row.vulkan) << row.value;
		// Values 31, 33 and 34 share one Vulkan format, so the way back can give just one of them,
		// which is 31.
		int back = row.value == 33 || row.value == 34 ? 31 : row.value;
		EXPECT_EQ(FromVulkanFormat(row.vulkan), PixelFormat(back)) << row.value;
	}
	// This format has no row, because the mapping works in one direction: the stencil part is lost
	// on the way back.
	EXPECT_EQ(FromVulkanFormat(VK_FORMAT_D16_UNORM_S8_UINT), PixelFormat::D_16_UNORM);
	EXPECT_EQ(FromVulkanFormat(VK_FORMAT_B8G8R8A8_SRGB), PixelFormat::UNKNOWN);
	EXPECT_EQ(FromVulkanFormat(VK_FORMAT_UNDEFINED), PixelFormat::UNKNOWN);

	// Never a silent 3-byte fallback: no format, and a report.
	for (int value : unusedValues)
	{
		// A new capture for each value keeps an earlier report from satisfying the search for this
		// one.
		StreamCapture err(std::cerr);
		EXPECT_EQ(ToVulkanFormat(PixelFormat(value)), VK_FORMAT_UNDEFINED) << value;
		EXPECT_NE(err.str().find("No Vulkan format for pixel format " + std::to_string(value)), std::string::npos);
	}
}

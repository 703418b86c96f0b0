/*
 * Parses a DDS file held in memory and checks that the images its header declares are present.
 * ReadDdsFile reads the fixed header, takes the format from the DX10 extension or from
 * LegacyFormat, applies the caller's limits, and then adds up the bytes of all mips and array
 * items. No pixels are copied: the result points into the caller's bytes, which must outlive it.
 * On failure the problem text gives the reason and the image may be partly filled.
 */
#include "Platform/Direct3D12/DdsFile.h"

#include <algorithm>
#include <cstring>

namespace vanto::dx12
{
	namespace
	{
		constexpr uint32_t kMagic = 0x20534444; // "DDS "
		// Counted without the four magic bytes before it, so pixel data or the DX10 extension
		// starts at byte 128.
		constexpr size_t kHeaderBytes = 124;
		constexpr size_t kPixelFormatBytes = 32;
		constexpr size_t kDx10Bytes = 20;
		constexpr uint32_t kFlagDepth = 0x800000;
		constexpr uint32_t kFlagMipCount = 0x20000;
		constexpr uint32_t kPixelFourCC = 0x4;
		constexpr uint32_t kPixelRgb = 0x40;
		constexpr uint32_t kPixelLuminance = 0x20000;
		constexpr uint32_t kCaps2Cubemap = 0x200;
		constexpr uint32_t kCaps2AllFaces = 0xFC00;
		constexpr uint32_t kCaps2Volume = 0x200000;
		constexpr uint32_t kDx10Cube = 0x4;
		constexpr uint32_t kDx10Dimension2D = 3;
		constexpr uint32_t kDx10Dimension3D = 4;

		// The first letter goes into the lowest byte, matching a little-endian read: "DXT1"
		// becomes 0x31545844. The casts to uint8_t keep a negative char from spreading into the
		// higher bytes.
		constexpr uint32_t FourCC(char a, char b, char c, char d)
		{
			return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
		}

		uint32_t Read32(const uint8_t *p)
		{
			uint32_t v = 0;
			// Copying avoids reading through a misaligned pointer, as the bytes may start at any
			// address.
			std::memcpy(&v, p, 4);
			return v; // files are little-endian, as is every machine we build for
		}

		// The pixel format of a file without the DX10 extension.
		DXGI_FORMAT LegacyFormat(const uint8_t *pf)
		{
			const uint32_t flags = Read32(pf + 4), fourCC = Read32(pf + 8), bits = Read32(pf + 12);
			const uint32_t r = Read32(pf + 16), g = Read32(pf + 20), b = Read32(pf + 24), a = Read32(pf + 28);
			if (flags & kPixelFourCC)
				switch (fourCC)
				{
				case FourCC('D', 'X', 'T', '1'):
					return DXGI_FORMAT_BC1_UNORM;
				// DXT2 differs from DXT3, and DXT4 from DXT5, only in premultiplied alpha, which
				// the DXGI format does not express; that distinction is lost here.
				case FourCC('D', 'X', 'T', '2'):
				case FourCC('D', 'X', 'T', '3'):
					return DXGI_FORMAT_BC2_UNORM;
				case FourCC('D', 'X', 'T', '4'):
				case FourCC('D', 'X', 'T', '5'):
					return DXGI_FORMAT_BC3_UNORM;
				case FourCC('A', 'T', 'I', '1'):
				case FourCC('B', 'C', '4', 'U'):
					return DXGI_FORMAT_BC4_UNORM;
				case FourCC('A', 'T', 'I', '2'):
				case FourCC('B', 'C', '5', 'U'):
					return DXGI_FORMAT_BC5_UNORM;
				// From here the field holds a plain number instead of four letters.
				case 36:
					return DXGI_FORMAT_R16G16B16A16_UNORM;
				case 111:
					return DXGI_FORMAT_R16_FLOAT;
				case 112:
					return DXGI_FORMAT_R16G16_FLOAT;
				case 113:
					return DXGI_FORMAT_R16G16B16A16_FLOAT;
				case 114:
					return DXGI_FORMAT_R32_FLOAT;
				case 115:
					return DXGI_FORMAT_R32G32_FLOAT;
				case 116:
					return DXGI_FORMAT_R32G32B32A32_FLOAT;
				default:
					return DXGI_FORMAT_UNKNOWN;
				}
			if ((flags & kPixelRgb) && bits == 32)
			{
				// The masks give the byte order: red in 0xFF is the first byte in memory, red in
				// 0xFF0000 the third.
				if (r == 0xFF && g == 0xFF00 && b == 0xFF0000 && a == 0xFF000000)
					return DXGI_FORMAT_R8G8B8A8_UNORM;
				if (r == 0xFF0000 && g == 0xFF00 && b == 0xFF && a == 0xFF000000)
					return DXGI_FORMAT_B8G8R8A8_UNORM;
				if (r == 0xFF0000 && g == 0xFF00 && b == 0xFF && a == 0)
					return DXGI_FORMAT_B8G8R8X8_UNORM;
				if (r == 0xFFFFFFFF && g == 0 && b == 0 && a == 0)
					return DXGI_FORMAT_R32_FLOAT;
			}
			if ((flags & kPixelLuminance) && bits == 8 && r == 0xFF)
				return DXGI_FORMAT_R8_UNORM;
			return DXGI_FORMAT_UNKNOWN;
		}

		// Counts halvings of the largest side down to 1: 300x200 goes 300, 150, 75, 37, 18, 9, 4,
		// 2, 1, which is 9 mips.
		uint32_t MaxMipCount(uint32_t w, uint32_t h, uint32_t d)
		{
			uint32_t largest = std::max({w, h, d}), count = 1;
			while (largest > 1)
			{
				largest >>= 1;
				++count;
			}
			return count;
		}

		// Returns false so that each check can store its reason and leave in one statement.
		bool Fail(std::string &problem, std::string why)
		{
			problem = std::move(why);
			return false;
		}
	}

	// Gives bytes per texel, or per 4x4 block when compressed. ReadDdsFile refuses a format with 0
	// bytes, so this switch is also the list of formats it accepts, and whatever LegacyFormat can
	// return needs a case here.
	uint32_t DdsFormatBytes(DXGI_FORMAT format, bool *blockCompressed)
	{
		bool block = false;
		uint32_t bytes = 0;
		switch (format)
		{
		case DXGI_FORMAT_R32G32B32A32_FLOAT:
			bytes = 16;
			break;
		case DXGI_FORMAT_R16G16B16A16_FLOAT:
		case DXGI_FORMAT_R16G16B16A16_UNORM:
		case DXGI_FORMAT_R32G32_FLOAT:
			bytes = 8;
			break;
		case DXGI_FORMAT_R8G8B8A8_UNORM:
		case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
		case DXGI_FORMAT_R8G8B8A8_SNORM:
		case DXGI_FORMAT_B8G8R8A8_UNORM:
		case DXGI_FORMAT_B8G8R8X8_UNORM:
		case DXGI_FORMAT_R11G11B10_FLOAT:
		case DXGI_FORMAT_R16G16_FLOAT:
		case DXGI_FORMAT_R32_FLOAT:
			bytes = 4;
			break;
		case DXGI_FORMAT_R16_FLOAT:
			bytes = 2;
			break;
		case DXGI_FORMAT_R8_UNORM:
			bytes = 1;
			break;
		case DXGI_FORMAT_BC1_UNORM:
		case DXGI_FORMAT_BC1_UNORM_SRGB:
		case DXGI_FORMAT_BC4_UNORM:
			block = true;
			bytes = 8;
			break;
		case DXGI_FORMAT_BC2_UNORM:
		case DXGI_FORMAT_BC3_UNORM:
		case DXGI_FORMAT_BC3_UNORM_SRGB:
		case DXGI_FORMAT_BC5_UNORM:
		case DXGI_FORMAT_BC6H_UF16:
		case DXGI_FORMAT_BC7_UNORM:
		case DXGI_FORMAT_BC7_UNORM_SRGB:
			block = true;
			bytes = 16;
			break;
		default:
			break;
		}
		if (blockCompressed)
			*blockCompressed = block;
		return bytes;
	}

	bool ReadDdsFile(const uint8_t *bytes, size_t size, DdsImage &image, std::string &problem, const DdsLimits &limits)
	{
		image = DdsImage();
		// This one check covers all the fixed header reads below, the furthest of which ends 112
		// bytes into the header.
		if (!bytes || size < 4 + kHeaderBytes)
			return Fail(problem, "the file is shorter than a DDS header");
		if (Read32(bytes) != kMagic)
			return Fail(problem, "the file does not begin with \"DDS \"");
		const uint8_t *header = bytes + 4;
		const uint8_t *pf = header + 72;
		if (Read32(header) != kHeaderBytes || Read32(pf) != kPixelFormatBytes)
			return Fail(problem, "the DDS header's sizes are not 124 and 32");
		const uint32_t flags = Read32(header + 4);
		image.height = Read32(header + 8);
		image.width = Read32(header + 12);
		// Depth and mip count are used only when their flag is set, and a stored 0 is taken as 1.
		image.depth = (flags & kFlagDepth) ? std::max(1u, Read32(header + 20)) : 1;
		image.mipCount = (flags & kFlagMipCount) ? std::max(1u, Read32(header + 24)) : 1;
		const uint32_t caps2 = Read32(header + 108);
		size_t offset = 4 + kHeaderBytes;
		// Without the extension, a volume needs both the caps bit and more than one slice; the
		// DX10 dimension replaces this answer.
		bool volume = (caps2 & kCaps2Volume) && image.depth > 1;
		if ((Read32(pf + 4) & kPixelFourCC) && Read32(pf + 8) == FourCC('D', 'X', '1', '0'))
		{
			if (size < offset + kDx10Bytes)
				return Fail(problem, "the file ends inside the DX10 header");
			const uint8_t *dx10 = bytes + offset;
			offset += kDx10Bytes;
			image.format = DXGI_FORMAT(Read32(dx10));
			const uint32_t dimension = Read32(dx10 + 4);
			if (dimension != kDx10Dimension2D && dimension != kDx10Dimension3D)
				return Fail(problem, "the DX10 header's dimension " + std::to_string(dimension) + " is not 2D or 3D");
			volume = dimension == kDx10Dimension3D;
			image.cubemap = !volume && (Read32(dx10 + 8) & kDx10Cube);
			// For a cubemap this counts whole cubes until it is multiplied by 6 below.
			image.arraySize = Read32(dx10 + 12);
			if (image.arraySize == 0)
				return Fail(problem, "the DX10 header's array size is 0");
		}
		else
		{
			image.format = LegacyFormat(pf);
			if (caps2 & kCaps2Cubemap)
			{
				if ((caps2 & kCaps2AllFaces) != kCaps2AllFaces)
					return Fail(problem, "a cubemap without all six faces");
				image.cubemap = true;
			}
		}
		// A depth left in the header of a 2D image would otherwise multiply the bytes expected
		// from the file.
		if (!volume)
			image.depth = 1;
		bool block = false;
		const uint32_t unit = DdsFormatBytes(image.format, &block);
		if (unit == 0)
			return Fail(problem, "the pixel format (DXGI " + std::to_string(int(image.format)) + ") is not supported");
		if (image.width == 0 || image.height == 0)
			return Fail(problem, "the image has no texels");
		// The array size still counts cubes here, so it is held to a sixth of the limit: 2048
		// items allow 341 cubes, or 2046 faces.
		if (image.width > limits.maxSize || image.height > limits.maxSize || image.depth > limits.maxDepth ||
			image.arraySize > limits.maxArraySize || (image.cubemap && image.arraySize > limits.maxArraySize / 6))
			return Fail(problem, "the image is " + std::to_string(image.width) + "x" + std::to_string(image.height) + "x" +
									 std::to_string(image.depth) + " with " + std::to_string(image.arraySize) +
									 " items, beyond the device's limits");
		// This also keeps the shifts below valid, since a 32-bit size has at most 32 mips and the
		// largest shift is 31.
		if (image.mipCount > MaxMipCount(image.width, image.height, image.depth))
			return Fail(problem, "the file declares " + std::to_string(image.mipCount) + " mips, more than its size has");
		// From here on each face is an array item of its own.
		if (image.cubemap)
			image.arraySize *= 6;

		// Every image the header declares must be in the file: the sizes are
		// bounded by the limits above, so the sum fits in 64 bits.
		uint64_t total = 0;
		// Partial blocks count as whole ones. A BC1 image of 10x6 has 3 blocks of 8 bytes per row
		// and 2 rows, 48 bytes; its 5x3 mip has 2 blocks in 1 row, 16 bytes, so the two mips add
		// up to 64.
		for (uint32_t mip = 0; mip < image.mipCount; ++mip)
		{
			const uint64_t w = std::max(1u, image.width >> mip), h = std::max(1u, image.height >> mip);
			const uint64_t d = std::max(1u, image.depth >> mip);
			const uint64_t rowPitch = block ? std::max<uint64_t>(1, (w + 3) / 4) * unit : w * unit;
			const uint64_t rows = block ? std::max<uint64_t>(1, (h + 3) / 4) : h;
			// Only the top mip's pitches are handed out; a reader of the smaller mips must derive
			// theirs by the same rounding.
			if (mip == 0)
			{
				image.rowPitch = size_t(rowPitch);
				image.rowCount = uint32_t(rows);
				image.slicePitch = size_t(rowPitch * rows);
			}
			total += rowPitch * rows * d;
		}
		// Every array item carries its own full mip chain.
		total *= image.arraySize;
		// The header checks guarantee that offset is not beyond size, so the subtraction cannot
		// wrap. Extra bytes after the images are accepted.
		if (total > size - offset)
			return Fail(problem, "the file is truncated: its images need " + std::to_string(total) + " bytes after the header, it has " +
									 std::to_string(size - offset));
		image.pixels = bytes + offset;
		return true;
	}
}

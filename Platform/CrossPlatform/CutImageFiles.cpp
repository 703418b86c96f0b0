#include "Platform/CrossPlatform/CutImageFiles.h"

#include <cstring>
#include <initializer_list>

namespace vanto::crossplatform
{
	namespace
	{
		uint32_t Little16(const uint8_t *p)
		{
			return uint32_t(p[0]) | uint32_t(p[1]) << 8;
		}

		uint32_t Little32(const uint8_t *p)
		{
			return Little16(p) | Little16(p + 2) << 16;
		}

		bool HasSignature(const uint8_t *bytes, size_t size, const char *prefix, size_t length)
		{
			return size >= length && std::memcmp(bytes, prefix, length) == 0;
		}

		// Uncompressed rows of 1 to 32 bits a texel, each padded to four bytes
		// from where the header says the texels start; the last row's padding
		// is not read.
		bool BmpCut(const uint8_t *bytes, size_t size)
		{
			if (size < 18 || !HasSignature(bytes, size, "BM", 2))
				return false;
			const uint32_t headerSize = Little32(bytes + 14);
			if (headerSize != 12 && headerSize != 40 && headerSize != 56 && headerSize != 108 && headerSize != 124)
				return false;
			if (size < 14 + uint64_t(headerSize))
				return true;
			int64_t width = 0, height = 0;
			uint32_t bits = 0, compression = 0;
			if (headerSize == 12)
			{
				width = Little16(bytes + 18);
				height = Little16(bytes + 20);
				bits = Little16(bytes + 24);
			}
			else
			{
				width = int32_t(Little32(bytes + 18));
				height = int32_t(Little32(bytes + 22));
				bits = Little16(bytes + 28);
				compression = Little32(bytes + 30);
			}
			if (height < 0)
				height = -height; // stored top down
			const uint64_t offset = Little32(bytes + 10);
			const bool knownBits = bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
			// Run-length encoded and other data, and sizes the decoder refuses, are left to it.
			if ((compression != 0 && compression != 3) || !knownBits || width <= 0 || height <= 0 || width > (1 << 24) || height > (1 << 24) ||
				offset < 14 + uint64_t(headerSize))
				return false;
			const uint64_t rowBits = uint64_t(width) * bits;
			const uint64_t stride = (rowBits + 31) / 32 * 4;
			return offset + stride * uint64_t(height - 1) + (rowBits + 7) / 8 > size;
		}

		// A binary PGM (P5) or PPM (P6): width, height and largest value as
		// text, between blanks and comments, then one blank and the samples
		// of one or two bytes.
		bool PnmCut(const uint8_t *bytes, size_t size)
		{
			if (size < 2 || bytes[0] != 'P' || (bytes[1] != '5' && bytes[1] != '6'))
				return false;
			size_t at = 2;
			uint64_t values[3] = {0, 0, 0};
			for (uint64_t &value : values)
			{
				for (;;)
				{
					if (at >= size)
						return true;
					const uint8_t c = bytes[at];
					if (c == '#')
						while (at < size && bytes[at] != '\n' && bytes[at] != '\r')
							++at;
					else if (c == ' ' || (c >= '\t' && c <= '\r'))
						++at;
					else
						break;
				}
				if (bytes[at] < '0' || bytes[at] > '9')
					return false;
				for (; at < size && bytes[at] >= '0' && bytes[at] <= '9'; ++at)
					if ((value = value * 10 + uint64_t(bytes[at] - '0')) > (1u << 24))
						return false;
			}
			const uint64_t width = values[0], height = values[1], largest = values[2];
			if (width == 0 || height == 0 || largest == 0 || largest > 65535)
				return false;
			const uint64_t channels = bytes[1] == '5' ? 1 : 3, sampleBytes = largest > 255 ? 2 : 1;
			return at + 1 + width * height * channels * sampleBytes > size;
		}

		// A header the decoder takes as a TGA's: colour-mapped, true-colour or
		// grey, raw or run-length encoded, of a known depth.
		bool TgaCut(const uint8_t *bytes, size_t size)
		{
			if (size < 18)
				return false;
			// The other formats' signatures: the decoder tries them before a TGA.
			for (const char *signature : {"\x89PNG", "BM", "GIF8", "8BPS", "\x53\x80\xF6\x34", "\xFF\xD8", "P5", "P6", "#?"})
				if (HasSignature(bytes, size, signature, std::strlen(signature)))
					return false;
			const uint32_t mapType = bytes[1], type = bytes[2], mapFirst = Little16(bytes + 3), mapLength = Little16(bytes + 5), mapBits = bytes[7];
			const uint32_t width = Little16(bytes + 12), height = Little16(bytes + 14), bits = bytes[16];
			const bool mapped = type == 1 || type == 9;
			const bool knownType = mapped || type == 2 || type == 3 || type == 10 || type == 11;
			if (mapType > 1 || !knownType || (mapType == 1) != mapped || width == 0 || height == 0)
				return false;
			if (mapped ? (bits != 8 && bits != 16) || (mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32)
					   : bits != 8 && bits != 15 && bits != 16 && bits != 24 && bits != 32)
				return false;
			// The decoder skips the map's first index in bytes before reading the map.
			uint64_t at = 18 + uint64_t(bytes[0]) + (mapped ? mapFirst + uint64_t(mapLength) * ((mapBits + 7) / 8) : 0);
			const uint64_t texelBytes = (bits + 7) / 8, texels = uint64_t(width) * height;
			if (type < 9)
				return at + texels * texelBytes > size;
			// Packets of up to 128 texels: a run holds one, a raw packet each.
			for (uint64_t done = 0; done < texels;)
			{
				if (at >= size)
					return true;
				const uint8_t packet = bytes[at++];
				const uint64_t count = uint64_t(packet & 0x7F) + 1;
				at += (packet & 0x80) ? texelBytes : count * texelBytes;
				if (at > size)
					return true;
				done += count;
			}
			return false;
		}
	}

	const char *CutImageFormat(const uint8_t *bytes, size_t size)
	{
		if (!bytes)
			return nullptr;
		if (BmpCut(bytes, size))
			return "BMP";
		if (PnmCut(bytes, size))
			return "PNM";
		if (TgaCut(bytes, size))
			return "TGA";
		return nullptr;
	}
}

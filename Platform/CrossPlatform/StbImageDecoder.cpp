#include "Platform/CrossPlatform/StbImageDecoder.h"
#include "Platform/CrossPlatform/CutImageFiles.h"

#include <array>
#include <cstdio>
#include <cstring>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace vanto::crossplatform::StbImage
{
	namespace
	{
		// Why this decoder, rather than stb_image, refused the last file.
		thread_local char refusal[80];

		constexpr std::array<uint32_t, 256> crcTable = [] {
			std::array<uint32_t, 256> table{};
			for (uint32_t n = 0; n < 256; ++n)
			{
				uint32_t c = n;
				for (int k = 0; k < 8; ++k)
					c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
				table[n] = c;
			}
			return table;
		}();

		uint32_t BigEndian32(const uint8_t *p)
		{
			return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
		}

		// stb_image does not check a PNG's chunk CRCs, so a damaged header or
		// image chunk decodes to other texels, or to a smaller image from the
		// same data. The chunks that decide the texels (the critical ones and
		// the transparency) must match their CRC; a chunk cut off by the end of
		// the file is left to the decoder, which reports what is missing.
		bool PngChunksIntact(const uint8_t *bytes, int size)
		{
			static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
			const size_t end = size > 0 ? size_t(size) : 0;
			if (end < 8 || std::memcmp(bytes, signature, 8) != 0)
				return true;
			for (size_t at = 8; at + 12 <= end;)
			{
				const uint32_t length = BigEndian32(bytes + at);
				if (length > end - at - 12)
					break;
				const uint8_t *type = bytes + at + 4;
				const bool critical = (type[0] & 0x20) == 0;
				if (critical || std::memcmp(type, "tRNS", 4) == 0)
				{
					uint32_t crc = 0xFFFFFFFFu;
					for (const uint8_t *p = type; p < type + 4 + length; ++p)
						crc = crcTable[(crc ^ *p) & 0xFFu] ^ (crc >> 8);
					if (~crc != BigEndian32(type + 4 + length))
					{
						std::snprintf(refusal, sizeof(refusal), "its %c%c%c%c chunk fails its CRC check: the PNG is damaged",
									  char(type[0] & 0x7F), char(type[1] & 0x7F), char(type[2] & 0x7F), char(type[3] & 0x7F));
						return false;
					}
				}
				if (std::memcmp(type, "IEND", 4) == 0)
					break;
				at += 12 + size_t(length);
			}
			return true;
		}

		bool StartsWith(const uint8_t *bytes, size_t size, const char *prefix)
		{
			const size_t length = std::strlen(prefix);
			return size >= length && std::memcmp(bytes, prefix, length) == 0;
		}

		// stb_image reads past the end of a Radiance file's data as zeros: a
		// cut file, or one whose height grew by a flipped bit, decoded whole
		// with made-up rows, and one cut inside run-length encoded scanlines
		// never returned, reading counts of zero. Its scanlines are walked
		// here as stb_image reads them (a count of zero stores nothing), to see
		// that the data holds them all; data it refuses on its own is left to it.
		bool RadianceDataComplete(const uint8_t *bytes, int size)
		{
			const size_t end = size > 0 ? size_t(size) : 0;
			if (!StartsWith(bytes, end, "#?RADIANCE\n") && !StartsWith(bytes, end, "#?RGBE\n"))
				return true;
			int w = 0, h = 0, channels = 0;
			if (!stbi_info_from_memory(bytes, size, &w, &h, &channels) || w <= 0 || h <= 0)
				return true;
			// Where the line that starts at from ends, past its line end.
			auto lineAfter = [&](size_t from) {
				const void *lineEnd = from < end ? std::memchr(bytes + from, '\n', end - from) : nullptr;
				return lineEnd ? size_t(static_cast<const uint8_t *>(lineEnd) - bytes) + 1 : end;
			};
			// The header ends with an empty line; the resolution line follows it.
			size_t at = lineAfter(0);
			while (at < end && bytes[at] != '\n')
				at = lineAfter(at);
			at = lineAfter(lineAfter(at));
			const uint64_t flatBytes = uint64_t(w) * uint64_t(h) * 4;
			// Narrow and wide images are stored flat; the others run-length
			// encoded by scanline, and a scanline without the encoding's mark
			// makes the rest of the image flat.
			bool complete = true;
			if (w < 8 || w >= 32768)
				complete = at + flatBytes <= end;
			else
				for (int row = 0; row < h && complete; ++row)
				{
					if (at + 4 > end)
					{
						complete = false;
						break;
					}
					if (bytes[at] != 2 || bytes[at + 1] != 2 || (bytes[at + 2] & 0x80))
					{
						complete = at + flatBytes <= end;
						break;
					}
					if ((int(bytes[at + 2]) << 8 | int(bytes[at + 3])) != w)
						return true;
					at += 4;
					for (int channel = 0; channel < 4 && complete; ++channel)
						for (int x = 0; x < w && complete;)
						{
							if (at >= end)
							{
								complete = false;
								break;
							}
							int count = bytes[at++];
							const bool run = count > 128;
							count = run ? count - 128 : count;
							if (count > w - x)
								return true;
							const size_t stored = run ? 1 : size_t(count);
							complete = at + stored <= end;
							at += stored;
							x += count;
						}
				}
			if (!complete)
				std::snprintf(refusal, sizeof(refusal), "its texels end early: the Radiance file is cut short");
			return complete;
		}

		// stb_image reads a cut TGA, BMP or PGM/PPM file's missing texels as zeros.
		bool OtherDataComplete(const uint8_t *bytes, int size)
		{
			const char *format = CutImageFormat(bytes, size > 0 ? size_t(size) : 0);
			if (format)
				std::snprintf(refusal, sizeof(refusal), "its texels end early: the %s file is cut short", format);
			return !format;
		}

		// stb_image converts a PGM or PPM of two bytes a sample to other
		// channels with its 8-bit converter, which writes past the end of the
		// buffer it made: such files are not read.
		bool NotSixteenBitPnm(const uint8_t *bytes, int size)
		{
			const bool pnm = size >= 2 && bytes[0] == 'P' && (bytes[1] == '5' || bytes[1] == '6');
			if (pnm && stbi_is_16_bit_from_memory(bytes, size))
			{
				std::snprintf(refusal, sizeof(refusal), "PGM and PPM files of 16 bits a sample are not read");
				return false;
			}
			return true;
		}

		// Whether the file is damaged, or of a kind, in a way stb_image would not see.
		bool Intact(const uint8_t *bytes, int size)
		{
			refusal[0] = 0;
			return PngChunksIntact(bytes, size) && RadianceDataComplete(bytes, size) && OtherDataComplete(bytes, size) &&
				   NotSixteenBitPnm(bytes, size);
		}
	}

	bool Info(const uint8_t *bytes, int size, int *width, int *height, int *channels)
	{
		refusal[0] = 0;
		return stbi_info_from_memory(bytes, size, width, height, channels) != 0;
	}

	uint8_t *Load(const uint8_t *bytes, int size, int *width, int *height, int *channels, int wantedChannels)
	{
		if (!Intact(bytes, size))
			return nullptr;
		return stbi_load_from_memory(bytes, size, width, height, channels, wantedChannels);
	}

	float *LoadFloat(const uint8_t *bytes, int size, int *width, int *height, int *channels, int wantedChannels)
	{
		if (!Intact(bytes, size))
			return nullptr;
		return stbi_loadf_from_memory(bytes, size, width, height, channels, wantedChannels);
	}

	void Free(void *texels)
	{
		stbi_image_free(texels);
	}

	const char *FailureReason()
	{
		return refusal[0] ? refusal : stbi_failure_reason();
	}
}

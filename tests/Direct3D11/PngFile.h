#pragma once
// Writes 8-bit RGBA texels as a PNG beside the test program, so a device
// test's picture can be looked at. The image data is deflated in stored
// (uncompressed) blocks: the pictures are small and no zlib is at hand in
// the Windows build.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace vanto::dx11::test
{
	inline uint32_t Crc32(const uint8_t *data, size_t n, uint32_t crc = 0)
	{
		crc = ~crc;
		for (size_t i = 0; i < n; ++i)
		{
			crc ^= data[i];
			for (int k = 0; k < 8; ++k)
				crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
		}
		return ~crc;
	}

	inline bool WritePng(const std::string &path, const std::vector<uint8_t> &rgba, int width, int height)
	{
		auto be32 = [](std::vector<uint8_t> &out, uint32_t v)
		{
			for (int s = 24; s >= 0; s -= 8)
				out.push_back(uint8_t(v >> s));
		};
		auto chunk = [&](std::vector<uint8_t> &out, const char *type, const std::vector<uint8_t> &body)
		{
			be32(out, uint32_t(body.size()));
			std::vector<uint8_t> typed(type, type + 4);
			typed.insert(typed.end(), body.begin(), body.end());
			out.insert(out.end(), typed.begin(), typed.end());
			be32(out, Crc32(typed.data(), typed.size()));
		};
		// Each row starts with filter 0.
		std::vector<uint8_t> raw;
		const size_t row = size_t(width) * 4;
		for (int y = 0; y < height; ++y)
		{
			raw.push_back(0);
			raw.insert(raw.end(), rgba.begin() + std::ptrdiff_t(size_t(y) * row), rgba.begin() + std::ptrdiff_t(size_t(y + 1) * row));
		}
		std::vector<uint8_t> z = {0x78, 0x01};
		uint32_t a = 1, b = 0;
		for (uint8_t c : raw)
		{
			a = (a + c) % 65521u;
			b = (b + a) % 65521u;
		}
		for (size_t at = 0; at < raw.size() || at == 0; at += 65535)
		{
			const size_t n = std::min<size_t>(65535, raw.size() - at);
			z.push_back(at + n >= raw.size() ? 1 : 0);
			z.push_back(uint8_t(n));
			z.push_back(uint8_t(n >> 8));
			z.push_back(uint8_t(~n));
			z.push_back(uint8_t(~n >> 8));
			z.insert(z.end(), raw.begin() + std::ptrdiff_t(at), raw.begin() + std::ptrdiff_t(at + n));
			if (raw.empty())
				break;
		}
		be32(z, (b << 16) | a);
		std::vector<uint8_t> header;
		be32(header, uint32_t(width));
		be32(header, uint32_t(height));
		header.insert(header.end(), {8, 6, 0, 0, 0});
		std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
		chunk(file, "IHDR", header);
		chunk(file, "IDAT", z);
		chunk(file, "IEND", {});
		std::ofstream out(path, std::ios::binary | std::ios::trunc);
		out.write(reinterpret_cast<const char *>(file.data()), std::streamsize(file.size()));
		return bool(out.flush());
	}
}

#include "tools/HeadlessHost/ImageFiles.h"

// Kept to this file so that other users of stb in a program do not clash.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace vanto::vulkan
{
	float HalfBitsToFloat(uint16_t bits)
	{
		const int exponent = (bits >> 10) & 0x1f;
		const unsigned mantissa = bits & 0x3ffu;
		float magnitude;
		if (exponent == 0)
			magnitude = std::ldexp(float(mantissa), -24);
		else if (exponent == 31)
			magnitude = mantissa ? NAN : INFINITY;
		else
			magnitude = std::ldexp(1.0f + float(mantissa) / 1024.0f, exponent - 15);
		return (bits & 0x8000u) ? -magnitude : magnitude;
	}

	std::vector<float> HalfTexelsToFloats(const std::vector<unsigned char> &bytes)
	{
		std::vector<float> values(bytes.size() / 2);
		for (size_t i = 0; i < values.size(); ++i)
		{
			uint16_t bits;
			std::memcpy(&bits, bytes.data() + 2 * i, 2);
			values[i] = HalfBitsToFloat(bits);
		}
		return values;
	}

	bool WritePngFile(const std::string &path, int width, int height, const std::vector<unsigned char> &rgba, std::string &error)
	{
		std::string png;
		auto append = [](void *context, void *data, int size) { static_cast<std::string *>(context)->append(static_cast<const char *>(data), size_t(size)); };
		if (width <= 0 || height <= 0 || rgba.size() < size_t(width) * size_t(height) * 4 ||
			!stbi_write_png_to_func(append, &png, width, height, 4, rgba.data(), width * 4) || png.empty())
		{
			error = "the picture could not be read back or encoded";
			return false;
		}
		FILE *file = std::fopen(path.c_str(), "wb");
		if (!file)
		{
			error = std::strerror(errno);
			return false;
		}
		bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
		int failure = written ? 0 : errno;
		if (std::fclose(file) != 0 && written)
		{
			written = false;
			failure = errno;
		}
		if (!written)
			error = std::strerror(failure);
		return written;
	}
}

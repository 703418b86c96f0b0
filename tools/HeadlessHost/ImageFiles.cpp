/*
 * Carries a picture from raw half-float bytes to a PNG on disk. HalfTexelsToFloats decodes the
 * bytes, ChooseExposure can derive a brightness factor from the result, and ToneMap applies such a
 * factor and yields the 8-bit RGBA that WritePngFile and CountColours accept. The functions share
 * no state; pictures pass between them as flat vectors, four values to a texel.
 */
#include "tools/HeadlessHost/ImageFiles.h"

// Kept to this file so that other users of stb in a program do not clash.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

namespace vanto::vulkan
{
	namespace
	{
		float Luminance(const float *rgb)
		{
			return 0.2126f * rgb[0] + 0.7152f * rgb[1] + 0.0722f * rgb[2];
		}

		// The sRGB transfer of a linear value in [0, 1].
		unsigned char EncodeSrgb(float linear)
		{
			linear = std::clamp(linear, 0.0f, 1.0f);
			float encoded = linear <= 0.0031308f ? 12.92f * linear : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
			return static_cast<unsigned char>(std::lround(encoded * 255.0f));
		}

		// A filmic curve (the fitted ACES approximation): linear in the dark,
		// rolling off highlights instead of clipping them.
		float Filmic(float x)
		{
			x = std::max(x, 0.0f);
			// Tends to 2.51 / 2.43, about 1.03, for large x, so the clamp in EncodeSrgb is needed
			// to keep highlights within a byte.
			return (x * (2.51f * x + 0.03f)) / (x * (2.43f * x + 0.59f) + 0.14f);
		}
	}

	float HalfBitsToFloat(uint16_t bits)
	{
		const int exponent = (bits >> 10) & 0x1f;
		const unsigned mantissa = bits & 0x3ffu;
		float magnitude;
		// Exponent 0 has no implicit leading one: mantissa 1 gives 2^-24. Otherwise 0xC000 has
		// exponent 16 and mantissa 0, so 1.0 * 2^1, negated to -2.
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
		// An odd last byte is dropped.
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
		// The checks run left to right, so the encoder sees only positive sizes and enough texels.
		// Encoding to memory first means a failure here leaves an existing file untouched.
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
		// Buffered bytes may reach the disk only on closing, so a full disk can first show here.
		// An earlier write error keeps its own errno, saved before fclose could change it.
		if (std::fclose(file) != 0 && written)
		{
			written = false;
			failure = errno;
		}
		if (!written)
			error = std::strerror(failure);
		return written;
	}

	std::vector<unsigned char> ToneMap(const std::vector<float> &rgba, float exposure)
	{
		std::vector<unsigned char> out(rgba.size());
		for (size_t i = 0; i + 3 < rgba.size(); i += 4)
		{
			for (int c = 0; c < 3; ++c)
			{
				const float v = rgba[i + c];
				// NaN and infinite channels turn black.
				out[i + c] = EncodeSrgb(std::isfinite(v) ? Filmic(v * exposure) : 0.0f);
			}
			out[i + 3] = 255;
		}
		return out;
	}

	float ChooseExposure(const std::vector<float> &rgba)
	{
		double logSum = 0.0;
		size_t count = 0;
		for (size_t i = 0; i + 3 < rgba.size(); i += 4)
		{
			const float l = Luminance(&rgba[i]);
			if (std::isfinite(l))
			{
				// The floor keeps black texels from adding log(0), minus infinity, which would
				// drive the mean to zero.
				logSum += std::log(std::max(l, 1e-6f));
				++count;
			}
		}
		if (!count)
			return 1.0f;
		// The geometric mean: 0.18 gives exposure 1, and 0.0018 gives 10, where full adaptation
		// would give 100.
		const double meanLuminance = std::exp(logSum / double(count));
		// Full adaptation would make night as bright as day: adapt with the
		// square root of the luminance ratio to mid-grey.
		return float(0.18 / std::sqrt(meanLuminance * 0.18));
	}

	// Alpha is left out of the key, so texels differing only in alpha count once.
	size_t CountColours(const std::vector<unsigned char> &rgba)
	{
		std::set<uint32_t> colours;
		for (size_t i = 0; i + 3 < rgba.size(); i += 4)
			colours.insert(uint32_t(rgba[i]) | uint32_t(rgba[i + 1]) << 8 | uint32_t(rgba[i + 2]) << 16);
		return colours.size();
	}
}

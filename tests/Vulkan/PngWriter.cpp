// The one place the tests compile the PNG writer.
#include "RendererDeviceFixture.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <cmath>
#include <filesystem>
#include <system_error>

namespace vanto::test
{
	bool WritePng(const std::string &name, int width, int height, const std::vector<unsigned char> &rgba)
	{
		if (width <= 0 || height <= 0 || rgba.size() < size_t(width) * size_t(height) * 4)
			return false;
		// Beside the test program, whatever folder it was started from, so the
		// pictures never land in a source tree.
		std::error_code error;
		std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
		std::filesystem::path path = error ? std::filesystem::path(name) : exe.parent_path() / name;
		return stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4) != 0;
	}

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
}

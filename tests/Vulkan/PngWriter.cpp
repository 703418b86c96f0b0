// The one place the tests compile the PNG writer.
#include "RendererDeviceFixture.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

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
}

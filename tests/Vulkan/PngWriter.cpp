// The one place the tests compile the PNG writer.
#include "RendererDeviceFixture.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace vanto::test
{
	bool WritePng(const std::string &path, int width, int height, const std::vector<unsigned char> &rgba)
	{
		if (width <= 0 || height <= 0 || rgba.size() < size_t(width) * size_t(height) * 4)
			return false;
		return stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4) != 0;
	}
}

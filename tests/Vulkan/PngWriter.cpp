// Where the device tests put their pictures.
#include "RendererDeviceFixture.h"
#include "tools/HeadlessHost/ImageFiles.h"

#include <cstring>
#include <filesystem>
#include <system_error>

namespace vanto::test
{
	bool WritePng(const std::string &name, int width, int height, const std::vector<unsigned char> &rgba)
	{
		// Beside the test program, whatever folder it was started from, so the
		// pictures never land in a source tree.
		std::error_code error;
		std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
		std::filesystem::path path = error ? std::filesystem::path(name) : exe.parent_path() / name;
		std::string why;
		return vulkan::WritePngFile(path.string(), width, height, rgba, why);
	}

	float HalfBitsToFloat(uint16_t bits)
	{
		return vulkan::HalfBitsToFloat(bits);
	}

	std::vector<crossplatform::vec4> HalfTexels(const std::vector<unsigned char> &bytes)
	{
		std::vector<crossplatform::vec4> texels;
		texels.reserve(bytes.size() / 8);
		for (size_t i = 0; i + 8 <= bytes.size(); i += 8)
		{
			uint16_t h[4];
			std::memcpy(h, &bytes[i], 8);
			texels.emplace_back(HalfBitsToFloat(h[0]), HalfBitsToFloat(h[1]), HalfBitsToFloat(h[2]), HalfBitsToFloat(h[3]));
		}
		return texels;
	}
}

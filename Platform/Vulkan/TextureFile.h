#pragma once
// Image files for textures. Their names come from sequence text, so a name is
// only ever looked up inside the render platform's texture folders: absolute
// names and names that climb out of a folder are refused.
#include <cstdint>
#include <string>
#include <vector>

namespace vanto::vulkan
{
	// Decoded texels: width x height texels of four 8-bit channels (RGBA).
	struct TextureFileImage
	{
		int width = 0;
		int height = 0;
		std::vector<uint8_t> texels;
	};

	// True when the name stays inside whatever folder it is looked up in: not
	// empty, not absolute (no leading separator or drive letter) and without a
	// ".." component. Both "/" and "\\" count as separators.
	bool IsSafeTextureFileName(const std::string &name);

	// The path of the name inside the folders, the last listed folder tried
	// first; empty when the name is unsafe or no folder holds it, with the
	// reason in *problem. Empty folders are skipped.
	std::string FindTextureFile(const std::string &name, const std::vector<std::string> &folders, std::string *problem);

	// The largest width or height of an image file: the 2D limit of common devices.
	constexpr int kMaxTextureFileSize = 16384;

	// Reads the file through the process-wide file loader and decodes any image
	// format stb_image reads to 8-bit RGBA. False, with the reason in *problem,
	// when it cannot be read or decoded, or is larger than kMaxTextureFileSize a side.
	bool DecodeTextureFile(const std::string &path, TextureFileImage &image, std::string *problem);
}

#include "Platform/Vulkan/TextureFile.h"

#include "Base/FileLoader.h"

#include <climits>
#include <cstring>

// The decoder is compiled here only, with internal linkage, so that no other
// copy of it in the process can clash.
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

namespace vanto::vulkan
{
	namespace
	{
		bool IsSeparator(char c)
		{
			return c == '/' || c == '\\';
		}

		// Hosts of sequences written on Windows name files with backslashes.
		std::string WithForwardSlashes(std::string name)
		{
			for (char &c : name)
				if (c == '\\')
					c = '/';
			return name;
		}
	}

	bool IsSafeTextureFileName(const std::string &name)
	{
		if (name.empty() || IsSeparator(name[0]))
			return false;
		if (name.size() >= 2 && name[1] == ':')
			return false; // a drive letter
		size_t start = 0;
		while (start <= name.size())
		{
			size_t end = start;
			while (end < name.size() && !IsSeparator(name[end]))
				++end;
			if (name.compare(start, end - start, "..") == 0)
				return false;
			start = end + 1;
		}
		return true;
	}

	std::string FindTextureFile(const std::string &name, const std::vector<std::string> &folders, std::string *problem)
	{
		if (!IsSafeTextureFileName(name))
		{
			if (problem)
				*problem = "the name is empty, absolute or leaves the texture folders";
			return {};
		}
		const std::string relative = WithForwardSlashes(name);
		base::FileLoader *loader = base::GetFileLoader();
		for (size_t i = folders.size(); i-- > 0;)
		{
			std::string folder = WithForwardSlashes(folders[i]);
			while (folder.size() > 1 && folder.back() == '/')
				folder.pop_back();
			if (folder.empty())
				continue;
			std::string candidate = folder == "/" ? "/" + relative : folder + "/" + relative;
			if (loader->FileExists(candidate.c_str()))
				return candidate;
		}
		if (problem)
			*problem = folders.empty() ? "no texture folder is set" : "no texture folder holds it";
		return {};
	}

	bool DecodeTextureFile(const std::string &path, TextureFileImage &image, std::string *problem)
	{
		image = {};
		base::FileLoader *loader = base::GetFileLoader();
		void *contents = nullptr;
		unsigned int bytes = 0;
		loader->ReadFileContents(&contents, &bytes, path.c_str(), false);
		if (!contents || bytes == 0 || bytes > unsigned(INT_MAX))
		{
			if (contents)
				loader->FreeFileContents(contents);
			if (problem)
				*problem = contents ? "the file is empty or too large" : "the file cannot be read";
			return false;
		}
		int w = 0, h = 0, channels = 0;
		// The header first: a small file must not make the decoder allocate
		// more than any device could hold as one texture.
		if (stbi_info_from_memory(static_cast<const stbi_uc *>(contents), int(bytes), &w, &h, &channels) &&
			(w > kMaxTextureFileSize || h > kMaxTextureFileSize))
		{
			loader->FreeFileContents(contents);
			if (problem)
				*problem = "the image is " + std::to_string(w) + "x" + std::to_string(h) + ", more than " + std::to_string(kMaxTextureFileSize) +
						   " texels a side";
			return false;
		}
		stbi_uc *texels = stbi_load_from_memory(static_cast<const stbi_uc *>(contents), int(bytes), &w, &h, &channels, 4);
		loader->FreeFileContents(contents);
		if (!texels || w <= 0 || h <= 0)
		{
			if (problem)
				*problem = texels ? "the image is empty" : stbi_failure_reason();
			stbi_image_free(texels);
			return false;
		}
		image.width = w;
		image.height = h;
		image.texels.assign(texels, texels + size_t(w) * size_t(h) * 4);
		stbi_image_free(texels);
		return true;
	}
}

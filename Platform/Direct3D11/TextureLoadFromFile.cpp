// A texture's contents from image files: found in the render platform's
// texture search paths, decoded by the back end's image-file layer and made
// by InitFromTexels.
#include "Platform/Direct3D11/Texture.h"

#include "Base/Reports.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/Direct3D11/TextureFiles.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vanto::dx11
{
	bool Texture::LoadFromFile(crossplatform::RenderPlatform *r, const char *filename)
	{
		// A failed load leaves the texture empty.
		InvalidateDeviceObjects();
		if (!r)
		{
			VANTO_WARN << "Failed to load texture: " << (filename ? filename : "") << " (no render platform)" << std::endl;
			return false;
		}
		directxtex::TexMetadata metadata;
		directxtex::ScratchImage image;
		if (!DecodeTextureFile(filename, r->GetTexturePathsList(), metadata, image))
			return false;
		return InitFromTexels(r, int(metadata.width), int(metadata.height), 1, metadata.format, image.GetPixels());
	}

	bool Texture::LoadTextureArray(crossplatform::RenderPlatform *r, const std::vector<std::string> &filenames)
	{
		InvalidateDeviceObjects();
		if (!r || filenames.empty())
		{
			VANTO_WARN << "Failed to load texture array " << name << ": " << (r ? "no files" : "no render platform") << std::endl;
			return false;
		}
		const std::vector<std::string> paths = r->GetTexturePathsList();
		std::vector<uint8_t> texels;
		size_t fileWidth = 0, fileHeight = 0;
		for (const std::string &file : filenames)
		{
			// DecodeTextureFile says which file failed.
			directxtex::TexMetadata metadata;
			directxtex::ScratchImage image;
			if (!DecodeTextureFile(file.c_str(), paths, metadata, image))
				return false;
			// Each file fills one layer: all must be of the first one's size.
			if (texels.empty())
				fileWidth = metadata.width, fileHeight = metadata.height;
			else if (metadata.width != fileWidth || metadata.height != fileHeight)
			{
				VANTO_WARN << "Failed to load texture array " << name << ": " << file << " is " << metadata.width << "x" << metadata.height
						   << ", the first file " << fileWidth << "x" << fileHeight << std::endl;
				return false;
			}
			const directxtex::Image *top = image.GetImage(0, 0, 0);
			texels.insert(texels.end(), top->pixels, top->pixels + top->slicePitch);
		}
		return InitFromTexels(r, int(fileWidth), int(fileHeight), int(filenames.size()), DXGI_FORMAT_R8G8B8A8_UNORM, texels.data(), true);
	}
}

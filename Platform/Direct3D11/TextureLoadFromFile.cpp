// Until image files are decoded on this back end, a texture named by a file
// stays empty and says so; the image-file layer replaces this file and hands
// the decoded pixels to Texture::InitFromTexels.
#include "Platform/Direct3D11/Texture.h"

#include "Base/Reports.h"

namespace vanto::dx11
{
	bool Texture::LoadFromFile(crossplatform::RenderPlatform *, const char *filename)
	{
		VANTO_WARN << "Texture " << name << ": no image-file decoding on this back end for " << (filename ? filename : "(null)") << std::endl;
		return false;
	}

	bool Texture::LoadTextureArray(crossplatform::RenderPlatform *, const std::vector<std::string> &filenames)
	{
		VANTO_WARN << "Texture " << name << ": no image-file decoding on this back end for " << filenames.size() << " files" << std::endl;
		return false;
	}
}

/*
 * Fills the object's public pointers in one of two ways, each first dropping whatever was held, so
 * a failed call does not leave the earlier array behind; loading from files makes no
 * unordered-access view, while creating an empty array asks for both views.
 */
#include "Platform/Direct3D11/TextureArrayResource.h"

#include "Base/Reports.h"
#include "Platform/Direct3D11/TextureDescs.h"
#include "Platform/Direct3D11/TextureFiles.h"
#include "Platform/Direct3D11/TextureWithViews.h"

namespace vanto::dx11
{
	bool TextureArrayResource::CreateFromFiles(ID3D11Device *device, const std::vector<std::string> &names, const std::vector<std::string> &paths)
	{
		Release();
		return LoadTextureArrayFromPaths(device, names, paths, &texture, &shaderResourceView);
	}

	bool TextureArrayResource::Create(ID3D11Device *device, int width, int height, int arraySize, DXGI_FORMAT format)
	{
		Release();
		if (!device || width <= 0 || height <= 0 || arraySize <= 0)
		{
			VANTO_WARN << "TextureArrayResource: no array of " << width << "x" << height << " and " << arraySize << " slices" << std::endl;
			return false;
		}
		D3D11_TEXTURE2D_DESC desc =
			Texture2DDesc(width, height, format, D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET | D3D11_BIND_UNORDERED_ACCESS);
		// An array of 16 x 4 gets 5 mips, one of 4 x 4 gets 3.
		desc.MipLevels = ArrayMipCount(desc.Width, desc.Height);
		desc.ArraySize = UINT(arraySize);
		// Direct3D accepts this flag only together with both the shader-resource and render-target
		// bindings.
		desc.MiscFlags = D3D11_RESOURCE_MISC_GENERATE_MIPS;
		return CreateTextureWithViews(device, desc, texture, shaderResourceView, unorderedAccessView);
	}

	void TextureArrayResource::Release()
	{
		SafeRelease(unorderedAccessView);
		SafeRelease(shaderResourceView);
		SafeRelease(texture);
	}
}

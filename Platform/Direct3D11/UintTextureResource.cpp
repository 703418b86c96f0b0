/*
 * Holds one integer texture that shaders can read and write, and replaces it whole whenever Create
 * is called again.
 */
#include "Platform/Direct3D11/UintTextureResource.h"
#include "Platform/Direct3D11/TextureDescs.h"
#include "Platform/Direct3D11/TextureWithViews.h"

#include "Base/Reports.h"

namespace vanto::dx11
{
	bool UintTextureResource::Create(ID3D11Device *device, int width, int height)
	{
		// Releasing before the argument check means a refused call also leaves the object empty,
		// and CreateTextureWithViews needs null pointers.
		Release();
		if (!device || width <= 0 || height <= 0)
		{
			VANTO_WARN << "UintTextureResource: no texture of " << width << "x" << height << std::endl;
			return false;
		}
		const D3D11_TEXTURE2D_DESC desc =
			Texture2DDesc(width, height, DXGI_FORMAT_R32_UINT, D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_UNORDERED_ACCESS);
		return CreateTextureWithViews(device, desc, texture, shaderResourceView, unorderedAccessView);
	}

	void UintTextureResource::Release()
	{
		SafeRelease(shaderResourceView);
		SafeRelease(unorderedAccessView);
		SafeRelease(texture);
	}
}

#include "Platform/Direct3D11/UintTextureResource.h"
#include "Platform/Direct3D11/TextureDescs.h"

#include "Base/Reports.h"

namespace vanto::dx11
{
	bool UintTextureResource::Create(ID3D11Device *device, int width, int height)
	{
		Release();
		if (!device || width <= 0 || height <= 0)
		{
			VANTO_WARN << "UintTextureResource: no texture of " << width << "x" << height << std::endl;
			return false;
		}
		const D3D11_TEXTURE2D_DESC desc =
			Texture2DDesc(width, height, DXGI_FORMAT_R32_UINT, D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_UNORDERED_ACCESS);
		HRESULT res = device->CreateTexture2D(&desc, nullptr, &texture);
		V_CHECK(res);
		if (SUCCEEDED(res))
		{
			D3D11_UNORDERED_ACCESS_VIEW_DESC u = {};
			u.Format = DXGI_FORMAT_R32_UINT;
			u.ViewDimension = D3D11_UAV_DIMENSION_TEXTURE2D;
			u.Texture2D.MipSlice = 0;
			res = device->CreateUnorderedAccessView(texture, &u, &unorderedAccessView);
			V_CHECK(res);
		}
		if (SUCCEEDED(res))
		{
			D3D11_SHADER_RESOURCE_VIEW_DESC s = {};
			s.Format = DXGI_FORMAT_R32_UINT;
			s.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
			s.Texture2D.MipLevels = 1;
			res = device->CreateShaderResourceView(texture, &s, &shaderResourceView);
			V_CHECK(res);
		}
		if (FAILED(res))
			Release();
		return SUCCEEDED(res);
	}

	void UintTextureResource::Release()
	{
		SafeRelease(shaderResourceView);
		SafeRelease(unorderedAccessView);
		SafeRelease(texture);
	}
}

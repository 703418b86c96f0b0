/*
 * Each step runs only if the one before it succeeded, so a single block at the end undoes a
 * partial result.
 */
#include "Platform/Direct3D11/TextureWithViews.h"

#include "Base/Reports.h"

namespace vanto::dx11
{
	bool CreateTextureWithViews(ID3D11Device *device, const D3D11_TEXTURE2D_DESC &desc, ID3D11Texture2D *&texture,
								ID3D11ShaderResourceView *&shaderResourceView, ID3D11UnorderedAccessView *&unorderedAccessView)
	{
		HRESULT res = device->CreateTexture2D(&desc, nullptr, &texture);
		V_CHECK(res);
		if (SUCCEEDED(res))
		{
			res = device->CreateShaderResourceView(texture, nullptr, &shaderResourceView);
			V_CHECK(res);
		}
		if (SUCCEEDED(res))
		{
			res = device->CreateUnorderedAccessView(texture, nullptr, &unorderedAccessView);
			V_CHECK(res);
		}
		// Pointers not yet reached are released as they came in, so the caller must pass all three
		// as null.
		if (FAILED(res))
		{
			SafeRelease(unorderedAccessView);
			SafeRelease(shaderResourceView);
			SafeRelease(texture);
		}
		return SUCCEEDED(res);
	}
}

#pragma once
// The texture descriptions that the back end, its tests and the host make
// most often.
#include "Platform/Direct3D11/D3D11Api.h"

namespace vanto::dx11
{
	// One mip, one layer, one sample, default usage.
	inline D3D11_TEXTURE2D_DESC Texture2DDesc(int width, int height, DXGI_FORMAT format, UINT bindFlags)
	{
		D3D11_TEXTURE2D_DESC desc = {};
		desc.Width = UINT(width);
		desc.Height = UINT(height);
		desc.MipLevels = 1;
		desc.ArraySize = 1;
		desc.Format = format;
		desc.SampleDesc.Count = 1;
		desc.Usage = D3D11_USAGE_DEFAULT;
		desc.BindFlags = bindFlags;
		return desc;
	}

	// The description of a CPU-readable copy of a texture of desc (1D, 2D or 3D).
	template <class Desc>
	Desc ReadBackDesc(Desc desc)
	{
		desc.Usage = D3D11_USAGE_STAGING;
		desc.BindFlags = 0;
		desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
		desc.MiscFlags = 0;
		return desc;
	}
}

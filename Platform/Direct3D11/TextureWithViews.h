#pragma once
// A 2D texture made together with its shader-resource and unordered-access
// views, each of the whole texture in its own format: the bare-device
// resources outside the render platform's textures hold these three.
#include "Platform/Direct3D11/D3D11Api.h"

namespace vanto::dx11
{
	// False (each failed result reported) when any of the three is not made;
	// then none is held and the pointers are null.
	bool CreateTextureWithViews(ID3D11Device *device, const D3D11_TEXTURE2D_DESC &desc, ID3D11Texture2D *&texture,
								ID3D11ShaderResourceView *&shaderResourceView, ID3D11UnorderedAccessView *&unorderedAccessView);
}

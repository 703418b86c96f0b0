#pragma once
// A 2D texture of 32-bit unsigned integers with its unordered-access and
// shader-resource views, on a bare device; created empty.
#include "Platform/Direct3D11/D3D11Api.h"

namespace vanto::dx11
{
	class UintTextureResource
	{
	public:
		UintTextureResource() = default;
		UintTextureResource(const UintTextureResource &) = delete;
		UintTextureResource &operator=(const UintTextureResource &) = delete;
		~UintTextureResource() { Release(); }

		// One mip of DXGI_FORMAT_R32_UINT; false (each failed result
		// reported) with nothing held.
		bool Create(ID3D11Device *device, int width, int height);
		void Release();

		ID3D11Texture2D *texture = nullptr;
		ID3D11UnorderedAccessView *unorderedAccessView = nullptr;
		ID3D11ShaderResourceView *shaderResourceView = nullptr;
	};
}

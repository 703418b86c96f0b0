#pragma once
// A mipmapped 2D texture array with its shader-resource and unordered-access
// views, on a bare device outside the render platform's textures: filled
// from image files or created empty.
#include "Platform/Direct3D11/D3D11Api.h"

#include <string>
#include <vector>

namespace vanto::dx11
{
	class TextureArrayResource
	{
	public:
		// The mips of an array; a smaller image has its whole chain.
		static constexpr UINT kMipCount = 5;

		TextureArrayResource() = default;
		TextureArrayResource(const TextureArrayResource &) = delete;
		TextureArrayResource &operator=(const TextureArrayResource &) = delete;
		~TextureArrayResource() { Release(); }

		// Slice i's top mip is file i, the other mips generated; false with
		// nothing held when a file does not load or the files differ in size
		// or format (one line says which).
		bool CreateFromFiles(ID3D11Device *device, const std::vector<std::string> &names, const std::vector<std::string> &paths);
		// Bound as shader resource, render target and unordered access, with
		// the generate-mips flag; false (each failed result reported) with
		// nothing held.
		bool Create(ID3D11Device *device, int width, int height, int arraySize, DXGI_FORMAT format);
		void Release();

		ID3D11Texture2D *texture = nullptr;
		ID3D11ShaderResourceView *shaderResourceView = nullptr;
		ID3D11UnorderedAccessView *unorderedAccessView = nullptr;
	};
}

#pragma once
// Our own small layer in place of the DirectXTex kit, for what this back end
// calls of it: images decoded through the Windows Imaging Component only (no
// DDS) into one 8-bit RGBA image, textures and views made from an image, a
// texture captured to the CPU, and an image saved as a PNG of 24-bit BGR
// pixels. Every entry returns a result code and, on failure, fills problem
// with a reason that a report line can carry.
#include "Platform/Direct3D11/D3D11Api.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vanto::dx11::directxtex
{
	enum WIC_FLAGS : unsigned
	{
		WIC_FLAGS_NONE = 0
	};

	struct TexMetadata
	{
		size_t width = 0;
		size_t height = 0;
		size_t depth = 1;
		size_t arraySize = 1;
		size_t mipLevels = 1;
		DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
		D3D11_RESOURCE_DIMENSION dimension = D3D11_RESOURCE_DIMENSION_TEXTURE2D;
	};

	// One 2D image: rows of rowPitch bytes, top first.
	struct Image
	{
		size_t width = 0;
		size_t height = 0;
		DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
		size_t rowPitch = 0;
		size_t slicePitch = 0;
		uint8_t *pixels = nullptr;
	};

	// The owner of one image's texels (this layer makes no mips or arrays).
	class ScratchImage
	{
	public:
		ScratchImage() = default;
		ScratchImage(const ScratchImage &) = delete;
		ScratchImage &operator=(const ScratchImage &) = delete;
		// An image of width x height texels of the format, its rows rowPitch
		// bytes apart, its texels zero.
		void Initialize2D(DXGI_FORMAT format, size_t width, size_t height, size_t rowPitch);
		void Release();
		// Null for any other image than (0, 0, 0), and while empty.
		const Image *GetImage(size_t mip, size_t item, size_t slice) const;
		const TexMetadata &GetMetadata() const { return metadata; }
		uint8_t *GetPixels() { return texels.data(); }

	private:
		TexMetadata metadata;
		Image image;
		std::vector<uint8_t> texels;
	};

	// The first frame of an image file in memory as 8-bit RGBA
	// (DXGI_FORMAT_R8G8B8A8_UNORM), whatever the file's own format.
	// E_INVALIDARG for no bytes, E_FAIL for bytes WIC does not decode and
	// HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED) for an image beyond a 2D
	// texture's side; the image is left empty.
	HRESULT LoadFromWICMemory(const void *bytes, size_t size, WIC_FLAGS flags, TexMetadata *metadata, ScratchImage &image,
							  std::string &problem);
	// The same for a file on disk; a file that cannot be read gives
	// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND).
	HRESULT LoadFromWICFile(const wchar_t *path, WIC_FLAGS flags, TexMetadata *metadata, ScratchImage &image, std::string &problem);

	// A default-usage, shader-readable 2D texture of one mip holding the
	// first image (only one image and a 2D description are taken).
	HRESULT CreateTexture(ID3D11Device *device, const Image *images, size_t imageCount, const TexMetadata &metadata,
						  ID3D11Resource **texture, std::string &problem);
	// The same texture, and the view of it that the caller gets (the view
	// holds the texture).
	HRESULT CreateShaderResourceView(ID3D11Device *device, const Image *images, size_t imageCount, const TexMetadata &metadata,
									 ID3D11ShaderResourceView **view, std::string &problem);

	// Mip 0 of slice 0 of a 2D texture, copied to the CPU (a multisampled
	// texture resolved first) in the texture's format, typeless formats
	// taken as their typed form.
	HRESULT CaptureTexture(ID3D11Device *device, ID3D11DeviceContext *context, ID3D11Resource *resource, ScratchImage &result,
						   std::string &problem);

	// Encodes the image in the container with the target pixel format: this
	// layer writes PNG (GUID_ContainerFormatPng) with 24-bit BGR pixels
	// (GUID_WICPixelFormat24bppBGR) and refuses anything else. Alpha is
	// dropped; float and 16-bit channels are clamped to 0..1 and rounded to
	// 8 bits. The file is written through the engine's file loader.
	HRESULT SaveToWICFile(const Image &image, WIC_FLAGS flags, REFGUID containerFormat, const wchar_t *path, const GUID *targetFormat,
						  std::string &problem);
}

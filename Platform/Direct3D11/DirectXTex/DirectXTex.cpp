/*
 * Carries images between files, memory and Direct3D 11 textures, with ScratchImage as the holder
 * in both directions. On the way in, a file is read, decoded to RGBA8 and uploaded as a texture
 * with a view. On the way out, CaptureTexture copies a texture into memory the CPU can read, and
 * SaveToWICFile turns such an image into a PNG. Failures come back as an HRESULT with a readable
 * reason in the problem string. Capturing maps a texture for reading, so it needs the immediate
 * context.
 */
#include "Platform/Direct3D11/DirectXTex/DirectXTex.h"

#include "Base/FileLoader.h"
#include "Base/StringToWString.h"
#include "Platform/Direct3D11/DirectXTex/BgrTexels.h"
#include "Platform/Direct3D11/TextureDescs.h"
#include "Platform/Direct3D11/Utilities.h"
#include "Platform/Dxgi/ComReference.h"
#include "Platform/Wic/WicCodec.h"

#include <wincodec.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vanto::dx11::directxtex
{
	namespace
	{
		// Bytes a texel of the formats a capture reads back; 0 for the rest
		// (block-compressed, planar and video formats).
		size_t TexelBytes(DXGI_FORMAT format)
		{
			switch (format)
			{
			case DXGI_FORMAT_R32G32B32A32_TYPELESS:
			case DXGI_FORMAT_R32G32B32A32_FLOAT:
			case DXGI_FORMAT_R32G32B32A32_UINT:
			case DXGI_FORMAT_R32G32B32A32_SINT:
				return 16;
			case DXGI_FORMAT_R32G32B32_TYPELESS:
			case DXGI_FORMAT_R32G32B32_FLOAT:
			case DXGI_FORMAT_R32G32B32_UINT:
			case DXGI_FORMAT_R32G32B32_SINT:
				return 12;
			case DXGI_FORMAT_R16G16B16A16_TYPELESS:
			case DXGI_FORMAT_R16G16B16A16_FLOAT:
			case DXGI_FORMAT_R16G16B16A16_UNORM:
			case DXGI_FORMAT_R16G16B16A16_UINT:
			case DXGI_FORMAT_R16G16B16A16_SNORM:
			case DXGI_FORMAT_R16G16B16A16_SINT:
			case DXGI_FORMAT_R32G32_TYPELESS:
			case DXGI_FORMAT_R32G32_FLOAT:
			case DXGI_FORMAT_R32G32_UINT:
			case DXGI_FORMAT_R32G32_SINT:
				return 8;
			case DXGI_FORMAT_R10G10B10A2_TYPELESS:
			case DXGI_FORMAT_R10G10B10A2_UNORM:
			case DXGI_FORMAT_R10G10B10A2_UINT:
			case DXGI_FORMAT_R11G11B10_FLOAT:
			case DXGI_FORMAT_R8G8B8A8_TYPELESS:
			case DXGI_FORMAT_R8G8B8A8_UNORM:
			case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
			case DXGI_FORMAT_R8G8B8A8_UINT:
			case DXGI_FORMAT_R8G8B8A8_SNORM:
			case DXGI_FORMAT_R8G8B8A8_SINT:
			case DXGI_FORMAT_R16G16_TYPELESS:
			case DXGI_FORMAT_R16G16_FLOAT:
			case DXGI_FORMAT_R16G16_UNORM:
			case DXGI_FORMAT_R16G16_UINT:
			case DXGI_FORMAT_R16G16_SNORM:
			case DXGI_FORMAT_R16G16_SINT:
			case DXGI_FORMAT_R32_TYPELESS:
			case DXGI_FORMAT_D32_FLOAT:
			case DXGI_FORMAT_R32_FLOAT:
			case DXGI_FORMAT_R32_UINT:
			case DXGI_FORMAT_R32_SINT:
			case DXGI_FORMAT_B8G8R8A8_UNORM:
			case DXGI_FORMAT_B8G8R8X8_UNORM:
			case DXGI_FORMAT_B8G8R8A8_TYPELESS:
			case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
			case DXGI_FORMAT_B8G8R8X8_TYPELESS:
			case DXGI_FORMAT_B8G8R8X8_UNORM_SRGB:
				return 4;
			case DXGI_FORMAT_R8G8_TYPELESS:
			case DXGI_FORMAT_R8G8_UNORM:
			case DXGI_FORMAT_R8G8_UINT:
			case DXGI_FORMAT_R8G8_SNORM:
			case DXGI_FORMAT_R8G8_SINT:
			case DXGI_FORMAT_R16_TYPELESS:
			case DXGI_FORMAT_R16_FLOAT:
			case DXGI_FORMAT_D16_UNORM:
			case DXGI_FORMAT_R16_UNORM:
			case DXGI_FORMAT_R16_UINT:
			case DXGI_FORMAT_R16_SNORM:
			case DXGI_FORMAT_R16_SINT:
				return 2;
			case DXGI_FORMAT_R8_TYPELESS:
			case DXGI_FORMAT_R8_UNORM:
			case DXGI_FORMAT_R8_UINT:
			case DXGI_FORMAT_R8_SNORM:
			case DXGI_FORMAT_R8_SINT:
			case DXGI_FORMAT_A8_UNORM:
				return 1;
			// Packed depth-stencil formats such as D24_UNORM_S8_UINT end here as well.
			// CaptureTexture takes 0 as its sign to refuse the format.
			default:
				return 0;
			}
		}

		// Lets a failing branch set its reason and return its code in one statement.
		HRESULT Refuse(HRESULT code, std::string text, std::string &problem)
		{
			problem = std::move(text);
			return code;
		}
	}

	// Replaces whatever was held with a zeroed image of one mip and one slice. The pitch is the
	// caller's choice and sets the allocation: RGBA8 at 3 by 2 with a pitch of 12 takes 24 bytes.
	void ScratchImage::Initialize2D(DXGI_FORMAT format, size_t width, size_t height, size_t rowPitch)
	{
		texels.assign(rowPitch * height, 0);
		metadata = {};
		metadata.width = width;
		metadata.height = height;
		metadata.format = format;
		image = {};
		image.width = width;
		image.height = height;
		image.format = format;
		image.rowPitch = rowPitch;
		image.slicePitch = rowPitch * height;
		// Taken after the allocation, because assign may move the storage. Pointers handed out
		// earlier are invalid from then on.
		image.pixels = texels.data();
	}

	void ScratchImage::Release()
	{
		texels.clear();
		// Clearing alone would keep the capacity, which for a large capture is considerable.
		texels.shrink_to_fit();
		metadata = {};
		image = {};
	}

	// There is only one image to give, so any index but zero yields null, as does an object that
	// is empty or released. The pointer refers into this object and must not outlive it.
	const Image *ScratchImage::GetImage(size_t mip, size_t item, size_t slice) const
	{
		if (mip != 0 || item != 0 || slice != 0 || !image.pixels)
			return nullptr;
		return &image;
	}

	// The image is released before any check, so every failure leaves it empty, and the metadata
	// is written only on success. The flags have no effect.
	HRESULT LoadFromWICMemory(const void *bytes, size_t size, WIC_FLAGS, TexMetadata *metadata, ScratchImage &image, std::string &problem)
	{
		image.Release();
		if (!bytes || size == 0)
			return Refuse(E_INVALIDARG, "the file is empty or could not be read", problem);
		// Windows Imaging Component may know DDS, but this back end loads
		// the common image formats only.
		if (size >= 4 && std::memcmp(bytes, "DDS ", 4) == 0)
			return Refuse(HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED), "a DDS file, which Direct3D 11 textures are not loaded from", problem);
		wic::DecodedImage decoded;
		if (!wic::DecodeImage(static_cast<const uint8_t *>(bytes), size, D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION, decoded, problem))
		{
			// The decoder reports its reason only as text, so the size limit is recognised by its
			// wording. Whoever rewords that message must change this search too, or oversized
			// images will return E_FAIL.
			const bool tooLarge = problem.find("beyond the device's limits") != std::string::npos;
			return tooLarge ? HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED) : E_FAIL;
		}
		// Four bytes a texel without padding: 640 texels make a pitch of 2560.
		const size_t rowPitch = size_t(decoded.width) * 4;
		image.Initialize2D(DXGI_FORMAT_R8G8B8A8_UNORM, decoded.width, decoded.height, rowPitch);
		// The length comes from the decoder's buffer, which must hold no more than the rowPitch *
		// height bytes just allocated.
		std::memcpy(image.GetPixels(), decoded.rgba.data(), decoded.rgba.size());
		if (metadata)
			*metadata = image.GetMetadata();
		return S_OK;
	}

	HRESULT LoadFromWICFile(const wchar_t *path, WIC_FLAGS flags, TexMetadata *metadata, ScratchImage &image, std::string &problem)
	{
		image.Release();
		if (!path || !*path)
			return Refuse(E_INVALIDARG, "no file name", problem);
		// The file loader takes narrow names, so the wide path goes through UTF-8.
		const std::string name = base::WStringToUtf8(path);
		base::FileLoader *loader = base::GetFileLoader();
		if (!loader->FileExists(name.c_str()))
			return Refuse(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), "the file is not there", problem);
		void *bytes = nullptr;
		unsigned int size = 0;
		loader->ReadFileContents(&bytes, &size, name.c_str(), false);
		// A read that gave nothing is refused in there as an empty file, so it needs no check
		// here. The decoded texels are a copy, which allows the file's bytes to be freed straight
		// after.
		const HRESULT res = LoadFromWICMemory(bytes, size, flags, metadata, image, problem);
		if (bytes)
			loader->FreeFileContents(bytes);
		return res;
	}

	// Uploads the first image only, whatever the count. The output is nulled before the checks, so
	// a caller never sees a stale pointer after a failure; on success it owns the reference.
	HRESULT CreateTexture(ID3D11Device *device, const Image *images, size_t imageCount, const TexMetadata &metadata, ID3D11Resource **texture,
						  std::string &problem)
	{
		if (texture)
			*texture = nullptr;
		if (!device || !texture || !images || imageCount == 0 || !images[0].pixels)
			return Refuse(E_INVALIDARG, "no device or no image", problem);
		// The device sizes its read by the metadata but takes the memory from the image, so a
		// disagreement could make it read past the texels.
		if (metadata.dimension != D3D11_RESOURCE_DIMENSION_TEXTURE2D || metadata.width != images[0].width ||
			metadata.height != images[0].height || metadata.format != images[0].format)
			return Refuse(E_INVALIDARG, "the image does not match its description", problem);
		// An empty string means that the size is acceptable.
		const std::string size = wic::ImageSizeProblem(metadata.width, metadata.height, D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION);
		if (!size.empty())
			return Refuse(HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED), size, problem);
		const D3D11_TEXTURE2D_DESC desc = Texture2DDesc(int(metadata.width), int(metadata.height), metadata.format, D3D11_BIND_SHADER_RESOURCE);
		D3D11_SUBRESOURCE_DATA data = {};
		data.pSysMem = images[0].pixels;
		data.SysMemPitch = UINT(images[0].rowPitch);
		data.SysMemSlicePitch = UINT(images[0].slicePitch);
		ID3D11Texture2D *made = nullptr;
		const HRESULT res = device->CreateTexture2D(&desc, &data, &made);
		if (FAILED(res))
			return Refuse(res, std::string("the device made no texture: ") + GetSystemErrorText(res), problem);
		*texture = made;
		return S_OK;
	}

	HRESULT CreateShaderResourceView(ID3D11Device *device, const Image *images, size_t imageCount, const TexMetadata &metadata,
									 ID3D11ShaderResourceView **view, std::string &problem)
	{
		if (view)
			*view = nullptr;
		if (!view)
			return Refuse(E_INVALIDARG, "no view to fill", problem);
		dxgi::ComReference<ID3D11Resource> texture;
		HRESULT res = CreateTexture(device, images, imageCount, metadata, texture.Out(), problem);
		if (FAILED(res))
			return res;
		// Without a description the view takes the texture's own format and covers all of it. It
		// holds its own reference to the texture, so the local one may go when this returns.
		res = device->CreateShaderResourceView(texture.Get(), nullptr, view);
		if (FAILED(res))
			return Refuse(res, std::string("the device made no view: ") + GetSystemErrorText(res), problem);
		return S_OK;
	}

	// Reads back mip 0 of the first array slice. The GPU copies it into a staging texture, after a
	// resolve if it is multisampled, and the CPU then copies the mapped rows into the result. The
	// result is emptied first and filled only once the mapping has succeeded.
	HRESULT CaptureTexture(ID3D11Device *device, ID3D11DeviceContext *context, ID3D11Resource *resource, ScratchImage &result,
						   std::string &problem)
	{
		result.Release();
		if (!device || !context || !resource)
			return Refuse(E_INVALIDARG, "the texture has no resource", problem);
		D3D11_RESOURCE_DIMENSION dimension = D3D11_RESOURCE_DIMENSION_UNKNOWN;
		resource->GetType(&dimension);
		if (dimension != D3D11_RESOURCE_DIMENSION_TEXTURE2D)
			return Refuse(E_NOTIMPL, "only 2D textures are captured", problem);
		dxgi::ComReference<ID3D11Texture2D> source;
		if (FAILED(resource->QueryInterface(__uuidof(ID3D11Texture2D), reinterpret_cast<void **>(source.Out()))))
			return Refuse(E_NOINTERFACE, "the resource is not a 2D texture", problem);
		D3D11_TEXTURE2D_DESC desc = {};
		source->GetDesc(&desc);
		// The typed format serves the resolve, which does not accept a typeless one, and labels
		// the result so that later steps can interpret it. The texel size is looked up by the
		// resource's own format.
		const DXGI_FORMAT format = TypelessToTyped(desc.Format);
		const size_t texelBytes = TexelBytes(desc.Format);
		if (texelBytes == 0)
			return Refuse(E_NOTIMPL, "its format (DXGI " + std::to_string(int(desc.Format)) + ") is not read back here", problem);
		ID3D11Resource *from = source.Get();
		UINT fromSubresource = 0;
		// A multisampled texture is resolved into one of a single sample first.
		dxgi::ComReference<ID3D11Texture2D> resolved;
		D3D11_TEXTURE2D_DESC one = desc;
		one.MipLevels = 1;
		one.ArraySize = 1;
		one.SampleDesc = {1, 0};
		// Flags such as the cube map one demand properties this single slice no longer has, and
		// creation would fail with them.
		one.MiscFlags = 0;
		if (desc.SampleDesc.Count > 1)
		{
			D3D11_TEXTURE2D_DESC r = one;
			// The GPU writes the resolve, so its target has default usage; a staging texture
			// cannot receive one. That is why a multisampled source takes two textures.
			r.Usage = D3D11_USAGE_DEFAULT;
			r.BindFlags = 0;
			r.CPUAccessFlags = 0;
			HRESULT res = device->CreateTexture2D(&r, nullptr, resolved.Out());
			if (FAILED(res))
				return Refuse(res, std::string("no texture to resolve into: ") + GetSystemErrorText(res), problem);
			context->ResolveSubresource(resolved.Get(), 0, source.Get(), 0, format);
			from = resolved.Get();
		}
		const D3D11_TEXTURE2D_DESC s = ReadBackDesc(one);
		dxgi::ComReference<ID3D11Texture2D> staging;
		HRESULT res = device->CreateTexture2D(&s, nullptr, staging.Out());
		if (FAILED(res))
			return Refuse(res, std::string("no texture to read back into: ") + GetSystemErrorText(res), problem);
		context->CopySubresourceRegion(staging.Get(), 0, 0, 0, 0, from, fromSubresource, nullptr);
		D3D11_MAPPED_SUBRESOURCE mapped = {};
		// Waits until the GPU has finished the copy, so a capture stalls the frame it is taken in.
		res = context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped);
		if (FAILED(res))
			return Refuse(res, std::string("the read-back did not map: ") + GetSystemErrorText(res), problem);
		const size_t row = size_t(desc.Width) * texelBytes;
		result.Initialize2D(format, desc.Width, desc.Height, row);
		// The driver may pad its rows, so they are copied one at a time. At 100 RGBA8 texels a row
		// has 400 bytes, while the mapped pitch could be 512; a single block copy would slant the
		// image.
		for (UINT y = 0; y < desc.Height; ++y)
			std::memcpy(result.GetPixels() + y * row, static_cast<const uint8_t *>(mapped.pData) + size_t(y) * mapped.RowPitch, row);
		context->Unmap(staging.Get(), 0);
		return S_OK;
	}

	// Converts and encodes in memory before touching the disk, so an image that cannot be
	// converted leaves an existing file as it was. The flags have no effect.
	HRESULT SaveToWICFile(const Image &image, WIC_FLAGS, REFGUID containerFormat, const wchar_t *path, const GUID *targetFormat,
						  std::string &problem)
	{
		if (!path || !*path)
			return Refuse(E_INVALIDARG, "no file name", problem);
		if (!IsEqualGUID(containerFormat, GUID_ContainerFormatPng) || !targetFormat || !IsEqualGUID(*targetFormat, GUID_WICPixelFormat24bppBGR))
			return Refuse(E_NOTIMPL, "only PNG files of 24-bit BGR pixels are written", problem);
		std::vector<uint8_t> bgr;
		// The converter and the encoder fill in the reason themselves, so these two failures
		// return a bare code.
		if (!ToBgr24(image, bgr, problem))
			return E_NOTIMPL;
		std::vector<uint8_t> png;
		// The pitch is width * 3 because ToBgr24 writes its rows without padding.
		if (!wic::EncodePngBgr24(bgr.data(), uint32_t(image.width), uint32_t(image.height), image.width * 3, png, problem))
			return E_FAIL;
		const std::string name = base::WStringToUtf8(path);
		// The capture and the codec leave errno as their system calls set it;
		// the file loader would take that for a fault of the write.
		errno = 0;
		if (!base::GetFileLoader()->WriteFileContents(png.data(), unsigned(png.size()), name.c_str(), false))
			return Refuse(HRESULT_FROM_WIN32(ERROR_WRITE_FAULT), "the file could not be written", problem);
		return S_OK;
	}
}

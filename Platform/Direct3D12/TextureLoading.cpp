// Filling a texture from image files: one file, or several into a 2D array.
#include "Platform/Direct3D12/Conversions.h"
#include "Platform/Direct3D12/D3DX12.h"
#include "Platform/Direct3D12/RenderPlatform.h"
#include "Platform/Direct3D12/Texture.h"
#include "Platform/Direct3D12/TextureImage.h"

#include "Base/FileLoader.h"
#include "Base/Reports.h"
#include "Platform/CrossPlatform/TextureFileName.h"

namespace vanto::dx12
{
	using namespace crossplatform;

	namespace
	{
		// The file's top image; false with a report when it cannot be had.
		bool ReadImage(const std::string &file, const std::string &decodeAs, const std::vector<std::string> &folders, TextureImage &image)
		{
			// Both the file search and the decoder write their reason here, so the one warning at
			// the end serves a file not found and a file not decoded alike.
			std::string problem;
			const std::string path = FindTextureFile(file, folders, &problem);
			if (!path.empty())
			{
				base::FileLoader *loader = base::GetFileLoader();
				void *contents = nullptr;
				unsigned bytes = 0;
				// The loader answers through contents and bytes, which start as null and 0, so if
				// it leaves them alone the decoder is handed an empty range.
				loader->ReadFileContents(&contents, &bytes, path.c_str(), false);
				const bool decoded = DecodeTextureImage(decodeAs, static_cast<const uint8_t *>(contents), bytes, image, problem);
				// The decoded texels live in image's own vector, so the file's bytes can go before
				// the result is looked at, whichever way decoding went.
				if (contents)
					loader->FreeFileContents(contents);
				if (decoded)
					return true;
			}
			VANTO_WARN << "Failed to load this texture: " << file << ": " << problem << std::endl;
			return false;
		}
	}

	bool Texture::LoadFromFile(crossplatform::RenderPlatform *r, const char *filename)
	{
		// A std::string cannot be built from a null pointer, so a null filename becomes an empty
		// name.
		const std::string file = filename ? filename : "";
		return LoadImage(r, {file}, file);
	}

	bool Texture::LoadTextureArray(crossplatform::RenderPlatform *r, const std::vector<std::string> &filenames)
	{
		if (filenames.empty())
			return false;
		// For a.png and b.png the texture is named "Array:a.png,...". A list of one file still
		// gets this name, but LoadImage then makes a plain 2D view, not an array view.
		return LoadImage(r, filenames, "Array:" + filenames[0] + ",...");
	}

	bool Texture::LoadImage(crossplatform::RenderPlatform *r, const std::vector<std::string> &filenames, const std::string &textureName)
	{
		InvalidateDeviceObjects();
		renderPlatform = r;
		name = textureName;
		const int count = int(filenames.size());
		SetShape(0, 0, count, count, 1, dim, pixelFormat);
		cubemap = false;
		RenderPlatform *platform = Platform();
		ID3D12Device *device = Device();
		// The limit is tested before a file is read, and it also keeps count within the 16 bits
		// the resource description has for it.
		if (!platform || !device || count > D3D12_REQ_TEXTURE2D_ARRAY_AXIS_DIMENSION)
			return false;
		// Every file is decoded as the first one's name says.
		std::vector<TextureImage> images(static_cast<size_t>(count));
		// All files are decoded before the resource is made, so a file that fails ends the load
		// with no new GPU object to undo.
		for (int i = 0; i < count; ++i)
			if (!ReadImage(filenames[size_t(i)], filenames[0], r->GetTexturePathsList(), images[size_t(i)]))
				return false;
		// This copies the shape without the pixels. It must be a copy, because images is moved
		// away below while the view and the final size still need these values.
		const ImageShape first = images[0];
		// The layers of one array resource share a single size and format: a 256 by 256 image
		// followed by a 128 by 128 one is refused.
		for (const TextureImage &image : images)
			if (image.width != first.width || image.height != first.height || image.format != first.format)
			{
				VANTO_WARN << "The textures provided don't have the same properties" << std::endl;
				return false;
			}

		// With one mip per layer, a subresource's index is simply its layer, so file i fills
		// subresource i.
		const CD3DX12_RESOURCE_DESC desc = CD3DX12_RESOURCE_DESC::Tex2D(first.format, first.width, first.height, UINT16(count), 1);
		if (!CreateResource(desc, D3D12_RESOURCE_STATE_COPY_DEST, nullptr))
			return false;
		resourceFormat = first.format;
		// This is more than the sum of the pixels, since Direct3D 12 aligns upload rows to 256
		// bytes: a row of 100 RGBA8 texels, 400 bytes, takes 512.
		const UINT64 uploadBytes = GetRequiredIntermediateSize(mainResource, 0, UINT(count));
		uploadResource =
			CreateBuffer(D3D12_HEAP_TYPE_UPLOAD, uploadBytes, D3D12_RESOURCE_STATE_GENERIC_READ,
						 (count == 1 ? "UPLOAD_" + filenames[0] : "Texture2DArrayUploadResource_" + name).c_str());
		// The recorded state has to match the one the resource was created in before
		// UploadPendingImages reads it to decide on a barrier.
		SetCurrentState(D3D12_RESOURCE_STATE_COPY_DEST);
		InitStateTable(count, 1);
		// The texels are kept in the texture because there may be no command list yet;
		// FinishLoading then uploads them once a context brings one.
		pendingImages = std::move(images);
		textureLoadComplete = false;
		if (auto *list = static_cast<ID3D12GraphicsCommandList *>(platform->AsD3D12CommandList()))
			UploadPendingImages(list);

		srvHeap.Restore(r, 1, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, "TextureCpuHeap", false);
		D3D12_SHADER_RESOURCE_VIEW_DESC srv = {};
		srv.Format = first.format;
		srv.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
		if (count == 1)
		{
			srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
			srv.Texture2D.MipLevels = 1;
		}
		else
		{
			srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2DARRAY;
			// In order: first mip, mip count, first layer, layer count, plane, minimum LOD. Six
			// files give {0, 1, 0, 6, 0, 0}.
			srv.Texture2DArray = {0, 1, 0, UINT(count), 0, 0.0f};
		}
		mainView = srvHeap.GetCpuHandle();
		// Making the view does not read the texels, so it may come before a postponed upload.
		device->CreateShaderResourceView(mainResource, &srv, mainView);
		srvHeap.Offset(1);
		width = int(first.width);
		length = int(first.height);
		loadedFromFile = true;
		return true;
	}

	void Texture::UploadPendingImages(ID3D12GraphicsCommandList *list)
	{
		RenderPlatform *platform = Platform();
		if (!platform || !mainResource || pendingImages.empty())
			return;
		platform->SetD3D12Device(list);
		std::vector<D3D12_SUBRESOURCE_DATA> data;
		// These entries only point into pendingImages, which must therefore stay untouched until
		// UpdateSubresources has copied from it. A row pitch of 1024 and 256 rows make a slice
		// pitch of 262144.
		for (const TextureImage &image : pendingImages)
			data.push_back({image.pixels.data(), LONG_PTR(image.rowPitch), LONG_PTR(image.rowPitch * image.rowCount)});
		const D3D12_RESOURCE_STATES before = GetCurrentState(-1, -1);
		// LoadImage leaves the texture in the copy state, and a transition barrier needs two
		// different states, so one is recorded only if the state has changed since.
		if (before != D3D12_RESOURCE_STATE_COPY_DEST)
			platform->ResourceTransition(mainResource, before, D3D12_RESOURCE_STATE_COPY_DEST, true);
		if (!uploadResource || UpdateSubresources(list, mainResource, uploadResource, 0, 0, UINT(data.size()), data.data()) == 0)
			VANTO_WARN << "Texture " << name << ": its texels could not be uploaded." << std::endl;
		platform->ResourceTransition(mainResource, D3D12_RESOURCE_STATE_COPY_DEST, D3D12_RESOURCE_STATE_GENERIC_READ, true);
		SetCurrentState(D3D12_RESOURCE_STATE_GENERIC_READ);
		pendingImages.clear();
		textureLoadComplete = true;
	}

	void Texture::FinishLoading(DeviceContext &deviceContext)
	{
		// Does nothing once the images are uploaded, so it can be called repeatedly.
		if (auto *list = static_cast<ID3D12GraphicsCommandList *>(deviceContext.platform_context); list && !pendingImages.empty())
			UploadPendingImages(list);
	}
}

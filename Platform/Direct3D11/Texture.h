#pragma once
// A texture on Direct3D 11: 1D, 2D (optionally multisampled or depth), 2D
// array, cubemap, cubemap array or volume, made on the host's device by the
// ensure operations only when something that matters changed, or a host's
// texture wrapped. Views are kept per layer and per mip; texels go in and
// out through the CPU, and one layer and mip can be the render target.
#include "Platform/Direct3D11/D3D11Api.h"

#include "Platform/CrossPlatform/Texture.h"
#include "Platform/Dxgi/TextureViewTables.h"

#include <cstdint>
#include <vector>

namespace vanto::base
{
	class MemoryInterface;
}

namespace vanto::dx11
{
	class Texture : public crossplatform::Texture,
					public dxgi::TextureViewTables<ID3D11ShaderResourceView *, ID3D11UnorderedAccessView *, ID3D11RenderTargetView *>
	{
	public:
		// The shader-resource type of a 2D-array declaration: a cubemap is then
		// seen as its faces.
		static constexpr int kTexture2DArrayType = 18;

		Texture();
		~Texture() override;

		// Image files found in the platform's texture search paths, decoded
		// through the Windows Imaging Component to 8-bit RGBA (no DDS) and
		// made by InitFromTexels; an array's files fill one layer each, all of
		// the first one's size, with the whole mip chain generated. A failed
		// load leaves the texture empty and one line says why.
		bool LoadFromFile(crossplatform::RenderPlatform *renderPlatform, const char *filename) override;
		bool LoadTextureArray(crossplatform::RenderPlatform *renderPlatform, const std::vector<std::string> &filenames) override;
		bool IsValid() const override { return mainView != nullptr; }
		void InvalidateDeviceObjects() override;
		void *AsD3D11Resource() override { return texture; }
		void *AsD3D11Texture() override { return texture; }
		void *AsD3D11ShaderResourceView(int type = 0, int layer = -1, int mip = -1) override;
		void *AsD3D11UnorderedAccessView(int layer = -1, int mip = -1) override;
		void *AsD3D11DepthStencilView() override { return depthStencilView; }
		void *AsD3D11RenderTargetView(int layer = -1, int mip = -1) override;
		bool HasRenderTargets() const override { return !renderTargetViews.empty(); }
		bool IsComputable() const override { return HasUnorderedAccessViews(); }

		// texture is the host's ID3D11Texture2D, view its shader-resource view or
		// null; the size and format are the host texture's, not the arguments.
		void InitFromExternalTexture2D(crossplatform::RenderPlatform *renderPlatform, void *texture, void *view, bool makeRenderTarget = false,
									   int width = 0, int length = 0, crossplatform::PixelFormat format = {}, bool cubemap = false) override;
		void InitFromExternalTexture3D(crossplatform::RenderPlatform *renderPlatform, void *texture, void *view,
									   bool makeUnorderedAccess = false) override;
		VANTO_TEXTURE_ENSURE_OVERRIDES
		// The device may be null when a render platform was stored before.
		void ensureTexture1DSizeAndFormat(ID3D11Device *device, int width, crossplatform::PixelFormat format, bool computable = false);
		// A shader-readable texture from decoded pixels: layers images of width ×
		// length texels of the format, tightly packed one after another; with
		// generateMips the whole mip chain is made from them. A size beyond the
		// device's limits, no pixels or no device make nothing and say why.
		bool InitFromTexels(crossplatform::RenderPlatform *renderPlatform, int width, int length, int layers, DXGI_FORMAT format,
							const void *texels, bool generateMips = false);

		void GenerateMips(crossplatform::DeviceContext &deviceContext) override;
		// Texels of the top mip numbered row by row, then layer by layer (or
		// slice by slice). A dynamic texture is written through one write-discard
		// mapping kept open until the first layer is complete; any other texture
		// takes the texels by UpdateSubresource.
		void setTexels(crossplatform::DeviceContext &deviceContext, const void *src, int firstTexel, int texelCount) override;
		void map(ID3D11DeviceContext *context);
		bool isMapped() const { return mapped.pData != nullptr; }
		void unmap();
		// Texels of the top mip counted as setTexels counts them, read back at once.
		void copyToMemory(crossplatform::DeviceContext &deviceContext, void *target, int firstTexel, int texelCount) override;
		// One texel of layer 0, mip 0 of a float 2D texture.
		crossplatform::vec4 GetTexel(crossplatform::DeviceContext &deviceContext, crossplatform::vec2 uv, bool wrap);
		void activateRenderTarget(crossplatform::DeviceContext &deviceContext, int arrayIndex = -1, int mip = 0) override;
		void deactivateRenderTarget(crossplatform::DeviceContext &deviceContext) override;
		int GetSampleCount() const override;

		// The bytes of every mip of every layer.
		int64_t GetMemorySize() const;
		int GetLayerCount() const { return cubemap ? arraySize * 6 : arraySize; }
		DXGI_FORMAT GetDxgiFormat() const { return dxgiFormat; }
		bool IsExternal() const { return external_texture; }
		ID3D11ShaderResourceView *GetCubeAsArrayView() const { return cubeAsArrayView; }
		size_t GetLayerViewCount() const { return layerViews.size(); }
		size_t GetRenderTargetRowCount() const { return renderTargetViews.size(); }

	private:
		ID3D11Device *Device() const;
		ID3D11Device *AnyDevice() const;
		base::MemoryInterface *Memory() const;
		bool Changed(D3D11_RESOURCE_DIMENSION kind, UINT w, UINT l, UINT d, UINT layers, UINT mipCount, DXGI_FORMAT format, bool uav,
					 bool rt, bool compareRt) const;
		void RecordAllocation();
		void InitSRVTables(int layers, int mipCount);
		void InitUAVTables(int layers, int mipCount);
		void InitRTVTables(int layers, int mipCount);
		void FreeSRVTables();
		void FreeUAVTables();
		void FreeRTVTables();
		void CreateSRVTables(int count, int mipCount, bool isCubemap, bool volume, bool multisampled);
		void Create3DUavs(DXGI_FORMAT format);
		// Texels [first, first + count) of the top mip as boxes within one row each.
		struct Run
		{
			int layer, x, y, texels;
			int64_t source;
		};
		std::vector<Run> RunsOf(int64_t first, int64_t count) const;
		bool FitsTheDevice(int w, int l, int d, int layers) const;
		// Drops what the texture held and takes the host's view; the host's
		// texture as HostTexture (its reference the caller's), or null, with a
		// line saying so, when it is not one.
		template <typename HostTexture>
		HostTexture *WrapHost(crossplatform::RenderPlatform *r, IUnknown *host, void *hostView);

		ID3D11Resource *staging = nullptr;
		ID3D11Texture2D *texelStaging = nullptr; // 1 × 1, for GetTexel
		D3D11_MAPPED_SUBRESOURCE mapped = {};
		DXGI_FORMAT dxgiFormat = DXGI_FORMAT_UNKNOWN;
		DXGI_FORMAT resourceFormat = DXGI_FORMAT_UNKNOWN;
		ID3D11DeviceContext *mappingContext = nullptr;
		ID3D11Resource *texture = nullptr;
		ID3D11Texture2D *copySource = nullptr;
		ID3D11ShaderResourceView *mainView = nullptr;
		ID3D11ShaderResourceView *cubeAsArrayView = nullptr;
		ID3D11DepthStencilView *depthStencilView = nullptr;
	};
}

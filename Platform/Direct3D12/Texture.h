#pragma once
// A texture on Direct3D 12: one committed resource in the default heap (or a
// host's resource, wrapped and never released), the state of every
// subresource, and its views in descriptor heaps of its own that are not
// shader-visible. Views are handed out as CPU descriptor handles; asking for
// one moves the addressed subresource into the state the view needs (shader
// reads and unordered access batched, targets flushed at once).
#include "Platform/Direct3D12/D3D12Api.h"
#include "Platform/Direct3D12/Heap.h"
#include "Platform/Direct3D12/TextureImage.h"

#include "Platform/CrossPlatform/Texture.h"
#include "Platform/Dxgi/TextureViewTables.h"

#include <cstdint>
#include <vector>

namespace vanto::dx12
{
	class RenderPlatform;

	class Texture : public crossplatform::Texture,
					public dxgi::TextureViewTables<D3D12_CPU_DESCRIPTOR_HANDLE, D3D12_CPU_DESCRIPTOR_HANDLE, D3D12_CPU_DESCRIPTOR_HANDLE>
	{
	public:
		// The shader-resource type of a 2D-array declaration: a cubemap is then
		// seen as its six faces.
		static constexpr int kTexture2DArrayType = 18;
		// A cubemap-array declaration: the cubemap is seen as an array of its cubes.
		static constexpr int kTextureCubeArrayType = 66;

		explicit Texture(const char *name = nullptr);
		~Texture() override;

		void SetName(const char *n) override;
		bool LoadFromFile(crossplatform::RenderPlatform *renderPlatform, const char *filename) override;
		bool LoadTextureArray(crossplatform::RenderPlatform *renderPlatform, const std::vector<std::string> &filenames) override;
		bool IsValid() const override { return mainResource != nullptr; }
		void InvalidateDeviceObjects() override;
		void *AsD3D12Resource() override { return mainResource; }
		void *AsD3D12ShaderResourceView(int type = 0, int layer = -1, int mip = -1) override { return ShaderResourceView(true, type, layer, mip); }
		// setState false takes the view without moving the subresource.
		D3D12_CPU_DESCRIPTOR_HANDLE *ShaderResourceView(bool setState, int type, int layer, int mip);
		void *AsD3D12UnorderedAccessView(int layer = -1, int mip = -1) override;
		void *AsD3D12DepthStencilView() override;
		void *AsD3D12RenderTargetView(int layer = -1, int mip = -1) override;
		bool HasRenderTargets() const override { return !renderTargetViews.empty(); }
		bool IsComputable() const override { return HasUnorderedAccessViews(); }
		// texture is the host's ID3D12Resource; view, when given, points to the
		// host's D3D12_CPU_DESCRIPTOR_HANDLE of a shader-resource view of it.
		void InitFromExternalTexture2D(crossplatform::RenderPlatform *renderPlatform, void *texture, void *view, bool makeRenderTarget = false,
									   int width = 0, int length = 0, crossplatform::PixelFormat format = {}, bool cubemap = false) override;
		// The state the host leaves a wrapped resource in, as the frame record
		// gives it: the tracked state from now on, and what RestoreImageLayout
		// returns the resource to. 0xFFFF (not known) changes nothing.
		void SetImageLayout(int resourceState) override;
		void RestoreImageLayout(crossplatform::DeviceContext &deviceContext) override;
		VANTO_TEXTURE_ENSURE_OVERRIDES
		void GenerateMips(crossplatform::DeviceContext &) override {}
		// A file loaded while the platform had no command list is uploaded here,
		// on the context's list; nothing to do once it is.
		void FinishLoading(crossplatform::DeviceContext &deviceContext) override;
		// Texels of the top mip, tightly packed, counted across the layers (or
		// the depth slices of a volume): texels [firstTexel, firstTexel + texelCount).
		void setTexels(crossplatform::DeviceContext &deviceContext, const void *src, int firstTexel, int texelCount) override;
		void activateRenderTarget(crossplatform::DeviceContext &deviceContext, int layer = -1, int mip = 0) override;
		void deactivateRenderTarget(crossplatform::DeviceContext &deviceContext) override;
		int GetSampleCount() const override { return sampleCount == 1 ? 0 : sampleCount; }
		// Texels of the top mip counted as setTexels counts them. Each call records
		// a copy into the read-back buffer of the frame's slot; what it gives is the
		// copy recorded there kFrameCount frames before (zeros until there is one).
		void copyToMemory(crossplatform::DeviceContext &deviceContext, void *target, int firstTexel, int texelCount) override;
		bool HasReadBackData(crossplatform::DeviceContext &deviceContext) const override;

		// The state of one subresource (a lone -1 counts as 0); both -1: the
		// whole-resource state, after every stray subresource is moved back to it.
		D3D12_RESOURCE_STATES GetCurrentState(int mip = -1, int layer = -1);
		void SetCurrentState(D3D12_RESOURCE_STATES state, int mip = -1, int layer = -1);
		DXGI_FORMAT GetResourceFormat() const { return resourceFormat; }
		// The format views read the resource in (typed, also for depth).
		DXGI_FORMAT GetViewFormat() const;
		int GetLayerCount() const { return cubemap ? arraySize * 6 : arraySize; }
		bool IsExternal() const { return external; }
		bool IsLoadedFromFile() const { return loadedFromFile; }
		const Heap &GetShaderResourceHeap() const { return srvHeap; }
		const Heap &GetUnorderedAccessHeap() const { return uavHeap; }
		size_t GetMipUavCount() const { return mipUavs.size(); }
		D3D12_CPU_DESCRIPTOR_HANDLE GetMainView() const { return mainView; }

	private:
		struct ReadBack
		{
			ID3D12Resource *buffer = nullptr;
			int64_t recordedFrame = -1; // frame of the last copy recorded into it
			int64_t dataFrame = -1;		// frame of the copy its memory holds now
		};
		struct Piece; // one box of an upload or read-back

		RenderPlatform *Platform() const;
		ID3D12Device *Device() const;
		void InitStateTable(int layers, int mipCount);
		void MoveTo(D3D12_RESOURCE_STATES state, int mip, int layer, bool flush);
		void InitSRVTables(int layers, int mipCount);
		void InitUAVTables(int layers, int mipCount);
		void InitRTVTables(int layers, int mipCount);
		void FreeSRVTables();
		void FreeUAVTables();
		void FreeRTVTables();
		void CreateSRVTables(int layers, int mipCount, bool isCubemap, bool volume, bool multisampled);
		// A view of the main resource at its heap's next descriptor, which it returns.
		D3D12_CPU_DESCRIPTOR_HANDLE NextShaderResourceView(ID3D12Device *device, const D3D12_SHADER_RESOURCE_VIEW_DESC &desc);
		D3D12_CPU_DESCRIPTOR_HANDLE NextUnorderedAccessView(ID3D12Device *device, const D3D12_UNORDERED_ACCESS_VIEW_DESC &desc);
		D3D12_CPU_DESCRIPTOR_HANDLE NextRenderTargetView(ID3D12Device *device, const D3D12_RENDER_TARGET_VIEW_DESC &desc);
		// The views of each mip of a texture of one layer (a volume of that depth
		// when it is above 0): the mip table and the layer's table get a view each.
		void CreateMipUavs(crossplatform::RenderPlatform *r, ID3D12Device *device, DXGI_FORMAT format, int mipCount, int volumeDepth,
						   const char *heapName);
		bool CreateResource(const D3D12_RESOURCE_DESC &desc, D3D12_RESOURCE_STATES state, const D3D12_CLEAR_VALUE *clear);
		ID3D12Resource *CreateBuffer(D3D12_HEAP_TYPE heap, UINT64 bytes, D3D12_RESOURCE_STATES state, const char *debugName) const;
		void ReleaseResources();
		bool FitsTheDevice(int w, int l, int d, int layers, const char *what) const;
		// Splits texels [first, first + count) of the top mip into row-aligned boxes.
		std::vector<Piece> PiecesOf(int64_t first, int64_t count) const;
		bool LoadImage(crossplatform::RenderPlatform *renderPlatform, const std::vector<std::string> &filenames, const std::string &textureName);
		void UploadPendingImages(ID3D12GraphicsCommandList *list);

		DXGI_FORMAT resourceFormat = DXGI_FORMAT_UNKNOWN;
		ID3D12Resource *mainResource = nullptr;
		ID3D12Resource *uploadResource = nullptr;
		std::vector<std::vector<D3D12_RESOURCE_STATES>> subresourceStates;
		D3D12_RESOURCE_STATES wholeState = D3D12_RESOURCE_STATE_COMMON;
		Heap srvHeap;
		Heap uavHeap;
		Heap rtvHeap;
		Heap dsvHeap;
		bool loadedFromFile = false;
		bool external = false;
		bool hostStateKnown = false;
		D3D12_RESOURCE_STATES hostState = D3D12_RESOURCE_STATE_COMMON;
		D3D12_CPU_DESCRIPTOR_HANDLE mainView = {SIZE_T(-1)};
		D3D12_CPU_DESCRIPTOR_HANDLE cubeAsArrayView = {SIZE_T(-1)};
		D3D12_CPU_DESCRIPTOR_HANDLE cubeArrayView = {SIZE_T(-1)};
		D3D12_CPU_DESCRIPTOR_HANDLE depthStencilView = {SIZE_T(-1)};
		DXGI_SAMPLE_DESC savedSampleDesc = {1, 0};
		int sampleCount = 1;
		ReadBack readBacks[3];
		std::vector<TextureImage> pendingImages; // decoded files waiting for a command list
	};
}

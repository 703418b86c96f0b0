/*
 * Creates textures, or wraps a host's, and tracks the state they are in. The ensure functions and
 * InitFromExternalTexture2D set up the resource and its descriptors; the AsD3D12 functions and
 * ShaderResourceView then move it to the needed state and hand out a descriptor. The whole texture
 * has one state, wholeState, and a table holds the states of single subresources, which
 * GetCurrentState brings back into line. setTexels and copyToMemory cut texels into pieces and
 * copy them through buffers. Released resources go to the platform's deferred release, as recorded
 * commands may still use them.
 */
#include "Platform/Direct3D12/Texture.h"
#include "Platform/Direct3D12/Conversions.h"
#include "Platform/Direct3D12/D3DX12.h"
#include "Platform/Direct3D12/RenderPlatform.h"
#include "Platform/Direct3D12/VideoMemoryBooking.h"

#include "Base/Reports.h"
#include "Platform/CrossPlatform/DeviceContext.h"

#include <algorithm>
#include <cstring>

namespace vanto::dx12
{
	using namespace crossplatform;

	namespace
	{
		// A union of read states that includes shader reads and copy source, so a texture resting
		// here can be sampled or copied from without a barrier.
		constexpr D3D12_RESOURCE_STATES kGenericRead = D3D12_RESOURCE_STATE_GENERIC_READ;
		// Marks a descriptor slot that holds no view. Zero would not do, since
		// InitFromExternalTexture2D stores a zero handle when it is given no view.
		constexpr SIZE_T kNoHandle = SIZE_T(-1);
		constexpr int kMaxArrayLayers = D3D12_REQ_TEXTURE2D_ARRAY_AXIS_DIMENSION;

		// True when all the wanted bits are present, extra ones allowed: generic read contains
		// copy source, but copy source does not contain generic read. Asking for state 0, the
		// common state, is true of any state.
		bool Contains(D3D12_RESOURCE_STATES state, D3D12_RESOURCE_STATES bits) { return (state & bits) == bits; }

		// Depth formats are made typeless, so that shaders can read them too.
		DXGI_FORMAT CreationFormat(DXGI_FORMAT format)
		{
			switch (format)
			{
			case DXGI_FORMAT_D32_FLOAT:
				return DXGI_FORMAT_R32_TYPELESS;
			case DXGI_FORMAT_D16_UNORM:
				return DXGI_FORMAT_R16_TYPELESS;
			case DXGI_FORMAT_D24_UNORM_S8_UINT:
				return DXGI_FORMAT_R24G8_TYPELESS;
			case DXGI_FORMAT_D32_FLOAT_S8X24_UINT:
				return DXGI_FORMAT_R32G8X24_TYPELESS;
			default:
				return format;
			}
		}

		// The ranges are values of the DXGI_FORMAT enumeration. Such a format stores blocks of
		// texels, so a single texel has no address of its own, and setTexels and copyToMemory
		// refuse it.
		bool IsBlockCompressed(DXGI_FORMAT format)
		{
			const int f = int(format);
			return (f >= 70 && f <= 84) || (f >= 94 && f <= 99);
		}

		// Rounds up to a multiple: 300 with alignment 256 gives 555 / 256 * 256 = 512, and 512
		// stays 512. The alignment must not be zero.
		UINT64 AlignUp(UINT64 value, UINT64 alignment) { return (value + alignment - 1) / alignment * alignment; }

		D3D12_RESOURCE_FLAGS FlagsFor(bool computable, bool renderTarget, bool depthStencil)
		{
			D3D12_RESOURCE_FLAGS flags = D3D12_RESOURCE_FLAG_NONE;
			if (computable)
				flags |= D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS;
			if (renderTarget)
				flags |= D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
			if (depthStencil)
				flags |= D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL;
			return flags;
		}

		// The state a texture is made in: that of the use it is made for, unordered
		// access before depth and depth before a render target.
		D3D12_RESOURCE_STATES StateFor(bool computable, bool renderTarget, bool depthStencil)
		{
			if (computable)
				return D3D12_RESOURCE_STATE_UNORDERED_ACCESS;
			if (depthStencil)
				return D3D12_RESOURCE_STATE_DEPTH_READ;
			if (renderTarget)
				return D3D12_RESOURCE_STATE_RENDER_TARGET;
			return kGenericRead;
		}

		// Masks out the flags that FlagsFor does not set, so that they do not count as a
		// difference when an existing resource is checked for reuse.
		const D3D12_RESOURCE_FLAGS kUsageFlags = D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS | D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET |
												 D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL;
	}

	// One box of texels of the top mip, and where it lies in a staging buffer.
	struct Texture::Piece
	{
		// The top mip of an array slice; a volume has one subresource for all its slices and uses
		// z instead.
		UINT subresource = 0;
		UINT x = 0, y = 0, z = 0;
		UINT w = 0, h = 0;
		int64_t firstTexel = 0; // of the caller's texels
		UINT64 offset = 0;		// in the staging buffer
		UINT rowPitch = 0;
	};

	Texture::Texture(const char *n) : crossplatform::Texture(n) { mips = 0; }

	// The qualified name makes plain that no override in a derived class runs from here. The
	// release goes through renderPlatform, so the platform has to outlive the texture.
	Texture::~Texture() { Texture::InvalidateDeviceObjects(); }

	RenderPlatform *Texture::Platform() const { return dynamic_cast<RenderPlatform *>(renderPlatform); }

	ID3D12Device *Texture::Device() const { return renderPlatform ? static_cast<ID3D12Device *>(renderPlatform->AsD3D12Device()) : nullptr; }

	void Texture::SetName(const char *n)
	{
		crossplatform::Texture::SetName(n);
		if (mainResource && !external)
			SetDebugName(mainResource, name);
	}

	// Goes by way of the creation format, so that a depth texture gets a format a shader can read:
	// D32_FLOAT becomes R32_TYPELESS, and TypelessToTyped picks the typed format for that.
	DXGI_FORMAT Texture::GetViewFormat() const { return TypelessToTyped(CreationFormat(resourceFormat)); }

	// With a mip or layer given this is a plain lookup. With both at -1 it also records barriers:
	// a subresource that strayed from wholeState is moved back, so a following barrier on all
	// subresources can name one true state before. If mip 1 of 3 was left as a render target and
	// wholeState is generic read, one barrier for mip 1 is recorded and generic read returned.
	D3D12_RESOURCE_STATES Texture::GetCurrentState(int mip, int layer)
	{
		if (mip != -1 || layer != -1)
		{
			const size_t l = size_t(std::max(layer, 0)), m = size_t(std::max(mip, 0));
			if (l < subresourceStates.size() && m < subresourceStates[l].size())
				return subresourceStates[l][m];
			// An entry outside the table, or a table not yet sized, has the state of the whole.
			return wholeState;
		}
		RenderPlatform *platform = Platform();
		const int layers = int(subresourceStates.size());
		for (int l = 0; l < layers; ++l)
		{
			const int mipCount = int(subresourceStates[size_t(l)].size());
			for (int m = 0; m < mipCount; ++m)
			{
				D3D12_RESOURCE_STATES &s = subresourceStates[size_t(l)][size_t(m)];
				if (s == wholeState)
					continue;
				if (platform && mainResource)
					platform->ResourceTransition(mainResource, s, wholeState, false, GetSubresourceIndex(m, l, mipCount, layers));
				s = wholeState;
			}
		}
		return wholeState;
	}

	// Only keeps the books and records no barrier: the caller must have moved the resource, or
	// know that it is in this state.
	void Texture::SetCurrentState(D3D12_RESOURCE_STATES state, int mip, int layer)
	{
		if (mip == -1 && layer == -1)
		{
			wholeState = state;
			for (auto &layerStates : subresourceStates)
				std::fill(layerStates.begin(), layerStates.end(), state);
			return;
		}
		const size_t l = size_t(std::max(layer, 0)), m = size_t(std::max(mip, 0));
		if (l < subresourceStates.size() && m < subresourceStates[l].size())
			subresourceStates[l][m] = state;
		// With a single subresource the part is the whole. Otherwise wholeState stays as it was,
		// and the difference is what GetCurrentState later mends.
		if (mips <= 1 && !cubemap && arraySize <= 1)
			wholeState = state;
	}

	// Does nothing if the current state already contains the wanted one, so generic read is not
	// narrowed to one of its parts. Otherwise it records a barrier and then the new state, in this
	// order, since the barrier needs the old one.
	void Texture::MoveTo(D3D12_RESOURCE_STATES state, int mip, int layer, bool flush)
	{
		const D3D12_RESOURCE_STATES current = GetCurrentState(mip, layer);
		if (Contains(current, state))
			return;
		RenderPlatform *platform = Platform();
		if (platform && mainResource)
		{
			const int layers = std::max(int(subresourceStates.size()), 1);
			const int mipCount = subresourceStates.empty() ? 1 : std::max(int(subresourceStates[0].size()), 1);
			// Both at -1 move all subresources with one barrier, which holds because
			// GetCurrentState has just made them agree. Direct3D 12 numbers the mips of a layer
			// together: mip 1 of layer 2 with 4 mips is 1 + 2 * 4 = 9.
			const uint32_t sub = (mip == -1 && layer == -1) ? D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES
															: GetSubresourceIndex(std::max(mip, 0), std::max(layer, 0), mipCount, layers);
			platform->ResourceTransition(mainResource, current, state, flush, sub);
		}
		SetCurrentState(state, mip, layer);
	}

	// Reads the whole state first, which settles strayed subresources while the old table still
	// knows them; the new entries then start from it. The three table initialisers call this in
	// turn, and repeating it with the same sizes changes nothing.
	void Texture::InitStateTable(int layers, int mipCount)
	{
		const D3D12_RESOURCE_STATES state = GetCurrentState(-1, -1);
		subresourceStates.assign(size_t(std::max(layers, 0)), std::vector<D3D12_RESOURCE_STATES>(size_t(std::max(mipCount, 0)), state));
	}

	// Writes the view at the heap's cursor and moves the cursor on by one. The heap must have been
	// restored with room for all the views that follow.
	D3D12_CPU_DESCRIPTOR_HANDLE Texture::NextShaderResourceView(ID3D12Device *device, const D3D12_SHADER_RESOURCE_VIEW_DESC &desc)
	{
		const D3D12_CPU_DESCRIPTOR_HANDLE handle = srvHeap.GetCpuHandle();
		device->CreateShaderResourceView(mainResource, &desc, handle);
		srvHeap.Offset(1);
		return handle;
	}

	D3D12_CPU_DESCRIPTOR_HANDLE Texture::NextUnorderedAccessView(ID3D12Device *device, const D3D12_UNORDERED_ACCESS_VIEW_DESC &desc)
	{
		const D3D12_CPU_DESCRIPTOR_HANDLE handle = uavHeap.GetCpuHandle();
		device->CreateUnorderedAccessView(mainResource, nullptr, &desc, handle);
		uavHeap.Offset(1);
		return handle;
	}

	void Texture::CreateMipUavs(crossplatform::RenderPlatform *r, ID3D12Device *device, DXGI_FORMAT format, int mipCount, int volumeDepth,
								const char *heapName)
	{
		InitUAVTables(1, mipCount);
		// Two descriptors per mip: one for mipUavs, used when no layer is named, and one for
		// layerMipUavs[0], used for layer 0. Four mips need 8.
		uavHeap.Restore(r, 2 * mipCount, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, heapName, false);
		D3D12_UNORDERED_ACCESS_VIEW_DESC uav = {};
		uav.Format = format;
		uav.ViewDimension = volumeDepth > 0 ? D3D12_UAV_DIMENSION_TEXTURE3D : D3D12_UAV_DIMENSION_TEXTURE2D;
		for (auto *table : {&mipUavs, &layerMipUavs[0]})
			for (int m = 0; m < mipCount; ++m)
			{
				// The depth range halves with each mip and stops at 1: a volume 20 deep has 20,
				// 10, 5, 2 and 1 slices.
				if (volumeDepth > 0)
					uav.Texture3D = {UINT(m), 0, std::max(UINT(volumeDepth) >> m, 1u)};
				else
					uav.Texture2D.MipSlice = UINT(m);
				(*table)[size_t(m)] = NextUnorderedAccessView(device, uav);
			}
	}

	D3D12_CPU_DESCRIPTOR_HANDLE Texture::NextRenderTargetView(ID3D12Device *device, const D3D12_RENDER_TARGET_VIEW_DESC &desc)
	{
		const D3D12_CPU_DESCRIPTOR_HANDLE handle = rtvHeap.GetCpuHandle();
		device->CreateRenderTargetView(mainResource, &desc, handle);
		rtvHeap.Offset(1);
		return handle;
	}

	// Marks the slots as empty and leaves the views to CreateSRVTables, which must come after: it
	// fills only tables that have been sized.
	void Texture::InitSRVTables(int layers, int mipCount)
	{
		InitStateTable(layers, mipCount);
		FreeSRVTables();
		SizeSrvTables(layers, mipCount, {kNoHandle});
	}

	void Texture::InitUAVTables(int layers, int mipCount)
	{
		InitStateTable(layers, mipCount);
		FreeUAVTables();
		SizeUavTables(layers, mipCount, {kNoHandle});
	}

	void Texture::InitRTVTables(int layers, int mipCount)
	{
		InitStateTable(layers, mipCount);
		FreeRTVTables();
		SizeRtvTables(layers, mipCount, {kNoHandle});
	}

	void Texture::FreeSRVTables()
	{
		layerViews.clear();
		mipViews.clear();
		layerMipViews.clear();
	}

	void Texture::FreeUAVTables()
	{
		mipUavs.clear();
		layerMipUavs.clear();
	}

	void Texture::FreeRTVTables() { renderTargetViews.clear(); }

	// Lets go of both resources without waiting. With a platform the release is deferred, because
	// command lists already recorded may name them. A host's main resource is only forgotten,
	// while the upload buffer is the texture's own in either case.
	void Texture::ReleaseResources()
	{
		if (!external)
		{
			if (RenderPlatform *platform = Platform())
			{
				platform->DeferRelease(mainResource, name + "_Default");
				platform->DeferRelease(uploadResource, name + "_Upload");
			}
			else
			{
				SafeRelease(mainResource);
				SafeRelease(uploadResource);
			}
		}
		else if (RenderPlatform *platform = Platform())
			platform->DeferRelease(uploadResource, name + "_Upload");
		else
			SafeRelease(uploadResource);
		mainResource = nullptr;
		uploadResource = nullptr;
	}

	// Returns the texture to its empty state and can be called repeatedly. The ensure functions
	// call it before making a new resource, since CreateResource overwrites mainResource without
	// releasing it.
	void Texture::InvalidateDeviceObjects()
	{
		FreeRTVTables();
		FreeUAVTables();
		FreeSRVTables();
		mainView = cubeAsArrayView = cubeArrayView = depthStencilView = {kNoHandle};
		arraySize = 0;
		mips = 0;
		// Has to come before external is cleared, or a host's resource would be released as if it
		// were ours.
		ReleaseResources();
		external = false;
		external_texture = false;
		loadedFromFile = false;
		pendingImages.clear();
		textureLoadComplete = true;
		subresourceStates.clear();
		srvHeap.Release(renderPlatform);
		uavHeap.Release(renderPlatform);
		rtvHeap.Release(renderPlatform);
		dsvHeap.Release(renderPlatform);
		// The read-back copies are of the resource that went; copies into them
		// may still be waiting in the host's list.
		for (ReadBack &r : readBacks)
		{
			if (RenderPlatform *platform = Platform())
				platform->DeferRelease(r.buffer, name + "_ReadBack");
			else
				SafeRelease(r.buffer);
			r = ReadBack();
		}
	}

	// Refuses sizes before the device sees them, and keeps the later cast of layers to 16 bits
	// within range. Layers are faces for a cubemap: the limit of 2048 allows 341 cubes, as 341 * 6
	// = 2046.
	bool Texture::FitsTheDevice(int w, int l, int d, int layers, const char *what) const
	{
		const int maxSide = d > 1 ? D3D12_REQ_TEXTURE3D_U_V_OR_W_DIMENSION : D3D12_REQ_TEXTURE2D_U_OR_V_DIMENSION;
		if (w > 0 && l > 0 && d > 0 && layers > 0 && w <= maxSide && l <= maxSide && d <= maxSide && layers <= kMaxArrayLayers)
			return true;
		VANTO_WARN << "Texture " << name << ": a " << what << " of " << w << "x" << l << "x" << d << " with " << layers
				   << " layers is beyond the device's limits; nothing is made." << std::endl;
		return false;
	}

	// The state passed in has to match wholeState, or the first barrier would name a wrong state
	// before. A clear value may be given only with a render-target or depth-stencil flag. On
	// failure mainResource is null.
	bool Texture::CreateResource(const D3D12_RESOURCE_DESC &desc, D3D12_RESOURCE_STATES state, const D3D12_CLEAR_VALUE *clear)
	{
		ID3D12Device *device = Device();
		mainResource = nullptr;
		if (!device)
			return false;
		const CD3DX12_HEAP_PROPERTIES heap(D3D12_HEAP_TYPE_DEFAULT);
		if (!VANTO_D3D12_SUCCEEDED(device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, state, clear, IID_ID3D12Resource,
																  reinterpret_cast<void **>(&mainResource))))
		{
			mainResource = nullptr;
			return false;
		}
		SetDebugName(mainResource, "GPU_" + name);
		BookVideoMemory(device, mainResource, renderPlatform ? renderPlatform->GetMemoryInterface() : nullptr, name.c_str());
		return true;
	}

	// The caller owns the returned buffer; null means no device, a size of zero or a failed
	// creation. Direct3D 12 wants upload buffers to start in generic read and read-back buffers in
	// copy dest, and both to stay there.
	ID3D12Resource *Texture::CreateBuffer(D3D12_HEAP_TYPE heapType, UINT64 bytes, D3D12_RESOURCE_STATES state, const char *debugName) const
	{
		ID3D12Device *device = Device();
		ID3D12Resource *buffer = nullptr;
		if (!device || bytes == 0)
			return nullptr;
		const CD3DX12_HEAP_PROPERTIES heap(heapType);
		const CD3DX12_RESOURCE_DESC desc = CD3DX12_RESOURCE_DESC::Buffer(bytes);
		if (!VANTO_D3D12_SUCCEEDED(device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, state, nullptr, IID_ID3D12Resource,
																  reinterpret_cast<void **>(&buffer))))
			return nullptr;
		SetDebugName(buffer, debugName);
		BookVideoMemory(device, buffer, renderPlatform ? renderPlatform->GetMemoryInterface() : nullptr, debugName);
		return buffer;
	}

	// Fills the tables that InitSRVTables sized; an empty table gets no views. layersOrArray
	// counts cubes for a cubemap and layers otherwise, while the tables count faces as layers.
	void Texture::CreateSRVTables(int layersOrArray, int mipCount, bool isCubemap, bool volume, bool multisampled)
	{
		ID3D12Device *device = Device();
		if (!device)
			return;
		const DXGI_FORMAT format = GetViewFormat();
		D3D12_SHADER_RESOURCE_VIEW_DESC base = {};
		base.Format = format;
		base.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
		const UINT allMips = UINT(mipCount);
		if (volume)
		{
			srvHeap.Restore(renderPlatform, 1 + (mipViews.empty() ? 0 : mipCount), D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, "TextureSRVHeap", false);
			D3D12_SHADER_RESOURCE_VIEW_DESC d = base;
			d.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE3D;
			d.Texture3D.MipLevels = allMips;
			mainView = NextShaderResourceView(device, d);
			for (size_t m = 0; m < mipViews.size(); ++m)
			{
				d.Texture3D.MostDetailedMip = UINT(m);
				d.Texture3D.MipLevels = 1;
				mipViews[m] = NextShaderResourceView(device, d);
			}
			return;
		}
		const int layers = isCubemap ? layersOrArray * 6 : layersOrArray;
		// Must equal the number of views made below, since each takes the next heap slot. Two
		// cubes with 3 mips and all tables sized: 1 main, 2 cube views, 3 mips, 12 faces and 12 *
		// 3 face mips make 54.
		const int count = 1 + (isCubemap ? 2 : 0) + (mipViews.empty() ? 0 : mipCount) + (layerViews.empty() ? 0 : layers) +
						  (layerMipViews.empty() ? 0 : layers * mipCount);
		srvHeap.Restore(renderPlatform, count, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, "TextureSRVHeap", false);
		// Takes the slices before the mips, the other way round from the Direct3D struct it fills.
		auto arrayView = [&](UINT firstSlice, UINT slices, UINT firstMip, UINT mipLevels)
		{
			D3D12_SHADER_RESOURCE_VIEW_DESC d = base;
			d.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2DARRAY;
			d.Texture2DArray = {firstMip, mipLevels, firstSlice, slices, 0, 0.0f};
			return d;
		};
		D3D12_SHADER_RESOURCE_VIEW_DESC main = base;
		if (isCubemap && layersOrArray > 1)
		{
			main.ViewDimension = D3D12_SRV_DIMENSION_TEXTURECUBEARRAY;
			main.TextureCubeArray = {0, allMips, 0, UINT(layersOrArray), 0.0f};
		}
		else if (isCubemap)
		{
			main.ViewDimension = D3D12_SRV_DIMENSION_TEXTURECUBE;
			main.TextureCube = {0, allMips, 0.0f};
		}
		else if (layersOrArray >= 2)
			main = arrayView(0, UINT(layers), 0, allMips);
		else if (multisampled)
			main.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2DMS;
		else
		{
			main.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
			main.Texture2D = {0, allMips, 0, 0.0f};
		}
		mainView = NextShaderResourceView(device, main);
		if (isCubemap)
		{
			cubeAsArrayView = NextShaderResourceView(device, arrayView(0, UINT(layers), 0, allMips));
			// A shader's cubemap array of one cube: its view must be an array too.
			D3D12_SHADER_RESOURCE_VIEW_DESC cubes = base;
			cubes.ViewDimension = D3D12_SRV_DIMENSION_TEXTURECUBEARRAY;
			cubes.TextureCubeArray = {0, allMips, 0, UINT(layersOrArray), 0.0f};
			cubeArrayView = NextShaderResourceView(device, cubes);
		}
		for (size_t m = 0; m < mipViews.size(); ++m)
		{
			D3D12_SHADER_RESOURCE_VIEW_DESC d = base;
			if (isCubemap)
			{
				d.ViewDimension = D3D12_SRV_DIMENSION_TEXTURECUBE;
				d.TextureCube = {UINT(m), 1, 0.0f};
			}
			else
				d = arrayView(0, UINT(layersOrArray), UINT(m), 1);
			mipViews[m] = NextShaderResourceView(device, d);
		}
		if (layerViews.empty() && layerMipViews.empty())
			return;
		for (int l = 0; l < layers; ++l)
		{
			if (!layerViews.empty())
				layerViews[size_t(l)] = NextShaderResourceView(device, arrayView(UINT(l), 1, 0, allMips));
			if (!layerMipViews.empty())
				for (int m = 0; m < mipCount; ++m)
					layerMipViews[size_t(l)][size_t(m)] = NextShaderResourceView(device, arrayView(UINT(l), 1, UINT(m), 1));
		}
	}

	// Picks a view for the request, after moving the texture to generic read when setState is set.
	// type matters only when neither layer nor mip is named. The pointer leads into this object,
	// so what it points at changes when the views are rebuilt or freed.
	D3D12_CPU_DESCRIPTOR_HANDLE *Texture::ShaderResourceView(bool setState, int type, int layer, int mip)
	{
		// A mip past the end reads the top mip, not the whole chain: mip 7 of 5 becomes 0.
		if (mip >= mips)
			mip = 0;
		if (setState && mainResource && !Contains(GetCurrentState(mip, layer), kGenericRead))
			MoveTo(kGenericRead, mip, layer, false);
		const bool singleLayer = !cubemap && arraySize <= 1;
		if ((mips > 1 || !singleLayer) && (layer != -1 || mip != -1))
		{
			if (!layerViews.empty() && (mip == -1 || mips == 1))
			{
				if (layer == -1 || singleLayer || size_t(layer) >= layerViews.size())
					return &mainView;
				return &layerViews[size_t(layer)];
			}
			if (!mipViews.empty() && (singleLayer || layer == -1))
				return mip >= 0 ? &mipViews[size_t(mip)] : &mainView;
			if (layer >= 0 && mip >= 0 && size_t(layer) < layerMipViews.size())
				return &layerMipViews[size_t(layer)][size_t(mip)];
			return &mainView;
		}
		if (cubemap && type == kTexture2DArrayType && cubeAsArrayView.ptr != kNoHandle)
			return &cubeAsArrayView;
		if (cubemap && type == kTextureCubeArrayType && cubeArrayView.ptr != kNoHandle)
			return &cubeArrayView;
		return &mainView;
	}

	// Moves the texture to unordered access and returns a view, or null when there is none for the
	// request. A mip of -1 means the top one, as a writable view covers a single mip.
	void *Texture::AsD3D12UnorderedAccessView(int layer, int mip)
	{
		if (mip >= mips)
			mip = 0;
		if (mainResource && !Contains(GetCurrentState(mip, layer), D3D12_RESOURCE_STATE_UNORDERED_ACCESS))
			MoveTo(D3D12_RESOURCE_STATE_UNORDERED_ACCESS, mip, layer, false);
		const size_t m = size_t(std::max(mip, 0));
		if (layer == -1)
		{
			if (m < mipUavs.size())
				return &mipUavs[m];
			layer = 0;
		}
		if (size_t(layer) < layerMipUavs.size() && m < layerMipUavs[size_t(layer)].size())
			return &layerMipUavs[size_t(layer)][m];
		return nullptr;
	}

	// Covers the whole texture, and null means that no depth view was made. A depth texture
	// without unordered access starts in depth read, so the first request records a move to depth
	// write.
	void *Texture::AsD3D12DepthStencilView()
	{
		if (!renderPlatform)
		{
			VANTO_WARN_ONCE << "This texture has not been created yet but we are trying to get a view: " << name << std::endl;
			return nullptr;
		}
		if (depthStencilView.ptr == kNoHandle)
			return nullptr;
		if (mainResource && !Contains(GetCurrentState(-1, -1), D3D12_RESOURCE_STATE_DEPTH_WRITE))
			MoveTo(D3D12_RESOURCE_STATE_DEPTH_WRITE, -1, -1, true);
		return &depthStencilView;
	}

	// A layer or mip of -1 means 0, and null is returned for anything outside the tables. Only the
	// chosen subresource is moved; the next whole-texture query of the state brings it back into
	// line.
	void *Texture::AsD3D12RenderTargetView(int layer, int mip)
	{
		const size_t l = size_t(std::max(layer, 0)), m = size_t(std::max(mip, 0));
		if (l >= renderTargetViews.size() || m >= renderTargetViews[l].size())
			return nullptr;
		if (mainResource && !Contains(GetCurrentState(int(m), int(l)), D3D12_RESOURCE_STATE_RENDER_TARGET))
			MoveTo(D3D12_RESOURCE_STATE_RENDER_TARGET, int(m), int(l), true);
		return &renderTargetViews[l][m];
	}

	// Returns true when the texture was set up anew; false means that the old resource fits or
	// that nothing could be made. The formats are worked out first because the fit is judged by
	// the creation format, which is typeless for depth.
	bool Texture::ensureTexture2DSizeAndFormat(crossplatform::RenderPlatform *r, int w, int l, PixelFormat f, bool wantUav,
											   bool wantTarget, bool wantDepth, int numSamples, int aaQuality, bool, vec4 clearColour,
											   float clearDepth, unsigned clearStencil)
	{
		renderPlatform = r;
		pixelFormat = f;
		resourceFormat = ToDxgiFormat(f);
		const DXGI_FORMAT creationFormat = CreationFormat(resourceFormat);
		const DXGI_FORMAT viewFormat = GetViewFormat();
		dim = 2;
		if (mainResource)
		{
			const D3D12_RESOURCE_DESC desc = mainResource->GetDesc();
			if (desc.Width == UINT64(w) && desc.Height == UINT(l) && desc.MipLevels == 1 && desc.Format == creationFormat &&
				(desc.Flags & kUsageFlags) == FlagsFor(wantUav, wantTarget, wantDepth) &&
				int(desc.SampleDesc.Count) == std::max(numSamples, 1) && desc.DepthOrArraySize == 1)
			{
				arraySize = 1;
				mips = 1;
				return false;
			}
		}
		InvalidateDeviceObjects();
		if (!FitsTheDevice(w, l, 1, 1, "2D texture") || !Device())
			return false;
		width = w;
		length = l;
		depth = 1;
		arraySize = 1;
		mips = 1;
		cubemap = false;
		ID3D12Device *device = Device();
		int samples = std::max(numSamples, 1);
		int quality = std::max(aaQuality, 0);
		if (samples > 1)
		{
			D3D12_FEATURE_DATA_MULTISAMPLE_QUALITY_LEVELS levels = {};
			levels.Format = viewFormat;
			levels.SampleCount = UINT(samples);
			// A level count of zero means that the sample count is unsupported, and valid
			// qualities run from 0 to the count minus 1. Anything else falls back to one sample at
			// quality 0.
			if (FAILED(device->CheckFeatureSupport(D3D12_FEATURE_MULTISAMPLE_QUALITY_LEVELS, &levels, sizeof(levels))) || levels.NumQualityLevels == 0 ||
				UINT(quality) >= levels.NumQualityLevels)
			{
				VANTO_WARN << "The provided quality settings are not supported by this device. \n" << std::flush;
				samples = 1;
				quality = 0;
			}
		}
		sampleCount = samples;
		const bool multisampled = samples > 1;

		D3D12_CLEAR_VALUE clear = {};
		const D3D12_CLEAR_VALUE *clearValue = nullptr;
		if (wantDepth)
		{
			// A clear value needs the typed depth format, not the typeless one of the resource.
			clear.Format = resourceFormat;
			clear.DepthStencil = {clearDepth, UINT8(clearStencil)};
			clearValue = &clear;
		}
		else if (wantTarget)
		{
			clear.Format = creationFormat;
			const float c[4] = {clearColour.x, clearColour.y, clearColour.z, clearColour.w};
			std::memcpy(clear.Color, c, sizeof(c));
			clearValue = &clear;
		}
		// Recorded before creation, because wholeState is the state the resource is created in.
		SetCurrentState(StateFor(wantUav, wantTarget, wantDepth));
		const CD3DX12_RESOURCE_DESC desc = CD3DX12_RESOURCE_DESC::Tex2D(creationFormat, UINT64(w), UINT(l), 1, 1, UINT(samples), UINT(quality),
																		FlagsFor(wantUav, wantTarget, wantDepth));
		CreateResource(desc, wholeState, clearValue);
		SetName(name.c_str());

		InitStateTable(1, 1);
		srvHeap.Restore(r, 1, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, "Texture2DSrvHeap", false);
		D3D12_SHADER_RESOURCE_VIEW_DESC srv = {};
		srv.Format = viewFormat;
		srv.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
		srv.ViewDimension = multisampled ? D3D12_SRV_DIMENSION_TEXTURE2DMS : D3D12_SRV_DIMENSION_TEXTURE2D;
		if (!multisampled)
			srv.Texture2D.MipLevels = 1;
		mainView = NextShaderResourceView(device, srv);
		if (wantUav)
		{
			CreateMipUavs(r, device, creationFormat, mips, 0, "Texture2DUavHeap");
		}
		if (wantTarget)
		{
			InitRTVTables(1, mips);
			rtvHeap.Restore(r, mips, D3D12_DESCRIPTOR_HEAP_TYPE_RTV, "Texture2DRTHeap", false);
			D3D12_RENDER_TARGET_VIEW_DESC rtv = {};
			rtv.Format = creationFormat;
			rtv.ViewDimension = multisampled ? D3D12_RTV_DIMENSION_TEXTURE2DMS : D3D12_RTV_DIMENSION_TEXTURE2D;
			for (int m = 0; m < mips; ++m)
			{
				if (!multisampled)
					rtv.Texture2D.MipSlice = UINT(m);
				renderTargetViews[0][size_t(m)] = NextRenderTargetView(device, rtv);
			}
		}
		if (wantDepth)
		{
			dsvHeap.Restore(r, 1, D3D12_DESCRIPTOR_HEAP_TYPE_DSV, "Texture2DDSVHeap", false);
			D3D12_DEPTH_STENCIL_VIEW_DESC dsv = {};
			// The depth view names the typed depth format, while the shader view above reads the
			// same resource through viewFormat.
			dsv.Format = resourceFormat;
			dsv.ViewDimension = multisampled ? D3D12_DSV_DIMENSION_TEXTURE2DMS : D3D12_DSV_DIMENSION_TEXTURE2D;
			depthStencilView = dsvHeap.GetCpuHandle();
			device->CreateDepthStencilView(mainResource, &dsv, depthStencilView);
		}
		if (RenderPlatform *platform = Platform())
			platform->FlushBarriers();
		arraySize = 1;
		mips = 1;
		computable = wantUav;
		renderTarget = wantTarget;
		depthStencil = wantDepth;
		return true;
	}

	// Makes an array or, with isCubemap, num cubes of 6 faces each: num 2 gives 12 slices. A
	// host's resource is not reused here even if it fits.
	bool Texture::ensureTextureArraySizeAndFormat(crossplatform::RenderPlatform *r, int w, int l, int num, int mipCount, PixelFormat f,
												  bool wantUav, bool wantTarget, bool isCubemap)
	{
		const int layers = isCubemap ? num * 6 : num;
		const DXGI_FORMAT format = ToDxgiFormat(f);
		if (mainResource && !external)
		{
			const D3D12_RESOURCE_DESC desc = mainResource->GetDesc();
			if (desc.DepthOrArraySize == layers && desc.MipLevels == mipCount && desc.Width == UINT64(w) && desc.Height == UINT(l) &&
				desc.Format == format && desc.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE2D &&
				(desc.Flags & kUsageFlags) == FlagsFor(wantUav, wantTarget, false))
				return false;
		}
		InvalidateDeviceObjects();
		renderPlatform = r;
		if (!FitsTheDevice(w, l, 1, layers, isCubemap ? "cubemap" : "texture array") || mipCount < 1 || mipCount > D3D12_REQ_MIP_LEVELS ||
			!Device())
			return false;
		pixelFormat = f;
		resourceFormat = format;
		SetShape(w, l, 1, num, mipCount, 2, f);
		cubemap = isCubemap;
		sampleCount = 1;
		SetCurrentState(StateFor(wantUav, wantTarget, false));
		D3D12_CLEAR_VALUE clear = {};
		clear.Format = format;
		const CD3DX12_RESOURCE_DESC desc =
			CD3DX12_RESOURCE_DESC::Tex2D(format, UINT64(w), UINT(l), UINT16(layers), UINT16(mipCount), 1, 0, FlagsFor(wantUav, wantTarget, false));
		CreateResource(desc, wholeState, wantTarget ? &clear : nullptr);
		ID3D12Device *device = Device();

		InitSRVTables(layers, mipCount);
		CreateSRVTables(num, mipCount, isCubemap, false, false);
		if (wantUav)
		{
			InitUAVTables(layers, mipCount);
			// One view of all layers for each mip, then one for each layer and mip: 6 layers with
			// 3 mips take 3 + 18 = 21.
			uavHeap.Restore(r, mipCount + layers * mipCount, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, "TextureUAVHeap", false);
			D3D12_UNORDERED_ACCESS_VIEW_DESC uav = {};
			uav.Format = format;
			uav.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE2DARRAY;
			auto write = [&](UINT mip, UINT first, UINT count)
			{
				uav.Texture2DArray = {mip, first, count, 0};
				return NextUnorderedAccessView(device, uav);
			};
			for (int m = 0; m < mipCount; ++m)
				mipUavs[size_t(m)] = write(UINT(m), 0, UINT(layers));
			for (int i = 0; i < layers; ++i)
				for (int m = 0; m < mipCount; ++m)
					layerMipUavs[size_t(i)][size_t(m)] = write(UINT(m), UINT(i), 1);
		}
		if (wantTarget)
		{
			InitRTVTables(layers, mipCount);
			rtvHeap.Restore(r, layers * mipCount, D3D12_DESCRIPTOR_HEAP_TYPE_RTV, "TextureRTHeap", false);
			D3D12_RENDER_TARGET_VIEW_DESC rtv = {};
			rtv.Format = format;
			rtv.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE2DARRAY;
			for (int i = 0; i < layers; ++i)
				for (int m = 0; m < mipCount; ++m)
				{
					rtv.Texture2DArray = {UINT(m), UINT(i), 1, 0};
					renderTargetViews[size_t(i)][size_t(m)] = NextRenderTargetView(device, rtv);
				}
		}
		if (RenderPlatform *platform = Platform())
			platform->FlushBarriers();
		return true;
	}

	// Follows the same scheme for a volume: keep a fitting resource, otherwise release, check,
	// create and build the views. A volume counts as one layer, so the tables have a single row.
	bool Texture::ensureTexture3DSizeAndFormat(crossplatform::RenderPlatform *r, int w, int l, int d, PixelFormat f, bool wantUav,
											   int mipCount, bool renderTargets)
	{
		renderPlatform = r;
		pixelFormat = f;
		dim = 3;
		const DXGI_FORMAT format = ToDxgiFormat(f);
		if (mainResource && !external)
		{
			const D3D12_RESOURCE_DESC desc = mainResource->GetDesc();
			if (desc.Width == UINT64(w) && desc.Height == UINT(l) && desc.DepthOrArraySize == d && desc.MipLevels == mipCount &&
				desc.Format == format && (desc.Flags & kUsageFlags) == FlagsFor(wantUav, renderTargets, false))
			{
				mips = mipCount;
				arraySize = 1;
				return false;
			}
		}
		InvalidateDeviceObjects();
		renderPlatform = r;
		if (w < 1 || l < 1 || d < 1 || w > D3D12_REQ_TEXTURE3D_U_V_OR_W_DIMENSION || l > D3D12_REQ_TEXTURE3D_U_V_OR_W_DIMENSION ||
			d > D3D12_REQ_TEXTURE3D_U_V_OR_W_DIMENSION || mipCount < 1 || mipCount > D3D12_REQ_MIP_LEVELS || !Device())
		{
			VANTO_WARN << "Texture " << name << ": a volume of " << w << "x" << l << "x" << d << " with " << mipCount
					   << " mips is beyond the device's limits; nothing is made." << std::endl;
			return false;
		}
		resourceFormat = format;
		SetShape(w, l, d, 1, mipCount, 3, f);
		cubemap = false;
		sampleCount = 1;
		SetCurrentState(StateFor(wantUav, renderTargets, false));
		D3D12_CLEAR_VALUE clear = {};
		clear.Format = format;
		clear.Color[0] = clear.Color[3] = 1.0f;
		const CD3DX12_RESOURCE_DESC desc =
			CD3DX12_RESOURCE_DESC::Tex3D(format, UINT64(w), UINT(l), UINT16(d), UINT16(mipCount), FlagsFor(wantUav, renderTargets, false));
		CreateResource(desc, wholeState, renderTargets ? &clear : nullptr);
		InitSRVTables(1, mipCount);
		CreateSRVTables(1, mipCount, false, true, false);
		if (wantUav)
		{
			CreateMipUavs(r, Device(), format, mipCount, d, "Texture3DUavHeap");
		}
		// The resource carries the render-target flag, but no target views are made, so
		// AsD3D12RenderTargetView returns null for a volume.
		if (renderTargets && d <= 8)
			VANTO_WARN << "Render targets for 3D textures are not currently supported." << std::endl;
		if (RenderPlatform *platform = Platform())
			platform->FlushBarriers();
		return true;
	}

	// Takes the host's word for the state of its resource and records no barrier. Call it after
	// InitFromExternalTexture2D, which marks the texture external and assumes a state of its own.
	// With 0xFFFF, or for a texture that is not external, no state is noted and RestoreImageLayout
	// does nothing.
	void Texture::SetImageLayout(int resourceState)
	{
		hostStateKnown = external && mainResource && uint32_t(resourceState) != 0xFFFFu;
		if (!hostStateKnown)
			return;
		hostState = D3D12_RESOURCE_STATES(resourceState);
		SetCurrentState(hostState);
	}

	// Hands the resource back in the state given to SetImageLayout. The command list is taken
	// first, because the state query can already record barriers for strayed subresources, and the
	// flush comes last to cover all of them.
	void Texture::RestoreImageLayout(crossplatform::DeviceContext &deviceContext)
	{
		RenderPlatform *platform = Platform();
		if (!hostStateKnown || !platform || !mainResource)
			return;
		platform->TakeCommandList(deviceContext);
		// The host's state exactly: a state that merely contains it is not it.
		const D3D12_RESOURCE_STATES current = GetCurrentState(-1, -1);
		if (current != hostState)
			platform->ResourceTransition(mainResource, current, hostState, false);
		SetCurrentState(hostState);
		platform->FlushBarriers();
	}

	// Wraps a resource that the host owns. A view handed in is used as it is; without one, shader
	// views are made here. A repeated call whose resource and views already match returns early
	// and keeps the tracked state.
	void Texture::InitFromExternalTexture2D(crossplatform::RenderPlatform *r, void *texture, void *view, bool makeRenderTarget, int, int,
											PixelFormat hostFormat, bool)
	{
		auto *resource = static_cast<ID3D12Resource *>(texture);
		const auto *handle = static_cast<const D3D12_CPU_DESCRIPTOR_HANDLE *>(view);
		if (resource == mainResource && handle && handle->ptr == mainView.ptr && mainView.ptr != kNoHandle &&
			makeRenderTarget == HasRenderTargets())
			return;
		if (mainResource && resource == mainResource && !handle && mainView.ptr != kNoHandle && makeRenderTarget == HasRenderTargets())
			return;
		// Whatever this texture held before is let go of first; a host's
		// resource is only forgotten.
		if (resource != mainResource || !external)
			InvalidateDeviceObjects();
		SetCurrentState(kGenericRead);
		FreeSRVTables();
		renderPlatform = r;
		mainResource = resource;
		external = true;
		mainView = handle ? *handle : D3D12_CPU_DESCRIPTOR_HANDLE{0};
		if (resource)
		{
			const D3D12_RESOURCE_DESC desc = resource->GetDesc();
			int layers = desc.DepthOrArraySize;
			// Six layers are taken to be one cubemap, so arraySize becomes 1; 12 layers stay a
			// plain array of 12.
			cubemap = layers == 6;
			arraySize = cubemap ? 1 : layers;
			resourceFormat = desc.Format;
			// A typeless resource (a host's depth) says nothing of its use: the host's format does.
			pixelFormat = hostFormat != PixelFormat::UNKNOWN ? hostFormat : FromDxgiFormat(desc.Format);
			width = int(desc.Width);
			length = int(desc.Height);
			sampleCount = int(std::max(desc.SampleDesc.Count, 1u));
			mips = std::max<int>(desc.MipLevels, 1);
			if (!handle)
			{
				InitSRVTables(layers, mips);
				CreateSRVTables(arraySize, mips, cubemap, false, sampleCount >= 2);
				SetCurrentState(kGenericRead);
			}
			depth = layers;
			// Target views need the flag that the host created the resource with; without it the
			// request is passed over.
			if (makeRenderTarget && (desc.Flags & D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET) && Device())
			{
				InitRTVTables(layers, mips);
				rtvHeap.Restore(r, layers * mips, D3D12_DESCRIPTOR_HEAP_TYPE_RTV, "TextureRtHeap", false);
				D3D12_RENDER_TARGET_VIEW_DESC rtv = {};
				rtv.Format = TypelessToTyped(resourceFormat);
				for (int i = 0; i < layers; ++i)
					for (int m = 0; m < mips; ++m)
					{
						if (sampleCount >= 2)
						{
							rtv.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE2DMSARRAY;
							rtv.Texture2DMSArray = {UINT(i), 1};
						}
						else
						{
							rtv.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE2DARRAY;
							rtv.Texture2DArray = {UINT(m), UINT(i), 1, 0};
						}
						renderTargetViews[size_t(i)][size_t(m)] = NextRenderTargetView(Device(), rtv);
					}
				SetCurrentState(D3D12_RESOURCE_STATE_RENDER_TARGET);
			}
		}
		external_texture = true;
		dim = 2;
		if (RenderPlatform *platform = Platform())
			platform->FlushBarriers();
	}

	// Cuts a run of texels into boxes that a texture copy can take: a partial row, then as many
	// whole rows as fit, then the rest, never across a slice. In a 4x4 slice, texels 2 to 12 give
	// 2x1 at (2,0), 4x2 at (0,1) and 1x1 at (0,3). The caller must have checked that the range is
	// not empty and lies in the texture, so that a slice has a size to divide by.
	std::vector<Texture::Piece> Texture::PiecesOf(int64_t first, int64_t count) const
	{
		std::vector<Piece> pieces;
		const int bytes = FormatElementSize(CreationFormat(resourceFormat));
		const int64_t w = width, l = length, slice = w * l;
		const bool volume = dim == 3;
		UINT64 offset = 0;
		for (int64_t t = first, end = first + count; t < end;)
		{
			Piece p;
			const int64_t s = t / slice, inSlice = t % slice;
			p.x = UINT(inSlice % w);
			p.y = UINT(inSlice / w);
			if (p.x != 0 || end - t < w)
			{
				p.w = UINT(std::min<int64_t>(w - p.x, end - t));
				p.h = 1;
			}
			else
			{
				p.w = UINT(w);
				p.h = UINT(std::min<int64_t>((end - t) / w, l - p.y));
			}
			p.z = volume ? UINT(s) : 0;
			p.subresource = volume ? 0 : GetSubresourceIndex(0, int(s), mips, GetLayerCount());
			p.firstTexel = t - first;
			// With 4-byte texels the three pieces of that example have a row pitch of 256, as rows
			// are padded to 256 bytes, and offsets of 0, 512 and 1024, as placements are aligned
			// to 512.
			p.rowPitch = UINT(AlignUp(UINT64(p.w) * UINT64(bytes), D3D12_TEXTURE_DATA_PITCH_ALIGNMENT));
			p.offset = AlignUp(offset, D3D12_TEXTURE_DATA_PLACEMENT_ALIGNMENT);
			offset = p.offset + UINT64(p.rowPitch) * p.h;
			t += int64_t(p.w) * p.h;
			pieces.push_back(p);
		}
		return pieces;
	}

	// Writes whole texels of the top mip through an upload buffer. The copy to the texture is only
	// recorded, but src is read at once and may go away after the call.
	void Texture::setTexels(DeviceContext &deviceContext, const void *src, int firstTexel, int texelCount)
	{
		if (loadedFromFile)
		{
			VANTO_BREAK_ONCE("This is not yet supported for textures loaded from file.");
			return;
		}
		RenderPlatform *platform = Platform();
		if (platform)
			platform->SetD3D12Device(static_cast<ID3D12GraphicsCommandList *>(deviceContext.platform_context));
		if (!mainResource)
		{
			VANTO_WARN << "The texture is invalid" << std::endl;
			return;
		}
		auto *list = static_cast<ID3D12GraphicsCommandList *>(deviceContext.platform_context);
		const int bytes = FormatElementSize(CreationFormat(resourceFormat));
		// 64 bits, as the product can pass an int: 16384 * 16384 * 8 is 2^31.
		const int64_t total = int64_t(width) * length * (dim == 3 ? depth : GetLayerCount());
		// Only whole texels of the top mip that the texture has are taken.
		if (!src || !list || !platform || texelCount <= 0)
			return;
		if (bytes == 0 || IsBlockCompressed(resourceFormat) || sampleCount > 1 || firstTexel < 0 || int64_t(firstTexel) + texelCount > total)
		{
			VANTO_WARN << "Texture " << name << ": cannot write texels " << firstTexel << " to " << int64_t(firstTexel) + texelCount - 1
					   << " of a texture of " << total << " texels in this format." << std::endl;
			return;
		}
		const std::vector<Piece> pieces = PiecesOf(firstTexel, texelCount);
		const UINT64 size = pieces.back().offset + UINT64(pieces.back().rowPitch) * pieces.back().h;
		// Each call gets a new buffer, because a copy recorded earlier may still have to read the
		// old one.
		platform->DeferRelease(uploadResource, "TextureSetTexelsUpload");
		uploadResource = CreateBuffer(D3D12_HEAP_TYPE_UPLOAD, size, kGenericRead, "TextureSetTexelsUpload");
		uint8_t *mapped = nullptr;
		const CD3DX12_RANGE nothing(0, 0);
		if (!uploadResource || FAILED(uploadResource->Map(0, &nothing, reinterpret_cast<void **>(&mapped))) || !mapped)
			return;
		const auto *texels = static_cast<const uint8_t *>(src);
		// Row by row, as the source is tightly packed and the buffer's rows are padded.
		for (const Piece &p : pieces)
			for (UINT row = 0; row < p.h; ++row)
				std::memcpy(mapped + p.offset + UINT64(row) * p.rowPitch, texels + (p.firstTexel + int64_t(row) * p.w) * bytes, size_t(p.w) * bytes);
		uploadResource->Unmap(0, nullptr);

		// The texture is put back into this state after the copies, so the tracked state stays
		// true without being set. The whole-texture query also makes sure that one barrier fits
		// all subresources.
		const D3D12_RESOURCE_STATES before = GetCurrentState(-1, -1);
		const bool move = before != D3D12_RESOURCE_STATE_COPY_DEST;
		if (move)
			platform->ResourceTransition(mainResource, before, D3D12_RESOURCE_STATE_COPY_DEST, true);
		const DXGI_FORMAT footprintFormat = mainResource->GetDesc().Format;
		for (const Piece &p : pieces)
		{
			D3D12_TEXTURE_COPY_LOCATION to = {};
			to.pResource = mainResource;
			to.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
			to.SubresourceIndex = p.subresource;
			D3D12_TEXTURE_COPY_LOCATION from = {};
			from.pResource = uploadResource;
			from.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
			from.PlacedFootprint = {p.offset, {footprintFormat, p.w, p.h, 1, p.rowPitch}};
			list->CopyTextureRegion(&to, p.x, p.y, p.z, &from, nullptr);
		}
		if (move)
			platform->ResourceTransition(mainResource, D3D12_RESOURCE_STATE_COPY_DEST, before, true);
	}

	// Applies the test by which copyToMemory chooses between texels and zeros. Once a copy has
	// been recorded in this frame, the older one that the buffer still holds is what counts.
	bool Texture::HasReadBackData(DeviceContext &deviceContext) const
	{
		const int64_t frame = deviceContext.frameNumber;
		const ReadBack &r = readBacks[size_t(frame % RenderPlatform::kFrameCount)];
		const int64_t dataFrame = r.recordedFrame != frame ? r.recordedFrame : r.dataFrame;
		return r.buffer && dataFrame >= 0 && frame - dataFrame >= RenderPlatform::kFrameCount;
	}

	// Never waits for the GPU: it delivers the copy recorded an earlier time round the ring of
	// buffers, or zeros, and then records a fresh copy of the whole top mip. Texels are thus at
	// least kFrameCount frames old, and callers have to ask again later to see the present
	// content.
	void Texture::copyToMemory(DeviceContext &deviceContext, void *target, int firstTexel, int texelCount)
	{
		const int bytes = FormatElementSize(CreationFormat(resourceFormat));
		const int64_t total = int64_t(width) * length * (dim == 3 ? depth : GetLayerCount());
		if (!target || texelCount <= 0)
			return;
		RenderPlatform *platform = Platform();
		auto *list = static_cast<ID3D12GraphicsCommandList *>(deviceContext.platform_context);
		if (!mainResource || !platform || bytes == 0 || IsBlockCompressed(resourceFormat) || sampleCount > 1 || firstTexel < 0 ||
			int64_t(firstTexel) + texelCount > total)
		{
			VANTO_WARN << "Texture " << name << ": cannot read back texels " << firstTexel << " to " << int64_t(firstTexel) + texelCount - 1
					   << (mainResource ? "" : " of a texture without a resource") << (sampleCount > 1 ? " of a multisampled texture" : "")
					   << "." << std::endl;
			return;
		}
		FinishLoading(deviceContext);
		const int64_t frame = deviceContext.frameNumber;
		// One buffer per frame of the ring. If kFrameCount were 3, a copy recorded in frame 4
		// would lie in slot 1 and be read in frame 7, as 7 - 4 = 3.
		ReadBack &r = readBacks[size_t(frame % RenderPlatform::kFrameCount)];
		// A copy recorded in this frame runs only after the host executes the
		// list, so within the frame the buffer still holds the older copy.
		if (r.recordedFrame != frame)
			r.dataFrame = r.recordedFrame;
		// The full range gives one piece for each slice, in order, whatever part the caller wants,
		// so the slice number later serves as the index.
		const std::vector<Piece> pieces = PiecesOf(0, total);
		const UINT64 size = pieces.back().offset + UINT64(pieces.back().rowPitch) * pieces.back().h;
		// A buffer too small for the present size is replaced, and its old texels no longer count.
		if (r.buffer && r.buffer->GetDesc().Width < size)
		{
			platform->DeferRelease(r.buffer, name + "_ReadBack");
			r.buffer = nullptr;
			r.dataFrame = r.recordedFrame = -1;
		}
		auto *out = static_cast<uint8_t *>(target);
		uint8_t *mapped = nullptr;
		const CD3DX12_RANGE all(0, SIZE_T(size));
		const bool ready = r.buffer && r.dataFrame >= 0 && frame - r.dataFrame >= RenderPlatform::kFrameCount;
		if (ready && SUCCEEDED(r.buffer->Map(0, &all, reinterpret_cast<void **>(&mapped))) && mapped)
		{
			// Whole slices were copied: a texel's place follows from its index.
			for (int64_t t = firstTexel, end = int64_t(firstTexel) + texelCount; t < end;)
			{
				const Piece &p = pieces[size_t(t / (int64_t(width) * length))];
				const int64_t inSlice = t % (int64_t(width) * length), x = inSlice % width, y = inSlice / width;
				const int64_t run = std::min<int64_t>(width - x, end - t);
				std::memcpy(out + (t - firstTexel) * bytes, mapped + p.offset + UINT64(y) * p.rowPitch + UINT64(x) * bytes, size_t(run) * bytes);
				t += run;
			}
			const CD3DX12_RANGE nothing(0, 0);
			r.buffer->Unmap(0, &nothing);
		}
		else
			std::memset(out, 0, size_t(texelCount) * size_t(bytes));
		if (!list)
			return;
		if (!r.buffer)
			r.buffer = CreateBuffer(D3D12_HEAP_TYPE_READBACK, size, D3D12_RESOURCE_STATE_COPY_DEST, "TextureReadBack");
		if (!r.buffer)
			return;
		const D3D12_RESOURCE_STATES before = GetCurrentState(-1, -1);
		// Generic read contains copy source, so a texture resting there needs no barrier.
		const bool move = !Contains(before, D3D12_RESOURCE_STATE_COPY_SOURCE);
		if (move)
			platform->ResourceTransition(mainResource, before, D3D12_RESOURCE_STATE_COPY_SOURCE, true);
		const DXGI_FORMAT footprintFormat = mainResource->GetDesc().Format;
		for (const Piece &p : pieces)
		{
			D3D12_TEXTURE_COPY_LOCATION to = {};
			to.pResource = r.buffer;
			to.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
			to.PlacedFootprint = {p.offset, {footprintFormat, p.w, p.h, 1, p.rowPitch}};
			D3D12_TEXTURE_COPY_LOCATION from = {};
			from.pResource = mainResource;
			from.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
			from.SubresourceIndex = p.subresource;
			const D3D12_BOX box = {p.x, p.y, p.z, p.x + p.w, p.y + p.h, p.z + 1};
			list->CopyTextureRegion(&to, 0, 0, 0, &from, &box);
		}
		if (move)
			platform->ResourceTransition(mainResource, D3D12_RESOURCE_STATE_COPY_SOURCE, before, true);
		// Set last, so a return before the copy does not note a frame that recorded none.
		r.recordedFrame = frame;
	}

	// Binds one mip of one layer as the only colour target and remembers the platform's sample
	// settings for deactivateRenderTarget, so the two calls belong in pairs. Nothing happens
	// without target views or for a mip that does not exist.
	void Texture::activateRenderTarget(DeviceContext &deviceContext, int layer, int mip)
	{
		if (mip < 0)
			mip = 0;
		RenderPlatform *platform = Platform();
		if (mip >= mips || renderTargetViews.empty() || !platform)
			return;
		targetsAndViewport = TargetsAndViewport();
		targetsAndViewport.num = 1;
		targetsAndViewport.m_rt[0] = AsD3D12RenderTargetView(std::max(layer, 0), mip);
		targetsAndViewport.rtFormats[0] = pixelFormat;
		targetsAndViewport.textureTargets[0] = {this, mip, std::max(layer, 0)};
		const int shift = std::min(mip, 30);
		// Halves with each mip but never goes below 1: 100 wide at mip 3 is 12, and 4 wide is 1.
		targetsAndViewport.viewport = {0, 0, std::max(1, width >> shift), std::max(1, length >> shift)};
		platform->ActivateRenderTargets(deviceContext, &targetsAndViewport);
		savedSampleDesc = platform->GetCurrentSampleDesc();
		platform->SetCurrentSampleDesc(sampleCount, 0);
	}

	// Puts back the sample settings that activateRenderTarget saved. The tracked state is not
	// touched here; ShaderResourceView moves the texture when it is next asked for with setState.
	void Texture::deactivateRenderTarget(DeviceContext &deviceContext)
	{
		RenderPlatform *platform = Platform();
		if (!platform)
			return;
		platform->DeactivateRenderTargets(deviceContext);
		platform->SetCurrentSampleDesc(int(savedSampleDesc.Count), int(savedSampleDesc.Quality));
	}
}

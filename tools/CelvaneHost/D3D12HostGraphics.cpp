// The interface identifiers of vkd3d's headers, defined once for the program.
#define INITGUID
#include "tools/CelvaneHost/D3D12HostGraphics.h"

#include "Platform/CrossPlatform/PixelFormat.h"
#include "Platform/Direct3D12/D3D12Api.h"
#include "Platform/Direct3D12/D3DX12.h"
#include "Plugins/UE4/PluginRenderInterface/InterfaceCodes.h"
#include "tools/CelvaneHost/D3D12Queue.h"
#include "tools/CelvaneHost/DxgiTargetFormats.h"
#include "tools/CelvaneHost/ErrorLineWatch.h"
#include "tools/CelvaneHost/HalfRows.h"

#include <vkd3d.h>
#include <vkd3d_utils.h>
#include <vulkan/vulkan.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace vanto::host
{
	// Holds what the host owns on the device. The destructor's body releases the resources first,
	// and only then does the gpu member, destroyed after it, let go of the queue and device they
	// were made on.
	struct D3D12HostGraphics::Objects
	{
		// Made first: vkd3d reports from the device's creation on.
		ErrorLineWatch errors{"err:"};
		D3D12Queue gpu;
		ID3D12Resource *colour = nullptr;
		ID3D12Resource *depth = nullptr;
		ID3D12DescriptorHeap *rtvHeap = nullptr;
		ID3D12DescriptorHeap *dsvHeap = nullptr;
		// The plug-in is given this handle's address, so it has to stay in place as long as the
		// host does.
		D3D12_CPU_DESCRIPTOR_HANDLE rtv = {};
		D3D12_CPU_DESCRIPTOR_HANDLE dsv = {};
		ID3D12QueryHeap *timestamps = nullptr;
		ID3D12Resource *timestampReadBack = nullptr;
		UINT64 timestampFrequency = 0;
		bool timestampsRecorded = false;

		// A short wait limit makes a slow frame fail early, but settling still gets at least the
		// usual limit, because giving up there means leaving objects unreleased.
		explicit Objects(std::chrono::seconds waitLimit) : gpu(waitLimit, std::max(waitLimit, kHostWaitLimit)) {}

		~Objects()
		{
			// Nothing of the host's may still run when its objects go: a GPU
			// that never finishes keeps them.
			if (gpu.IsValid())
				gpu.Execute();
			// With the early return the targets and heaps are never released. The queue's own
			// destructor then settles once more and decides in the same way about its objects.
			if (!gpu.Settle())
				return;
			dx12::SafeRelease(timestampReadBack);
			dx12::SafeRelease(timestamps);
			dx12::SafeRelease(dsvHeap);
			dx12::SafeRelease(rtvHeap);
			dx12::SafeRelease(depth);
			dx12::SafeRelease(colour);
		}

		// Makes a resource with a heap of its own; null on failure. The clear value is only for
		// targets: Direct3D 12 refuses one for a buffer, so Buffer passes null.
		ID3D12Resource *Committed(D3D12_HEAP_TYPE heap, const D3D12_RESOURCE_DESC &desc, D3D12_RESOURCE_STATES state, const D3D12_CLEAR_VALUE *clear)
		{
			D3D12_HEAP_PROPERTIES properties = {};
			properties.Type = heap;
			ID3D12Resource *resource = nullptr;
			if (FAILED(gpu.device->CreateCommittedResource(&properties, D3D12_HEAP_FLAG_NONE, &desc, state, clear, IID_ID3D12Resource,
														   reinterpret_cast<void **>(&resource))))
				return nullptr;
			return resource;
		}

		ID3D12Resource *Buffer(D3D12_HEAP_TYPE heap, UINT64 bytes, D3D12_RESOURCE_STATES state)
		{
			return Committed(heap, dx12::CD3DX12_RESOURCE_DESC::Buffer(bytes), state, nullptr);
		}

		ID3D12Resource *Target(int width, int height, DXGI_FORMAT format, D3D12_RESOURCE_FLAGS flags, D3D12_RESOURCE_STATES state,
							   const D3D12_CLEAR_VALUE &clear)
		{
			const auto desc = dx12::CD3DX12_RESOURCE_DESC::Tex2D(format, UINT64(width), UINT(height), 1, 1, 1, 0, flags);
			return Committed(D3D12_HEAP_TYPE_DEFAULT, desc, state, &clear);
		}

		// The handle points into the heap's memory, so the heap must be kept as long as the handle
		// is used. On failure the handle is left as it was.
		ID3D12DescriptorHeap *OneDescriptor(D3D12_DESCRIPTOR_HEAP_TYPE type, D3D12_CPU_DESCRIPTOR_HANDLE &handle)
		{
			const D3D12_DESCRIPTOR_HEAP_DESC desc = {type, 1, D3D12_DESCRIPTOR_HEAP_FLAG_NONE, 0};
			ID3D12DescriptorHeap *heap = nullptr;
			if (FAILED(gpu.device->CreateDescriptorHeap(&desc, IID_ID3D12DescriptorHeap, reinterpret_cast<void **>(&heap))))
				return nullptr;
			heap->GetCPUDescriptorHandleForHeapStart(&handle);
			return heap;
		}

		// Makes the device, its queue and the targets; what failed, or empty.
		std::string Open(int width, int height)
		{
			ID3D12Device *device = nullptr;
			if (FAILED(D3D12CreateDevice(nullptr, D3D_FEATURE_LEVEL_11_0, IID_ID3D12Device, reinterpret_cast<void **>(&device))))
				return "vkd3d made no Direct3D 12 device";
			// The queue owns the device from this call on, even when the call fails, so the device
			// is not released here. A failure leaves the queue without a list, and so not valid.
			if (!gpu.Open(device))
				return "no queue, allocator, fence or command list on the Direct3D 12 device";
			// These are the same values that BeginFrame clears to; a clear that matches the value
			// given at creation can take the driver's fast path.
			D3D12_CLEAR_VALUE black = {};
			black.Format = kHostColourFormat;
			D3D12_CLEAR_VALUE far = {};
			far.Format = kHostDepthViewFormat;
			far.DepthStencil.Depth = 0.0f;
			// The starting states are the ones the constructor reports in the texture descriptions
			// and the ones ReadColour and BeginFrame count on; change them together.
			colour = Target(width, height, kHostColourFormat, D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET | D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS,
							D3D12_RESOURCE_STATE_RENDER_TARGET, black);
			depth = Target(width, height, kHostDepthResourceFormat, D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL, D3D12_RESOURCE_STATE_DEPTH_WRITE, far);
			rtvHeap = OneDescriptor(D3D12_DESCRIPTOR_HEAP_TYPE_RTV, rtv);
			dsvHeap = OneDescriptor(D3D12_DESCRIPTOR_HEAP_TYPE_DSV, dsv);
			if (!colour || !depth || !rtvHeap || !dsvHeap)
			{
				// Nothing is recorded or run on a host without its targets.
				dx12::SafeRelease(gpu.list);
				return "no device memory for the " + std::to_string(width) + "x" + std::to_string(height) + " targets";
			}
			D3D12_RENDER_TARGET_VIEW_DESC rtvDesc = {};
			rtvDesc.Format = kHostColourFormat;
			rtvDesc.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE2D;
			gpu.device->CreateRenderTargetView(colour, &rtvDesc, rtv);
			D3D12_DEPTH_STENCIL_VIEW_DESC dsvDesc = {};
			dsvDesc.Format = kHostDepthViewFormat;
			dsvDesc.ViewDimension = D3D12_DSV_DIMENSION_TEXTURE2D;
			gpu.device->CreateDepthStencilView(depth, &dsvDesc, dsv);

			const D3D12_QUERY_HEAP_DESC queries = {D3D12_QUERY_HEAP_TYPE_TIMESTAMP, 2, 0};
			// A frequency of zero counts as failure because EndFrame divides by it. With
			// timestamps null the host still draws, and its frames are untimed.
			if (FAILED(gpu.queue->GetTimestampFrequency(&timestampFrequency)) || timestampFrequency == 0 ||
				FAILED(gpu.device->CreateQueryHeap(&queries, IID_ID3D12QueryHeap, reinterpret_cast<void **>(&timestamps))))
				timestamps = nullptr;
			// Room for two 8-byte ticks. If this buffer cannot be made, EndFrame neither resolves
			// nor reads the ticks and the time is -1.
			if (timestamps)
				timestampReadBack = Buffer(D3D12_HEAP_TYPE_READBACK, 2 * sizeof(UINT64), D3D12_RESOURCE_STATE_COPY_DEST);
			return {};
		}

		std::string NameDevice() const
		{
			std::string name = "Direct3D 12 through vkd3d";
			if (!gpu.device)
				return name;
			VkPhysicalDeviceProperties properties{};
			// The adapter's name comes from the Vulkan device beneath vkd3d; without one the name
			// ends at the API.
			if (VkPhysicalDevice physical = vkd3d_get_vk_physical_device(gpu.device))
			{
				vkGetPhysicalDeviceProperties(physical, &properties);
				name += std::string(" on ") + properties.deviceName;
			}
			return name;
		}
	};

	D3D12HostGraphics::D3D12HostGraphics(int w, int h, std::chrono::seconds waitLimit)
		: HostGraphics(RENDERER_D3D12, w, h), objects(std::make_unique<Objects>(waitLimit)), waitSeconds(int(waitLimit.count()))
	{
		Objects &o = *objects;
		failure = o.Open(w, h);
		deviceName = o.NameDevice();
		deviceRecord = o.gpu.device;
		// The queue resets this same list after each run, even when it moves to a new allocator,
		// so the pointer stays good from frame to frame.
		contextRecord = o.gpu.list;
		// The address of the handle, where the Direct3D 11 host passes the view itself. Objects
		// lives on the heap, so the address does not move.
		colourTarget = &o.rtv;
		colour = DescribeHostTexture(o.colour, w, h, int(crossplatform::PixelFormat::RGBA_16_FLOAT), D3D12_RESOURCE_STATE_RENDER_TARGET);
		depth = DescribeHostTexture(o.depth, w, h, int(crossplatform::PixelFormat::D_32_FLOAT), D3D12_RESOURCE_STATE_DEPTH_WRITE);
	}

	D3D12HostGraphics::~D3D12HostGraphics() = default;

	void D3D12HostGraphics::BeginFrame()
	{
		Objects &o = *objects;
		const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
		// No barrier is needed before the clears, since both targets rest in the render-target and
		// depth-write states between frames.
		o.gpu.list->ClearRenderTargetView(o.rtv, black, 0, nullptr);
		o.gpu.list->ClearDepthStencilView(o.dsv, D3D12_CLEAR_FLAG_DEPTH, 0.0f, 0, 0, nullptr);
		// Cleared so that EndFrame reads ticks only when this frame has resolved its own.
		o.timestampsRecorded = false;
		if (o.timestamps)
			o.gpu.list->EndQuery(o.timestamps, D3D12_QUERY_TYPE_TIMESTAMP, 0);
	}

	bool D3D12HostGraphics::EndFrame()
	{
		Objects &o = *objects;
		if (o.timestamps && o.timestampReadBack)
		{
			// Timestamp queries have no Begin, only an end. Resolving both in the same list puts
			// the first tick at byte 0 of the read-back buffer and the second at byte 8.
			o.gpu.list->EndQuery(o.timestamps, D3D12_QUERY_TYPE_TIMESTAMP, 1);
			o.gpu.list->ResolveQueryData(o.timestamps, D3D12_QUERY_TYPE_TIMESTAMP, 0, 2, o.timestampReadBack, 0);
			o.timestampsRecorded = true;
		}
		if (!o.gpu.Execute())
		{
			// The temporary string behind c_str() lives until the whole call ends, so the pointer
			// is still good when fprintf reads it.
			std::fprintf(stderr, "celvane-host: %s\n",
						 o.gpu.IsLost() ? ("the Direct3D 12 frame did not finish within " + std::to_string(waitSeconds) + " s").c_str()
										: "the Direct3D 12 frame's command list did not close");
			// A failed frame adds no entry to finishedGpuMilliseconds.
			return false;
		}
		double gpuMilliseconds = -1.0;
		void *mapped = nullptr;
		const D3D12_RANGE read = {0, 2 * sizeof(UINT64)};
		if (o.timestampsRecorded && SUCCEEDED(o.timestampReadBack->Map(0, &read, &mapped)) && mapped)
		{
			UINT64 ticks[2];
			std::memcpy(ticks, mapped, sizeof(ticks));
			// An empty written range tells the driver that the CPU changed nothing.
			const D3D12_RANGE none = {0, 0};
			o.timestampReadBack->Unmap(0, &none);
			// The ticks are unsigned, so a second tick below the first would wrap to a huge time;
			// such a frame keeps -1. At 1,000,000,000 ticks per second, 3,500,000 ticks give 3.5
			// ms.
			if (ticks[1] >= ticks[0])
				gpuMilliseconds = double(ticks[1] - ticks[0]) * 1e3 / double(o.timestampFrequency);
		}
		finishedGpuMilliseconds.push_back(gpuMilliseconds);
		return true;
	}

	std::vector<float> D3D12HostGraphics::ReadColour()
	{
		Objects &o = *objects;
		D3D12_RESOURCE_DESC desc;
		o.colour->GetDesc(&desc);
		D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint;
		UINT64 total = 0;
		// Direct3D 12 wants the rows of a texture copy aligned to 256 bytes: 100 texels of 8 bytes
		// take 800, so the pitch becomes 1024. HalfRowsToFloats is therefore given the footprint's
		// pitch and not the width.
		o.gpu.device->GetCopyableFootprints(&desc, 0, 1, 0, &footprint, nullptr, nullptr, &total);
		ID3D12Resource *readBack = o.Buffer(D3D12_HEAP_TYPE_READBACK, total, D3D12_RESOURCE_STATE_COPY_DEST);
		if (!readBack)
			return {};
		// The barrier names the render-target state as the one before, so the plug-in must leave
		// the colour target in it. The second barrier puts it back for the next frame's clear.
		o.gpu.Transition(o.colour, D3D12_RESOURCE_STATE_RENDER_TARGET, D3D12_RESOURCE_STATE_COPY_SOURCE);
		D3D12_TEXTURE_COPY_LOCATION from = {o.colour, D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX, {}};
		D3D12_TEXTURE_COPY_LOCATION to = {readBack, D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT, {}};
		to.PlacedFootprint = footprint;
		o.gpu.list->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
		o.gpu.Transition(o.colour, D3D12_RESOURCE_STATE_COPY_SOURCE, D3D12_RESOURCE_STATE_RENDER_TARGET);
		std::vector<float> texels;
		void *mapped = nullptr;
		// The buffer is mapped only after Execute has waited for the copy. Execute runs the whole
		// open list, so anything else recorded since the last frame runs with it.
		if (o.gpu.Execute() && SUCCEEDED(readBack->Map(0, nullptr, &mapped)) && mapped)
		{
			texels = HalfRowsToFloats(mapped, footprint.Footprint.RowPitch, GetWidth(), GetHeight());
			const D3D12_RANGE none = {0, 0};
			readBack->Unmap(0, &none);
		}
		readBack->Release();
		return texels;
	}

	std::vector<std::string> D3D12HostGraphics::GetValidationMessages() const { return objects->errors.GetLines(); }

	void D3D12HostGraphics::SubmitBeforeShutDown()
	{
		// The plug-in releases its objects as it shuts down: a frame still
		// running (past the wait limit) must finish first.
		if (IsValid())
			objects->gpu.Execute();
		// Settle returns at once when there is no fence, so a host that never opened passes
		// through. After a lost frame it also brings the queue back into use.
		objects->gpu.Settle();
	}

	void D3D12HostGraphics::DropAfterShutDown()
	{
		// Commands recorded since SubmitBeforeShutDown may name objects the plug-in has released.
		// They are dropped here, because the destructor would otherwise run whatever the open list
		// still holds.
		if (IsValid())
			objects->gpu.Drop();
	}
}

#include "tools/CelvaneHost/D3D11HostGraphics.h"

#include "Platform/CrossPlatform/PixelFormat.h"
#include "Plugins/UE4/PluginRenderInterface/InterfaceCodes.h"
#include "tools/HeadlessHost/ImageFiles.h"

#include <d3d11.h>
#include <d3d11sdklayers.h>
#include <dxgi.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace vanto::host
{
	namespace
	{
		constexpr DXGI_FORMAT kColourFormat = DXGI_FORMAT_R16G16B16A16_FLOAT;
		// Typeless, so that the plug-in can read the depth as R32_FLOAT.
		constexpr DXGI_FORMAT kDepthResourceFormat = DXGI_FORMAT_R32_TYPELESS;
		constexpr DXGI_FORMAT kDepthViewFormat = DXGI_FORMAT_D32_FLOAT;
		constexpr int kColourTexelBytes = 8;
		// A query that has not answered by then never will (a lost device).
		constexpr auto kWaitLimit = std::chrono::seconds(120);

		template <typename T>
		void Release(T *&object)
		{
			if (object)
				object->Release();
			object = nullptr;
		}

		ExternalTexture Describe(ID3D11Texture2D *texture, int width, int height, crossplatform::PixelFormat format)
		{
			ExternalTexture t;
			t.version = 1;
			t.texture = texture;
			t.width = width;
			t.height = height;
			t.pixelFormat = int(format);
			t.stateWord = 0;
			return t;
		}

		std::string Narrow(const wchar_t *text)
		{
			const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
			if (length <= 1)
				return {};
			std::string narrow(size_t(length), '\0');
			WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), length, nullptr, nullptr);
			narrow.resize(size_t(length - 1));
			return narrow;
		}
	}

	struct D3D11HostGraphics::Objects
	{
		ID3D11Device *device = nullptr;
		ID3D11DeviceContext *context = nullptr;
		ID3D11InfoQueue *infoQueue = nullptr;
		ID3D11Texture2D *colour = nullptr;
		ID3D11Texture2D *depth = nullptr;
		ID3D11RenderTargetView *rtv = nullptr;
		ID3D11DepthStencilView *dsv = nullptr;
		ID3D11Query *disjoint = nullptr;
		ID3D11Query *timestamps[2] = {};
		std::vector<std::string> messages;

		~Objects()
		{
			if (context)
			{
				context->ClearState();
				context->Flush();
			}
			for (ID3D11Query *&q : timestamps)
				Release(q);
			Release(disjoint);
			Release(dsv);
			Release(rtv);
			Release(depth);
			Release(colour);
			Release(infoQueue);
			Release(context);
			Release(device);
		}

		ID3D11Texture2D *Target(int width, int height, DXGI_FORMAT format, UINT bindFlags)
		{
			D3D11_TEXTURE2D_DESC desc = {};
			desc.Width = UINT(width);
			desc.Height = UINT(height);
			desc.MipLevels = 1;
			desc.ArraySize = 1;
			desc.Format = format;
			desc.SampleDesc.Count = 1;
			desc.Usage = D3D11_USAGE_DEFAULT;
			desc.BindFlags = bindFlags;
			ID3D11Texture2D *texture = nullptr;
			if (FAILED(device->CreateTexture2D(&desc, nullptr, &texture)))
				return nullptr;
			return texture;
		}

		// Waits for a query's answer; false when it gives none in time.
		bool Wait(ID3D11Asynchronous *query, void *data, UINT size)
		{
			const auto end = std::chrono::steady_clock::now() + kWaitLimit;
			for (;;)
			{
				const HRESULT hr = context->GetData(query, data, size, 0);
				if (hr == S_OK)
					return true;
				if (FAILED(hr) || std::chrono::steady_clock::now() > end)
					return false;
				std::this_thread::sleep_for(std::chrono::microseconds(200));
			}
		}

		// Waits for everything recorded so far.
		bool Finish()
		{
			D3D11_QUERY_DESC desc = {D3D11_QUERY_EVENT, 0};
			ID3D11Query *event = nullptr;
			if (FAILED(device->CreateQuery(&desc, &event)))
				return false;
			context->End(event);
			context->Flush();
			BOOL done = FALSE;
			const bool answered = Wait(event, &done, sizeof(done));
			event->Release();
			return answered && device->GetDeviceRemovedReason() == S_OK;
		}

		// Moves the debug layer's stored messages into the list.
		void CollectMessages()
		{
			if (!infoQueue)
				return;
			const UINT64 count = infoQueue->GetNumStoredMessages();
			for (UINT64 i = 0; i < count; ++i)
			{
				SIZE_T bytes = 0;
				if (FAILED(infoQueue->GetMessage(i, nullptr, &bytes)) || bytes < sizeof(D3D11_MESSAGE))
					continue;
				std::vector<unsigned char> storage(bytes);
				auto *message = reinterpret_cast<D3D11_MESSAGE *>(storage.data());
				if (SUCCEEDED(infoQueue->GetMessage(i, message, &bytes)) && message->Severity <= D3D11_MESSAGE_SEVERITY_WARNING)
					messages.emplace_back(message->pDescription, message->DescriptionByteLength ? message->DescriptionByteLength - 1 : 0);
			}
			infoQueue->ClearStoredMessages();
		}
	};

	D3D11HostGraphics::D3D11HostGraphics(int w, int h, bool save, bool debugLayer)
		: width(w), height(h), saveState(save), objects(std::make_unique<Objects>())
	{
		Objects &o = *objects;
		const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0};
		// Without the debug layer installed a debug device is refused: then without it.
		HRESULT hr = E_FAIL;
		if (debugLayer)
			hr = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_DEBUG, levels, 2, D3D11_SDK_VERSION, &o.device,
								   nullptr, &o.context);
		if (FAILED(hr))
			hr = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels, 2, D3D11_SDK_VERSION, &o.device, nullptr, &o.context);
		if (FAILED(hr) || !o.device || !o.context)
		{
			failure = "D3D11CreateDevice made no hardware device (" + std::to_string(unsigned(hr)) + ")";
			Release(o.context);
			Release(o.device);
			return;
		}
		if (debugLayer && SUCCEEDED(o.device->QueryInterface(__uuidof(ID3D11InfoQueue), reinterpret_cast<void **>(&o.infoQueue))))
			o.infoQueue->SetMessageCountLimit(UINT64(-1));
		o.colour = o.Target(width, height, kColourFormat, D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_UNORDERED_ACCESS);
		o.depth = o.Target(width, height, kDepthResourceFormat, D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE);
		if (!o.colour || !o.depth)
		{
			failure = "no device memory for the " + std::to_string(width) + "x" + std::to_string(height) + " targets";
			Release(o.context);
			return;
		}
		D3D11_RENDER_TARGET_VIEW_DESC rtvDesc = {};
		rtvDesc.Format = kColourFormat;
		rtvDesc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
		D3D11_DEPTH_STENCIL_VIEW_DESC dsvDesc = {};
		dsvDesc.Format = kDepthViewFormat;
		dsvDesc.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
		if (FAILED(o.device->CreateRenderTargetView(o.colour, &rtvDesc, &o.rtv)) ||
			FAILED(o.device->CreateDepthStencilView(o.depth, &dsvDesc, &o.dsv)))
		{
			failure = "no render-target or depth-stencil view of the targets";
			Release(o.context);
			return;
		}
		const D3D11_QUERY_DESC disjoint = {D3D11_QUERY_TIMESTAMP_DISJOINT, 0};
		const D3D11_QUERY_DESC timestamp = {D3D11_QUERY_TIMESTAMP, 0};
		if (FAILED(o.device->CreateQuery(&disjoint, &o.disjoint)) || FAILED(o.device->CreateQuery(&timestamp, &o.timestamps[0])) ||
			FAILED(o.device->CreateQuery(&timestamp, &o.timestamps[1])))
		{
			Release(o.disjoint);
			Release(o.timestamps[0]);
			Release(o.timestamps[1]);
		}
	}

	D3D11HostGraphics::~D3D11HostGraphics() = default;

	bool D3D11HostGraphics::IsValid() const { return objects->context != nullptr; }

	const std::string &D3D11HostGraphics::GetFailure() const { return failure; }

	std::string D3D11HostGraphics::GetDeviceName() const
	{
		std::string name = "Direct3D 11";
		IDXGIDevice *dxgi = nullptr;
		if (!objects->device || FAILED(objects->device->QueryInterface(__uuidof(IDXGIDevice), reinterpret_cast<void **>(&dxgi))))
			return name;
		IDXGIAdapter *adapter = nullptr;
		DXGI_ADAPTER_DESC desc = {};
		if (SUCCEEDED(dxgi->GetAdapter(&adapter)) && SUCCEEDED(adapter->GetDesc(&desc)))
			name += " on " + Narrow(desc.Description);
		Release(adapter);
		Release(dxgi);
		return name + (saveState ? "" : ", the host's state not saved");
	}

	int D3D11HostGraphics::GetRendererType() const { return saveState ? RENDERER_D3D11 : RENDERER_D3D11_NO_STATE_SAVE; }

	void *D3D11HostGraphics::GetDeviceRecord() { return objects->device; }

	void *D3D11HostGraphics::GetContextRecord() { return objects->context; }

	void *D3D11HostGraphics::GetColourTarget() { return objects->rtv; }

	bool D3D11HostGraphics::HasDebugLayer() const { return objects->infoQueue != nullptr; }

	void D3D11HostGraphics::BeginFrame()
	{
		Objects &o = *objects;
		const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
		o.context->ClearRenderTargetView(o.rtv, black);
		o.context->ClearDepthStencilView(o.dsv, D3D11_CLEAR_DEPTH, 0.0f, 0);
		if (o.disjoint)
		{
			o.context->Begin(o.disjoint);
			o.context->End(o.timestamps[0]);
		}
	}

	bool D3D11HostGraphics::EndFrame()
	{
		Objects &o = *objects;
		lastGpuMilliseconds = -1.0;
		if (o.disjoint)
		{
			o.context->End(o.timestamps[1]);
			o.context->End(o.disjoint);
		}
		o.context->Flush();
		if (o.disjoint)
		{
			D3D11_QUERY_DATA_TIMESTAMP_DISJOINT clock = {};
			UINT64 ticks[2] = {};
			if (o.Wait(o.disjoint, &clock, sizeof(clock)) && o.Wait(o.timestamps[0], &ticks[0], sizeof(UINT64)) &&
				o.Wait(o.timestamps[1], &ticks[1], sizeof(UINT64)) && !clock.Disjoint && clock.Frequency && ticks[1] >= ticks[0])
				lastGpuMilliseconds = double(ticks[1] - ticks[0]) * 1e3 / double(clock.Frequency);
		}
		const bool finished = o.Finish();
		o.CollectMessages();
		return finished;
	}

	ExternalTexture D3D11HostGraphics::DescribeColour() const
	{
		return Describe(objects->colour, width, height, crossplatform::PixelFormat::RGBA_16_FLOAT);
	}

	ExternalTexture D3D11HostGraphics::DescribeDepth() const
	{
		return Describe(objects->depth, width, height, crossplatform::PixelFormat::D_32_FLOAT);
	}

	std::vector<float> D3D11HostGraphics::ReadColour()
	{
		Objects &o = *objects;
		D3D11_TEXTURE2D_DESC desc = {};
		o.colour->GetDesc(&desc);
		desc.Usage = D3D11_USAGE_STAGING;
		desc.BindFlags = 0;
		desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
		desc.MiscFlags = 0;
		ID3D11Texture2D *staging = nullptr;
		if (FAILED(o.device->CreateTexture2D(&desc, nullptr, &staging)))
			return {};
		o.context->CopyResource(staging, o.colour);
		std::vector<unsigned char> bytes;
		D3D11_MAPPED_SUBRESOURCE mapped = {};
		if (SUCCEEDED(o.context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped)) && mapped.pData)
		{
			const size_t row = size_t(width) * kColourTexelBytes;
			bytes.resize(row * size_t(height));
			for (int y = 0; y < height; ++y)
				std::memcpy(bytes.data() + size_t(y) * row, static_cast<const unsigned char *>(mapped.pData) + size_t(y) * mapped.RowPitch, row);
			o.context->Unmap(staging, 0);
		}
		staging->Release();
		o.CollectMessages();
		return vulkan::HalfTexelsToFloats(bytes);
	}

	std::vector<std::string> D3D11HostGraphics::GetValidationMessages() const
	{
		objects->CollectMessages();
		return objects->messages;
	}
}

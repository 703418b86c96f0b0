/*
 * Runs the host's frames on a Direct3D 11 hardware device and reads the result back as floats. The
 * constructor has Objects open the device and targets, then copies the raw pointers into the
 * records meant for the plug-in, while Objects keeps the ownership. BeginFrame clears the targets
 * and starts the clock, the plug-in records on the same immediate context, and EndFrame stops the
 * clock and waits for the GPU. A failed Open leaves no context, so no frame may be begun on such a
 * host.
 */
#include "tools/CelvaneHost/D3D11HostGraphics.h"

#include "Platform/CrossPlatform/PixelFormat.h"
#include "Platform/Direct3D11/D3D11Api.h"
#include "Platform/Direct3D11/TextureDescs.h"
#include "Plugins/UE4/PluginRenderInterface/InterfaceCodes.h"
#include "tools/CelvaneHost/DxgiTargetFormats.h"
#include "tools/CelvaneHost/HalfRows.h"
#include "tools/CelvaneHost/PollUntil.h"

#include <d3d11sdklayers.h>
#include <dxgi.h>

#include <chrono>
#include <string>

namespace vanto::host
{
	namespace
	{
		// The length counts the terminating null: "GPU" gives 4 and is cut back to 3 characters at
		// the end. A length of 1 is an empty text and 0 a failed conversion; both return an empty
		// string.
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
			// Direct3D 11 defers destruction, so clearing the bindings and flushing lets the
			// objects released below really go. The context is null here when Open failed.
			if (context)
			{
				context->ClearState();
				context->Flush();
			}
			for (ID3D11Query *&q : timestamps)
				dx11::SafeRelease(q);
			dx11::SafeRelease(disjoint);
			dx11::SafeRelease(dsv);
			dx11::SafeRelease(rtv);
			dx11::SafeRelease(depth);
			dx11::SafeRelease(colour);
			dx11::SafeRelease(infoQueue);
			dx11::SafeRelease(context);
			dx11::SafeRelease(device);
		}

		ID3D11Texture2D *Target(int width, int height, DXGI_FORMAT format, UINT bindFlags)
		{
			const D3D11_TEXTURE2D_DESC desc = dx11::Texture2DDesc(width, height, format, bindFlags);
			ID3D11Texture2D *texture = nullptr;
			if (FAILED(device->CreateTexture2D(&desc, nullptr, &texture)))
				return nullptr;
			return texture;
		}

		// Waits for a query's answer; false when it gives none in time.
		bool Wait(ID3D11Asynchronous *query, void *data, UINT size)
		{
			return PollUntil(kHostWaitLimit, std::chrono::microseconds(200),
							 [&]
							 {
								 // An unfinished query answers S_FALSE, which is a success code,
								 // so only an exact S_OK counts as ready and other successes mean
								 // polling again.
								 const HRESULT hr = context->GetData(query, data, size, 0);
								 return hr == S_OK ? PollAnswer::Ready : FAILED(hr) ? PollAnswer::Failed : PollAnswer::Pending;
							 });
		}

		// Waits for everything recorded so far.
		bool Finish()
		{
			D3D11_QUERY_DESC desc = {D3D11_QUERY_EVENT, 0};
			ID3D11Query *event = nullptr;
			if (FAILED(device->CreateQuery(&desc, &event)))
				return false;
			// An event query has no Begin: its End marks a point in the command stream, and it
			// answers once the GPU has passed that point. The flush sends the commands off so that
			// the wait can end.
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
				// Each message is fetched twice, first for its size alone, because the structure
				// and the text it points to share one block of varying length.
				SIZE_T bytes = 0;
				if (FAILED(infoQueue->GetMessage(i, nullptr, &bytes)) || bytes < sizeof(D3D11_MESSAGE))
					continue;
				std::vector<unsigned char> storage(bytes);
				auto *message = reinterpret_cast<D3D11_MESSAGE *>(storage.data());
				// Lower severity values are graver, so this keeps corruption, errors and warnings
				// and leaves out info and plain messages. The description's length includes its
				// null, hence the one taken off.
				if (SUCCEEDED(infoQueue->GetMessage(i, message, &bytes)) && message->Severity <= D3D11_MESSAGE_SEVERITY_WARNING)
					messages.emplace_back(message->pDescription, message->DescriptionByteLength ? message->DescriptionByteLength - 1 : 0);
			}
			// Without this the next call would add the same messages again.
			infoQueue->ClearStoredMessages();
		}

		// Makes the device and the targets; what failed, or empty. Without the
		// targets the context is released: nothing is recorded on such a host.
		std::string Open(int width, int height, bool debugLayer)
		{
			const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0};
			// Without the debug layer installed a debug device is refused: then without it.
			HRESULT hr = E_FAIL;
			if (debugLayer)
				hr = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_DEBUG, levels, 2, D3D11_SDK_VERSION, &device,
									   nullptr, &context);
			if (FAILED(hr))
				hr = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels, 2, D3D11_SDK_VERSION, &device, nullptr, &context);
			if (FAILED(hr) || !device || !context)
			{
				dx11::SafeRelease(context);
				dx11::SafeRelease(device);
				return "D3D11CreateDevice made no hardware device (" + std::to_string(unsigned(hr)) + ")";
			}
			// The info queue stores a limited number of messages by default; the largest value
			// lifts that limit, so that a long frame loses none before CollectMessages runs.
			if (debugLayer && SUCCEEDED(device->QueryInterface(__uuidof(ID3D11InfoQueue), reinterpret_cast<void **>(&infoQueue))))
				infoQueue->SetMessageCountLimit(UINT64(-1));
			colour = Target(width, height, kHostColourFormat, D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_UNORDERED_ACCESS);
			depth = Target(width, height, kHostDepthResourceFormat, D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE);
			if (!colour || !depth)
			{
				// The device is kept, so NameDevice can still say which adapter had no room; the
				// destructor releases it and whichever target was made.
				dx11::SafeRelease(context);
				return "no device memory for the " + std::to_string(width) + "x" + std::to_string(height) + " targets";
			}
			// Both views state their formats because the depth texture is typeless and a
			// depth-stencil view needs a typed one.
			D3D11_RENDER_TARGET_VIEW_DESC rtvDesc = {};
			rtvDesc.Format = kHostColourFormat;
			rtvDesc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
			D3D11_DEPTH_STENCIL_VIEW_DESC dsvDesc = {};
			dsvDesc.Format = kHostDepthViewFormat;
			dsvDesc.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
			if (FAILED(device->CreateRenderTargetView(colour, &rtvDesc, &rtv)) || FAILED(device->CreateDepthStencilView(depth, &dsvDesc, &dsv)))
			{
				dx11::SafeRelease(context);
				return "no render-target or depth-stencil view of the targets";
			}
			const D3D11_QUERY_DESC clock = {D3D11_QUERY_TIMESTAMP_DISJOINT, 0};
			const D3D11_QUERY_DESC timestamp = {D3D11_QUERY_TIMESTAMP, 0};
			if (FAILED(device->CreateQuery(&clock, &disjoint)) || FAILED(device->CreateQuery(&timestamp, &timestamps[0])) ||
				FAILED(device->CreateQuery(&timestamp, &timestamps[1])))
			{
				// The three queries stand or fall together: BeginFrame and EndFrame test only
				// disjoint, and take it to mean that both timestamps exist. A host without them
				// still draws, with its frames untimed.
				dx11::SafeRelease(disjoint);
				dx11::SafeRelease(timestamps[0]);
				dx11::SafeRelease(timestamps[1]);
			}
			return {};
		}

		std::string NameDevice(bool saveState) const
		{
			std::string name = "Direct3D 11";
			IDXGIDevice *dxgi = nullptr;
			// Without a device or its DXGI side the name stays the bare API's, with no adapter and
			// no note on state saving.
			if (!device || FAILED(device->QueryInterface(__uuidof(IDXGIDevice), reinterpret_cast<void **>(&dxgi))))
				return name;
			IDXGIAdapter *adapter = nullptr;
			DXGI_ADAPTER_DESC desc = {};
			if (SUCCEEDED(dxgi->GetAdapter(&adapter)) && SUCCEEDED(adapter->GetDesc(&desc)))
				name += " on " + Narrow(desc.Description);
			dx11::SafeRelease(adapter);
			dx11::SafeRelease(dxgi);
			return name + (saveState ? "" : ", the host's state not saved");
		}
	};

	D3D11HostGraphics::D3D11HostGraphics(int w, int h, bool saveState, bool debugLayer)
		: HostGraphics(saveState ? RENDERER_D3D11 : RENDERER_D3D11_NO_STATE_SAVE, w, h), objects(std::make_unique<Objects>())
	{
		Objects &o = *objects;
		failure = o.Open(w, h, debugLayer);
		deviceName = o.NameDevice(saveState);
		// These are borrowed pointers, valid as long as objects lives. After a failed Open the
		// context is null, and so is the view.
		deviceRecord = o.device;
		contextRecord = o.context;
		// The colour target's render-target view.
		colourTarget = o.rtv;
		colour = DescribeHostTexture(o.colour, w, h, int(crossplatform::PixelFormat::RGBA_16_FLOAT), 0);
		depth = DescribeHostTexture(o.depth, w, h, int(crossplatform::PixelFormat::D_32_FLOAT), 0);
	}

	D3D11HostGraphics::~D3D11HostGraphics() = default;

	// False also when the layer was asked for but Open fell back to a plain device, which offers
	// no info queue.
	bool D3D11HostGraphics::HasDebugLayer() const { return objects->infoQueue != nullptr; }

	void D3D11HostGraphics::BeginFrame()
	{
		Objects &o = *objects;
		const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
		o.context->ClearRenderTargetView(o.rtv, black);
		// Depth is cleared to 0 because the host's depth is reversed, with 0 the farthest value.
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
		double gpuMilliseconds = -1.0;
		if (o.disjoint)
		{
			// The second timestamp must come before the disjoint query ends, since the clock's
			// frequency holds only for ticks taken inside that bracket.
			o.context->End(o.timestamps[1]);
			o.context->End(o.disjoint);
		}
		o.context->Flush();
		if (o.disjoint)
		{
			D3D11_QUERY_DATA_TIMESTAMP_DISJOINT clock = {};
			UINT64 ticks[2] = {};
			// A disjoint clock changed its rate mid-frame, which makes the ticks useless, so the
			// time stays at -1. Otherwise 50,000 ticks at 25,000,000 per second give 50,000 * 1000
			// / 25,000,000 = 2 ms.
			if (o.Wait(o.disjoint, &clock, sizeof(clock)) && o.Wait(o.timestamps[0], &ticks[0], sizeof(UINT64)) &&
				o.Wait(o.timestamps[1], &ticks[1], sizeof(UINT64)) && !clock.Disjoint && clock.Frequency && ticks[1] >= ticks[0])
				gpuMilliseconds = double(ticks[1] - ticks[0]) * 1e3 / double(clock.Frequency);
		}
		// An untimed frame adds its -1 too, so the list keeps one entry for each EndFrame.
		finishedGpuMilliseconds.push_back(gpuMilliseconds);
		const bool finished = o.Finish();
		o.CollectMessages();
		return finished;
	}

	std::vector<float> D3D11HostGraphics::ReadColour()
	{
		Objects &o = *objects;
		D3D11_TEXTURE2D_DESC desc = {};
		o.colour->GetDesc(&desc);
		desc = dx11::ReadBackDesc(desc);
		ID3D11Texture2D *staging = nullptr;
		if (FAILED(o.device->CreateTexture2D(&desc, nullptr, &staging)))
			return {};
		// The target itself cannot be mapped, so its texels go through a staging copy. Map, called
		// without the do-not-wait flag, blocks until that copy is done, so no Finish is needed.
		o.context->CopyResource(staging, o.colour);
		std::vector<float> texels;
		D3D11_MAPPED_SUBRESOURCE mapped = {};
		if (SUCCEEDED(o.context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped)) && mapped.pData)
		{
			// The driver chooses the row pitch: 100 texels of 8 bytes fill 800 bytes, but the next
			// row may start later than that.
			texels = HalfRowsToFloats(mapped.pData, mapped.RowPitch, GetWidth(), GetHeight());
			o.context->Unmap(staging, 0);
		}
		staging->Release();
		o.CollectMessages();
		return texels;
	}

	std::vector<std::string> D3D11HostGraphics::GetValidationMessages() const
	{
		// Picks up what the layer has said since the last frame or read-back; the list grows over
		// the host's life and is returned whole.
		objects->CollectMessages();
		return objects->messages;
	}
}

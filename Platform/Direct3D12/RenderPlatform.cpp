/*
 * Records draws and dispatches on the host's command list and owns what they share: descriptor
 * heaps, null views, placeholder textures, the root signature, queued barriers and objects waiting
 * for release. RestoreDeviceObjects builds these for a device. Each draw then takes its context's
 * list and goes through ApplyContextState, which applies the pass, turns to the next frame's heaps
 * when the frame number changes, binds the descriptor tables and flushes the barriers. The list,
 * the barrier queue and the render state overrides are plain members shared by all contexts, so
 * recording has to stay on one thread at a time.
 */
#include "Platform/Direct3D12/RenderPlatform.h"
#include "Platform/Direct3D12/Buffer.h"
#include "Platform/Direct3D12/Conversions.h"
#include "Platform/Direct3D12/D3DX12.h"
#include "Platform/Direct3D12/Effect.h"
#include "Platform/Direct3D12/EffectPass.h"
#include "Platform/Direct3D12/Framebuffer.h"
#include "Platform/Direct3D12/Layout.h"
#include "Platform/Direct3D12/PlatformConstantBuffer.h"
#include "Platform/Direct3D12/PlatformStructuredBuffer.h"
#include "Platform/Direct3D12/Query.h"
#include "Platform/Direct3D12/RenderState.h"
#include "Platform/Direct3D12/RootSignature.h"
#include "Platform/Direct3D12/SamplerState.h"
#include "Platform/Direct3D12/Shader.h"
#include "Platform/Direct3D12/Texture.h"
#include "Platform/Direct3D12/VideoMemoryBooking.h"

#include "Base/FileLoader.h"
#include "Base/Reports.h"
#include "Platform/CrossPlatform/EffectPass.h"
#include "Platform/CrossPlatform/ProjectionAnalysis.h"
#include "Platform/CrossPlatform/Texture.h"
#include "Platform/Dxgi/D3DDescriptions.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cstring>

namespace vanto::dx12
{
	using namespace crossplatform;

	namespace
	{
		// Enough for a whole frame: draws write one after another into the heap, which is rewound
		// only when its turn comes again.
		constexpr int kFrameHeapDescriptors = 100000;
		// Direct3D 12 allows no more than 2048 samplers in a heap that shaders can see.
		constexpr int kFrameSamplerDescriptors = 2048;
		// The dummy sampler takes the first of these, which leaves 63 for sampler states.
		constexpr int kSamplerHeapDescriptors = 64;
		constexpr int kTargetHeapDescriptors = 32;
		constexpr int kNullHeapDescriptors = 16;
		// The largest constant buffer a shader can declare.
		constexpr UINT kZeroConstantBytes = D3D12_REQ_CONSTANT_BUFFER_ELEMENT_COUNT * 16;
		constexpr int kBarrierGrowth = 16;
		// The shader numbers HasShader is asked with; if that numbering changes, these must
		// follow.
		constexpr int kVertexShader = 0;
		constexpr int kComputeShader = 5;
	}

	// Tier 3, and whatever else is not 1 or 2, takes the default row and keeps its own number in
	// the result.
	ResourceBindingLimits GetBindingLimitsOfTier(int tier)
	{
		// A large plain number lets callers compare against a limit with no special case for an
		// unlimited one.
		constexpr int kUnbounded = 1000000;
		switch (tier)
		{
		case 1:
			return {1, kUnbounded, 14, 128, 8, 16};
		case 2:
			return {2, kUnbounded, 14, kUnbounded, 64, kUnbounded};
		default:
			return {tier, kUnbounded, kUnbounded, kUnbounded, kUnbounded, kUnbounded};
		}
	}

	// The base makes the GPU profiler.
	RenderPlatform::RenderPlatform() : pendingBarriers(size_t(barrierCapacity)) {}

	RenderPlatform::~RenderPlatform()
	{
		// ReleaseDeviceObjects only defers its releases, so the list has to be emptied after it,
		// not before.
		InvalidateDeviceObjects();
		ReleaseDeviceObjects();
		// What is still waiting goes now: nothing of ours runs on the GPU once
		// the platform itself is gone.
		for (auto &entry : releaseList)
			if (entry.second.second)
				entry.second.second->Release();
		releaseList.clear();
	}

	// Draws and state changes start here, so that FlushBarriers, which has no context to ask,
	// writes to the same list as they do. A null list is kept as null, and the code that records
	// tests for it.
	void RenderPlatform::TakeCommandList(DeviceContext &deviceContext)
	{
		commandList = static_cast<ID3D12GraphicsCommandList *>(deviceContext.platform_context);
		immediateContext.platform_context = commandList;
	}

	// Sets the command list only; the device comes through RestoreDeviceObjects, which reads the
	// list back from immediateContext.
	void RenderPlatform::SetD3D12Device(ID3D12GraphicsCommandList *list)
	{
		commandList = list;
		immediateContext.platform_context = list;
		immediateContext.renderPlatform = this;
	}

	void RenderPlatform::ReleaseDeviceObjects()
	{
		for (int i = 0; i < kFrameCount; ++i)
		{
			frameHeaps[i].Release(this);
			frameOverrideSamplerHeaps[i].Release(this);
		}
		samplerHeap.Release(this);
		renderTargetHeap.Release(this);
		depthStencilHeap.Release(this);
		nullHeap.Release(this);
		// Draws already recorded may still use the signature, so it waits on the release list, as
		// does the zero buffer.
		if (rootSignature)
			DeferRelease(rootSignature, "GraphicsRootSignature");
		rootSignature = nullptr;
		if (zeroConstants)
			DeferRelease(zeroConstants, "ZeroConstants");
		zeroConstants = nullptr;
		delete dummy2D;
		delete dummy3D;
		delete dummyCube;
		dummy2D = dummy3D = dummyCube = nullptr;
	}

	// The order of the steps matters: the heaps come before the null views and the dummy sampler
	// that are placed in them, and the base class is restored and the shaders rebuilt once the
	// platform's own objects exist.
	void RenderPlatform::RestoreDeviceObjects(void *d)
	{
		currentInputLayout = nullptr;
		auto *newDevice = static_cast<ID3D12Device *>(d);
		if (!newDevice || newDevice == device)
		{
			// Nothing is made without a device, nor made again for the same one.
			if (!newDevice)
				VANTO_WARN_ONCE << "Direct3D 12 platform restored without a device: nothing is made" << std::endl;
			return;
		}
		// What was made on another device goes before anything is made on this one.
		if (device)
		{
			InvalidateDeviceObjects();
			ReleaseDeviceObjects();
		}
		device = newDevice;
		commandList = static_cast<ID3D12GraphicsCommandList *>(immediateContext.platform_context);

		defaultBlendDesc = DefaultBlendDesc();
		defaultRasterizerDesc = DefaultRasterizerDesc(false);
		defaultDepthStencilDesc = DefaultDepthStencilDesc();

		D3D12_FEATURE_DATA_D3D12_OPTIONS options = {};
		// The lowest tier stands if the device does not answer.
		int tier = 1;
		if (SUCCEEDED(device->CheckFeatureSupport(D3D12_FEATURE_D3D12_OPTIONS, &options, sizeof(options))))
			tier = int(options.ResourceBindingTier);
		bindingLimits = GetBindingLimitsOfTier(tier);

		CreateHeaps();

		// The name has no dot, so CreateTexture looks for no file; the size and format are given
		// right after.
		dummy2D = CreateTexture("Dummy2D");
		if (dummy2D)
			dummy2D->ensureTexture2DSizeAndFormat(this, 1, 1, PixelFormat::RGBA_8_UNORM, true, false, false, 1, 0, false, vec4(0.5f, 0.5f, 0.2f, 1.0f),
												  1.0f, 0);
		dummy3D = CreateTexture("Dummy3D");
		if (dummy3D)
			dummy3D->ensureTexture3DSizeAndFormat(this, 1, 1, 1, PixelFormat::RGBA_8_UNORM, true, 1, false);

		// Cubemap slots with nothing assigned read a cube: a view of another
		// shape there is refused by the device.
		dummyCube = CreateTexture("DummyCube");
		if (dummyCube)
			dummyCube->ensureTextureArraySizeAndFormat(this, 1, 1, 1, 1, PixelFormat::RGBA_8_UNORM, false, false, true);

		// Writing texels takes a device context, which this function is not given, so StartRender
		// does it.
		dummyTexelsPending = true;

		CreateNullDescriptors();
		ReadTimestampFrequency();
		LoadRootSignature();

		crossplatform::RenderPlatform::RestoreDeviceObjects(d);
		RecompileShaders();
	}

	void RenderPlatform::CreateHeaps()
	{
		// Each frame index has its own pair of heaps, so a new frame does not overwrite
		// descriptors the GPU may still be reading for the one before.
		for (int i = 0; i < kFrameCount; ++i)
		{
			frameHeaps[i].Restore(this, kFrameHeapDescriptors, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, "FrameHeap", true);
			frameOverrideSamplerHeaps[i].Restore(this, kFrameSamplerDescriptors, D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER, "FrameOverrideSamplerHeap",
												 true);
		}
		// Unlike the frame heaps, these are not bound for shaders: descriptors are made here on
		// the CPU side and copied from here, or name render targets and depth buffers.
		samplerHeap.Restore(this, kSamplerHeapDescriptors, D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER, "SamplerHeap", false);
		renderTargetHeap.Restore(this, kTargetHeapDescriptors, D3D12_DESCRIPTOR_HEAP_TYPE_RTV, "RenderTargetsHeap", false);
		depthStencilHeap.Restore(this, kTargetHeapDescriptors, D3D12_DESCRIPTOR_HEAP_TYPE_DSV, "DepthStencilsHeap", false);
		nullHeap.Restore(this, kNullHeapDescriptors, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, "NullHeap", false);
	}

	void RenderPlatform::CreateNullDescriptors()
	{
		if (!nullHeap.GetHeap() || !samplerHeap.GetHeap())
			return;
		// The null constant-buffer view reads zeros from a buffer of its own: a
		// view of no buffer is left empty by vkd3d, and a shader that declares
		// the block (set or not) then read through nothing and crashed the device.
		nullCbv = nullHeap.GetCpuHandle();
		D3D12_CONSTANT_BUFFER_VIEW_DESC cbv = {};
		const CD3DX12_HEAP_PROPERTIES upload(D3D12_HEAP_TYPE_UPLOAD);
		const CD3DX12_RESOURCE_DESC zerosDesc = CD3DX12_RESOURCE_DESC::Buffer(kZeroConstantBytes);
		if (VANTO_D3D12_SUCCEEDED(device->CreateCommittedResource(&upload, D3D12_HEAP_FLAG_NONE, &zerosDesc, D3D12_RESOURCE_STATE_GENERIC_READ,
																  nullptr, IID_ID3D12Resource, reinterpret_cast<void **>(&zeroConstants))))
		{
			SetDebugName(zeroConstants, "ZeroConstants");
			BookVideoMemory(device, zeroConstants, GetMemoryInterface(), "ZeroConstants");
			void *mapped = nullptr;
			const CD3DX12_RANGE nothing(0, 0);
			if (SUCCEEDED(zeroConstants->Map(0, &nothing, &mapped)) && mapped)
			{
				std::memset(mapped, 0, kZeroConstantBytes);
				zeroConstants->Unmap(0, nullptr);
			}
			cbv.BufferLocation = zeroConstants->GetGPUVirtualAddress();
			// 4096 registers of 16 bytes are 65536 bytes, a multiple of 256 as a constant buffer
			// view demands.
			cbv.SizeInBytes = kZeroConstantBytes;
		}
		else
			zeroConstants = nullptr;
		device->CreateConstantBufferView(&cbv, nullCbv);
		nullHeap.Offset(1);

		nullSrv = nullHeap.GetCpuHandle();
		D3D12_SHADER_RESOURCE_VIEW_DESC srv = {};
		// With no resource to take a shape from, the description alone must say what kind of view
		// this is. Reads through a null view give zero.
		srv.Format = DXGI_FORMAT_UNKNOWN;
		srv.ViewDimension = D3D12_SRV_DIMENSION_BUFFER;
		srv.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
		srv.Buffer.NumElements = 1;
		srv.Buffer.StructureByteStride = 1;
		device->CreateShaderResourceView(nullptr, &srv, nullSrv);
		nullHeap.Offset(1);

		nullUav = nullHeap.GetCpuHandle();
		// A null view of this kind reads as zero and discards writes, so a slot the pass leaves
		// unset does no harm to other memory.
		D3D12_UNORDERED_ACCESS_VIEW_DESC uav = {};
		uav.Format = DXGI_FORMAT_UNKNOWN;
		uav.ViewDimension = D3D12_UAV_DIMENSION_BUFFER;
		uav.Buffer.NumElements = 1;
		uav.Buffer.StructureByteStride = 1;
		device->CreateUnorderedAccessView(nullptr, nullptr, &uav, nullUav);
		nullHeap.Offset(1);

		// CreateSamplerState hands out this same handle once the heap is full. The sampler's
		// MinLOD and MaxLOD stay zero, so it reads only the top mip.
		dummySampler = samplerHeap.GetCpuHandle();
		D3D12_SAMPLER_DESC sampler = {};
		sampler.Filter = D3D12_FILTER_MIN_MAG_MIP_POINT;
		sampler.AddressU = sampler.AddressV = sampler.AddressW = D3D12_TEXTURE_ADDRESS_MODE_CLAMP;
		device->CreateSampler(&sampler, dummySampler);
		samplerHeap.Offset(1);
	}

	void RenderPlatform::ReadTimestampFrequency()
	{
		// A direct queue made only to ask the frequency.
		const D3D12_COMMAND_QUEUE_DESC desc = {};
		ID3D12CommandQueue *queue = nullptr;
		if (!VANTO_D3D12_SUCCEEDED(device->CreateCommandQueue(&desc, IID_ID3D12CommandQueue, reinterpret_cast<void **>(&queue))) || !queue)
			return;
		UINT64 frequency = 0;
		// On failure the earlier value stays.
		if (VANTO_D3D12_SUCCEEDED(queue->GetTimestampFrequency(&frequency)))
			timestampFrequency = frequency;
		queue->Release();
	}

	void RenderPlatform::LoadRootSignature()
	{
		base::FileLoader *loader = base::GetFileLoader();
		const std::string path = std::string(GetShaderBinaryPath()) + "//" + kRootSignatureFile;
		void *contents = nullptr;
		unsigned bytes = 0;
		loader->ReadFileContents(&contents, &bytes, path.c_str(), false);
		if (!contents || bytes == 0)
		{
			VANTO_WARN << "Could not load the RootSignature blob.\n" << std::flush;
			// The loader may give a pointer along with a size of zero, so this path frees the
			// contents too.
			if (contents)
				loader->FreeFileContents(contents);
			// rootSignature stays null, and ApplyContextState then sets no descriptor tables.
			return;
		}
		// Copied so that the loader's memory can be given back before the device call, whatever
		// that call returns.
		const std::vector<uint8_t> blob(static_cast<const uint8_t *>(contents), static_cast<const uint8_t *>(contents) + bytes);
		loader->FreeFileContents(contents);
		if (VANTO_D3D12_SUCCEEDED(device->CreateRootSignature(0, blob.data(), blob.size(), IID_ID3D12RootSignature,
															  reinterpret_cast<void **>(&rootSignature))))
			SetDebugName(rootSignature, "GraphicsRootSignature");
		else
			rootSignature = nullptr;
	}

	void RenderPlatform::RecompileShaders()
	{
		// Shaders need a device; RestoreDeviceObjects calls this again once there is one.
		if (!device)
			return;
		crossplatform::RenderPlatform::RecompileShaders();
	}

	// Queues one transition; with flush set, the whole queue goes to the list at once, as a copy
	// recorded right after needs. Each call finds a free entry, because a queue that fills up is
	// flushed and enlarged before returning.
	void RenderPlatform::ResourceTransition(ID3D12Resource *resource, D3D12_RESOURCE_STATES before, D3D12_RESOURCE_STATES after, bool flush,
											UINT subresource)
	{
		D3D12_RESOURCE_BARRIER &barrier = pendingBarriers[size_t(barrierCount++)];
		barrier = {};
		barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
		barrier.Flags = D3D12_RESOURCE_BARRIER_FLAG_NONE;
		barrier.Transition.pResource = resource;
		barrier.Transition.Subresource = subresource;
		barrier.Transition.StateBefore = before;
		barrier.Transition.StateAfter = after;
		if (flush)
			FlushBarriers();
		// At a capacity of 32, the 32nd queued transition sends all 32 to the list and grows the
		// queue to 48. After a flush the count is 0, so this is passed over.
		if (barrierCount >= barrierCapacity)
		{
			FlushBarriers();
			barrierCapacity += kBarrierGrowth;
			pendingBarriers.resize(size_t(barrierCapacity));
			VANTO_INFO << "[PERF] Resizing barrier holder to: " << barrierCapacity << std::endl;
		}
	}

	void RenderPlatform::FlushBarriers()
	{
		if (barrierCount < 1)
			return;
		// Barriers take effect in the order they were queued, so a resource moved twice passes
		// through both states.
		if (commandList)
			commandList->ResourceBarrier(UINT(barrierCount), pendingBarriers.data());
		barrierCount = 0;
	}

	// Takes over the caller's reference: the caller drops its pointer and must not release it as
	// well. An object already waiting is not added again, as each entry ends in one Release.
	void RenderPlatform::DeferRelease(ID3D12DeviceChild *object, const std::string &name)
	{
		if (!object)
			return;
		for (const auto &entry : releaseList)
			if (entry.second.second == object)
				return;
		releaseList.push_back({0, {name, object}});
	}

	void RenderPlatform::AgeReleaseList()
	{
		// Going from the back, erase shifts only entries that have been aged already; going
		// forward, the entry after each erased one would be missed.
		for (size_t i = releaseList.size(); i-- > 0;)
		{
			auto &entry = releaseList[i];
			// Entries start at 0 and go on the call that brings them to kReleaseAge: with an age
			// of 4, three calls only count and the fourth releases.
			if (++entry.first < kReleaseAge)
				continue;
			if (entry.second.second)
				entry.second.second->Release();
			releaseList.erase(releaseList.begin() + std::ptrdiff_t(i));
		}
	}

	void RenderPlatform::StartRender(DeviceContext &deviceContext)
	{
		TakeCommandList(deviceContext);
		// With reversed depth nearer points have larger values, so the depth test has to be turned
		// round to match.
		const Frustum frustum = GetFrustumFromProjectionMatrix(deviceContext.viewStruct.proj);
		SetStandardRenderState(deviceContext, frustum.reverseDepth ? STANDARD_TEST_DEPTH_GREATER_EQUAL : STANDARD_TEST_DEPTH_LESS_EQUAL);
		// The dummies' one texel, written at the first frame after they are made.
		if (dummyTexelsPending && dummy2D && dummy3D)
		{
			dummyTexelsPending = false;
			const uint8_t texel[4] = {1, 1, 1, 1};
			dummy2D->setTexels(deviceContext, texel, 0, 1);
			dummy3D->setTexels(deviceContext, texel, 0, 1);
			if (dummyCube)
			{
				// Six faces of one texel at 4 bytes each make 24 bytes, written as 6 array slices.
				const uint8_t faces[6 * 4] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
				dummyCube->setTexels(deviceContext, faces, 0, 6);
			}
		}
		// Ages count these calls, not time, so this must run once a frame; run more often, it
		// would release objects that frames in flight still use.
		AgeReleaseList();
	}

	// Readies the list for one draw or dispatch and must come right before it: the descriptors
	// written and the overrides in force serve that one call.
	bool RenderPlatform::ApplyContextState(DeviceContext &deviceContext, bool)
	{
		TakeCommandList(deviceContext);
		ContextState &state = GetContextState(deviceContext);
		crossplatform::EffectPass *pass = state.currentEffectPass;
		if (!pass)
		{
			VANTO_BREAK("No valid shader pass in ApplyContextState");
			return false;
		}
		if (!state.effectPassValid)
		{
			// The mode follows the pass: a graphics pass met in compute mode turns it off, a
			// compute pass met in graphics mode turns it on, before Apply is told which it is.
			if (state.computeMode && pass->HasShader(kVertexShader))
				state.computeMode = false;
			else if (!state.computeMode && pass->HasShader(kComputeShader))
				state.computeMode = true;
			pass->Apply(deviceContext, state.computeMode);
			state.effectPassValid = true;
		}
		// A changed frame number is the only sign of a new frame. The index steps by one even if
		// numbers are skipped, so with three heaps the turns run 0, 1, 2, 0.
		if (deviceContext.frameNumber != lastFrameNumber)
		{
			StartRender(deviceContext);
			lastFrameNumber = deviceContext.frameNumber;
			frameIndex = uint8_t((frameIndex + 1) % kFrameCount);
			// This heap was last written kFrameCount frames ago, so rewinding it relies on the
			// host having no more frames than that in flight.
			GetFrameHeap().Reset();
			GetFrameOverrideSamplerHeap().Reset();
		}
		// Fetched after frameIndex has moved; earlier, it would be the heap of the last frame.
		Heap &frameHeap = GetFrameHeap();
		// The effect's own sampler heap is the sampler table unless the
		// context overrides sampler states; then the frame's override heap
		// takes this draw's samplers.
		auto *effect = dynamic_cast<dx12::Effect *>(state.currentEffect);
		auto *ownPass = dynamic_cast<dx12::EffectPass *>(pass);
		const bool overrides = state.samplerStateOverrides.GetCount() > 0;
		Heap *effectSamplers = effect ? effect->GetSamplerHeap() : nullptr;
		// An effect whose sampler heap was not made falls back to the frame's override heap as
		// well.
		const bool useEffectSamplers = !overrides && effectSamplers && effectSamplers->GetHeap();
		Heap &samplers = useEffectSamplers ? *effectSamplers : GetFrameOverrideSamplerHeap();
		if (commandList && frameHeap.GetHeap() && samplers.GetHeap())
		{
			ID3D12DescriptorHeap *heaps[] = {frameHeap.GetHeap(), samplers.GetHeap()};
			// Both heaps go in one call, since each call replaces the whole set, and they must be
			// set before the tables that point into them.
			commandList->SetDescriptorHeaps(2, heaps);
			// The list keeps separate root signatures for draws and dispatches, so both are set.
			commandList->SetGraphicsRootSignature(rootSignature);
			commandList->SetComputeRootSignature(rootSignature);
			const bool compute = pass->HasShader(kComputeShader) && !pass->HasShader(kVertexShader);
			if (rootSignature)
			{
				// The tables start where this draw's descriptors go.
				if (compute)
				{
					commandList->SetComputeRootDescriptorTable(0, frameHeap.GetGpuHandle());
					commandList->SetComputeRootDescriptorTable(1, samplers.GetGpuHandle());
					commandList->SetComputeRoot32BitConstant(kZeroRootParameter, 0, 0);
				}
				else
				{
					commandList->SetGraphicsRootDescriptorTable(0, frameHeap.GetGpuHandle());
					commandList->SetGraphicsRootDescriptorTable(1, samplers.GetGpuHandle());
					commandList->SetGraphicsRoot32BitConstant(kZeroRootParameter, 0, 0);
				}
			}
			if (ownPass)
			{
				if (!useEffectSamplers)
				{
					// Without an effect there are no sampler slots to read; the empty map lets
					// BindSamplers run all the same.
					static const crossplatform::SlotMap<crossplatform::SamplerState *> none;
					ownPass->BindSamplers(deviceContext, effect ? effect->GetSamplerSlots() : none, samplers);
				}
				// The three calls write one after another into the same heap, in the order
				// BindPlaceholderDescriptors also uses: constants, resources, unordered access.
				ownPass->BindConstantBuffers(deviceContext, frameHeap);
				ownPass->BindShaderResources(deviceContext, frameHeap);
				ownPass->BindUnorderedAccess(deviceContext, frameHeap);
			}
			else
				BindPlaceholderDescriptors(frameHeap, samplers);
		}
		// Binding can queue transitions, as a structured buffer does when its view is taken, and
		// they must be on the list before the draw.
		FlushBarriers();
		// An override serves a single draw, so the next one falls back to the pass's own states
		// unless it is set again.
		blendOverride = nullptr;
		depthStencilOverride = nullptr;
		rasterizerOverride = nullptr;
		return true;
	}

	void RenderPlatform::BindPlaceholderDescriptors(Heap &frameHeap, Heap &samplers)
	{
		// Every slot of a draw's table holds a valid descriptor: the null views
		// and the dummy sampler until the resource binding writes the pass's own.
		const D3D12_CPU_DESCRIPTOR_HANDLE nulls[] = {nullCbv, nullSrv, nullUav};
		// Runs in step with nulls, and both follow the layout of descriptor table 0; a change to
		// one needs the others changed too.
		const int counts[] = {kRootConstantBuffers, kRootShaderResources, kRootUnorderedAccess};
		for (int kind = 0; kind < 3; ++kind)
			for (int i = 0; i < counts[kind]; ++i)
			{
				// Direct3D wants the source of a copy in a heap that shaders cannot see, which is
				// why the null views have a heap of their own.
				device->CopyDescriptorsSimple(1, frameHeap.GetCpuHandle(), nulls[kind], D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
				frameHeap.Offset(1);
			}
		for (int i = 0; i < kRootSamplers; ++i)
		{
			device->CopyDescriptorsSimple(1, samplers.GetCpuHandle(), dummySampler, D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER);
			samplers.Offset(1);
		}
	}

	void RenderPlatform::RecordFullBarrier(DeviceContext &deviceContext)
	{
		TakeCommandList(deviceContext);
		if (!commandList)
			return;
		// Transitions queued earlier go out first, to keep their place ahead of this barrier.
		FlushBarriers();
		D3D12_RESOURCE_BARRIER barrier{};
		barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_UAV;
		barrier.Flags = D3D12_RESOURCE_BARRIER_FLAG_NONE;
		// A null resource makes the barrier cover all unordered access, not that of one buffer or
		// texture.
		barrier.UAV.pResource = nullptr;
		commandList->ResourceBarrier(1, &barrier);
	}

	// The sizes count thread groups, not threads: with groups of 8 by 8 threads, w and l of 8
	// cover 64 by 64 texels.
	void RenderPlatform::DispatchCompute(DeviceContext &deviceContext, int w, int l, int d)
	{
		TakeCommandList(deviceContext);
		ApplyContextState(deviceContext, true);
		if (commandList)
			commandList->Dispatch(UINT(w), UINT(l), UINT(d));
	}

	void RenderPlatform::Draw(DeviceContext &deviceContext, int vertexCount, int startVertex)
	{
		TakeCommandList(deviceContext);
		ApplyContextState(deviceContext, true);
		if (commandList)
			commandList->DrawInstanced(UINT(vertexCount), 1, UINT(startVertex), 0);
	}

	// baseVertex is added to each index after it is read: index 5 with a base of 100 fetches
	// vertex 105.
	void RenderPlatform::DrawIndexed(DeviceContext &deviceContext, int indexCount, int startIndex, int baseVertex)
	{
		TakeCommandList(deviceContext);
		ApplyContextState(deviceContext, true);
		if (commandList)
			commandList->DrawIndexedInstanced(UINT(indexCount), 1, UINT(startIndex), baseVertex, 0);
	}

	// Four strip vertices make two triangles. The strip stays set afterwards, so a later draw that
	// needs another topology must set it.
	void RenderPlatform::DrawQuad(DeviceContext &deviceContext)
	{
		TakeCommandList(deviceContext);
		SetTopology(deviceContext, Topology::TRIANGLESTRIP);
		ApplyContextState(deviceContext, true);
		if (commandList)
			commandList->DrawInstanced(4, 1, 0, 0);
	}

	void RenderPlatform::DrawTexture(DeviceContext &deviceContext, int x1, int y1, int dx, int dy, crossplatform::Texture *texture, vec4 multiplier, bool blend,
									 float gamma, bool debug)
	{
		// The base class does the drawing; with the list taken first, whatever it records goes to
		// this context's list.
		TakeCommandList(deviceContext);
		crossplatform::RenderPlatform::DrawTexture(deviceContext, x1, y1, dx, dy, texture, multiplier, blend, gamma, debug);
	}

	void RenderPlatform::SetTopology(DeviceContext &deviceContext, Topology topology)
	{
		TakeCommandList(deviceContext);
		currentTopology = ToD3D12Topology(topology);
		// The context keeps the platform-neutral value beside the Direct3D one sent to the list,
		// and gets it even when there is no list.
		GetContextState(deviceContext).topology = topology;
		if (commandList)
			commandList->IASetPrimitiveTopology(currentTopology);
	}

	namespace
	{
		// A C run-time error left pending is reported once and cleared.
		void ReportErrno()
		{
			if (errno == 0)
				return;
			VANTO_WARN << "WARNING: errno==" << errno << ": " << std::strerror(errno) << std::endl;
			errno = 0;
		}
	}

	crossplatform::Texture *RenderPlatform::CreateTexture(const char *fileNameUtf8)
	{
		// Reports what earlier code left in errno, so that the second call speaks only for this
		// texture.
		ReportErrno();
		auto *texture = new dx12::Texture;
		const std::string name = fileNameUtf8 ? fileNameUtf8 : "";
		// A dot anywhere in the name marks a file: "sky.png" is loaded, "Dummy2D" is only named.
		if (name.find('.') != std::string::npos)
			texture->LoadFromFile(this, name.c_str());
		if (!name.empty())
			texture->SetName(name.c_str());
		ReportErrno();
		return texture;
	}

	BaseFramebuffer *RenderPlatform::CreateFramebuffer(const char *name) { return new dx12::Framebuffer(name); }

	crossplatform::PlatformStructuredBuffer *RenderPlatform::CreatePlatformStructuredBuffer() { return new dx12::PlatformStructuredBuffer; }

	crossplatform::Buffer *RenderPlatform::CreateBuffer() { return new dx12::Buffer; }

	crossplatform::Layout *RenderPlatform::CreateLayout(int count, const LayoutDesc *desc) { return new dx12::Layout(count, desc); }

	crossplatform::SamplerState *RenderPlatform::CreateSamplerState(const SamplerStateDesc *desc)
	{
		auto *state = new dx12::SamplerState(desc);
		state->renderPlatform = this;
		// Before RestoreDeviceObjects there is no heap to write to; the state is still returned,
		// but with no descriptor set.
		if (!device || !samplerHeap.GetHeap())
			return state;
		const D3D12_SAMPLER_DESC sampler =
			dxgi::ToSamplerDesc<D3D12_SAMPLER_DESC>(state->GetDesc(), ToD3D12Filter, ToD3D12AddressMode, D3D12_COMPARISON_FUNC_NEVER);
		// A full heap warns; the state then samples with the dummy sampler
		// rather than overwrite another state's descriptor.
		if (samplerHeap.GetCount() >= samplerHeap.GetCapacity())
		{
			samplerHeap.Offset(1);
			state->SetHandle(dummySampler);
			return state;
		}
		device->CreateSampler(&sampler, samplerHeap.GetCpuHandle());
		state->SetHandle(samplerHeap.GetCpuHandle());
		samplerHeap.Offset(1);
		return state;
	}

	crossplatform::PlatformConstantBuffer *RenderPlatform::CreatePlatformConstantBuffer() { return new dx12::PlatformConstantBuffer; }

	crossplatform::RenderState *RenderPlatform::CreateRenderState(const RenderStateDesc &desc)
	{
		auto *state = new dx12::RenderState;
		// A description that is not recognised is reported, and the caller still gets the state
		// object rather than null.
		if (!state->Describe(desc))
			VANTO_BREAK("Not recognised render state type");
		return state;
	}

	crossplatform::Query *RenderPlatform::CreateQuery(QueryType type) { return new dx12::Query(type); }

	crossplatform::Effect *RenderPlatform::CreateEffect() { return new dx12::Effect; }

	crossplatform::Shader *RenderPlatform::CreateShader() { return new dx12::Shader; }

	// Keeps pointers into the state, not copies, so the state must live until the next
	// ApplyContextState clears them.
	void RenderPlatform::SetRenderState(DeviceContext &deviceContext, const crossplatform::RenderState *s)
	{
		TakeCommandList(deviceContext);
		const auto *state = dynamic_cast<const dx12::RenderState *>(s);
		// A null state, or one made by another platform, fails the cast and ends in the default
		// case with the kinds not handled here.
		switch (state ? state->type : RenderStateType::NONE)
		{
		case RenderStateType::BLEND:
			blendOverride = &state->blendDesc;
			return;
		case RenderStateType::DEPTH:
			depthStencilOverride = &state->depthStencilDesc;
			return;
		case RenderStateType::RASTERIZER:
			rasterizerOverride = &state->rasterizerDesc;
			return;
		default:
			VANTO_BREAK("Provided an invalid render state \n");
		}
	}
}

#pragma once
// The Direct3D 12 device the back end's device tests run on: vkd3d over the
// machine's Vulkan driver (lavapipe where there is no GPU), a direct queue,
// an allocator and a graphics command list open for recording, and a fence
// to wait on. A platform is restored on it reading the built GFX.cso, with a
// context recording into the list. Execute closes and runs the list, waits
// and opens it again.
#include "Platform/Direct3D12/D3DX12.h"
#include "Platform/Direct3D12/RenderPlatform.h"

#include "Platform/CrossPlatform/DeviceContext.h"
#include "tools/CelvaneHost/D3D12Queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace vanto::test
{
	class D3D12Device : private host::D3D12Queue
	{
	public:
		// A list running past the limit leaves the queue lost until Settle sees it
		// finish. lavapipe on a busy machine can take tens of seconds over a
		// list that makes vkd3d's first pipelines.
		explicit D3D12Device(std::chrono::seconds limit = std::chrono::seconds(300));

		using D3D12Queue::Execute;
		using D3D12Queue::IsLost;
		using D3D12Queue::IsValid;
		using D3D12Queue::Settle;
		ID3D12Device *GetDevice() const { return device; }
		ID3D12GraphicsCommandList *GetCommandList() const { return list; }
		ID3D12CommandQueue *GetQueue() const { return queue; }
	};

	class D3D12DeviceTest : public ::testing::Test
	{
	protected:
		void SetUp() override;
		void TearDown() override;

		crossplatform::ContextState &State() { return crossplatform::RenderPlatform::GetContextState(context); }
		// A committed buffer on the given heap, or null with a test failure.
		ID3D12Resource *MakeBuffer(D3D12_HEAP_TYPE heap, UINT64 bytes, D3D12_RESOURCE_STATES state);
		// Records a copy of an RGBA8 texture's first subresource into a buffer on
		// the read-back heap, rows rowPitch bytes apart.
		void CopyToReadBack(ID3D12Resource *texture, ID3D12Resource *readBack, UINT width, UINT height, UINT rowPitch);
		// The bytes of a buffer on the read-back heap, after the GPU is done with it.
		std::vector<uint8_t> ReadBack(ID3D12Resource *buffer, size_t bytes);

		D3D12Device device;
		dx12::RenderPlatform platform;
		crossplatform::DeviceContext context;
	};
}

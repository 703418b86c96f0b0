// A queue whose list runs past the wait limit is lost until Settle sees the
// GPU finish it; it then runs lists again, and what was recorded while it was
// lost (on objects a caller may have released since) never runs.
#include "D3D12DeviceFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>

namespace vanto::test
{
	namespace
	{
		ID3D12Resource *Buffer(ID3D12Device *device, D3D12_HEAP_TYPE heap, UINT64 bytes, D3D12_RESOURCE_STATES state)
		{
			const dx12::CD3DX12_HEAP_PROPERTIES properties(heap);
			const dx12::CD3DX12_RESOURCE_DESC desc = dx12::CD3DX12_RESOURCE_DESC::Buffer(bytes);
			ID3D12Resource *buffer = nullptr;
			EXPECT_EQ(device->CreateCommittedResource(&properties, D3D12_HEAP_FLAG_NONE, &desc, state, nullptr, IID_ID3D12Resource,
													  reinterpret_cast<void **>(&buffer)),
					  S_OK);
			return buffer;
		}

		uint32_t FirstWord(ID3D12Resource *buffer)
		{
			void *mapped = nullptr;
			const dx12::CD3DX12_RANGE range(0, sizeof(uint32_t));
			if (FAILED(buffer->Map(0, &range, &mapped)) || !mapped)
				return ~0u;
			uint32_t word = 0;
			std::memcpy(&word, mapped, sizeof(word));
			const dx12::CD3DX12_RANGE nothing(0, 0);
			buffer->Unmap(0, &nothing);
			return word;
		}
	}

	TEST(D3D12QueueDevice, ALostQueueRunsAgainOnceSettledAndDropsWhatWasRecordedMeanwhile)
	{
		// No list finishes within no time at all.
		D3D12Device gpu(std::chrono::seconds(0));
		ASSERT_TRUE(gpu.IsValid()) << "no Direct3D 12 device through vkd3d";
		ID3D12Device *device = gpu.GetDevice();
		constexpr UINT64 kBig = 64ull << 20;
		ID3D12Resource *source = Buffer(device, D3D12_HEAP_TYPE_UPLOAD, kBig, D3D12_RESOURCE_STATE_GENERIC_READ);
		ID3D12Resource *target = Buffer(device, D3D12_HEAP_TYPE_DEFAULT, kBig, D3D12_RESOURCE_STATE_COPY_DEST);
		ID3D12Resource *readBack = Buffer(device, D3D12_HEAP_TYPE_READBACK, 256, D3D12_RESOURCE_STATE_COPY_DEST);
		ASSERT_TRUE(source && target && readBack);
		void *mapped = nullptr;
		ASSERT_EQ(source->Map(0, nullptr, &mapped), S_OK);
		const uint32_t marker = 0x5eedf00du;
		std::memcpy(mapped, &marker, sizeof(marker));
		source->Unmap(0, nullptr);

		gpu.GetCommandList()->CopyBufferRegion(target, 0, source, 0, kBig);
		ASSERT_FALSE(gpu.Execute());
		EXPECT_TRUE(gpu.IsLost());
		gpu.GetCommandList()->CopyBufferRegion(readBack, 0, source, 0, 256);
		EXPECT_FALSE(gpu.Execute()) << "a lost queue runs nothing";
		ASSERT_TRUE(gpu.Settle());
		EXPECT_FALSE(gpu.IsLost());
		EXPECT_NE(FirstWord(readBack), marker) << "the copy recorded while lost ran";

		gpu.GetCommandList()->CopyBufferRegion(readBack, 0, source, 0, 256);
		gpu.Execute(); // submitted, though again past no time at all
		ASSERT_TRUE(gpu.Settle());
		EXPECT_EQ(FirstWord(readBack), marker) << "the settled queue ran nothing";
		readBack->Release();
		target->Release();
		source->Release();
	}
}

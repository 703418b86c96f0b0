// The per-frame rings of a constant buffer in upload memory.
#include "D3D12DeviceFixture.h"

#include "Platform/Direct3D12/PlatformConstantBuffer.h"

#include "support/StreamCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace vanto::test
{
	using D3D12ConstantBuffer = D3D12DeviceTest;

	// Applies data to constant buffers and reads the mapped upload rings back to see where the
	// bytes landed. An Apply takes the next slot in the ring of the platform's current frame
	// index, and AsD3D12ConstantBuffer then returns the view of that slot. RingBytes can read
	// right after Apply, without running the command list, because the CPU makes the copy. A ring
	// holds 0x20000 bytes, so the slot size decides how many applies fit before one is dropped
	// with a warning.
	TEST_F(D3D12ConstantBuffer, SlotsAreTheSizeRoundedUpTo256)
	{
		struct Case
		{
			size_t size;
			uint32_t slot, slots;
		};
		// The slot count is 0x20000 divided by the slot size, rounded down: 257 bytes take a
		// 512-byte slot and 131072 / 512 = 256, while 1240 bytes take 1280 and 102.4 becomes 102.
		for (const Case &c : {Case{256, 256, 512}, Case{257, 512, 256}, Case{208, 256, 512}, Case{1240, 1280, 102}})
		{
			dx12::PlatformConstantBuffer cb;
			cb.RestoreDeviceObjects(&platform, c.size, nullptr);
			EXPECT_EQ(cb.GetSlotSize(), c.slot) << c.size;
			EXPECT_EQ(cb.GetMaxAppliesPerFrame(), c.slots) << c.size;
		}
	}

	// Reads what the CPU wrote into the ring of a frame index.
	static std::vector<uint8_t> RingBytes(dx12::PlatformConstantBuffer &cb, int frameIndex, size_t bytes)
	{
		// Zero filled, so if the buffer is null or Map fails, a check for a non-zero written value
		// fails.
		std::vector<uint8_t> out(bytes);
		void *mapped = nullptr;
		ID3D12Resource *buffer = cb.GetUploadBuffer(frameIndex);
		if (buffer && SUCCEEDED(buffer->Map(0, nullptr, &mapped)) && mapped)
		{
			std::memcpy(out.data(), mapped, bytes);
			buffer->Unmap(0, nullptr);
		}
		return out;
	}

	TEST_F(D3D12ConstantBuffer, EachApplyTakesTheNextSlotAndTheViewIsTheLast)
	{
		dx12::PlatformConstantBuffer cb;
		cb.RestoreDeviceObjects(&platform, 208, nullptr);
		const int frame = platform.GetFrameIndex();
		// Two lengths and fills show the slot borders: 0xAA at bytes 0 to 207, 0x55 at 256 to 355,
		// zeros after each.
		std::vector<uint8_t> first(208, 0xAA), second(100, 0x55);
		cb.Apply(context, first.size(), first.data());
		cb.Apply(context, second.size(), second.data());
		const UINT increment = device.GetDevice()->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
		cb.Apply(context, second.size(), second.data());
		const D3D12_CPU_DESCRIPTOR_HANDLE third = cb.AsD3D12ConstantBuffer();
		EXPECT_NE(third.ptr, 0u);

		const std::vector<uint8_t> ring = RingBytes(cb, frame, 512);
		EXPECT_EQ(ring[0], 0xAA);
		EXPECT_EQ(ring[207], 0xAA);
		EXPECT_EQ(ring[208], 0) << "beyond the given size the slot reads zero";
		EXPECT_EQ(ring[255], 0);
		EXPECT_EQ(ring[256], 0x55);
		EXPECT_EQ(ring[355], 0x55);
		EXPECT_EQ(ring[356], 0);

		// Views are consecutive in the buffer's heap: the third apply is two steps on.
		dx12::PlatformConstantBuffer other;
		other.RestoreDeviceObjects(&platform, 208, nullptr);
		other.Apply(context, first.size(), first.data());
		// Taken before the second Apply, which moves the view on.
		const D3D12_CPU_DESCRIPTOR_HANDLE firstOfOther = other.AsD3D12ConstantBuffer();
		other.Apply(context, first.size(), first.data());
		EXPECT_EQ(other.AsD3D12ConstantBuffer().ptr, firstOfOther.ptr + increment);
	}

	TEST_F(D3D12ConstantBuffer, AFullRingWarnsAndTheNextFrameIndexStartsAgain)
	{
		dx12::PlatformConstantBuffer cb;
		cb.RestoreDeviceObjects(&platform, 208, nullptr);
		std::vector<uint8_t> data(208, 1);
		// 208 bytes take a 256-byte slot, so 512 applies fill the ring exactly.
		for (int i = 0; i < 512; ++i)
			cb.Apply(context, data.size(), data.data());
		std::vector<uint8_t> late(208, 9);
		StreamCapture err(std::cerr);
		cb.Apply(context, late.size(), late.data());
		EXPECT_EQ(CountOf(err.str(), "This ConstantBuffer reached its maximum apply count"), 1);
		const int frame = platform.GetFrameIndex();
		EXPECT_EQ(RingBytes(cb, frame, 0x20000).back(), 0) << "the last slot's tail is padding";
		// The last slot starts at 0x1FF00; a copied late apply would have left a 9 in the ring.
		EXPECT_EQ(RingBytes(cb, frame, 0x20000)[0x20000 - 256], 1) << "the 513th apply copied nothing";

		// The next frame index: the first apply writes slot 0 of its own ring.
		platform.frameIndex = uint8_t((frame + 1) % 3);
		const int next = platform.GetFrameIndex();
		ASSERT_NE(next, frame);
		cb.Apply(context, late.size(), late.data());
		EXPECT_EQ(RingBytes(cb, next, 1)[0], 9);
		// The old ring keeps its 1, so the frame indices do not share memory.
		EXPECT_EQ(RingBytes(cb, frame, 1)[0], 1);
	}

	TEST_F(D3D12ConstantBuffer, WithoutAPlatformNothingIsMadeAndAppliesWarn)
	{
		dx12::PlatformConstantBuffer cb;
		cb.RestoreDeviceObjects(nullptr, 64, nullptr);
		EXPECT_EQ(cb.GetMaxAppliesPerFrame(), 0u);
		StreamCapture err(std::cerr);
		const uint8_t data[64] = {};
		cb.Apply(context, sizeof(data), data);
		EXPECT_EQ(CountOf(err.str(), "This ConstantBuffer reached its maximum apply count"), 1);
		// This call prints the warning counted next, so it has to come first.
		EXPECT_EQ(cb.AsD3D12ConstantBuffer().ptr, 0u);
		EXPECT_EQ(CountOf(err.str(), "We must apply this cb first"), 1);
	}
}

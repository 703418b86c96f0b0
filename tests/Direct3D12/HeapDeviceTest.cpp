// Descriptor heaps handed out in order, on a vkd3d device.
#include "D3D12DeviceFixture.h"

#include "support/StreamCapture.h"

#include <gtest/gtest.h>

namespace vanto::test
{
	using D3D12Heap = D3D12DeviceTest;

	TEST_F(D3D12Heap, HandsOutInOrderAndWarnsPastItsCapacityWithoutLeavingIt)
	{
		dx12::Heap heap;
		heap.Restore(&platform, 16, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, "TestHeap", true);
		ASSERT_NE(heap.GetHeap(), nullptr);
		// The size of a descriptor differs between devices, so every expected address below is
		// counted in this increment and not in fixed bytes.
		const UINT increment = device.GetDevice()->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
		const D3D12_CPU_DESCRIPTOR_HANDLE start = heap.GetCpuHandle();
		const D3D12_GPU_DESCRIPTOR_HANDLE gpuStart = heap.GetGpuHandle();
		EXPECT_EQ(heap.GetCpuHandleAt(3).ptr, start.ptr + 3 * increment);

		// Capturing starts before the first Offset, so the empty text checked below covers the
		// whole way up to the capacity.
		StreamCapture err(std::cerr);
		heap.Offset(5);
		EXPECT_EQ(heap.GetCpuHandle().ptr, start.ptr + 5 * increment);
		EXPECT_EQ(heap.GetGpuHandle().ptr, gpuStart.ptr + 5 * increment);
		EXPECT_EQ(heap.GetCpuHandleAt(3).ptr, start.ptr + 3 * increment) << "whatever the position";
		// 5 + 11 = 16 fills the heap exactly, the highest position that gives no warning.
		heap.Offset(11);
		EXPECT_EQ(heap.GetCount(), 16);
		EXPECT_EQ(err.str(), "") << "the whole capacity is no fault";
		// The seventeenth descriptor is the first past the capacity. It and the next one must each
		// add a warning.
		heap.Offset(1);
		EXPECT_EQ(CountOf(err.str(), "This heap reached the maximum capacity!"), 1);
		heap.Offset(1);
		EXPECT_EQ(CountOf(err.str(), "This heap reached the maximum capacity!"), 2) << "every time";
		// The last valid index of 16 descriptors is 15, so the handle stays there although 18 were
		// asked for.
		EXPECT_EQ(heap.GetCpuHandle().ptr, start.ptr + 15 * increment) << "a full heap stays on its last descriptor";

		// Reset only moves the position back. Both start addresses are the same as before, so the
		// heap itself was kept.
		heap.Reset();
		EXPECT_EQ(heap.GetCount(), 0);
		EXPECT_EQ(heap.GetCpuHandle().ptr, start.ptr);
		EXPECT_EQ(heap.GetGpuHandle().ptr, gpuStart.ptr);
		heap.Release(&platform);
	}

	TEST_F(D3D12Heap, RestoringAgainHandsTheOldHeapToTheReleaseList)
	{
		dx12::Heap heap;
		heap.Restore(&platform, 4, D3D12_DESCRIPTOR_HEAP_TYPE_RTV, "TestHeap", false);
		heap.Offset(2);
		// Kept only to compare addresses. The old heap still waits in the release list, so the new
		// one cannot have been given the same address.
		ID3D12DescriptorHeap *old = heap.GetHeap();
		const size_t before = platform.GetReleaseListSize();
		heap.Restore(&platform, 8, D3D12_DESCRIPTOR_HEAP_TYPE_RTV, "TestHeap", false);
		EXPECT_NE(heap.GetHeap(), old);
		EXPECT_EQ(heap.GetCount(), 0);
		EXPECT_EQ(heap.GetCapacity(), 8);
		// Each heap given up adds one entry: the old one here, and the new one at the Release
		// below, which makes two.
		EXPECT_EQ(platform.GetReleaseListSize(), before + 1);
		heap.Release(&platform);
		EXPECT_EQ(heap.GetHeap(), nullptr);
		EXPECT_EQ(heap.GetCapacity(), 0);
		EXPECT_EQ(platform.GetReleaseListSize(), before + 2);
	}

	// The two calls fail at different checks. The null platform is caught first, while the
	// platform without a device passes that check and fails the next, so each message appears
	// once.
	TEST_F(D3D12Heap, WithoutAPlatformOrDeviceNothingIsMade)
	{
		dx12::Heap heap;
		dx12::RenderPlatform noDevice;
		StreamCapture err(std::cerr);
		heap.Restore(nullptr, 4, D3D12_DESCRIPTOR_HEAP_TYPE_RTV, "TestHeap", false);
		heap.Restore(&noDevice, 4, D3D12_DESCRIPTOR_HEAP_TYPE_RTV, "TestHeap", false);
		EXPECT_EQ(heap.GetHeap(), nullptr);
		EXPECT_EQ(CountOf(err.str(), "renderPlatform != nullptr"), 1);
		EXPECT_EQ(CountOf(err.str(), "device != nullptr"), 1);
		heap.Offset(1); // no heap: nothing to move over
		EXPECT_EQ(heap.GetCpuHandle().ptr, 0u);
	}
}

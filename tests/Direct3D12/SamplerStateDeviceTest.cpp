// Sampler states as descriptors in the platform's sampler heap.
#include "D3D12DeviceFixture.h"

#include "Platform/Direct3D12/SamplerState.h"

#include "support/StreamCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vanto::test
{
	using D3D12SamplerState = D3D12DeviceTest;

	TEST_F(D3D12SamplerState, KeepsItsDescriptionAndHandleAndTheHeapHoldsSixtyThree)
	{
		crossplatform::SamplerStateDesc desc;
		desc.addressU = crossplatform::CLAMP;
		desc.addressV = crossplatform::MIRROR;
		desc.addressW = crossplatform::WRAP;
		desc.filtering = crossplatform::LINEAR;
		desc.slot = 5;
		std::vector<std::unique_ptr<crossplatform::SamplerState>> states;
		states.emplace_back(platform.CreateSamplerState(&desc));
		auto *first = static_cast<dx12::SamplerState *>(states[0].get());
		EXPECT_EQ(first->GetDesc().addressU, desc.addressU);
		EXPECT_EQ(first->GetDesc().addressV, desc.addressV);
		EXPECT_EQ(first->GetDesc().addressW, desc.addressW);
		EXPECT_EQ(first->GetDesc().filtering, desc.filtering);
		EXPECT_EQ(first->GetDesc().slot, desc.slot);
		const auto handle = *static_cast<D3D12_CPU_DESCRIPTOR_HANDLE *>(first->AsD3D12SamplerState());
		const UINT increment = device.GetDevice()->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER);
		// The dummy sampler takes the first descriptor, the samplers of the
		// platform's own effects the next ones.
		ASSERT_GT(handle.ptr, platform.GetDummySampler().ptr);
		const size_t firstIndex = size_t((handle.ptr - platform.GetDummySampler().ptr) / increment);
		ASSERT_LT(firstIndex, 63u);
		first->InvalidateDeviceObjects();
		EXPECT_EQ(static_cast<D3D12_CPU_DESCRIPTOR_HANDLE *>(first->AsD3D12SamplerState())->ptr, handle.ptr);

		// The dummy sampler and the states fill the heap's 64; the next warns and
		// samples with the dummy sampler, overwriting no other state.
		StreamCapture err(std::cerr);
		auto handleOf = [](const std::unique_ptr<crossplatform::SamplerState> &s) {
			return static_cast<D3D12_CPU_DESCRIPTOR_HANDLE *>(s->AsD3D12SamplerState())->ptr;
		};
		while (states.size() < 64 - firstIndex)
			states.emplace_back(platform.CreateSamplerState(&desc));
		EXPECT_EQ(err.str(), "");
		EXPECT_EQ(handleOf(states.back()), platform.GetDummySampler().ptr + 63u * increment);
		states.emplace_back(platform.CreateSamplerState(&desc));
		EXPECT_EQ(CountOf(err.str(), "This heap reached the maximum capacity!"), 1);
		EXPECT_EQ(handleOf(states.back()), platform.GetDummySampler().ptr);
	}
}

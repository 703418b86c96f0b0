// Structured buffers on vkd3d: each update of a frame goes into its own copy,
// the copies grow when a frame needs more, and the CPU reads back the copy
// the GPU made two frames before.
#include "D3D12DeviceFixture.h"

#include "Platform/Direct3D12/PlatformStructuredBuffer.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vanto::test
{
	using D3D12StructuredBuffer = D3D12DeviceTest;

	namespace
	{
		struct Element
		{
			float v[4];
		};
	}

	TEST_F(D3D12StructuredBuffer, UpdatesOfOneFrameGoIntoTheirOwnCopiesAndTheBufferGrows)
	{
		dx12::PlatformStructuredBuffer buffer;
		buffer.RestoreDeviceObjects(&platform, 10, sizeof(Element), false, false, nullptr);
		EXPECT_FALSE(buffer.HasUnorderedAccessViews());
		EXPECT_EQ(buffer.AsD3D12UnorderedAccessView(context), nullptr);
		StreamCapture out(std::cout);
		StreamCapture err(std::cerr);
		context.frameNumber = 3;
		std::vector<const void *> views;
		for (int update = 0; update < 3; ++update)
		{
			auto *elements = static_cast<Element *>(buffer.GetBuffer(context));
			ASSERT_NE(elements, nullptr);
			for (int i = 0; i < 10; ++i)
				elements[i] = {{float(update), float(i), 0, 0}};
			buffer.Apply(context, nullptr, "buffer");
			views.push_back(buffer.AsD3D12ShaderResourceView(context));
		}
		EXPECT_EQ(buffer.GetCopies(), 52);
		EXPECT_EQ(CountOf(out.str(), "Resizing Structured Buffer(52)\n"), 1);
		EXPECT_EQ(buffer.GetCopiesUsed(), 2);
		EXPECT_NE(views[1], views[2]);

		// The grown buffer holds the second update in copy 0 and the third in copy 1.
		ID3D12Resource *readBack = MakeBuffer(D3D12_HEAP_TYPE_READBACK, 2 * 10 * sizeof(Element), D3D12_RESOURCE_STATE_COPY_DEST);
		platform.ResourceTransition(buffer.GetGpuBuffer(), dx12::PlatformStructuredBuffer::kReadState, D3D12_RESOURCE_STATE_COPY_SOURCE, true);
		device.GetCommandList()->CopyBufferRegion(readBack, 0, buffer.GetGpuBuffer(), 0, 2 * 10 * sizeof(Element));
		platform.ResourceTransition(buffer.GetGpuBuffer(), D3D12_RESOURCE_STATE_COPY_SOURCE, dx12::PlatformStructuredBuffer::kReadState, true);
		ASSERT_TRUE(device.Execute());
		const std::vector<uint8_t> bytes = ReadBack(readBack, 2 * 10 * sizeof(Element));
		readBack->Release();
		const auto *copies = reinterpret_cast<const Element *>(bytes.data());
		EXPECT_EQ(copies[3].v[0], 1.0f);
		EXPECT_EQ(copies[3].v[1], 3.0f);
		EXPECT_EQ(copies[10 + 9].v[0], 2.0f);

		// A second GetBuffer before the update is applied: null, warned once.
		ASSERT_NE(buffer.GetBuffer(context), nullptr);
		EXPECT_EQ(buffer.GetBuffer(context), nullptr);
		EXPECT_EQ(buffer.GetBuffer(context), nullptr);
		EXPECT_EQ(CountOf(err.str(), "You must Apply this SB before calling GetBuffer again!"), 1);
		// The next frame starts again at copy 0.
		context.frameNumber = 4;
		buffer.Apply(context, nullptr, "buffer");
		EXPECT_EQ(buffer.AsD3D12ShaderResourceView(context), views[1]);
	}

	TEST_F(D3D12StructuredBuffer, TheReadBackRingGivesWhatTheGpuCopiedTwoFramesBefore)
	{
		dx12::PlatformStructuredBuffer buffer;
		buffer.RestoreDeviceObjects(&platform, 4, sizeof(Element), true, true, nullptr);
		EXPECT_TRUE(buffer.HasUnorderedAccessViews());
		for (int frame = 7; frame <= 9; ++frame)
		{
			context.frameNumber = frame;
			std::vector<Element> data(4, Element{{float(frame), 1, 2, 3}});
			buffer.SetData(context, data.data());
			// Until frame 9 the buffer opened holds no copy: no results, not the heap's zeros.
			if (frame < 9)
			{
				EXPECT_EQ(buffer.OpenReadBuffer(context), nullptr) << "frame " << frame;
			}
			buffer.CopyToReadBuffer(context);
			ASSERT_TRUE(device.Execute());
		}
		// Frame 9 opens the buffer frame 7 filled.
		const auto *read = static_cast<const Element *>(buffer.OpenReadBuffer(context));
		ASSERT_NE(read, nullptr);
		EXPECT_EQ(read[3].v[0], 7.0f);
		buffer.CloseReadBuffer(context);
		// A restore empties the ring again.
		buffer.RestoreDeviceObjects(&platform, 4, sizeof(Element), true, true, nullptr);
		EXPECT_EQ(buffer.OpenReadBuffer(context), nullptr);

		dx12::PlatformStructuredBuffer empty;
		StreamCapture err(std::cerr);
		empty.RestoreDeviceObjects(&platform, 0, sizeof(Element), true, true, nullptr);
		EXPECT_NE(err.str().find("The size of a Structured Buffer can not be 0"), std::string::npos);
		EXPECT_EQ(empty.GetGpuBuffer(), nullptr);
		EXPECT_EQ(empty.GetBuffer(context), nullptr);
		EXPECT_EQ(empty.OpenReadBuffer(context), nullptr);
		empty.CopyToReadBuffer(context);
		EXPECT_EQ(empty.AsD3D12ShaderResourceView(context), nullptr);
	}
}

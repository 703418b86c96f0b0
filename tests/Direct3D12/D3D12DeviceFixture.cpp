/*
 * Gives each device test a device, an open command list and a restored platform, and moves bytes
 * between GPU and CPU for it. A read-back takes three steps: CopyToReadBack records the copy, the
 * test runs the list with Execute, and ReadBack maps the result. TearDown finishes the GPU's work
 * before the platform drops its objects.
 */
#include "D3D12DeviceFixture.h"

#include <vkd3d_utils.h>

#include <chrono>
#include <cstring>

namespace vanto::test
{
	namespace
	{
		ID3D12Device *CreateDevice()
		{
			ID3D12Device *created = nullptr;
			// A null adapter means the default one.
			if (FAILED(D3D12CreateDevice(nullptr, D3D_FEATURE_LEVEL_11_0, IID_ID3D12Device, reinterpret_cast<void **>(&created))))
				return nullptr;
			return created;
		}
	}

	D3D12Device::D3D12Device(std::chrono::seconds limit) : D3D12Queue(limit) { Open(CreateDevice()); }

	void D3D12DeviceTest::SetUp()
	{
		// A failure here skips the test's body but not TearDown, which therefore asks IsValid
		// again.
		ASSERT_TRUE(device.IsValid()) << "no Direct3D 12 device through vkd3d";
		platform.SetShaderBinaryPath(VANTO_DXBC_SHADER_DIR);
		platform.SetD3D12Device(device.GetCommandList());
		platform.RestoreDeviceObjects(device.GetDevice());
		context.platform_context = device.GetCommandList();
		context.renderPlatform = &platform;
		context.frameNumber = 1;
	}

	void D3D12DeviceTest::TearDown()
	{
		// The list may hold commands on objects the platform is about to drop,
		// and a list past the wait limit may still be running them.
		if (device.IsValid())
		{
			EXPECT_TRUE(device.Execute());
		}
		EXPECT_TRUE(device.Settle());
		platform.InvalidateDeviceObjects();
	}

	// The caller owns the returned reference. Direct3D wants GENERIC_READ as the state on an
	// upload heap and COPY_DEST on a read-back heap.
	ID3D12Resource *D3D12DeviceTest::MakeBuffer(D3D12_HEAP_TYPE heap, UINT64 bytes, D3D12_RESOURCE_STATES state)
	{
		const dx12::CD3DX12_HEAP_PROPERTIES properties(heap);
		const dx12::CD3DX12_RESOURCE_DESC desc = dx12::CD3DX12_RESOURCE_DESC::Buffer(bytes);
		ID3D12Resource *buffer = nullptr;
		EXPECT_EQ(device.GetDevice()->CreateCommittedResource(&properties, D3D12_HEAP_FLAG_NONE, &desc, state, nullptr, IID_ID3D12Resource,
															  reinterpret_cast<void **>(&buffer)),
				  S_OK);
		return buffer;
	}

	// The texture must be in the copy-source state, and rowPitch a multiple of 256.
	void D3D12DeviceTest::CopyToReadBack(ID3D12Resource *texture, ID3D12Resource *readBack, UINT width, UINT height, UINT rowPitch)
	{
		D3D12_TEXTURE_COPY_LOCATION to = {};
		to.pResource = readBack;
		to.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
		to.PlacedFootprint.Footprint = {DXGI_FORMAT_R8G8B8A8_UNORM, width, height, 1, rowPitch};
		D3D12_TEXTURE_COPY_LOCATION from = {};
		from.pResource = texture;
		from.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
		device.GetCommandList()->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
	}

	std::vector<uint8_t> D3D12DeviceTest::ReadBack(ID3D12Resource *buffer, size_t bytes)
	{
		std::vector<uint8_t> out(bytes);
		void *mapped = nullptr;
		const dx12::CD3DX12_RANGE range(0, bytes);
		if (!buffer || FAILED(buffer->Map(0, &range, &mapped)) || !mapped)
		{
			// The caller still gets the requested number of bytes, all zero.
			ADD_FAILURE() << "cannot map the read-back buffer";
			return out;
		}
		std::memcpy(out.data(), mapped, bytes);
		// An empty range says that the CPU wrote nothing.
		const dx12::CD3DX12_RANGE nothing(0, 0);
		buffer->Unmap(0, &nothing);
		return out;
	}
}

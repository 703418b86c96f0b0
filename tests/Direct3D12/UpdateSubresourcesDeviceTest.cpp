// Texel upload through an intermediate buffer, read back from the GPU.
#include "D3D12DeviceFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace vanto::test
{
	using D3D12UpdateSubresources = D3D12DeviceTest;

	// The upload, the state change and the read-back copy are only recorded at first and all run
	// in the one Execute, so the upload buffer must stay alive until then. The comparison comes
	// after it, when the read-back buffer holds the texels.
	TEST_F(D3D12UpdateSubresources, UploadsRowsOfATextureWhoseSourcePitchIsNotAligned)
	{
		constexpr UINT kWidth = 8, kHeight = 4;
		const dx12::CD3DX12_HEAP_PROPERTIES defaultHeap(D3D12_HEAP_TYPE_DEFAULT);
		const dx12::CD3DX12_RESOURCE_DESC desc = dx12::CD3DX12_RESOURCE_DESC::Tex2D(DXGI_FORMAT_R8G8B8A8_UNORM, kWidth, kHeight, 1, 1);
		ID3D12Resource *texture = nullptr;
		ASSERT_EQ(device.GetDevice()->CreateCommittedResource(&defaultHeap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_COPY_DEST,
															  nullptr, IID_ID3D12Resource, reinterpret_cast<void **>(&texture)),
				  S_OK);
		// Direct3D 12 places the rows of a texture in a buffer at multiples of 256 bytes, so the
		// need exceeds the 8 * 4 * 4 = 128 bytes of bare texels that the next check takes as its
		// lower bound.
		const UINT64 uploadBytes = dx12::GetRequiredIntermediateSize(texture, 0, 1);
		ASSERT_GE(uploadBytes, UINT64(kWidth) * 4 * kHeight);
		ID3D12Resource *upload = MakeBuffer(D3D12_HEAP_TYPE_UPLOAD, uploadBytes, D3D12_RESOURCE_STATE_GENERIC_READ);
		ASSERT_NE(upload, nullptr);

		// Source rows carry 12 bytes of padding each.
		constexpr size_t kSourcePitch = kWidth * 4 + 12;
		std::vector<uint8_t> source(kSourcePitch * kHeight, 0xEE);
		// Row y holds 40y to 40y + 31, at most 151, so no value repeats between rows and none
		// equals the 0xEE of the padding. An upload that ignored the source pitch would start row
		// 1 at byte 32 instead of 44 and fail the comparison.
		for (UINT y = 0; y < kHeight; ++y)
			for (UINT x = 0; x < kWidth * 4; ++x)
				source[y * kSourcePitch + x] = uint8_t(y * 40 + x);
		const D3D12_SUBRESOURCE_DATA data = {source.data(), LONG_PTR(kSourcePitch), LONG_PTR(kSourcePitch * kHeight)};
		EXPECT_EQ(dx12::UpdateSubresources(device.GetCommandList(), texture, upload, 0, 0, 1, &data), uploadBytes);

		const UINT readPitch = D3D12_TEXTURE_DATA_PITCH_ALIGNMENT;
		ID3D12Resource *readBack = MakeBuffer(D3D12_HEAP_TYPE_READBACK, UINT64(readPitch) * kHeight, D3D12_RESOURCE_STATE_COPY_DEST);
		ASSERT_NE(readBack, nullptr);
		platform.ResourceTransition(texture, D3D12_RESOURCE_STATE_COPY_DEST, D3D12_RESOURCE_STATE_COPY_SOURCE, true);
		CopyToReadBack(texture, readBack, kWidth, kHeight, readPitch);
		ASSERT_TRUE(device.Execute());

		const std::vector<uint8_t> texels = ReadBack(readBack, size_t(readPitch) * kHeight);
		// Source and read-back rows lie 44 and 256 bytes apart, so each row is found by its own
		// pitch and only its 32 texel bytes are compared.
		for (UINT y = 0; y < kHeight; ++y)
			EXPECT_EQ(std::memcmp(texels.data() + y * readPitch, source.data() + y * kSourcePitch, kWidth * 4), 0) << "row " << y;

		// An intermediate too small for the data is refused, and nothing recorded.
		ID3D12Resource *tiny = MakeBuffer(D3D12_HEAP_TYPE_UPLOAD, 64, D3D12_RESOURCE_STATE_GENERIC_READ);
		EXPECT_EQ(dx12::UpdateSubresources(device.GetCommandList(), texture, tiny, 0, 0, 1, &data), 0u);
		tiny->Release();
		readBack->Release();
		upload->Release();
		texture->Release();
	}
}

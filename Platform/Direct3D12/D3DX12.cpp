/*
 * Sizes and performs uploads through an intermediate buffer, with the device's copyable footprints
 * as the common layout. UpdateSubresources first writes the data on the CPU and then only records
 * GPU copies, so the intermediate must stay alive and unchanged until the list has executed.
 */
#include "Platform/Direct3D12/D3DX12.h"

#include <cstring>
#include <vector>

namespace vanto::dx12
{
	namespace
	{
		// GetDevice adds a reference, so the caller must release the device it gets.
		ID3D12Device *DeviceOf(ID3D12Resource *resource)
		{
			ID3D12Device *device = nullptr;
			if (resource && SUCCEEDED(resource->GetDevice(IID_ID3D12Device, reinterpret_cast<void **>(&device))))
				return device;
			return nullptr;
		}
	}

	UINT64 GetRequiredIntermediateSize(ID3D12Resource *destination, UINT firstSubresource, UINT count)
	{
		ID3D12Device *device = DeviceOf(destination);
		if (!device)
			return 0;
		const D3D12_RESOURCE_DESC desc = destination->GetDesc();
		UINT64 total = 0;
		// Only the total is asked for; the null arguments skip the per-subresource layouts.
		device->GetCopyableFootprints(&desc, firstSubresource, count, 0, nullptr, nullptr, nullptr, &total);
		device->Release();
		return total;
	}

	UINT64 UpdateSubresources(ID3D12GraphicsCommandList *commandList, ID3D12Resource *destination, ID3D12Resource *intermediate,
							  UINT64 intermediateOffset, UINT firstSubresource, UINT count, const D3D12_SUBRESOURCE_DATA *data)
	{
		if (!commandList || !destination || !intermediate || !data || count == 0)
			return 0;
		ID3D12Device *device = DeviceOf(destination);
		if (!device)
			return 0;
		const D3D12_RESOURCE_DESC desc = destination->GetDesc();
		std::vector<D3D12_PLACED_SUBRESOURCE_FOOTPRINT> layouts(count);
		std::vector<UINT> rowCounts(count);
		std::vector<uint64_t> rowSizes(count);
		UINT64 total = 0;
		// Passing the offset here makes each layout's Offset count from the start of the
		// intermediate buffer, so it is not added again below. The total does not include it.
		device->GetCopyableFootprints(&desc, firstSubresource, count, intermediateOffset, layouts.data(), rowCounts.data(), rowSizes.data(),
									  &total);
		device->Release();

		const D3D12_RESOURCE_DESC intermediateDesc = intermediate->GetDesc();
		// Checked before anything is written or recorded, so a buffer that is too small changes
		// nothing.
		if (intermediateDesc.Dimension != D3D12_RESOURCE_DIMENSION_BUFFER || intermediateDesc.Width < intermediateOffset + total)
			return 0;

		BYTE *mapped = nullptr;
		if (FAILED(intermediate->Map(0, nullptr, reinterpret_cast<void **>(&mapped))) || !mapped)
			return 0;
		for (UINT i = 0; i < count; ++i)
		{
			const D3D12_PLACED_SUBRESOURCE_FOOTPRINT &layout = layouts[i];
			const UINT depth = layout.Footprint.Depth;
			// Source and destination rows have different pitches. A row of 100 four-byte texels
			// holds 400 bytes but sits 512 apart in the footprint, whose pitch is a multiple of
			// 256. For block-compressed formats a row here is a row of blocks.
			for (UINT z = 0; z < depth; ++z)
			{
				BYTE *slice = mapped + layout.Offset + UINT64(layout.Footprint.RowPitch) * rowCounts[i] * z;
				const BYTE *source = static_cast<const BYTE *>(data[i].pData) + data[i].SlicePitch * LONG_PTR(z);
				for (UINT row = 0; row < rowCounts[i]; ++row)
					std::memcpy(slice + UINT64(layout.Footprint.RowPitch) * row, source + data[i].RowPitch * LONG_PTR(row),
								size_t(rowSizes[i]));
			}
		}
		intermediate->Unmap(0, nullptr);

		if (desc.Dimension == D3D12_RESOURCE_DIMENSION_BUFFER)
		{
			// A buffer has one subresource, whose footprint width is its size in bytes, so the
			// copy starts at 0 and covers the whole destination.
			commandList->CopyBufferRegion(destination, 0, intermediate, layouts[0].Offset, layouts[0].Footprint.Width);
			return total;
		}
		for (UINT i = 0; i < count; ++i)
		{
			D3D12_TEXTURE_COPY_LOCATION to = {};
			to.pResource = destination;
			to.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
			// Data is indexed from 0, the destination from firstSubresource.
			to.SubresourceIndex = firstSubresource + i;
			D3D12_TEXTURE_COPY_LOCATION from = {};
			from.pResource = intermediate;
			from.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
			from.PlacedFootprint = layouts[i];
			commandList->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
		}
		return total;
	}
}

#pragma once
// The few Direct3D 12 helper records the back end uses: heap properties,
// resource descriptions and CPU ranges built from their common arguments, and
// the upload of subresource data through an intermediate buffer. Our own small
// layer; the platform's helper header is not needed.
#include "Platform/Direct3D12/D3D12Api.h"

#include <cstdint>

namespace vanto::dx12
{
	struct CD3DX12_HEAP_PROPERTIES : D3D12_HEAP_PROPERTIES
	{
		CD3DX12_HEAP_PROPERTIES() = default;
		explicit CD3DX12_HEAP_PROPERTIES(D3D12_HEAP_TYPE type, UINT creationNodeMask = 1, UINT visibleNodeMask = 1)
		{
			Type = type;
			CPUPageProperty = D3D12_CPU_PAGE_PROPERTY_UNKNOWN;
			MemoryPoolPreference = D3D12_MEMORY_POOL_UNKNOWN;
			CreationNodeMask = creationNodeMask;
			VisibleNodeMask = visibleNodeMask;
		}
	};

	struct CD3DX12_RANGE : D3D12_RANGE
	{
		CD3DX12_RANGE() = default;
		CD3DX12_RANGE(SIZE_T begin, SIZE_T end)
		{
			Begin = begin;
			End = end;
		}
	};

	struct CD3DX12_RESOURCE_DESC : D3D12_RESOURCE_DESC
	{
		CD3DX12_RESOURCE_DESC() = default;
		explicit CD3DX12_RESOURCE_DESC(const D3D12_RESOURCE_DESC &d) : D3D12_RESOURCE_DESC(d) {}
		CD3DX12_RESOURCE_DESC(D3D12_RESOURCE_DIMENSION dimension, UINT64 alignment, UINT64 width, UINT height, UINT16 depthOrArraySize,
							  UINT16 mipLevels, DXGI_FORMAT format, UINT sampleCount, UINT sampleQuality, D3D12_TEXTURE_LAYOUT layout,
							  D3D12_RESOURCE_FLAGS flags)
		{
			Dimension = dimension;
			Alignment = alignment;
			Width = width;
			Height = height;
			DepthOrArraySize = depthOrArraySize;
			MipLevels = mipLevels;
			Format = format;
			SampleDesc.Count = sampleCount;
			SampleDesc.Quality = sampleQuality;
			Layout = layout;
			Flags = flags;
		}

		static CD3DX12_RESOURCE_DESC Buffer(UINT64 width, D3D12_RESOURCE_FLAGS flags = D3D12_RESOURCE_FLAG_NONE, UINT64 alignment = 0)
		{
			return CD3DX12_RESOURCE_DESC(D3D12_RESOURCE_DIMENSION_BUFFER, alignment, width, 1, 1, 1, DXGI_FORMAT_UNKNOWN, 1, 0,
										 D3D12_TEXTURE_LAYOUT_ROW_MAJOR, flags);
		}

		static CD3DX12_RESOURCE_DESC Tex2D(DXGI_FORMAT format, UINT64 width, UINT height, UINT16 arraySize = 1, UINT16 mipLevels = 0,
										   UINT sampleCount = 1, UINT sampleQuality = 0, D3D12_RESOURCE_FLAGS flags = D3D12_RESOURCE_FLAG_NONE,
										   D3D12_TEXTURE_LAYOUT layout = D3D12_TEXTURE_LAYOUT_UNKNOWN, UINT64 alignment = 0)
		{
			return CD3DX12_RESOURCE_DESC(D3D12_RESOURCE_DIMENSION_TEXTURE2D, alignment, width, height, arraySize, mipLevels, format,
										 sampleCount, sampleQuality, layout, flags);
		}

		static CD3DX12_RESOURCE_DESC Tex3D(DXGI_FORMAT format, UINT64 width, UINT height, UINT16 depth, UINT16 mipLevels = 0,
										   D3D12_RESOURCE_FLAGS flags = D3D12_RESOURCE_FLAG_NONE,
										   D3D12_TEXTURE_LAYOUT layout = D3D12_TEXTURE_LAYOUT_UNKNOWN, UINT64 alignment = 0)
		{
			return CD3DX12_RESOURCE_DESC(D3D12_RESOURCE_DIMENSION_TEXTURE3D, alignment, width, height, depth, mipLevels, format, 1, 0,
										 layout, flags);
		}
	};

	// The size an upload buffer needs for subresources [first, first + count)
	// of the destination.
	UINT64 GetRequiredIntermediateSize(ID3D12Resource *destination, UINT firstSubresource, UINT count);

	// Copies count subresources of data, starting at firstSubresource, into
	// the mapped intermediate upload buffer at intermediateOffset, row by row
	// in the destination's placed footprints, then records the copies into
	// the destination on the command list (already in the copy-destination
	// state). Answers the bytes used, 0 on failure.
	UINT64 UpdateSubresources(ID3D12GraphicsCommandList *commandList, ID3D12Resource *destination, ID3D12Resource *intermediate,
							  UINT64 intermediateOffset, UINT firstSubresource, UINT count, const D3D12_SUBRESOURCE_DATA *data);
}

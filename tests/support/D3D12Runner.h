#pragma once
// A bare Direct3D 12 device (vkd3d over the machine's Vulkan driver) for
// running translated shaders without the back end: committed buffers and
// textures, uploads and read-backs, a root signature of one descriptor
// table, and one submission waited for. The program that includes it
// defines the interface identifiers (INITGUID before D3D12Api.h, once).
#include "Platform/Direct3D12/D3D12Api.h"
#include "Platform/Direct3D12/D3DX12.h"
#include "tools/CelvaneHost/D3D12Queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <vector>

#ifdef __linux__
#include <dlfcn.h>
#endif

namespace vanto::test
{
	class D3D12Runner : public host::D3D12Queue
	{
	public:
		D3D12Runner() : D3D12Queue(std::chrono::seconds(300)) { Open(CreateDevice()); }
		~D3D12Runner()
		{
			// Nothing the GPU may still run goes; a GPU that never finishes keeps it.
			if (!Settle())
				return;
			for (IUnknown *&o : owned)
				if (o)
					o->Release();
		}
		D3D12Runner(const D3D12Runner &) = delete;
		D3D12Runner &operator=(const D3D12Runner &) = delete;

		// Released with the runner.
		template <typename T>
		T *Own(T *object)
		{
			owned.push_back(object);
			return object;
		}

		ID3D12Resource *Buffer(D3D12_HEAP_TYPE heap, UINT64 bytes, D3D12_RESOURCE_STATES state, bool unordered = false)
		{
			const D3D12_RESOURCE_FLAGS flags = unordered ? D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS : D3D12_RESOURCE_FLAG_NONE;
			return Committed(heap, dx12::CD3DX12_RESOURCE_DESC::Buffer(bytes, flags), state);
		}

		// A texture of one mip on the default heap.
		ID3D12Resource *Texture(D3D12_RESOURCE_DIMENSION dimension, DXGI_FORMAT format, UINT width, UINT height, UINT16 depth,
								D3D12_RESOURCE_STATES state, D3D12_RESOURCE_FLAGS flags = D3D12_RESOURCE_FLAG_NONE)
		{
			const dx12::CD3DX12_RESOURCE_DESC desc(dimension, 0, width, height, depth, 1, format, 1, 0, D3D12_TEXTURE_LAYOUT_UNKNOWN, flags);
			return Committed(D3D12_HEAP_TYPE_DEFAULT, desc, state);
		}

		static bool Map(ID3D12Resource *b, void *data, size_t bytes, bool write)
		{
			void *mapped = nullptr;
			if (!b || FAILED(b->Map(0, nullptr, &mapped)) || !mapped)
				return false;
			write ? std::memcpy(mapped, data, bytes) : std::memcpy(data, mapped, bytes);
			b->Unmap(0, nullptr);
			return true;
		}

		// Records the copy of tightly packed texels into a texture in the copy-destination state.
		void Upload(ID3D12Resource *texture, const void *texels, UINT texelBytes)
		{
			D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint;
			UINT64 total = 0;
			D3D12_RESOURCE_DESC desc;
			texture->GetDesc(&desc);
			device->GetCopyableFootprints(&desc, 0, 1, 0, &footprint, nullptr, nullptr, &total);
			ID3D12Resource *staging = Buffer(D3D12_HEAP_TYPE_UPLOAD, total, D3D12_RESOURCE_STATE_GENERIC_READ);
			std::vector<uint8_t> bytes(total);
			const size_t row = size_t(desc.Width) * texelBytes;
			for (UINT z = 0; z < footprint.Footprint.Depth; ++z)
				for (UINT y = 0; y < desc.Height; ++y)
					std::memcpy(bytes.data() + (z * desc.Height + y) * footprint.Footprint.RowPitch,
								static_cast<const uint8_t *>(texels) + (z * desc.Height + y) * row, row);
			Map(staging, bytes.data(), bytes.size(), true);
			D3D12_TEXTURE_COPY_LOCATION to = {texture, D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX, {}};
			D3D12_TEXTURE_COPY_LOCATION from = {staging, D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT, {}};
			from.PlacedFootprint = footprint;
			list->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
		}

		// Records the copy of a texture in the copy-source state into a read-back
		// buffer; Texels gives them tightly packed after Execute.
		struct ReadBack
		{
			ID3D12Resource *buffer = nullptr;
			D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint = {};
			UINT width = 0, height = 0, depth = 0, texelBytes = 0;
			UINT64 bytes = 0; // of the buffer: the last row is not padded to the pitch
		};
		ReadBack CopyOut(ID3D12Resource *texture, UINT texelBytes)
		{
			ReadBack r;
			D3D12_RESOURCE_DESC desc;
			texture->GetDesc(&desc);
			device->GetCopyableFootprints(&desc, 0, 1, 0, &r.footprint, nullptr, nullptr, &r.bytes);
			r.buffer = Buffer(D3D12_HEAP_TYPE_READBACK, r.bytes, D3D12_RESOURCE_STATE_COPY_DEST);
			r.width = UINT(desc.Width), r.height = desc.Height, r.depth = r.footprint.Footprint.Depth, r.texelBytes = texelBytes;
			D3D12_TEXTURE_COPY_LOCATION from = {texture, D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX, {}};
			D3D12_TEXTURE_COPY_LOCATION to = {r.buffer, D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT, {}};
			to.PlacedFootprint = r.footprint;
			list->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
			return r;
		}
		static std::vector<uint8_t> Texels(const ReadBack &r)
		{
			std::vector<uint8_t> rows(r.bytes), out;
			if (!Map(r.buffer, rows.data(), rows.size(), false))
				return out;
			const size_t row = size_t(r.width) * r.texelBytes;
			for (UINT z = 0; z < r.depth; ++z)
				for (UINT y = 0; y < r.height; ++y)
				{
					const uint8_t *from = rows.data() + (z * r.height + y) * r.footprint.Footprint.RowPitch;
					out.insert(out.end(), from, from + row);
				}
			return out;
		}

		// A root signature of one table (and a table of samplers when there are
		// any), or null with a test failure. Its last parameter is the root
		// constant at b14 that translated shaders read their zero row from:
		// ZeroRootParameter names it and SetZeroRootConstant sets it.
		ID3D12RootSignature *RootSignature(const std::vector<D3D12_DESCRIPTOR_RANGE> &ranges, const std::vector<D3D12_DESCRIPTOR_RANGE> &samplers = {},
										   D3D12_ROOT_SIGNATURE_FLAGS flags = D3D12_ROOT_SIGNATURE_FLAG_NONE)
		{
			D3D12_ROOT_PARAMETER parameters[3] = {};
			for (int i = 0; i < 2; ++i)
			{
				const std::vector<D3D12_DESCRIPTOR_RANGE> &r = i ? samplers : ranges;
				parameters[i].ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
				parameters[i].DescriptorTable.NumDescriptorRanges = UINT(r.size());
				parameters[i].DescriptorTable.pDescriptorRanges = r.data();
				parameters[i].ShaderVisibility = D3D12_SHADER_VISIBILITY_ALL;
			}
			const UINT zero = ZeroRootParameter(samplers);
			parameters[zero] = {};
			parameters[zero].ParameterType = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
			parameters[zero].Constants = {14, 0, 1};
			parameters[zero].ShaderVisibility = D3D12_SHADER_VISIBILITY_ALL;
			D3D12_ROOT_SIGNATURE_DESC desc = {zero + 1, parameters, 0, nullptr, flags};
			ID3DBlob *serialized = nullptr, *messages = nullptr;
			ID3D12RootSignature *root = nullptr;
			EXPECT_EQ(D3D12SerializeRootSignature(&desc, D3D_ROOT_SIGNATURE_VERSION_1, &serialized, &messages), S_OK);
			if (serialized)
			{
				EXPECT_EQ(device->CreateRootSignature(0, serialized->GetBufferPointer(), serialized->GetBufferSize(), IID_ID3D12RootSignature,
													   reinterpret_cast<void **>(&root)),
						  S_OK);
			}
			for (ID3DBlob *b : {serialized, messages})
				if (b)
					b->Release();
			return root ? Own(root) : nullptr;
		}

		static UINT ZeroRootParameter(const std::vector<D3D12_DESCRIPTOR_RANGE> &samplers) { return samplers.empty() ? 1u : 2u; }

		void SetZeroRootConstant(bool compute, const std::vector<D3D12_DESCRIPTOR_RANGE> &samplers = {})
		{
			if (compute)
				list->SetComputeRoot32BitConstant(ZeroRootParameter(samplers), 0, 0);
			else
				list->SetGraphicsRoot32BitConstant(ZeroRootParameter(samplers), 0, 0);
		}

		static D3D12_DESCRIPTOR_RANGE Range(D3D12_DESCRIPTOR_RANGE_TYPE type, UINT count, UINT firstRegister, UINT offset)
		{
			return {type, count, firstRegister, 0, offset};
		}

		ID3D12DescriptorHeap *Heap(D3D12_DESCRIPTOR_HEAP_TYPE type, UINT count, bool shaderVisible = true)
		{
			D3D12_DESCRIPTOR_HEAP_DESC desc = {type, count, shaderVisible ? D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE : D3D12_DESCRIPTOR_HEAP_FLAG_NONE, 0};
			ID3D12DescriptorHeap *heap = nullptr;
			EXPECT_EQ(device->CreateDescriptorHeap(&desc, IID_ID3D12DescriptorHeap, reinterpret_cast<void **>(&heap)), S_OK);
			return heap ? Own(heap) : nullptr;
		}

		D3D12_CPU_DESCRIPTOR_HANDLE Cpu(ID3D12DescriptorHeap *heap, UINT i) const
		{
			D3D12_CPU_DESCRIPTOR_HANDLE h;
			heap->GetCPUDescriptorHandleForHeapStart(&h);
			D3D12_DESCRIPTOR_HEAP_DESC desc;
			heap->GetDesc(&desc);
			h.ptr += size_t(i) * device->GetDescriptorHandleIncrementSize(desc.Type);
			return h;
		}

		static D3D12_GPU_DESCRIPTOR_HANDLE Gpu(ID3D12DescriptorHeap *heap)
		{
			D3D12_GPU_DESCRIPTOR_HANDLE h;
			heap->GetGPUDescriptorHandleForHeapStart(&h);
			return h;
		}

	private:
		static ID3D12Device *CreateDevice()
		{
			// The Vulkan loader opens lavapipe with each device's instance and closes
			// it with the last; on some processors (AMD's) lavapipe keeps a table in its
			// statics each time it is opened, which its closing leaves behind as a
			// leak. Held open for the whole program, as by a program that keeps a
			// device, it makes the table once.
#ifdef __linux__
			[[maybe_unused]] static void *const driver = dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE);
#endif
			ID3D12Device *created = nullptr;
			if (FAILED(D3D12CreateDevice(nullptr, D3D_FEATURE_LEVEL_11_0, IID_ID3D12Device, reinterpret_cast<void **>(&created))))
				return nullptr;
			return created;
		}

		ID3D12Resource *Committed(D3D12_HEAP_TYPE heap, const D3D12_RESOURCE_DESC &desc, D3D12_RESOURCE_STATES state)
		{
			D3D12_HEAP_PROPERTIES properties = {};
			properties.Type = heap;
			ID3D12Resource *r = nullptr;
			EXPECT_EQ(device->CreateCommittedResource(&properties, D3D12_HEAP_FLAG_NONE, &desc, state, nullptr, IID_ID3D12Resource,
													  reinterpret_cast<void **>(&r)),
					  S_OK);
			return r ? Own(r) : nullptr;
		}

		std::vector<IUnknown *> owned;
	};
}

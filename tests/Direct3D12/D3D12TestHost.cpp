#include "D3D12TestHost.h"
#include "D3D12DeviceFixture.h"

#include "Platform/Direct3D12/Texture.h"

#include <cstring>

namespace vanto::test
{
	namespace
	{
		// One device for the whole program: vkd3d's device and first pipelines
		// on lavapipe take far longer than most tests, and each test restores a
		// platform of its own on it.
		D3D12Device &SharedDevice()
		{
			static D3D12Device device;
			return device;
		}

		class D3D12TestHost : public TestHost
		{
		public:
			bool IsValid() const override { return device.IsValid(); }
			std::string GetFailure() const override { return "no Direct3D 12 device through vkd3d"; }
			crossplatform::RenderPlatform &GetPlatform() override { return platform; }
			void RestorePlatform() override
			{
				platform.SetShaderBinaryPath(VANTO_DXBC_SHADER_DIR);
				platform.SetD3D12Device(device.GetCommandList());
				platform.RestoreDeviceObjects(device.GetDevice());
			}
			void *GetContextRecord() override { return device.GetCommandList(); }
			// The list is open for recording from the start and after each run.
			void Begin() override {}
			bool SubmitAndWait() override { return device.Execute(); }
			// The list may hold commands on objects the platform is about to drop,
			// and a list past the wait limit may still be running them.
			void Finish() override
			{
				if (device.IsValid())
					device.Execute();
				device.Settle();
			}
			std::vector<unsigned char> ReadTexture(crossplatform::Texture *t, const TextureRead &what) override;
			// vkd3d reports on standard error ("err:..."), which the test's
			// run fails on; it keeps no messages to hand back.
			std::vector<std::string> GetMessages() const override { return {}; }

		private:
			D3D12Device &device = SharedDevice();
			dx12::RenderPlatform platform;
		};

		// One subresource copied into a read-back buffer on the list, run, and
		// its rows packed tightly; the texture goes back to its tracked state.
		std::vector<unsigned char> D3D12TestHost::ReadTexture(crossplatform::Texture *t, const TextureRead &what)
		{
			auto *texture = static_cast<dx12::Texture *>(t);
			auto *resource = texture ? static_cast<ID3D12Resource *>(texture->AsD3D12Resource()) : nullptr;
			if (!resource || !device.IsValid())
				return {};
			const D3D12_RESOURCE_DESC desc = resource->GetDesc();
			const UINT layers = desc.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE3D ? 1u : desc.DepthOrArraySize;
			if (what.mip < 0 || what.mip >= desc.MipLevels || what.layer < 0 || UINT(what.layer) >= layers)
				return {};
			const UINT subresource = UINT(what.mip) + UINT(what.layer) * desc.MipLevels;
			D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint = {};
			UINT rows = 0;
			UINT64 rowBytes = 0, total = 0;
			device.GetDevice()->GetCopyableFootprints(&desc, subresource, 1, 0, &footprint, &rows, &rowBytes, &total);
			ID3D12Resource *buffer = nullptr;
			const dx12::CD3DX12_HEAP_PROPERTIES readBack(D3D12_HEAP_TYPE_READBACK);
			const dx12::CD3DX12_RESOURCE_DESC bufferDesc = dx12::CD3DX12_RESOURCE_DESC::Buffer(total);
			if (FAILED(device.GetDevice()->CreateCommittedResource(&readBack, D3D12_HEAP_FLAG_NONE, &bufferDesc, D3D12_RESOURCE_STATE_COPY_DEST,
																	nullptr, IID_ID3D12Resource, reinterpret_cast<void **>(&buffer))))
				return {};
			const D3D12_RESOURCE_STATES before = texture->GetCurrentState(what.mip, what.layer);
			ID3D12GraphicsCommandList *list = device.GetCommandList();
			platform.FlushBarriers();
			if (before != D3D12_RESOURCE_STATE_COPY_SOURCE)
				platform.ResourceTransition(resource, before, D3D12_RESOURCE_STATE_COPY_SOURCE, true, subresource);
			D3D12_TEXTURE_COPY_LOCATION to = {};
			to.pResource = buffer;
			to.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
			to.PlacedFootprint = footprint;
			D3D12_TEXTURE_COPY_LOCATION from = {};
			from.pResource = resource;
			from.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
			from.SubresourceIndex = subresource;
			list->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
			if (before != D3D12_RESOURCE_STATE_COPY_SOURCE)
				platform.ResourceTransition(resource, D3D12_RESOURCE_STATE_COPY_SOURCE, before, true, subresource);
			std::vector<unsigned char> texels;
			void *mapped = nullptr;
			if (device.Execute() && SUCCEEDED(buffer->Map(0, nullptr, &mapped)) && mapped)
			{
				const UINT slices = footprint.Footprint.Depth;
				texels.resize(size_t(rowBytes) * rows * slices);
				for (UINT z = 0; z < slices; ++z)
					for (UINT y = 0; y < rows; ++y)
						std::memcpy(texels.data() + (size_t(z) * rows + y) * rowBytes,
									static_cast<const unsigned char *>(mapped) + footprint.Offset + (size_t(z) * rows + y) * footprint.Footprint.RowPitch,
									size_t(rowBytes));
				buffer->Unmap(0, nullptr);
			}
			buffer->Release();
			return texels;
		}
	}

	std::unique_ptr<TestHost> MakeD3D12TestHost() { return std::make_unique<D3D12TestHost>(); }
}

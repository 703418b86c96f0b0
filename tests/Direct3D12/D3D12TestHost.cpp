#include "D3D12TestHost.h"
#include "D3D12DeviceFixture.h"

namespace vanto::test
{
	namespace
	{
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
			// The list may hold commands on objects the platform is about to drop.
			void Finish() override
			{
				if (device.IsValid())
					device.Execute();
			}
			// Textures of this back end are not built yet: nothing to read.
			std::vector<unsigned char> ReadTexture(crossplatform::Texture *, const TextureRead &) override { return {}; }
			// vkd3d reports on standard error ("err:..."), which the test's
			// run fails on; it keeps no messages to hand back.
			std::vector<std::string> GetMessages() const override { return {}; }

		private:
			D3D12Device device;
			dx12::RenderPlatform platform;
		};
	}

	std::unique_ptr<TestHost> MakeD3D12TestHost() { return std::make_unique<D3D12TestHost>(); }
}

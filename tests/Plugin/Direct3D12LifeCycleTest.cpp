// The plug-in's life cycle over a Direct3D 12 device (vkd3d on lavapipe):
// renderer types 18 and 23 choose the Direct3D 12 platform, which makes its
// device objects on the host's device.
#if VANTO_WITH_D3D12
#include "LifeCycleRecorder.h"

#include "Plugins/UE4/PluginRenderInterface/InterfaceCodes.h"
#include "Plugins/UE4/PluginRenderInterface/PluginEntry.h"
#include "Platform/Direct3D12/RenderPlatform.h"
#include "tests/Direct3D12/D3D12DeviceFixture.h"

#include <gtest/gtest.h>

using namespace vanto;

TEST(PluginLifeCycleD3D12, BothRendererTypesMakeTheDirect3D12PlatformOnTheHostsDevice)
{
	test::D3D12Device host;
	ASSERT_TRUE(host.IsValid());
	for (int type : {18, 23})
	{
		test::LifeCycleLog log;
		PluginLifeCycle lifeCycle(test::RecordingRendererFactory(log));
		lifeCycle.PushPath("ShaderBinaryPath", VANTO_DXBC_SHADER_DIR);
		lifeCycle.SetGraphicsDeviceAndContext(host.GetDevice(), host.GetCommandList(), type, PluginLifeCycle::kDeviceInitialise);
		EXPECT_EQ(lifeCycle.InitInterface(), RESULT_DONE) << type;
		auto *platform = dynamic_cast<dx12::RenderPlatform *>(lifeCycle.GetRenderPlatform());
		ASSERT_NE(platform, nullptr) << type;
		EXPECT_EQ(platform->AsD3D12Device(), host.GetDevice());
		EXPECT_NE(platform->GetRootSignature(), nullptr);
		EXPECT_TRUE(lifeCycle.AreDeviceObjectsReady());
		EXPECT_EQ(lifeCycle.ShutDownInterface(), RESULT_DONE);
	}
}
#endif

// The back-end table: which renderer types draw with which API in this build,
// and what the Vulkan row makes of a host's frame.
#include "Plugins/UE4/PluginRenderInterface/BackEndTable.h"
#include "Plugins/UE4/PluginRenderInterface/InterfaceCodes.h"

#include "Platform/CrossPlatform/BackEnd.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/TargetsAndViewport.h"
#include "support/FreshFramebufferState.h"
#include "support/RecordingRenderPlatform.h"

#include <gtest/gtest.h>

#include <string>

using namespace vanto;

#if VANTO_WITH_D3D12
constexpr bool kWithD3D12 = true;
#else
constexpr bool kWithD3D12 = false;
#endif

TEST(BackEndTable, EachRendererTypeFindsTheApiItDrawsWith)
{
	const struct
	{
		int type;
		const char *api; // null: the type draws with none
		bool built;
		const char *platformName = nullptr; // null: the API's name
	} cases[] = {
		{RENDERER_VULKAN, "Vulkan", true},		   {RENDERER_D3D11, "Direct3D 11", false}, {RENDERER_D3D11_NO_STATE_SAVE, "Direct3D 11", false},
		{RENDERER_D3D12, "Direct3D 12", kWithD3D12, "DirectX 12"},
		{RENDERER_D3D12_ALTERNATE, "Direct3D 12", kWithD3D12, "DirectX 12"},
		{RENDERER_NONE, nullptr, false},		   {RENDERER_UNITY_NULL, nullptr, false},  {7, nullptr, false},
	};
	for (const auto &c : cases)
	{
		const char *api = RendererTypeApiName(c.type);
		EXPECT_EQ(api ? std::string(api) : "", c.api ? std::string(c.api) : "") << c.type;
		const crossplatform::BackEnd *backEnd = FindBackEnd(c.type);
		ASSERT_EQ(backEnd != nullptr, c.built) << c.type;
		if (!backEnd)
			continue;
		EXPECT_STREQ(backEnd->GetName(), c.api);
		// The platform it makes is of its own API.
		EXPECT_STREQ(backEnd->CreateRenderPlatform()->GetName(), c.platformName ? c.platformName : c.api);
	}
}

using VulkanBackEndTargets = test::FreshFramebufferState;

TEST_F(VulkanBackEndTargets, TheDefaultTargetsCarryTheHostsTargetTheWrapperAndTheViewport)
{
	const crossplatform::BackEnd *backEnd = FindBackEnd(RENDERER_VULKAN);
	ASSERT_NE(backEnd, nullptr);
	test::RecordingTexture colour;
	int hostTarget = 0;
	backEnd->SetDefaultTargets(&hostTarget, &colour, {10, 20, 64, 32});
	const crossplatform::TargetsAndViewport &d = crossplatform::BaseFramebuffer::GetDefaultRenderTargets();
	EXPECT_EQ(d.m_rt[0], &hostTarget);
	EXPECT_EQ(d.textureTargets[0].texture, &colour);
	EXPECT_EQ(d.viewport.x, 10);
	EXPECT_EQ(d.viewport.y, 20);
	EXPECT_EQ(d.viewport.w, 64);
	EXPECT_EQ(d.viewport.h, 32);
	// A frame without a command buffer has nothing to record into.
	int device = 0;
	EXPECT_EQ(backEnd->GetFrameContext(&device, nullptr), nullptr);
}

/*
 * Runs the plug-in's life cycle on a headless Vulkan device and uses a recording renderer to check
 * when device objects are made, moved and released. A hand-over while running merely stores the
 * new device; InitInterface is what builds the platform or moves the renderer to that device. The
 * renderer's calls gather in a shared log as short strings, so a test compares the whole order at
 * once. Tear-down shuts down first and then requires that the device reported no validation
 * messages.
 */
#include "LifeCycleRecorder.h"

#include "Plugins/UE4/PluginRenderInterface/InterfaceCodes.h"
#include "Plugins/UE4/PluginRenderInterface/VideoMemoryTracker.h"
#include "Platform/Vulkan/RenderPlatform.h"
#include "tools/HeadlessHost/HeadlessDevice.h"

#include <gtest/gtest.h>

using namespace vanto;
using test::LifeCycleLog;

namespace
{
	using Strings = std::vector<std::string>;

	// A host with a lavapipe device, handing it over as the Vulkan contract asks.
	class LifeCycleDeviceTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// A fatal failure here skips the test body, but TearDown still runs.
			ASSERT_TRUE(device.IsValid()) << device.GetFailure();
			// Pushed before any platform exists, so these paths have to be kept and given to each
			// platform made later.
			lifeCycle.PushPath("ShaderBinaryPath", VANTO_SHADER_BINARY_DIR);
			lifeCycle.PushPath("TexturePath", VANTO_DATA_DIR "/Textures");
		}
		void TearDown() override
		{
			// Shutting down before the messages are read makes errors raised while releasing
			// objects count too.
			lifeCycle.ShutDownInterface();
			EXPECT_TRUE(device.GetValidationMessages().empty()) << device.GetValidationMessages().front();
		}

		void HandOver(vulkan::HeadlessDevice &d)
		{
			lifeCycle.SetGraphicsDeviceAndContext(d.GetDeviceRecord(), d.GetCommandBufferPointer(), RENDERER_VULKAN,
												  PluginLifeCycle::kDeviceInitialise);
		}

		VkDevice PlatformDevice() const
		{
			// The cast gives null both for a missing platform and for one that is not Vulkan, so
			// either case compares as a null handle.
			auto *platform = dynamic_cast<vulkan::RenderPlatform *>(lifeCycle.GetRenderPlatform());
			return platform ? platform->GetDevice() : VK_NULL_HANDLE;
		}

		// Members are destroyed in reverse order: the life cycle goes first, while the log and the
		// device it uses still exist.
		vulkan::HeadlessDevice device{true};
		LifeCycleLog log;
		PluginLifeCycle lifeCycle{test::RecordingRendererFactory(log)};
	};
}

TEST_F(LifeCycleDeviceTest, InitialisationMakesEverythingOnceAndShutDownReleasesIt)
{
	HandOver(device);
	ASSERT_EQ(lifeCycle.InitInterface(), RESULT_DONE);
	EXPECT_EQ(PlatformDevice(), device.device);
	EXPECT_TRUE(lifeCycle.AreDeviceObjectsReady());
	EXPECT_EQ(log.calls, (Strings{"memory", "restore"}));
	EXPECT_EQ(log.memoryInterface, GetVideoMemoryTracker());
	EXPECT_EQ(log.restoredOn, std::vector<crossplatform::RenderPlatform *>{lifeCycle.GetRenderPlatform()});

	// A second initialisation changes nothing.
	crossplatform::RenderPlatform *platform = lifeCycle.GetRenderPlatform();
	EXPECT_EQ(lifeCycle.InitInterface(), RESULT_DONE);
	EXPECT_EQ(lifeCycle.GetRenderPlatform(), platform);
	EXPECT_EQ(log.made, 1);
	EXPECT_EQ(log.calls.size(), 2u);

	// A host allocator given now reaches the renderer at once.
	base::DefaultMemoryInterface hostMemory;
	lifeCycle.SetMemoryInterface(&hostMemory);
	EXPECT_EQ(log.memoryInterface, &hostMemory);

	EXPECT_EQ(lifeCycle.ShutDownInterface(), RESULT_DONE);
	EXPECT_EQ(lifeCycle.GetRenderer(), nullptr);
	EXPECT_EQ(lifeCycle.GetRenderPlatform(), nullptr);
	EXPECT_EQ(lifeCycle.GetRenderLock(), nullptr);
	EXPECT_EQ(log.calls, (Strings{"memory", "restore", "memory", "invalidate", "delete"}));
	// Shutting down keeps the stored device record, which is why InitInterface can rebuild below
	// without another hand-over.
	EXPECT_EQ(lifeCycle.GetDevice(), device.GetDeviceRecord());

	// The stored device brings it all back, the platform with the host's allocator.
	EXPECT_EQ(lifeCycle.InitInterface(), RESULT_DONE);
	EXPECT_EQ(log.made, 2);
	EXPECT_EQ(PlatformDevice(), device.device);
	EXPECT_EQ(lifeCycle.GetRenderPlatform()->GetMemoryInterface(), &hostMemory);
	// The new platform has the host's search paths, though they were pushed before the first.
	EXPECT_EQ(lifeCycle.GetRenderPlatform()->GetTexturePathsList(), Strings{VANTO_DATA_DIR "/Textures"});
	EXPECT_STREQ(lifeCycle.GetRenderPlatform()->GetShaderBinaryPath(), VANTO_SHADER_BINARY_DIR "/");
	EXPECT_EQ(log.memoryInterface, &hostMemory);
	// hostMemory is a local that dies before TearDown runs, so the platform using it has to be
	// released here.
	lifeCycle.ShutDownInterface();
}

TEST_F(LifeCycleDeviceTest, ADifferentDeviceWhileRunningTakesEffectAtTheNextInitialisation)
{
	vulkan::HeadlessDevice second(true);
	ASSERT_TRUE(second.IsValid()) << second.GetFailure();
	HandOver(device);
	ASSERT_EQ(lifeCycle.InitInterface(), RESULT_DONE);
	HandOver(second);
	EXPECT_TRUE(lifeCycle.IsDeviceChanged());
	EXPECT_EQ(PlatformDevice(), device.device);

	ASSERT_EQ(lifeCycle.InitInterface(), RESULT_DONE);
	EXPECT_EQ(PlatformDevice(), second.device);
	EXPECT_FALSE(lifeCycle.IsDeviceChanged());
	// The renderer let the first device's objects go before making them on the second.
	EXPECT_EQ(log.calls, (Strings{"memory", "restore", "invalidate", "restore"}));
	// The same renderer moved across: one was made, and the log shows no "delete".
	EXPECT_EQ(log.made, 1);
	// The second device is a local too, so its objects must go before it does, and before its
	// messages are checked.
	lifeCycle.ShutDownInterface();
	EXPECT_TRUE(second.GetValidationMessages().empty()) << second.GetValidationMessages().front();
}

TEST_F(LifeCycleDeviceTest, WithdrawingTheDeviceShutsDownUntilTheNextHandOver)
{
	HandOver(device);
	ASSERT_EQ(lifeCycle.InitInterface(), RESULT_DONE);
	// The shutdown event releases the renderer by itself and drops the stored device, so
	// InitInterface has nothing to start from until the next hand-over.
	lifeCycle.SetGraphicsDeviceAndContext(nullptr, nullptr, RENDERER_VULKAN, PluginLifeCycle::kDeviceShutdown);
	EXPECT_EQ(lifeCycle.GetRenderer(), nullptr);
	EXPECT_EQ(lifeCycle.InitInterface(), RESULT_FAILED);
	HandOver(device);
	EXPECT_EQ(lifeCycle.InitInterface(), RESULT_DONE);
}

/*
 * Checks the parts of the life cycle that need no working device: choosing a platform, refusing
 * unusable records, queueing search paths, reading the build environment and shutting down. Tests
 * that want a platform hand over placeholder handles and call RecreatePlatform directly, which
 * stops short of making device objects, where InitInterface is expected to fail in the others.
 * Reports go to std::cerr, so they are captured around the call that should write them.
 */
#include "LifeCycleRecorder.h"

#include "Plugins/UE4/PluginRenderInterface/InterfaceCodes.h"
#include "Plugins/UE4/PluginRenderInterface/PluginEntry.h"
#include "Plugins/UE4/PluginRenderInterface/VideoMemoryTracker.h"
#include "Platform/Vulkan/RenderPlatform.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vulkan/vulkan.h>

using namespace vanto;
using test::LifeCycleLog;

namespace
{
	using Strings = std::vector<std::string>;

	// A Vulkan hand-over record whose handles are never called: enough for
	// everything that chooses a platform without making device objects.
	struct UnusedVulkanHandles
	{
		// Arbitrary non-null values: they pass a check for missing handles but must not reach a
		// Vulkan call.
		VkDevice device = reinterpret_cast<VkDevice>(uintptr_t(0x10));
		VkInstance instance = reinterpret_cast<VkInstance>(uintptr_t(0x20));
		VkPhysicalDevice physicalDevice = reinterpret_cast<VkPhysicalDevice>(uintptr_t(0x30));
		// The record holds the addresses of the handles, not the handles, so a member changed
		// later is seen through it. A copy of this struct would still point into the original.
		void *record[3] = {&device, &instance, &physicalDevice};
	};

	// Sets or clears an environment variable for a scope.
	class ScopedVariable
	{
	public:
		// A null value clears the variable for the scope. The name is kept as a pointer, so it has
		// to outlive the object, as a string literal does.
		ScopedVariable(const char *variable, const char *value) : name(variable)
		{
			if (value)
				setenv(name, value, 1);
			else
				unsetenv(name);
		}
		// Leaves the variable unset, whatever it held before the scope began.
		~ScopedVariable() { unsetenv(name); }

	private:
		const char *name;
	};
}

TEST(PluginLifeCycle, InitialisationBeforeAHandOverFailsAndMakesOnlyTheLock)
{
	LifeCycleLog log;
	PluginLifeCycle lifeCycle(test::RecordingRendererFactory(log));
	EXPECT_EQ(lifeCycle.GetRendererType(), RENDERER_NONE);
	// Counts as changed from the start, since no device has been taken up yet.
	EXPECT_TRUE(lifeCycle.IsDeviceChanged());
	EXPECT_EQ(lifeCycle.InitInterface(), RESULT_FAILED);
	EXPECT_NE(lifeCycle.GetRenderLock(), nullptr);
	EXPECT_EQ(lifeCycle.GetRenderPlatform(), nullptr);
	EXPECT_EQ(lifeCycle.GetRenderer(), nullptr);
	EXPECT_EQ(log.made, 0);
}

TEST(PluginLifeCycle, RendererTypesWithoutABackEndSelectNoPlatform)
{
	// Direct3D 11 has no back end in this build, nor Direct3D 12 without
	// libvkd3d; 4 and 7 are no renderer at all.
#if VANTO_WITH_D3D12
	for (int type : {2, 1002, 4, 7})
#else
	for (int type : {2, 1002, 18, 23, 4, 7})
#endif
	{
		LifeCycleLog log;
		PluginLifeCycle lifeCycle(test::RecordingRendererFactory(log));
		int hostDevice = 0;
		// The address of a plain int will do as a device here: with no back end for the type, it
		// is stored and compared but not looked into.
		lifeCycle.SetGraphicsDeviceAndContext(&hostDevice, nullptr, type, PluginLifeCycle::kDeviceInitialise);
		EXPECT_EQ(lifeCycle.GetRendererType(), type);
		EXPECT_EQ(lifeCycle.GetDevice(), &hostDevice);
		EXPECT_EQ(lifeCycle.InitInterface(), RESULT_FAILED) << type;
		EXPECT_EQ(lifeCycle.GetRenderPlatform(), nullptr) << type;
		EXPECT_FALSE(lifeCycle.EnsureDeviceObjects(&hostDevice, nullptr)) << type;
		EXPECT_EQ(log.made, 0) << type;
	}
}

TEST(PluginLifeCycle, AnIncompleteVulkanRecordIsRefusedWithAReport)
{
	UnusedVulkanHandles handles;
	handles.device = VK_NULL_HANDLE;
	// Two ways to be incomplete: the first record points at a device handle that is null, while
	// the second consists of three null pointers. Both must be refused before a platform is made.
	for (void *device : {static_cast<void *>(handles.record), static_cast<void *>(new void *[3]{})})
	{
		LifeCycleLog log;
		PluginLifeCycle lifeCycle(test::RecordingRendererFactory(log));
		lifeCycle.SetGraphicsDeviceAndContext(device, nullptr, RENDERER_VULKAN, PluginLifeCycle::kDeviceInitialise);
		test::StreamCapture errors(std::cerr);
		EXPECT_EQ(lifeCycle.InitInterface(), RESULT_FAILED);
		EXPECT_EQ(lifeCycle.GetRenderPlatform(), nullptr);
		EXPECT_NE(errors.str().find("Vulkan device record lacks"), std::string::npos) << errors.str();
		// Only the second record came from new[]; the first lives inside the handles struct.
		if (device != handles.record)
			delete[] static_cast<void **>(device);
	}
}

TEST(PluginLifeCycle, ShutDownTwiceIsHarmlessAndReleasesTheLock)
{
	LifeCycleLog log;
	PluginLifeCycle lifeCycle(test::RecordingRendererFactory(log));
	// This fails for want of a device but still makes the lock, so the first shut-down has
	// something to release. No renderer is made, hence the empty log at the end.
	lifeCycle.InitInterface();
	EXPECT_EQ(lifeCycle.ShutDownInterface(), RESULT_DONE);
	EXPECT_EQ(lifeCycle.GetRenderLock(), nullptr);
	EXPECT_EQ(lifeCycle.ShutDownInterface(), RESULT_DONE);
	EXPECT_TRUE(log.calls.empty());
}

TEST(PluginLifeCycle, QueuedPathsReachThePlatformWhenItIsMade)
{
	// Cleared because an engine build changes both the build mode and the shader paths, which are
	// compared exactly below.
	ScopedVariable build("VANTO_BUILD", nullptr);
	LifeCycleLog log;
	PluginLifeCycle lifeCycle(test::RecordingRendererFactory(log));
	// Kinds match in any letter case, and paths of one kind keep the order of their pushes:
	// "shaders/one" stays ahead of "shaders/two". Shader and binary paths come out with a slash
	// added, texture paths as given.
	lifeCycle.PushPath("shaderpath", "shaders/one");
	lifeCycle.PushPath("TexturePath", "textures");
	lifeCycle.PushPath("ShaderPath", "shaders/two");
	lifeCycle.PushPath("ShaderBinaryPath", "binaries");
	{
		test::StreamCapture errors(std::cerr);
		lifeCycle.PushPath("SoundPath", "ignored");
		EXPECT_NE(errors.str().find("StaticPushPath: 'SoundPath' is no path kind"), std::string::npos) << errors.str();
	}
	// A null path is dropped: the texture list below holds "textures" alone.
	lifeCycle.PushPath("TexturePath", nullptr);
	UnusedVulkanHandles handles;
	lifeCycle.SetGraphicsDeviceAndContext(handles.record, nullptr, RENDERER_VULKAN, PluginLifeCycle::kDeviceInitialise);
	lifeCycle.RecreatePlatform(lifeCycle.GetDevice(), lifeCycle.GetContext());

	crossplatform::RenderPlatform *platform = lifeCycle.GetRenderPlatform();
	ASSERT_NE(platform, nullptr);
	EXPECT_STREQ(platform->GetName(), "Vulkan");
	EXPECT_EQ(platform->GetShaderPathsList(), (Strings{"shaders/one/", "shaders/two/"}));
	EXPECT_EQ(platform->GetTexturePathsList(), Strings{"textures"});
	EXPECT_STREQ(platform->GetShaderBinaryPath(), "binaries/");
	EXPECT_EQ(platform->GetShaderBuildMode(), 0u);
	// Without a host allocator the platform books on the video-memory tracker.
	EXPECT_EQ(platform->GetMemoryInterface(), GetVideoMemoryTracker());
	// Re-creating the platform settles the device change, but the device objects are still to be
	// made.
	EXPECT_FALSE(lifeCycle.IsDeviceChanged());
	EXPECT_FALSE(lifeCycle.AreDeviceObjectsReady());

	// With a platform, a path takes effect at once; popping takes the last.
	lifeCycle.PushPath("TEXTUREPATH", "more");
	EXPECT_EQ(platform->GetTexturePathsList(), (Strings{"textures", "more"}));
	lifeCycle.PopPath("texturepath");
	EXPECT_EQ(platform->GetTexturePathsList(), Strings{"textures"});
	// A second re-creation reuses the platform and pushes nothing twice.
	lifeCycle.RecreatePlatform(lifeCycle.GetDevice(), lifeCycle.GetContext());
	EXPECT_EQ(lifeCycle.GetRenderPlatform(), platform);
	EXPECT_EQ(platform->GetTexturePathsList(), Strings{"textures"});
}

TEST(PluginLifeCycle, EngineBuildsRebuildEffectsFromTheSourceRoot)
{
	// Without a root the build mode is still 14 but no shader path is added; with one, two folders
	// below it are.
	const struct
	{
		const char *root;
		Strings shaderPaths;
	} cases[] = {{nullptr, {}}, {"/src/celvane", {"/src/celvane/Platform/Vulkan/GLSL/", "/src/celvane/Platform/CrossPlatform/EKT/"}}};
	for (const auto &c : cases)
	{
		ScopedVariable build("VANTO_BUILD", "1");
		// The null root of the first case clears the variable, so a value from the surrounding
		// environment cannot add paths.
		ScopedVariable root("VANTO", c.root);
		PluginLifeCycle lifeCycle;
		UnusedVulkanHandles handles;
		lifeCycle.SetGraphicsDeviceAndContext(handles.record, nullptr, RENDERER_VULKAN, PluginLifeCycle::kDeviceInitialise);
		lifeCycle.RecreatePlatform(lifeCycle.GetDevice(), nullptr);
		ASSERT_NE(lifeCycle.GetRenderPlatform(), nullptr);
		EXPECT_EQ(lifeCycle.GetRenderPlatform()->GetShaderBuildMode(), 14u);
		EXPECT_EQ(lifeCycle.GetRenderPlatform()->GetShaderPathsList(), c.shaderPaths);
	}
	// The mode is set through a free function, not on a life cycle, so it is switched off here to
	// keep it from later tests.
	SetDiagnosticMode(false);
}

TEST(PluginLifeCycle, TheShutDownEventForgetsTheDevice)
{
	PluginLifeCycle lifeCycle;
	int hostDevice = 0;
	// One address serves as device and context, since both are merely stored in this test.
	lifeCycle.SetGraphicsDeviceAndContext(&hostDevice, &hostDevice, RENDERER_VULKAN, PluginLifeCycle::kDeviceInitialise);
	{
		test::StreamCapture errors(std::cerr);
		lifeCycle.SetGraphicsDeviceAndContext(nullptr, nullptr, RENDERER_VULKAN, 7); // not an event: nothing changes
		EXPECT_NE(errors.str().find("7 is no device event"), std::string::npos) << errors.str();
	}
	EXPECT_EQ(lifeCycle.GetDevice(), &hostDevice);
	// Unlike ShutDownInterface, the event also clears the device, the context and the renderer
	// type, and it works though InitInterface never ran.
	lifeCycle.SetGraphicsDeviceAndContext(nullptr, nullptr, 0, PluginLifeCycle::kDeviceShutdown);
	EXPECT_EQ(lifeCycle.GetDevice(), nullptr);
	EXPECT_EQ(lifeCycle.GetContext(), nullptr);
	EXPECT_EQ(lifeCycle.GetRendererType(), RENDERER_NONE);
	EXPECT_EQ(lifeCycle.GetRenderLock(), nullptr);
}

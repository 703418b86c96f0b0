// The built library as a host sees it: loading it starts no thread and opens
// no file, and its life cycle answers without a device.
#include "Plugins/UE4/PluginRenderInterface/InterfaceCodes.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>

namespace
{
	size_t EntriesIn(const char *folder)
	{
		return size_t(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));
	}

	template <typename Function>
	Function *Export(void *library, const char *name)
	{
		return reinterpret_cast<Function *>(dlsym(library, name));
	}
}

TEST(PluginLibrary, LoadingTouchesNothingAndTheLifeCycleAnswersWithoutADevice)
{
	const size_t threads = EntriesIn("/proc/self/task");
	const size_t files = EntriesIn("/proc/self/fd");
	// Kept loaded: a host unloads it only at exit.
	void *library = dlopen(VANTO_PLUGIN_LIBRARY, RTLD_NOW | RTLD_LOCAL);
	ASSERT_NE(library, nullptr) << dlerror();
	EXPECT_EQ(EntriesIn("/proc/self/task"), threads);
	EXPECT_EQ(EntriesIn("/proc/self/fd"), files);

	auto *init = Export<int()>(library, "StaticInitInterface");
	auto *shutDown = Export<int()>(library, "StaticShutDownInterface");
	auto *handOver = Export<void(void *, void *, int, int)>(library, "StaticSetGraphicsDeviceAndContext");
	ASSERT_TRUE(init && shutDown && handOver);
	EXPECT_EQ(init(), vanto::RESULT_FAILED);
	int direct3dDevice = 0;
	handOver(&direct3dDevice, nullptr, vanto::RENDERER_D3D11, 0);
	EXPECT_EQ(init(), vanto::RESULT_FAILED);
	EXPECT_EQ(shutDown(), vanto::RESULT_DONE);
	EXPECT_EQ(shutDown(), vanto::RESULT_DONE);
	handOver(nullptr, nullptr, vanto::RENDERER_NONE, 1);
	EXPECT_EQ(EntriesIn("/proc/self/task"), threads);
}

// The built library as a host sees it: loading it starts no thread and opens
// no file, and its life cycle answers without a device.
#include "Plugins/UE4/PluginRenderInterface/InterfaceCodes.h"
#include "support/SharedLibrary.h"

#include <gtest/gtest.h>

#include <filesystem>
#ifdef _WIN32
#include <tlhelp32.h>
#endif

namespace
{
#ifdef _WIN32
	size_t Threads()
	{
		HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
		size_t count = 0;
		THREADENTRY32 entry{};
		entry.dwSize = sizeof(entry);
		for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
			count += entry.th32OwnerProcessID == GetCurrentProcessId();
		CloseHandle(snapshot);
		return count;
	}
	// Windows has no cheap list of open files; the thread count stands alone.
	size_t Files()
	{
		return 0;
	}
#else
	size_t EntriesIn(const char *folder)
	{
		return size_t(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));
	}
	size_t Threads()
	{
		return EntriesIn("/proc/self/task");
	}
	size_t Files()
	{
		return EntriesIn("/proc/self/fd");
	}
#endif

	template <typename Function>
	Function *Export(void *library, const char *name)
	{
		return reinterpret_cast<Function *>(vanto::test::FindExport(library, name));
	}
}

TEST(PluginLibrary, LoadingTouchesNothingAndTheLifeCycleAnswersWithoutADevice)
{
	const size_t threads = Threads();
	const size_t files = Files();
	// Kept loaded: a host unloads it only at exit.
	void *library = vanto::test::OpenLibrary(VANTO_PLUGIN_LIBRARY);
	ASSERT_NE(library, nullptr) << vanto::test::LibraryError();
	EXPECT_EQ(Threads(), threads);
	EXPECT_EQ(Files(), files);

	auto *init = Export<int()>(library, "StaticInitInterface");
	auto *shutDown = Export<int()>(library, "StaticShutDownInterface");
	auto *handOver = Export<void(void *, void *, int, int)>(library, "StaticSetGraphicsDeviceAndContext");
	ASSERT_TRUE(init && shutDown && handOver);
	EXPECT_EQ(init(), vanto::RESULT_FAILED);
	// A Direct3D device of a version this build has no back end for: it is
	// only stored (the Windows build has both versions).
#if !(VANTO_WITH_D3D11 && VANTO_WITH_D3D12)
#if VANTO_WITH_D3D11
	constexpr int kUnbuiltDirect3D = vanto::RENDERER_D3D12;
#else
	constexpr int kUnbuiltDirect3D = vanto::RENDERER_D3D11;
#endif
	int direct3dDevice = 0;
	handOver(&direct3dDevice, nullptr, kUnbuiltDirect3D, 0);
	EXPECT_EQ(init(), vanto::RESULT_FAILED);
#endif
	EXPECT_EQ(shutDown(), vanto::RESULT_DONE);
	EXPECT_EQ(shutDown(), vanto::RESULT_DONE);
	handOver(nullptr, nullptr, vanto::RENDERER_NONE, 1);
	EXPECT_EQ(Threads(), threads);
}

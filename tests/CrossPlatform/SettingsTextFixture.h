/*
 * Supplies the settings-text tests with an allocator that checks its own balance, a line-ending
 * converter and per-process temporary paths.
 */
#pragma once
// Shared helpers of the settings-text tests.
#include "Base/MemoryInterface.h"
#include "Platform/CrossPlatform/Values/TextFileInput.h"
#include "Platform/CrossPlatform/Values/TextFileOutput.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>

namespace vanto::test
{
	// Counts live blocks and the labels they were taken with.
	class CountingMemoryInterface : public base::MemoryInterface
	{
	public:
		void *Allocate(size_t nbytes, size_t, const char *label) override
		{
			// malloc(0) may return null, so at least one byte is requested to give each block its
			// own key in the map.
			void *block = std::malloc(nbytes ? nbytes : 1);
			live[block] = label ? label : "";
			allocations++;
			return block;
		}
		void Deallocate(void *address) override
		{
			// Null is accepted and not counted as a release.
			if (!address)
				return;
			EXPECT_EQ(live.erase(address), 1u) << "released a block that was not allocated here";
			std::free(address);
			releases++;
		}
		// The leak check runs here, so the interface must outlive whatever allocates from it.
		~CountingMemoryInterface() { EXPECT_TRUE(live.empty()) << live.size() << " blocks leaked"; }

		std::map<void *, std::string> live;
		int allocations = 0;
		int releases = 0;
	};

	// Puts a CR before each LF without looking at what precedes it, so text that already has CR LF
	// would get a second CR.
	inline std::string ToCrLf(const std::string &text)
	{
		std::string out;
		for (char c : text)
		{
			if (c == '\n')
				out += '\r';
			out += c;
		}
		return out;
	}

	inline std::string TempPath(const std::string &leaf)
	{
		const char *dir = std::getenv("TMPDIR");
		// The process id keeps test processes that run at the same time from sharing a file.
		return std::string(dir && *dir ? dir : "/tmp") + "/vanto_settings_" + std::to_string(::getpid()) + "_" + leaf;
	}
}

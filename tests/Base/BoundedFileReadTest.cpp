/*
 * Runs ReadBoundedFile over a table of paths and bounds, checking the result, the exact error text
 * and the size of the contents for each.
 */
#include "Base/BoundedFileRead.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>

using vanto::base::ReadBoundedFile;

TEST(BoundedFileRead, ReadsWholeFilesUpToTheBoundAndRefusesTheRest)
{
	// A name of the run's own: test programs of other builds share the temporary folder.
	std::string path = testing::TempDir() + "bounded_read_" + std::to_string(std::random_device{}()) + ".txt";
	// The temporary stream closes at the end of this statement, so the bytes are written out
	// before the first read.
	std::ofstream(path, std::ios::binary) << std::string(100000, 'x');
	struct Case
	{
		std::string path;
		// Inclusive: 100000 bytes pass a bound of 100000 but not 99999.
		size_t bound;
		bool read;
		std::string error;
	} cases[] = {
		{path, 100000, true, ""},
		{path, 99999, false, "is larger than 99999 bytes"},
		{testing::TempDir(), 1 << 20, false, "is a folder"},
		{"/nonexistent/file", 10, false, "No such file or directory"},
#ifndef _WIN32
		// Linux's endless, empty and unreadable files.
		{"/dev/zero", 1 << 20, false, "is larger than 1048576 bytes"},
		{"/dev/null", 10, true, ""},
		{"/proc/self/mem", 1 << 20, false, "Input/output error"},
#endif
	};
	for (const Case &c : cases)
	{
		// The stale text shows that failed and empty reads clear earlier contents.
		std::string contents = "stale", error;
		EXPECT_EQ(ReadBoundedFile(c.path, c.bound, contents, error), c.read) << c.path;
		EXPECT_EQ(error, c.error) << c.path;
		EXPECT_EQ(contents.size(), c.read && c.path == path ? 100000u : 0u) << c.path;
	}
	std::remove(path.c_str());
}

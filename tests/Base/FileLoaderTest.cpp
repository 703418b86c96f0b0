/*
 * Checks DefaultFileLoader against real files: searching folder lists, reading and writing whole
 * files, creating folders, modification times, and the replaceable process-wide loader. The
 * fixture moves the process into a new temporary folder before a test and back afterwards, so the
 * tests can use short relative names and compare reports exactly. The working folder belongs to
 * the whole process, so these tests cannot share a process with threads that rely on it.
 */
#include "Base/DefaultFileLoader.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

using namespace vanto::base;
using vanto::test::StreamCapture;

namespace
{
	// Runs each test inside a fresh temporary folder as the working folder.
	class FileLoaderTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// The random number keeps test runs that share the temporary folder apart.
			folder = std::filesystem::temp_directory_path() / ("vanto_fileloader_" + std::to_string(std::random_device{}()));
			ASSERT_TRUE(std::filesystem::create_directory(folder));
			previous = std::filesystem::current_path();
			std::filesystem::current_path(folder);
		}
		void TearDown() override
		{
			// Leave the folder before removing it: Windows does not remove a folder that is some
			// process's working folder.
			std::filesystem::current_path(previous);
			std::filesystem::remove_all(folder);
		}
		static void Make(const std::string &name, const std::string &content = "x")
		{
			// The temporary stream closes at the end of this statement, so the content is in the
			// file when Make returns.
			std::ofstream(name, std::ios::binary) << content;
		}
		static std::string Contents(const std::string &name)
		{
			std::ifstream in(name, std::ios::binary);
			return std::string(std::istreambuf_iterator<char>(in), {});
		}

		DefaultFileLoader loader;
		std::filesystem::path folder;
		std::filesystem::path previous;
	};

	// Records which names the search asks about.
	class RecordingLoader : public DefaultFileLoader
	{
	public:
		bool FileExists(const char *filename) const override
		{
			// Answering false to every name keeps the search going, so the record shows all
			// candidates in order. The list is mutable because FileExists is const.
			asked.push_back(filename);
			return false;
		}
		mutable std::vector<std::string> asked;
	};
}

TEST_F(FileLoaderTest, SearchOrderLetsLaterFoldersWin)
{
	std::filesystem::create_directory("one");
	std::filesystem::create_directory("two");
	Make("one/both.txt");
	Make("two/both.txt");
	Make("one/first.txt");
	Make("here.txt");
	Make("two/here.txt");
	std::vector<std::string> paths = {"one", "two"};
	// The array form carries no length; the null entry ends it.
	const char *array[] = {"one", "two", nullptr};

	// An index of -1 means found under the bare name, 0 and up is the position in the list, and -2
	// means not found. here.txt also lies in "two", yet the bare name wins; both.txt lies in both
	// folders, and the later one, index 1, wins.
	struct Case
	{
		const char *name;
		int index;
		std::string found;
	} cases[] = {
		{"here.txt", -1, "here.txt"},
		{"both.txt", 1, "two/both.txt"},
		{"first.txt", 0, "one/first.txt"},
		{"nowhere.txt", -2, ""},
	};
	for (const auto &c : cases)
	{
		EXPECT_EQ(loader.FindIndexInPaths(c.name, paths), c.index) << c.name;
		EXPECT_EQ(loader.FindIndexInPaths(c.name, array), c.index) << c.name;
		EXPECT_EQ(loader.FindFileInPaths(c.name, paths), c.found) << c.name;
		EXPECT_EQ(loader.FindFileInPaths(c.name, array), c.found) << c.name;
	}
	EXPECT_EQ(loader.FindIndexInPaths("both.txt", std::vector<std::string>{}), -2);
	// A null list counts as an empty one, and a null name is simply not found.
	EXPECT_EQ(loader.FindIndexInPaths("both.txt", (const char *const *)nullptr), -2);
	EXPECT_EQ(loader.FindIndexInPaths(nullptr, paths), -2);

	RecordingLoader recording;
	recording.FindIndexInPaths("f.txt", std::vector<std::string>{"a/", "b"});
	// The bare name is asked first, then the folders from last to first. A slash is added even
	// after "a/", which gives "a//f.txt".
	EXPECT_EQ(recording.asked, (std::vector<std::string>{"f.txt", "b/f.txt", "a//f.txt"}));
}

TEST_F(FileLoaderTest, ReadReportsMissingFilesAndFolders)
{
	StreamCapture err(std::cerr);
	// Start values that no read would give show what a failed read touches: the pointer becomes
	// null, the byte count stays at 77.
	void *data = reinterpret_cast<void *>(1);
	unsigned bytes = 77;
	loader.ReadFileContents(&data, &bytes, "missing.txt", false);
	EXPECT_EQ(data, nullptr);
	EXPECT_EQ(bytes, 77u);
	EXPECT_EQ(err.str(), "Failed to find file missing.txt\n");

	err.clear();
	std::filesystem::create_directory("folder");
	// A folder passes FileExists, so reading needs its own test and has its own report.
	EXPECT_TRUE(loader.FileExists("folder"));
	loader.ReadFileContents(&data, &bytes, "folder", true);
	EXPECT_EQ(data, nullptr);
	EXPECT_EQ(err.str(), "Not a file: folder\n");
	EXPECT_EQ(loader.GetFileModificationTime("folder"), 0.0);
	EXPECT_EQ(loader.GetFileModificationTime("missing.txt"), 0.0);
	// The failed lookups must not leave an error code behind for a later errno check.
	EXPECT_EQ(errno, 0);
}

TEST_F(FileLoaderTest, TextReadsAndWritesAddAZeroByte)
{
	Make("five.txt", "hello");
	void *data = nullptr;
	unsigned bytes = 0;
	loader.ReadFileContents(&data, &bytes, "five.txt", true);
	ASSERT_NE(data, nullptr);
	EXPECT_EQ(bytes, 5u);
	// The count of 5 leaves out the added zero; comparing six bytes shows that it is there. The
	// explicit length keeps the string from ending at the zero.
	EXPECT_EQ(std::string(static_cast<char *>(data), 6), std::string("hello\0", 6));
	loader.FreeFileContents(data);

	Make("empty.bin", "");
	loader.ReadFileContents(&data, &bytes, "empty.bin", false);
	// An empty file still gives a block that must be freed, so null is left to mean failure.
	ASSERT_NE(data, nullptr);
	EXPECT_EQ(bytes, 0u);
	loader.FreeFileContents(data);

	EXPECT_TRUE(loader.WriteFileContents("hello", 5, "out.txt", true));
	// In text mode the zero goes into the file too: 5 bytes passed, 6 on disk.
	EXPECT_EQ(Contents("out.txt"), std::string("hello\0", 6));
	EXPECT_TRUE(loader.WriteFileContents("ab", 2, "out.txt", false));
	// The shorter second write replaces the file; nothing of the old six bytes remains.
	EXPECT_EQ(Contents("out.txt"), "ab");
}

TEST_F(FileLoaderTest, WriteCreatesTheFoldersOnTheWay)
{
	// Either separator leads through folders.
	EXPECT_TRUE(loader.WriteFileContents("data", 4, "outer/inner\\deep.bin", false));
	struct stat status{};
	EXPECT_EQ(stat("outer/inner", &status), 0);
	EXPECT_TRUE(S_ISDIR(status.st_mode));
	EXPECT_EQ(Contents("outer/inner/deep.bin"), "data");
	EXPECT_TRUE(loader.FileExists("outer\\inner\\deep.bin"));

	// A file in the way stops the folders and the write fails with a report.
	Make("blocker");
	StreamCapture err(std::cerr);
	EXPECT_FALSE(loader.WriteFileContents("x", 1, "blocker/file.bin", false));
	EXPECT_EQ(err.str(), "Failed to open file blocker/file.bin\n");
	EXPECT_EQ(errno, 0);
}

TEST_F(FileLoaderTest, ModificationTimeIsADayNumber)
{
	// Days since the start of 2000, with the time of day as a fraction: 6 hours are 0.25, and noon
	// on the day before is -0.5. March 1 is 31 + 29 = 60, as 2000 is a leap year. June 15, 2024 is
	// 24 * 365 + 6 leap days + 166 = 8932.
	struct Case
	{
		int y, mo, d, h, mi, s;
		double day;
	} cases[] = {
		{2000, 1, 1, 0, 0, 0, 0.0},
		{2000, 1, 2, 6, 0, 0, 1.25},
		{1999, 12, 31, 12, 0, 0, -0.5},
		{2000, 3, 1, 0, 0, 0, 60.0},
		{2024, 6, 15, 0, 0, 0, 8932.0},
	};
	for (const auto &c : cases)
		EXPECT_DOUBLE_EQ(DayNumber(c.y, c.mo, c.d, c.h, c.mi, c.s), c.day) << c.y << "-" << c.mo << "-" << c.d;

	Make("dated.txt");
	using namespace std::chrono;
	// The stamp is built in UTC and converted, since the file clock may count from another epoch.
	// Expecting 1.25 therefore also checks that no local time zone enters the result.
	std::filesystem::last_write_time("dated.txt", file_clock::from_sys(sys_seconds(sys_days(year(2000) / 1 / 2) + hours(6))));
	EXPECT_DOUBLE_EQ(loader.GetFileModificationTime("dated.txt"), 1.25);
}

TEST(FileLoader, ProcessWideLoaderIsReplaceable)
{
	FileLoader *original = GetFileLoader();
	ASSERT_NE(dynamic_cast<DefaultFileLoader *>(original), nullptr);
	DefaultFileLoader other;
	SetFileLoader(&other);
	EXPECT_EQ(GetFileLoader(), &other);
	// Null brings the original loader back. This has to happen before the local loader goes out of
	// scope, or the process-wide pointer would dangle.
	SetFileLoader(nullptr);
	EXPECT_EQ(GetFileLoader(), original);
}

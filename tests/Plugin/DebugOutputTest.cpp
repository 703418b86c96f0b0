/*
 * Exercises a stream object that, while it lives, takes over std::cout and std::cerr and hands
 * their text to a callback, the debugger or a log file. Text gathers up to the given buffer size
 * and goes out when a piece is full or the stream is flushed; destruction sends the rest and gives
 * the streams their buffers back. The last tests drive the plug-in's own instance through its
 * exports, and its state persists from one test to the next.
 */
#include "Base/Reports.h"
#include "Platform/Windows/VisualStudioDebugOutput.h"
#include "Plugins/UE4/PluginRenderInterface/PropertyExports.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

using vanto::VisualStudioDebugOutput;

namespace
{
	// A function-local static, because Collect is passed as a plain function pointer and can carry
	// no state. It outlives each test, so a test clears it before reading.
	std::vector<std::string> &Pieces()
	{
		static std::vector<std::string> pieces;
		return pieces;
	}
	void Collect(const char *text) { Pieces().push_back(text); }

	std::string ReadFile(const std::filesystem::path &path)
	{
		std::ifstream in(path);
		return std::string(std::istreambuf_iterator<char>(in), {});
	}
}

TEST(VisualStudioDebugOutput, OutputComesIn128CharacterPieces)
{
	Pieces().clear();
	{
		VisualStudioDebugOutput stream(false, nullptr, 128, Collect);
		std::cout << std::string(300, 'x');
		// 300 = 2 × 128 + 44: two full pieces go out at once, and the last 44 characters wait for
		// the flush.
		ASSERT_EQ(Pieces().size(), 2u);
		EXPECT_EQ(Pieces()[0], std::string(128, 'x'));
		EXPECT_EQ(Pieces()[1], std::string(128, 'x'));
		std::cout.flush();
		ASSERT_EQ(Pieces().size(), 3u);
		EXPECT_EQ(Pieces()[2], std::string(44, 'x'));
	}
	// The streams have their own buffers back once it is gone.
	Pieces().clear();
	vanto::test::StreamCapture capture(std::cout);
	std::cout << "after" << std::flush;
	EXPECT_TRUE(Pieces().empty());
	EXPECT_EQ(capture.str(), "after");
}

TEST(VisualStudioDebugOutput, AWarningArrivesAsOnePiecePerInsertion)
{
	Pieces().clear();
	VisualStudioDebugOutput stream(false, nullptr, 128, Collect);
	// The statement after this warning derives the warning's line number from __LINE__ - 1, so
	// nothing may come between the two.
	VANTO_WARN << "careful" << std::endl;
	int line = __LINE__ - 1;
	std::vector<std::string> expected = {__FILE__, "(", std::to_string(line), "): warning B0001: ", "careful", "\n"};
	EXPECT_EQ(Pieces(), expected);
}

TEST(VisualStudioDebugOutput, ThreadsWritingAtOnceEachHandOutTheirOwnText)
{
	std::mutex collected;
	// The callback is a plain function pointer, so its lambda can capture nothing and reaches the
	// test's locals through these static pointers.
	static std::vector<std::string> *pieces = nullptr;
	static std::mutex *guard = nullptr;
	std::vector<std::string> all;
	pieces = &all;
	guard = &collected;
	{
		VisualStudioDebugOutput stream(false, nullptr, 128, [](const char *text) {
			std::lock_guard<std::mutex> lock(*guard);
			pieces->push_back(text);
		});
		auto write = [](char letter) {
			for (int line = 0; line < 200; ++line)
				std::cout << std::string(40, letter) << 'x' << line << std::endl;
		};
		std::thread first(write, 'a'), second(write, 'b');
		first.join();
		second.join();
	}
	// Every piece is one thread's: its letters, its numbers and its ends of line.
	std::string a, b;
	for (const std::string &piece : all)
	{
		// A line has at most 40 + 1 + 3 + 1 = 45 characters, under the 128 limit, so std::endl
		// hands it out whole with its letters. A piece with neither letter would be counted for b
		// and could fail the comparison.
		const bool fromA = piece.find('a') != std::string::npos, fromB = piece.find('b') != std::string::npos;
		EXPECT_FALSE(fromA && fromB) << piece;
		(fromA ? a : b) += piece;
	}
	std::string expectedA, expectedB;
	for (int line = 0; line < 200; ++line)
	{
		expectedA += std::string(40, 'a') + 'x' + std::to_string(line) + '\n';
		expectedB += std::string(40, 'b') + 'x' + std::to_string(line) + '\n';
	}
	EXPECT_EQ(a, expectedA);
	EXPECT_EQ(b, expectedB);
}

// A host's callback may wait for another thread that reports meanwhile (one
// drawing a frame under the renderer lock, which a locked export the callback
// calls waits for): that thread's report must not wait for the callback.
TEST(VisualStudioDebugOutput, AReportDoesNotWaitForAnotherThreadsCallback)
{
	static std::atomic<bool> entered, otherReported, sawOther;
	entered = otherReported = sawOther = false;
	{
		VisualStudioDebugOutput stream(false, nullptr, 128, [](const char *text) {
			// Only the first thread's text blocks here; the other report passes straight through.
			if (std::string(text) != "first\n")
				return;
			entered = true;
			// The deadline turns a stream that holds a lock during the callback into a failed test
			// after five seconds, not a hang.
			const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
			while (!otherReported && std::chrono::steady_clock::now() < until)
				std::this_thread::yield();
			sawOther = otherReported.load();
		});
		std::thread first([] { std::cout << "first" << std::endl; });
		// The second report must start while the callback is running, or the test would prove
		// nothing.
		while (!entered)
			std::this_thread::yield();
		std::cout << "second" << std::endl;
		otherReported = true;
		first.join();
	}
	EXPECT_TRUE(sawOther) << "the second thread's report waited for the first thread's callback";
}

TEST(VisualStudioDebugOutput, SendsToTheDebuggerAndTheLogFile)
{
	// Outlives the stream, so text flushed by the stream's destructor can still reach it.
	vanto::test::FakeDebugger debugger;
	std::filesystem::path folder = std::filesystem::temp_directory_path() / ("vanto-log-" + std::to_string(std::random_device{}()));
	ASSERT_TRUE(std::filesystem::create_directory(folder));
	std::filesystem::path previous = std::filesystem::current_path();
	// The relative log name resolves against the working directory; the old one is restored before
	// the folder is removed.
	std::filesystem::current_path(folder);
	{
		VisualStudioDebugOutput stream(true, "relative.log", 128, nullptr);
		EXPECT_TRUE(stream.isLogFileOpen());
		std::cout << "to both" << std::endl;
		std::cerr << "err";
	}
	std::filesystem::current_path(previous);
	EXPECT_EQ(debugger.output(), "to both\nerr");
	// The destructor ends the log with an end of line.
	EXPECT_EQ(ReadFile(folder / "relative.log"), "to both\nerr\n");

	{
		VisualStudioDebugOutput stream(false, nullptr, 0, nullptr);
		stream.setLogFile((folder / "absolute.log").string().c_str());
		std::cout << "unbuffered";
		EXPECT_EQ(ReadFile(folder / "absolute.log"), "");	// the file stream buffers
	}
	EXPECT_EQ(ReadFile(folder / "absolute.log"), "unbuffered\n");
	std::filesystem::remove_all(folder);
}

TEST(VisualStudioDebugOutput, WithNoSinksTextIsConsumed)
{
	vanto::test::FakeDebugger debugger;
	{
		VisualStudioDebugOutput stream(false, nullptr, 128, nullptr);
		std::cout << "nowhere" << std::endl;
		std::cerr << "nowhere either" << std::endl;
	}
	EXPECT_EQ(debugger.output(), "");
}

TEST(PluginEntry, LoggingExportOpensTheStreamsLogFile)
{
	std::filesystem::path log = std::filesystem::temp_directory_path() / "vanto-plugin-entry.log";
	StaticEnableLogging(nullptr);
	StaticEnableLogging(log.string().c_str());
	EXPECT_TRUE(vanto::GetDebugOutput().isLogFileOpen());
	StaticSetDebugOutputCallback(nullptr);
	// Another log closes this one (Windows removes no open file).
#ifdef _WIN32
	StaticEnableLogging("\\\\.\\NUL");
#else
	StaticEnableLogging("/dev/null");
#endif
	EXPECT_TRUE(std::filesystem::remove(log));
}

TEST(PluginEntry, TheHostCallbackReceivesReportsOnlyInDiagnosticMode)
{
	// A warning arrives in several pieces, so they are joined before searching for text that spans
	// them.
	auto received = [] {
		std::string all;
		for (const std::string &piece : Pieces())
			all += piece;
		return all;
	};
	Pieces().clear();
	StaticSetDebugOutputCallback(Collect);
	VANTO_WARN << "before diagnostic mode" << std::endl;
	EXPECT_EQ(received(), "");

	StaticSetRenderBool("DiagnosticMode", true);
	VANTO_WARN << "in diagnostic mode" << std::endl;
	EXPECT_NE(received().find("): warning B0001: in diagnostic mode\n"), std::string::npos) << received();

	// The stored callback follows the mode, and a new callback takes over at once.
	Pieces().clear();
	// The property name matches in either spelling: DiagnosticMode switched the same mode on
	// above.
	StaticSetRenderBool("diagnosticmode", false);
	VANTO_WARN << "after diagnostic mode" << std::endl;
	EXPECT_EQ(received(), "");
	StaticSetRenderBool("diagnosticmode", true);
	StaticSetDebugOutputCallback(nullptr);
	VANTO_WARN << "no callback" << std::endl;
	EXPECT_EQ(received(), "");

	// A missing name is reported, not followed.
	StaticSetDebugOutputCallback(Collect);
	// The mode stays on although false is passed: the report still reaches the callback.
	StaticSetRenderBool(nullptr, false);
	EXPECT_NE(received().find("no property name"), std::string::npos) << received();
	// The mode and the callback belong to the whole program, so both are switched off again for
	// later tests.
	StaticSetRenderBool("diagnosticmode", false);
	StaticSetDebugOutputCallback(nullptr);
}

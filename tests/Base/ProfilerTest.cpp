/*
 * Checks the profiler from recording to report, and the registry that gives each thread its own.
 * Scopes opened and closed between StartFrame and EndFrame form a tree under a root; a node keeps
 * the time of the last frame and a smoothed time, which the report prints. The maximum level
 * decides how deep the tree is recorded, and it starts at 0, so the tests set it before their
 * first frame.
 */
#include "Base/DefaultProfiler.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using namespace vanto::base;
using vanto::test::StreamCapture;

namespace
{
	// Cuts the text at its newlines. An empty line is kept, but text after the last newline is
	// dropped: "TOTAL\n  A\n\n" gives three lines, the last one empty.
	std::vector<std::string> Lines(const std::string &text)
	{
		std::vector<std::string> lines;
		size_t start = 0;
		for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start))
		{
			lines.push_back(text.substr(start, end - start));
			start = end + 1;
		}
		return lines;
	}

	// Runs one frame in which each name opens inside the one before: {"A", "B"} puts B inside A.
	// Every Begin gets its End, and an empty list gives a frame without scopes.
	void Frame(DefaultProfiler &profiler, const std::vector<const char *> &nested)
	{
		profiler.StartFrame();
		for (const char *name : nested)
			profiler.Begin(name);
		for (size_t i = 0; i < nested.size(); i++)
			profiler.End();
		profiler.EndFrame();
	}

	// The line with each run of digits replaced by one "#".
	std::string Shape(const std::string &line)
	{
		// "  A 0.0123 (100.000%)" becomes "  A #.# (#.#%)", so measured times can vary without
		// changing the result.
		std::string shape;
		for (char c : line)
		{
			bool digit = c >= '0' && c <= '9';
			if (!digit)
				shape += c;
			else if (shape.empty() || shape.back() != '#')
				shape += '#';
		}
		return shape;
	}

	// Returns null for an unknown name rather than adding an entry. The children are keyed by
	// pointer, so this counts on equal literals in this file sharing one address. The parent must
	// not be null.
	ProfileData *Child(ProfileData *parent, const char *name)
	{
		auto found = parent->children.find(name);
		return found == parent->children.end() ? nullptr : found->second;
	}
}

TEST(Profiler, ReportLinesHaveTheirFormats)
{
	// Format 0 is plain text, 1 is HTML and 2 uses colour tags. The percentage is the share of the
	// parent's time, 1 of 4 being 25, and is left out when the parent's time is 0. Green and blue
	// sink as the share grows: d4 at 25 percent, 50 at 100 percent.
	struct Case
	{
		int level;
		float time, parent;
		int format;
		std::string line;
	} cases[] = {
		{0, 0.0f, 0.0f, 0, "TOTAL 0.0000\n"},
		{1, 2.0f, 4.0f, 0, "  TOTAL 2.0000 (50.000%)\n"},
		{2, 1.0f, 4.0f, 1, "<div style=\"color:#ffd4d4;margin-left:24;\">TOTAL 1.0000 (25.000%)</div>"},
		{1, 4.0f, 4.0f, 2, "  <color=#ff5050>TOTAL 4.0000 (100.000%)</color>\n"},
		// Longer than the parent: the colour stays at full red rather than wrapping.
		{0, 9.0f, 4.0f, 2, "<color=#ff0000>TOTAL 9.0000 (225.000%)</color>\n"},
		// Past any int: the parent measured as next to nothing.
		{0, 1.0f, 0x1p-30f, 2, "<color=#ff0000>TOTAL 1.0000 (107374182400.000%)</color>\n"},
	};
	for (const auto &c : cases)
		EXPECT_EQ(ProfileLine("TOTAL", c.level, c.time, c.parent, c.format), c.line);
}

TEST(Profiler, MaxLevelZeroRecordsNothing)
{
	DefaultProfiler profiler;
	EXPECT_EQ(profiler.GetMaxLevel(), 0);
	Frame(profiler, {"A"});
	EXPECT_TRUE(profiler.GetRoot()->children.empty());
	// Even without scopes the root gets its line, and the report ends with one more line break.
	EXPECT_EQ(profiler.GetProfileReport(0), "TOTAL 0.0000\n\n");
	EXPECT_EQ(profiler.GetProfileReport(1), "<div style=\"color:#ffffff;margin-left:0;\">TOTAL 0.0000</div><br/>");
}

TEST(Profiler, MaxLevelOneRecordsButDoesNotSmooth)
{
	// Scopes are recorded down to the maximum level but smoothed only above it. With a maximum of
	// 1, A is in the tree with a time of 0, and B, one level deeper, is not recorded.
	DefaultProfiler profiler;
	profiler.SetMaxLevel(1);
	for (int i = 0; i < 3; i++)
		Frame(profiler, {"A", "B"});
	ProfileData *a = Child(profiler.GetRoot(), "A");
	ASSERT_NE(a, nullptr);
	EXPECT_TRUE(a->children.empty());
	EXPECT_EQ(a->time, 0.0f);
	EXPECT_EQ(profiler.GetProfileReport(0), "TOTAL 0.0000\n  A 0.0000\n\n");
}

TEST(Profiler, NestingShowsLevelsBelowTheMaxLevel)
{
	DefaultProfiler profiler;
	profiler.SetMaxLevel(3);
	for (int i = 0; i < 3; i++)
	{
		profiler.StartFrame();
		profiler.Begin("A");
		profiler.Begin("B");
		profiler.Begin("C");
		// The pause makes sure that even the innermost scope measures a time above 0.
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
		profiler.End();
		profiler.End();
		profiler.End();
		profiler.EndFrame();
	}
	std::vector<std::string> lines = Lines(profiler.GetProfileReport(0));
	// The root, A, B and the closing empty line; C sits at the maximum level and gets no line.
	ASSERT_EQ(lines.size(), 4u);
	EXPECT_EQ(Shape(lines[0]), "TOTAL #.#");
	EXPECT_EQ(Shape(lines[1]), "  A #.# (#.#%)");
	// A is the only scope directly under the root, so it holds all of the root's time.
	EXPECT_EQ(lines[1].substr(lines[1].size() - 10), "(100.000%)");
	// Level 1 is indented by two spaces, level 2 by eight.
	EXPECT_EQ(Shape(lines[2]), "        B #.# (#.#%)");
	EXPECT_EQ(lines[3], "");
	// C is recorded but never smoothed, so it stays at 0.
	ProfileData *c = Child(Child(Child(profiler.GetRoot(), "A"), "B"), "C");
	ASSERT_NE(c, nullptr);
	EXPECT_GT(c->frameTime, 0.0f);
	EXPECT_EQ(c->time, 0.0f);
	EXPECT_GT(Child(profiler.GetRoot(), "A")->time, 0.0f);
}

TEST(Profiler, SmoothingAndDecay)
{
	DefaultProfiler profiler;
	profiler.SetMaxLevel(2);
	profiler.StartFrame();
	profiler.Begin("A");
	std::this_thread::sleep_for(std::chrono::milliseconds(1));
	profiler.End();
	profiler.EndFrame();
	ProfileData *a = Child(profiler.GetRoot(), "A");
	ASSERT_NE(a, nullptr);
	// Repeats the blend in the same float steps, so the results can be compared exactly: 99.5
	// percent of the old value plus 0.5 percent of the new frame. From 0, a frame time of 2 gives
	// 0.01, and one frame without A then makes it 0.00995.
	float expected = 0.0f * (1.0f - 0.005f) + 0.005f * a->frameTime;
	EXPECT_EQ(a->time, expected);
	// The root has no time of its own here; it shows that of its single child.
	EXPECT_EQ(profiler.GetRoot()->time, a->time);

	// Frames that open only B decay A by 0.995 each and leave it out of the report.
	for (int i = 0; i < 2; i++)
	{
		Frame(profiler, {"B"});
		expected = expected * (1.0f - 0.005f);
		EXPECT_EQ(a->time, expected);
	}
	std::string report = profiler.GetProfileReport(0);
	// A is still in the tree with its decayed time; only the report leaves it out.
	EXPECT_EQ(report.find("  A "), std::string::npos);
	EXPECT_NE(report.find("  B "), std::string::npos);

	// A frame that opens nothing changes nothing.
	Frame(profiler, {});
	EXPECT_EQ(a->time, expected);
}

TEST(Profiler, DeeperScopeNotOpenedShowsZero)
{
	DefaultProfiler profiler;
	profiler.SetMaxLevel(4);
	Frame(profiler, {"A", "B"});
	Frame(profiler, {"A"});
	std::vector<std::string> lines = Lines(profiler.GetProfileReport(0));
	ASSERT_EQ(lines.size(), 4u);
	// Below a scope that did run, a child that was not opened keeps its line and shows 0. A scope
	// directly under the root would vanish instead.
	EXPECT_EQ(lines[2].substr(0, 17), "        B 0.0000 ");
}

TEST(Profiler, NamesAreKeyedByAddress)
{
	// Two arrays are two objects with different addresses, whereas two equal literals might be
	// merged into one.
	static const char first[] = "Same";
	static const char second[] = "Same";
	DefaultProfiler profiler;
	profiler.SetMaxLevel(2);
	profiler.StartFrame();
	profiler.Begin(first);
	profiler.End();
	profiler.Begin(second);
	profiler.End();
	profiler.EndFrame();
	EXPECT_EQ(profiler.GetRoot()->children.size(), 2u);
	std::vector<std::string> lines = Lines(profiler.GetProfileReport(0));
	ASSERT_EQ(lines.size(), 4u);
	EXPECT_EQ(lines[1].substr(0, 7), "  Same ");
	EXPECT_EQ(lines[2].substr(0, 7), "  Same ");

	// A null parent stands for the root itself.
	EXPECT_EQ(profiler.GetChild(nullptr, 0), profiler.GetRoot());
	ProfileData *child = profiler.GetChild(profiler.GetRoot(), 1);
	ASSERT_NE(child, nullptr);
	// Either node may come second, but both carry the same text.
	EXPECT_EQ(child->name, "Same");
	EXPECT_EQ(profiler.GetChild(profiler.GetRoot(), 2), nullptr);
	EXPECT_EQ(profiler.GetChild(profiler.GetRoot(), -1), nullptr);
}

TEST(Profiler, LoweringTheMaxLevelMidFrameReportsTheMismatch)
{
	DefaultProfiler profiler;
	profiler.SetMaxLevel(2);
	profiler.StartFrame();
	profiler.Begin("A");
	profiler.Begin("B");
	// Two scopes are open when the limit drops to 1. The first End passes silently and the second
	// reports the mismatch.
	profiler.SetMaxLevel(1);
	StreamCapture err(std::cerr);
	profiler.End();
	EXPECT_EQ(err.str(), "");
	profiler.End();
	EXPECT_NE(err.str().find("Profiler level out of whack! Do you have a mismatched begin/end pair?"), std::string::npos);
	// An End without a Begin finds an empty stack and does no harm.
	profiler.StartFrame();
	profiler.End();
	EXPECT_EQ(profiler.GetLevel(), -1);
}

TEST(Profiler, DeleteProfileData)
{
	DefaultProfiler profiler;
	profiler.SetMaxLevel(3);
	Frame(profiler, {"A", "B"});
	ProfileData *a = Child(profiler.GetRoot(), "A");
	ASSERT_NE(a, nullptr);
	// An inner node leaves its parent's children when deleted.
	profiler.DeleteProfileData(Child(a, "B"));
	EXPECT_TRUE(a->children.empty());
	// Deleting any node also sets the maximum level to 0, so recording stays off until it is set
	// again.
	EXPECT_EQ(profiler.GetMaxLevel(), 0);
	// Null deletes the whole tree, root included, and the report is then empty.
	profiler.DeleteProfileData(nullptr);
	EXPECT_EQ(profiler.GetRoot(), nullptr);
	EXPECT_EQ(profiler.GetProfileReport(0), "");
	// Without a root nothing is recorded; the next frame makes a new root.
	profiler.SetMaxLevel(2);
	profiler.Begin("A");
	profiler.End();
	Frame(profiler, {"A"});
	EXPECT_NE(Child(profiler.GetRoot(), "A"), nullptr);
}

TEST(Profiler, RegistryHoldsOneProfilerPerThread)
{
	// An id without a profiler answers null, and storing null for it is allowed.
	EXPECT_EQ(GetProfilingInterface(0xFFFFFFF0u), nullptr);
	SetProfilingInterface(0xFFFFFFF0u, nullptr);
	EXPECT_EQ(GetProfilingInterface(0xFFFFFFF0u), nullptr);

	DefaultProfiler profilers[4];
	std::vector<std::thread> threads;
	// One whole byte per thread: a vector<bool> packs them into one word
	// that all four would write.
	bool ownFound[4] = {};
	// Four threads write their own entries at the same time, 1000 times each, so that clashes in
	// the shared registry have a chance to show.
	for (int i = 0; i < 4; i++)
		threads.emplace_back([&, i] {
			uint32_t id = GetThreadId();
			for (int k = 0; k < 1000; k++)
				SetProfilingInterface(id, &profilers[i]);
			// Look before the entry is cleared; afterwards the same id has to answer null.
			bool found = GetProfilingInterface(id) == &profilers[i];
			SetProfilingInterface(id, nullptr);
			ownFound[i] = found && GetProfilingInterface(id) == nullptr;
		});
	for (auto &thread : threads)
		thread.join();
	// The results are read after the joins, when no thread writes them any more.
	for (int i = 0; i < 4; i++)
		EXPECT_TRUE(ownFound[i]) << i;
	EXPECT_NE(GetThreadId(), 0u);
}

#include "Platform/CrossPlatform/EmulatedDisjointQuery.h"
#include "Platform/CrossPlatform/GpuProfiler.h"
#include "support/RecordingRenderPlatform.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>
#include <cstring>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

using namespace vanto::crossplatform;
namespace base = vanto::base;
using vanto::test::FakeDebugger;
using vanto::test::RecordingRenderPlatform;
using vanto::test::StreamCapture;

namespace
{
	class ScriptedPlatform;

	// Timestamps take the next scripted tick when ended, into a ring of
	// slots by frame number as the back ends keep them; every query answers
	// only while the platform says its data is ready, and a frame's entry
	// only once the platform's GPU has reached that frame.
	class ScriptedQuery : public Query
	{
	public:
		ScriptedQuery(QueryType t, ScriptedPlatform &p) : Query(t), platform(p) {}
		void RestoreDeviceObjects(RenderPlatform *) override {}
		void InvalidateDeviceObjects() override {}
		void Begin(DeviceContext &) override;
		void End(DeviceContext &) override;
		bool GetData(DeviceContext &, void *data, size_t size) override;
		QueryAnswer GetFrameData(DeviceContext &, int64_t frame, void *data, size_t size) override;

		uint64_t tick = 0;
		uint64_t slotTick[kQueryLatency] = {};
		int64_t slotFrame[kQueryLatency] = {-1, -1, -1, -1, -1, -1};

	private:
		ScriptedPlatform &platform;
	};

	class ScriptedPlatform : public RecordingRenderPlatform
	{
	public:
		Query *CreateQuery(QueryType type) override
		{
			log.push_back("CreateQuery " + std::to_string(int(type)));
			if (type == QUERY_TIMESTAMP_DISJOINT && emulatedPeriodNs > 0.0f)
				return new EmulatedDisjointQuery(emulatedPeriodNs);
			return new ScriptedQuery(type, *this);
		}
		void BeginEvent(DeviceContext &, const char *name) override { log.push_back(std::string("BeginEvent ") + name); }
		void RecordFullBarrier(DeviceContext &) override { log.push_back("FullBarrier"); }
		void EndEvent(DeviceContext &) override { log.push_back("EndEvent"); }

		int Count(const std::string &line) const { return int(std::count(log.begin(), log.end(), line)); }

		std::deque<uint64_t> ticks;
		uint64_t frequency = 1000000; // one tick per microsecond
		int32_t disjoint = 0;
		bool ready = true;
		int64_t gpuFrame = INT64_MAX; // the last frame the GPU has finished
		float emulatedPeriodNs = 0.0f;
	};

	void ScriptedQuery::Begin(DeviceContext &)
	{
		platform.log.push_back("QueryBegin " + std::to_string(int(type)));
	}

	void ScriptedQuery::End(DeviceContext &deviceContext)
	{
		platform.log.push_back("QueryEnd " + std::to_string(int(type)));
		if (type == QUERY_TIMESTAMP && !platform.ticks.empty())
		{
			tick = platform.ticks.front();
			platform.ticks.pop_front();
		}
		const int slot = int(deviceContext.frameNumber % kQueryLatency);
		slotTick[slot] = tick;
		slotFrame[slot] = deviceContext.frameNumber;
	}

	QueryAnswer ScriptedQuery::GetFrameData(DeviceContext &deviceContext, int64_t frame, void *data, size_t size)
	{
		if (type == QUERY_TIMESTAMP_DISJOINT)
			return GetData(deviceContext, data, size) ? QueryAnswer::Answered : QueryAnswer::Pending;
		const int slot = int(frame % kQueryLatency);
		if (slotFrame[slot] != frame)
			return QueryAnswer::Gone;
		if (!platform.ready || frame > platform.gpuFrame)
			return QueryAnswer::Pending;
		std::memcpy(data, &slotTick[slot], std::min(size, sizeof(uint64_t)));
		return QueryAnswer::Answered;
	}

	bool ScriptedQuery::GetData(DeviceContext &, void *data, size_t size)
	{
		if (!platform.ready)
			return false;
		if (type == QUERY_TIMESTAMP_DISJOINT)
		{
			TimestampDisjointData d;
			d.frequency = platform.frequency;
			d.disjoint = platform.disjoint;
			std::memcpy(data, &d, std::min(size, sizeof(d)));
		}
		else
			std::memcpy(data, &tick, std::min(size, sizeof(tick)));
		return true;
	}

	const char *const kA = "A";
	const char *const kB = "B";

	class GpuProfilerTest : public ::testing::Test
	{
	protected:
		GpuProfilerTest()
		{
			context.platform_context = &apiContext;
			context.renderPlatform = &platform;
			GpuProfiler::SetSmoothingFactor(0.9f);
		}

		void Restore(int maxLevel)
		{
			profiler.RestoreDeviceObjects(&platform);
			profiler.StartFrame(context);
			profiler.SetMaxLevel(maxLevel);
		}

		// One frame with scope A lasting `ticks` microseconds.
		void FrameWithA(uint64_t startTick, uint64_t ticks, bool endFrame = true)
		{
			++context.frameNumber;
			profiler.StartFrame(context);
			platform.ticks.clear(); // what a frame that issued nothing left
			platform.ticks.push_back(startTick);
			platform.ticks.push_back(startTick + ticks);
			profiler.Begin(context, kA);
			profiler.End(context);
			if (endFrame)
				profiler.EndFrame(context);
		}

		// One frame: B nested in A, the timestamps 0 to 3 in turn.
		void FrameWithBInsideA()
		{
			profiler.StartFrame(context);
			platform.ticks = {0, 1, 2, 3};
			profiler.Begin(context, kA);
			profiler.Begin(context, kB);
			profiler.End(context);
			profiler.End(context);
			profiler.EndFrame(context);
		}

		base::ProfileData *Child(base::ProfileData *parent, const char *name)
		{
			auto it = parent->children.find(name);
			return it == parent->children.end() ? nullptr : it->second;
		}

		int apiContext = 0;
		ScriptedPlatform platform;
		DeviceContext context;
		GpuProfiler profiler;
	};
}

TEST_F(GpuProfilerTest, DoesNothingBeforeRestore)
{
	profiler.StartFrame(context);
	profiler.SetMaxLevel(5);
	profiler.Begin(context, kA);
	profiler.End(context);
	profiler.EndFrame(context);
	EXPECT_TRUE(platform.log.empty());
	EXPECT_EQ(profiler.GetLevel(), 0);
}

TEST_F(GpuProfilerTest, MeasuresAndSmoothsScriptedTimestamps)
{
	Restore(2);
	float mix0 = GpuProfiler::GetSmoothingFactor();
	FrameWithA(5000, 2000); // 2000 µs = 2 ms
	EXPECT_EQ(platform.Count("CreateQuery 3"), 1);
	EXPECT_EQ(platform.Count("CreateQuery 2"), 2);
	EXPECT_EQ(platform.Count("BeginEvent A"), 1);
	EXPECT_EQ(platform.Count("EndEvent"), 1);
	// The results pass visits A, then the root, moving the factor each time.
	float mixA = mix0 * 0.999f + 0.0005f;
	base::ProfileData *a = Child(profiler.GetRoot(), kA);
	ASSERT_NE(a, nullptr);
	EXPECT_FLOAT_EQ(a->time, mixA * 2.0f);
	EXPECT_FLOAT_EQ(profiler.GetRoot()->time, a->time);
	EXPECT_FLOAT_EQ(GpuProfiler::GetSmoothingFactor(), mixA * 0.999f + 0.0005f);

	// Second frame, 4 ms: smoothed = previous·(1 − mix) + mix·4.
	float previous = a->time;
	float mixB = GpuProfiler::GetSmoothingFactor() * 0.999f + 0.0005f;
	FrameWithA(10000, 4000);
	EXPECT_FLOAT_EQ(a->time, previous * (1.0f - mixB) + mixB * 4.0f);
	EXPECT_EQ(platform.Count("CreateQuery 3"), 1) << "queries are made once per scope";
}

// Waiting, every timestamp of nested scopes lies between full barriers, so
// that no scope's work runs on past its end or starts before its start;
// otherwise the profiler records no barrier at all.
TEST_F(GpuProfilerTest, TimestampsWaitBetweenFullBarriersOnlyWhenAsked)
{
	Restore(2);
	FrameWithBInsideA();
	EXPECT_EQ(platform.Count("QueryEnd 2"), 4);
	EXPECT_EQ(platform.Count("FullBarrier"), 0);

	platform.log.clear();
	profiler.SetTimestampsWait(true);
	++context.frameNumber;
	FrameWithBInsideA();
	const std::vector<std::string> &log = platform.log;
	int timestamps = 0;
	for (size_t i = 0; i < log.size(); ++i)
		if (log[i] == "QueryEnd 2")
		{
			++timestamps;
			ASSERT_TRUE(i > 0 && i + 1 < log.size()) << "timestamp " << timestamps;
			EXPECT_EQ(log[i - 1], "FullBarrier") << "before timestamp " << timestamps;
			EXPECT_EQ(log[i + 1], "FullBarrier") << "after timestamp " << timestamps;
		}
	EXPECT_EQ(timestamps, 4);
	EXPECT_EQ(platform.Count("FullBarrier"), 8);
	base::ProfileData *a = Child(profiler.GetRoot(), kA);
	ASSERT_NE(a, nullptr);
	ASSERT_NE(Child(a, kB), nullptr);
	EXPECT_GT(Child(a, kB)->time, 0.0f) << "the scopes are measured as before";
}

// A scope its parent does not open in every frame (an amortized update)
// takes zero for the parent's frames without it, so that its time is its
// share of its parent's, not the time of the frames it ran in.
TEST_F(GpuProfilerTest, AScopeMissingFromAFrameOfItsParentTakesZeroForIt)
{
	Restore(3);
	FrameWithBInsideA(); // B 1 µs of A's 3
	base::ProfileData *a = Child(profiler.GetRoot(), kA);
	ASSERT_NE(a, nullptr);
	base::ProfileData *b = Child(a, kB);
	ASSERT_NE(b, nullptr);
	const float once = b->time;
	EXPECT_GT(once, 0.0f);
	// The frame's results visit B, then A, whose measurement moves B.
	const float mixAtA = (GpuProfiler::GetSmoothingFactor() * 0.999f + 0.0005f) * 0.999f + 0.0005f;
	FrameWithA(100, 3);
	EXPECT_FLOAT_EQ(b->time, once * (1.0f - mixAtA));
	EXPECT_LT(b->time, a->time);
	// An unreliable frame of the parent leaves the child as it was.
	const float kept = b->time;
	platform.disjoint = 1;
	FrameWithA(200, 3);
	EXPECT_FLOAT_EQ(b->time, kept);
}

TEST_F(GpuProfilerTest, UnreliableOrMissingResults)
{
	Restore(2);
	FrameWithA(0, 3000);
	base::ProfileData *a = Child(profiler.GetRoot(), kA);
	float measured = a->time;
	// Not ready: the scope keeps its time until the answer comes.
	platform.ready = false;
	FrameWithA(0, 3000);
	EXPECT_FLOAT_EQ(a->time, measured);
	platform.ready = true;
	EXPECT_EQ(profiler.GetDebugText(0).find("Not measured"), std::string::npos);
	// Disjoint timestamps, an end before the start (the counter overflowed)
	// or a zero frequency leave the time as it was, and the report names the scope.
	for (int variant = 0; variant < 3; variant++)
	{
		platform.disjoint = variant == 0;
		platform.frequency = variant == 2 ? 0 : 1000000;
		if (variant == 1)
			FrameWithA(5000, uint64_t(-4000)); // ends at 1000
		else
			FrameWithA(0, 3000);
		EXPECT_FLOAT_EQ(a->time, measured) << "variant " << variant;
		EXPECT_NE(profiler.GetDebugText(0).find("Not measured (timestamps disjoint or overflowed): \"A\""), std::string::npos) << "variant " << variant;
	}
	platform.disjoint = 0;
	platform.frequency = 1000000;
	FrameWithA(0, 3000);
	EXPECT_GT(a->time, measured);
	EXPECT_EQ(profiler.GetDebugText(0).find("Not measured"), std::string::npos) << "measured again";
}

// A GPU that answers frames late: each frame's answer is read once it comes,
// in order and from its own frame's timestamps, and while six frames wait
// (the queries' whole ring) the scope issues nothing that would overwrite one.
TEST_F(GpuProfilerTest, LateAnswersArriveLateFromTheirOwnFrames)
{
	GpuProfiler::SetSmoothingFactor(0.5f); // the factor's resting point: it stays put
	Restore(2);
	platform.gpuFrame = 0;
	base::ProfileData *a = nullptr;
	for (int f = 1; f <= 8; ++f)
	{
		FrameWithA(uint64_t(f) * 100000, uint64_t(f) * 1000); // frame f lasts f ms
		a = Child(profiler.GetRoot(), kA);
		ASSERT_NE(a, nullptr);
		EXPECT_EQ(a->time, 0.0f) << "nothing answered by frame " << f;
	}
	EXPECT_EQ(platform.Count("QueryBegin 3"), 6) << "frames 7 and 8 would overwrite frames 1 and 2";

	// Frames 1 to 3 come: read in order, each its own duration.
	platform.gpuFrame = 3;
	FrameWithA(900000, 9000);
	EXPECT_FLOAT_EQ(a->time, ((0.5f * 1.0f) * 0.5f + 0.5f * 2.0f) * 0.5f + 0.5f * 3.0f);
	const float afterThree = a->time;
	// Then frames 4 to 6 (frames 9 and 10 issue nothing: frame 4 still held
	// the tenth frame's slot), and frame 11 is measured in its own frame.
	platform.gpuFrame = INT64_MAX;
	FrameWithA(1000000, 10000);
	float expected = afterThree;
	for (float ms : {4.0f, 5.0f, 6.0f})
		expected = expected * 0.5f + 0.5f * ms;
	EXPECT_FLOAT_EQ(a->time, expected);
	FrameWithA(1100000, 11000);
	EXPECT_FLOAT_EQ(a->time, expected * 0.5f + 0.5f * 11.0f);
	EXPECT_EQ(platform.Count("QueryBegin 3"), 7);
}

// After ForgetTimes a scope is timed from the frames after it alone, as a new
// scope is: its earlier time is gone, and so are the answers of earlier frames
// that were still to come (a host's benchmark switching what it draws).
TEST_F(GpuProfilerTest, ForgottenTimesStartAgainFromTheFramesAfter)
{
	Restore(2);
	FrameWithA(0, 100000); // 100 ms, answered at once
	base::ProfileData *a = Child(profiler.GetRoot(), kA);
	ASSERT_NE(a, nullptr);
	ASSERT_GT(a->time, 50.0f);
	// Two more 100 ms frames whose answers the GPU has not given yet.
	platform.gpuFrame = context.frameNumber;
	FrameWithA(200000, 100000);
	FrameWithA(400000, 100000);
	profiler.ForgetTimes();
	EXPECT_EQ(a->time, 0.0f);
	EXPECT_EQ(profiler.GetRoot()->time, 0.0f);
	platform.gpuFrame = INT64_MAX;
	const float mix = GpuProfiler::GetSmoothingFactor() * 0.999f + 0.0005f;
	FrameWithA(600000, 2000); // 2 ms
	EXPECT_FLOAT_EQ(a->time, mix * 2.0f) << "the 100 ms frames still to come were read";
	EXPECT_FLOAT_EQ(profiler.GetRoot()->time, a->time);
}

TEST_F(GpuProfilerTest, LongScopesKeepTheirWholeTime)
{
	Restore(2);
	for (int i = 0; i < 3; i++)
		FrameWithA(0, 10000000); // ten seconds
	EXPECT_GT(Child(profiler.GetRoot(), kA)->time, 9900.0f);
	EXPECT_NE(profiler.GetProfileReport(0).find("A 99"), std::string::npos) << profiler.GetProfileReport(0);
}

TEST_F(GpuProfilerTest, MaxLevelOneMeasuresOnlyTopLevelScopes)
{
	Restore(1);
	FrameWithBInsideA();
	EXPECT_EQ(platform.Count("BeginEvent A"), 1);
	EXPECT_EQ(platform.Count("BeginEvent B"), 1);
	EXPECT_EQ(platform.Count("EndEvent"), 2);
	EXPECT_EQ(platform.Count("CreateQuery 3"), 1);
	base::ProfileData *a = Child(profiler.GetRoot(), kA);
	ASSERT_NE(a, nullptr);
	EXPECT_TRUE(a->children.empty());
}

TEST_F(GpuProfilerTest, OutstandingResultsBlockNewQueries)
{
	Restore(2);
	FrameWithA(0, 1000, false); // EndFrame skipped
	FrameWithA(0, 1000, false);
	EXPECT_EQ(platform.Count("QueryBegin 3"), 1) << "the second frame issued no queries";
	profiler.EndFrame(context);
	FrameWithA(0, 1000);
	EXPECT_EQ(platform.Count("QueryBegin 3"), 2);
	FrameWithA(0, 1000);
	EXPECT_EQ(platform.Count("QueryBegin 3"), 3) << "measured in every complete frame";
}

TEST_F(GpuProfilerTest, ScopesAreKeyedByNameAddress)
{
	Restore(2);
	static const char first[] = "same";
	static const char second[] = "same";
	profiler.StartFrame(context);
	profiler.Begin(context, first);
	profiler.End(context);
	profiler.Begin(context, second);
	profiler.End(context);
	profiler.EndFrame(context);
	EXPECT_EQ(profiler.GetRoot()->children.size(), 2u);
	// GetChild walks the root's children and names them.
	EXPECT_NE(profiler.GetChild(nullptr, 0), nullptr);
	EXPECT_NE(profiler.GetChild(nullptr, 1), nullptr);
	EXPECT_EQ(profiler.GetChild(nullptr, 2), nullptr);
	EXPECT_EQ(profiler.GetChild(nullptr, 0)->name, "same");
}

TEST_F(GpuProfilerTest, IdleChildScopesArePruned)
{
	Restore(3);
	FrameWithBInsideA();
	base::ProfileData *a = Child(profiler.GetRoot(), kA);
	ASSERT_NE(Child(a, kB), nullptr);
	// B idles under A, which stays in use.
	for (int frame = 1; frame <= 1000; frame++)
		FrameWithA(0, 1);
	ASSERT_NE(Child(a, kB), nullptr) << "1000 idle frames are allowed";
	EXPECT_EQ(Child(a, kB)->idleFrameCount, 1000);
	FrameWithA(0, 1);
	EXPECT_EQ(Child(a, kB), nullptr);
	// Top-level scopes are never pruned.
	ASSERT_NE(Child(profiler.GetRoot(), kA), nullptr);
}

TEST_F(GpuProfilerTest, DebugTextFollowsTheReport)
{
	Restore(2);
	FrameWithA(0, 1000);
	std::string report = profiler.GetProfileReport(0);
	const std::string &html = profiler.GetDebugText(1);
	EXPECT_EQ(html.compare(0, report.size(), report), 0);
	EXPECT_NE(html.find("Time spent waiting for queries: "), std::string::npos);
	EXPECT_EQ(html.substr(html.size() - 7), "ms<br/>");
	const std::string &plain = profiler.GetDebugText(0);
	EXPECT_EQ(plain.substr(plain.size() - 3), "ms\n");
	EXPECT_NE(plain.find("A "), std::string::npos);
}

TEST_F(GpuProfilerTest, EndFrameWithAnOpenScopeDiscardsTheTree)
{
	FakeDebugger debugger(false);
	Restore(2);
	StreamCapture err(std::cerr);
	profiler.StartFrame(context);
	profiler.Begin(context, kA);
	profiler.EndFrame(context);
	EXPECT_NE(err.str().find("level not zero at EndFrame"), std::string::npos);
	EXPECT_EQ(profiler.GetRoot(), nullptr);
	EXPECT_EQ(profiler.GetMaxLevel(), 0);
	EXPECT_EQ(profiler.GetLevel(), 0);
}

TEST_F(GpuProfilerTest, NullNameAndMissingApiContextKeepScopesPaired)
{
	Restore(2);
	profiler.StartFrame(context);
	profiler.Begin(context, nullptr);
	profiler.End(context);
	EXPECT_EQ(profiler.GetLevel(), 0);
	DeviceContext noApi;
	noApi.renderPlatform = &platform;
	profiler.Begin(noApi, kA);
	profiler.End(noApi);
	EXPECT_EQ(profiler.GetLevel(), 0);
	EXPECT_EQ(platform.Count("BeginEvent A"), 0);
}

// Vulkan has no disjoint query: the emulated one reports the frequency of the
// device's timestamp period, and the profiler measures through it unchanged.
TEST_F(GpuProfilerTest, EmulatedDisjointQueryGivesTheFrequencyOfTheTimestampPeriod)
{
	platform.emulatedPeriodNs = 2.5f; // 400 MHz
	Restore(2);
	float mix = GpuProfiler::GetSmoothingFactor() * 0.999f + 0.0005f;
	FrameWithA(0, 400000); // one millisecond of 2.5 ns ticks
	EXPECT_FLOAT_EQ(Child(profiler.GetRoot(), kA)->time, mix * 1.0f);

	EmulatedDisjointQuery query(2.5f);
	EXPECT_EQ(query.GetFrequency(), 400000000ull);
	TimestampDisjointData data;
	EXPECT_FALSE(query.GetData(context, &data, 8)) << "too small for the record";
	StreamCapture err(std::cerr);
	EmulatedDisjointQuery broken(0.0f);
	EXPECT_FALSE(broken.GetData(context, &data, sizeof(data)));
	EXPECT_NE(err.str().find("gives no timestamp frequency"), std::string::npos);
}

TEST_F(GpuProfilerTest, RegistryFindsTheProfilerFromCopiesOfTheContext)
{
	SetGpuProfilingInterface(&context, &profiler);
	DeviceContext copy(context);
	EXPECT_EQ(GetGpuProfilingInterface(&copy), &profiler);
	EXPECT_EQ(GetGpuProfilingInterface(&context), &profiler);
	DeviceContext other;
	int otherApi = 0;
	other.platform_context = &otherApi;
	EXPECT_EQ(GetGpuProfilingInterface(&other), nullptr);

	// The scope object opens and closes through the registered profiler.
	Restore(2);
	profiler.StartFrame(context);
	platform.ticks = {0, 10};
	{
		GpuProfileScope scope(copy, GetGpuProfilingInterface(&copy), kA);
		EXPECT_EQ(profiler.GetLevel(), 1);
	}
	EXPECT_EQ(profiler.GetLevel(), 0);
	profiler.EndFrame(context);
	EXPECT_NE(Child(profiler.GetRoot(), kA), nullptr);
	{
		GpuProfileScope nothing(context, nullptr, kA); // no profiler: nothing happens
	}

	// Releasing invalidates every profiler: it forgets its platform and tree.
	SetGpuProfilingInterface(&other, nullptr);
	ReleaseGpuProfilers();
	EXPECT_EQ(GetGpuProfilingInterface(&copy), nullptr);
	EXPECT_EQ(profiler.GetRoot(), nullptr);
	size_t logged = platform.log.size();
	profiler.StartFrame(context);
	profiler.Begin(context, kA);
	profiler.End(context);
	EXPECT_EQ(platform.log.size(), logged);
}

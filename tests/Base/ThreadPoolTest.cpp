#include "Base/ThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#endif

using vanto::base::ThreadPool;

// Every index is visited once, in chunks no larger than the grain, whatever
// the split; counts that leave a short last chunk or fewer chunks than threads included.
TEST(ThreadPool, ParallelForVisitsEveryIndexOnce)
{
	ThreadPool pool(3);
	struct
	{
		int count, grain, threads;
	} cases[] = {{0, 4, 4}, {1, 4, 8}, {10, 3, 1}, {10, 3, 4}, {1000, 7, 8}, {64, 64, 2}, {5, 0, 2}};
	for (auto c : cases)
	{
		std::vector<std::atomic<int>> seen(size_t(c.count));
		std::atomic<bool> oversized{false};
		pool.ParallelFor(c.count, c.grain, c.threads, [&](int begin, int end) {
			if (end - begin > std::max(1, c.grain))
				oversized = true;
			for (int i = begin; i < end; i++)
				seen[size_t(i)]++;
		});
		for (int i = 0; i < c.count; i++)
			EXPECT_EQ(1, seen[size_t(i)].load()) << c.count << " " << c.grain << " " << c.threads << " at " << i;
		EXPECT_FALSE(oversized);
	}
}

// A ParallelFor inside a task of the same pool does not wait on the busy workers.
TEST(ThreadPool, NestedParallelForOnABusyPoolCompletes)
{
	ThreadPool pool(1);
	std::atomic<int> sum{0};
	std::atomic<bool> done{false};
	pool.Submit([&] {
		pool.ParallelFor(100, 1, 4, [&](int begin, int end) { sum += end - begin; });
		done = true;
	});
	// The destructor runs what is queued before joining.
	while (!done)
		std::this_thread::yield();
	EXPECT_EQ(100, sum.load());
}

TEST(ThreadPool, QueuedTasksRunBeforeThePoolCloses)
{
	std::atomic<int> ran{0};
	{
		ThreadPool pool(2);
		for (int i = 0; i < 50; i++)
			pool.Submit([&] { ran++; });
	}
	EXPECT_EQ(50, ran.load());
	EXPECT_GE(ThreadPool::Shared().GetWorkerCount(), 2);
}

namespace
{
	// How far the calling thread stands back: its nice value, or the negated
	// Windows thread priority (higher means it yields more on both).
	int Niceness()
	{
#ifdef _WIN32
		return -GetThreadPriority(GetCurrentThread());
#else
		return getpriority(PRIO_PROCESS, id_t(gettid()));
#endif
	}
}

// Background workers yield the cores to the thread that queued their work.
TEST(ThreadPool, BackgroundWorkersRunBelowTheCallersPriority)
{
	const int mine = Niceness();
	for (bool background : {false, true})
	{
		ThreadPool pool(1, background);
		std::promise<int> theirs;
		pool.Submit([&] { theirs.set_value(Niceness()); });
		const int nice = theirs.get_future().get();
		if (background && mine < 19)
			EXPECT_GT(nice, mine);
		else
			EXPECT_EQ(nice, mine);
	}
}

#include "Base/ThreadPool.h"
#include "Base/System.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>

namespace vanto::base
{
	ThreadPool::ThreadPool(int n, bool background)
	{
		n = std::max(1, n);
		workers.reserve(size_t(n));
		for (int i = 0; i < n; i++)
			workers.emplace_back([this, background] { Run(background); });
	}

	ThreadPool::~ThreadPool()
	{
		{
			std::lock_guard lock(mutex);
			stopping = true;
		}
		wake.notify_all();
		for (std::thread &w : workers)
			w.join();
	}

	void ThreadPool::Submit(std::function<void()> task)
	{
		{
			std::lock_guard lock(mutex);
			tasks.push_back(std::move(task));
		}
		wake.notify_one();
	}

	void ThreadPool::Run(bool background)
	{
		// Only ever lowered, which needs no privilege; a refusal leaves the worker as it is.
		if (background)
			os::LowerCurrentThreadPriority();
		for (;;)
		{
			std::function<void()> task;
			{
				std::unique_lock lock(mutex);
				// A stop leaves once the queue is empty, so nothing submitted is lost.
				wake.wait(lock, [this] { return stopping || !tasks.empty(); });
				if (tasks.empty())
					return;
				task = std::move(tasks.front());
				tasks.pop_front();
			}
			task();
		}
	}

	namespace
	{
		// One ParallelFor: the chunks still to take and those done. Helpers
		// that start late hold it alive and find nothing left.
		struct Range
		{
			std::atomic<int> next{0};
			int chunks = 0;
			int count = 0;
			int grain = 1;
			std::mutex mutex;
			std::condition_variable finished;
			int done = 0;

			// Takes chunks until none are left; body is only touched while chunks remain.
			void Work(const std::function<void(int, int)> &body)
			{
				int mine = 0;
				for (int c = next.fetch_add(1); c < chunks; c = next.fetch_add(1))
				{
					const int begin = c * grain;
					body(begin, std::min(count, begin + grain));
					mine++;
				}
				if (mine == 0)
					return;
				std::lock_guard lock(mutex);
				done += mine;
				if (done == chunks)
					finished.notify_all();
			}
		};
	}

	void ThreadPool::ParallelFor(int count, int grain, int threads, const std::function<void(int, int)> &body)
	{
		if (count <= 0)
			return;
		grain = std::max(1, grain);
		auto range = std::make_shared<Range>();
		range->count = count;
		range->grain = grain;
		range->chunks = int((int64_t(count) + grain - 1) / grain);
		const int helpers = std::min(std::max(0, threads - 1), range->chunks - 1);
		// The helpers see body only through the range's chunks, all done before this returns.
		const std::function<void(int, int)> *b = &body;
		for (int i = 0; i < helpers; i++)
			Submit([range, b] { range->Work(*b); });
		range->Work(body);
		std::unique_lock lock(range->mutex);
		range->finished.wait(lock, [&] { return range->done == range->chunks; });
	}

	ThreadPool &ThreadPool::Shared()
	{
		const int workers = std::max(2, int(std::thread::hardware_concurrency()));
#ifdef _WIN32
		// Never destroyed: Windows ends the workers before it runs a DLL's
		// static destructors at exit, and joining them then waits forever.
		static ThreadPool *pool = new ThreadPool(workers, true);
		return *pool;
#else
		static ThreadPool pool(workers, true);
		return pool;
#endif
	}
}

#pragma once
// A small pool of worker threads for work that splits into independent
// pieces (table cells, say). Tasks run in the order they were submitted;
// ParallelFor splits a range into chunks that the calling thread and up to
// threads - 1 helpers from the pool take in turn, so it never waits on a pool
// that is busy elsewhere: the caller does the chunks nobody else took.
#include "Base/NonCopyable.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vanto::base
{
	class ThreadPool : public base::NonCopyable
	{
	public:
		// At least one worker. Background workers run at a lower scheduling
		// priority than the threads that hand them work, so that on a busy
		// machine a frame is not kept waiting for a core by work it queued.
		explicit ThreadPool(int workers, bool background = false);
		// Runs what is still queued, then joins the workers.
		~ThreadPool();

		int GetWorkerCount() const { return int(workers.size()); }
		void Submit(std::function<void()> task);
		// Calls body(begin, end) for chunks of [0, count) of at most grain
		// items on the calling thread and at most threads - 1 pool workers;
		// returns when every chunk is done. Which thread runs a chunk varies,
		// so the body must give the same result wherever it runs.
		void ParallelFor(int count, int grain, int threads, const std::function<void(int, int)> &body);

		// The process's pool of background workers, one per hardware thread (at least two), built on first use.
		static ThreadPool &Shared();

	private:
		void Run(bool background);

		// A plain flag under the mutex, not a stop token: with mingw-w64's
		// runtime a worker waiting on a stop token's condition now and then
		// never woke from the destructor's stop, and the pool's join waited
		// for ever.
		std::mutex mutex;
		std::condition_variable wake;
		std::deque<std::function<void()>> tasks;
		bool stopping = false;
		std::vector<std::thread> workers;
	};
}

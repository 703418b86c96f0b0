#pragma once
// A mutex with a held flag: one instance guards the plug-in's device record,
// another inside the frame owner keeps the renderer from being changed while
// a frame is drawn. It is not recursive: a thread that already holds it and
// asks again is refused with a report instead of waiting for itself for ever.
#include "Base/NonCopyable.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace vanto::base
{
	class RenderLock : NonCopyable
	{
	public:
		// Waits until the lock is free, takes it and records the holder (a
		// string literal of the caller: stored, not copied). Returns false,
		// without taking it, when the calling thread holds it already.
		bool Lock(const char *holderName = nullptr);
		void Unlock();
		bool IsHeld() const { return held.load(); }
		// True when the calling thread holds the lock: its next Lock would be refused.
		bool IsHeldByThisThread() const { return held.load() && owner.load() == std::this_thread::get_id(); }
		// Meaningful only to the thread that holds the lock.
		const char *GetHolder() const { return holder; }

	private:
		std::mutex mutex;
		std::atomic<bool> held{false};
		std::atomic<std::thread::id> owner{};
		const char *holder = nullptr;
	};

	// Holds a lock for a scope, so that no return path keeps it. A null lock
	// (one not made yet) is no lock: the scope runs without locking.
	class RenderLockGuard : NonCopyable
	{
	public:
		RenderLockGuard(RenderLock *toTake, const char *holderName) : lock(toTake && toTake->Lock(holderName) ? toTake : nullptr) {}
		~RenderLockGuard() { Release(); }
		// Lets the lock go before the scope ends, as the one early releaser does.
		void Release()
		{
			if (lock)
				lock->Unlock();
			lock = nullptr;
		}
		bool Holds() const { return lock != nullptr; }

	private:
		RenderLock *lock;
	};
}

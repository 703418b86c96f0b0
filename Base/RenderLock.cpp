/*
 * Wraps a mutex with an atomic owner and flag, so that Lock and Unlock can check the calling
 * thread before they touch the mutex.
 */
#include "Base/RenderLock.h"

#include "Base/Reports.h"

namespace vanto::base
{
	bool RenderLock::Lock(const char *holderName)
	{
		if (held.load() && owner.load() == std::this_thread::get_id())
		{
			VANTO_WARN << "RenderLock: " << (holderName ? holderName : "a caller") << " asks for the lock that "
					   << (holder ? holder : "its own thread") << " already holds on this thread; refused, as it would wait for ever."
					   << std::endl;
			return false;
		}
		mutex.lock();
		owner.store(std::this_thread::get_id());
		held.store(true);
		holder = holderName;
		return true;
	}

	void RenderLock::Unlock()
	{
		if (!held.load() || owner.load() != std::this_thread::get_id())
		{
			VANTO_WARN << "RenderLock: unlocked by a thread that does not hold it; ignored." << std::endl;
			return;
		}
		// The record is cleared while the mutex is still held; afterwards it would overwrite what
		// the next holder stored.
		holder = nullptr;
		held.store(false);
		owner.store(std::thread::id());
		mutex.unlock();
	}
}

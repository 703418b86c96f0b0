#include "Sky/UniqueIds.h"

#include <atomic>

namespace vanto::sky
{
	namespace
	{
		// Atomic so that editor and plug-in threads never share an id, though
		// keyframers themselves are used from one thread at a time.
		std::atomic<int> &Counter()
		{
			static std::atomic<int> next{1000};
			return next;
		}
	}

	int TakeUniqueId()
	{
		return Counter().fetch_add(1);
	}

	int PeekUniqueId()
	{
		return Counter().load();
	}

	bool ReserveStoredUniqueId(int id)
	{
		if (id < 0 || id > MaxStoredUniqueId)
			return false;
		int current = Counter().load();
		while (current <= id && !Counter().compare_exchange_weak(current, id + 1))
		{
		}
		return true;
	}
}

#pragma once
#include "Base/MemoryInterface.h"

namespace vanto::base
{
	// Standard-container allocator that routes through a MemoryInterface.
	// Never holds null: a null interface is replaced by the default instance.
	template <typename T>
	class MemoryInterfaceAllocator
	{
	public:
		using value_type = T;

		MemoryInterfaceAllocator(MemoryInterface *m = nullptr) noexcept
			: memoryInterface(m ? m : GetDefaultMemoryInterface())
		{
		}
		template <typename U>
		MemoryInterfaceAllocator(const MemoryInterfaceAllocator<U> &other) noexcept
			: memoryInterface(other.memoryInterface ? other.memoryInterface : GetDefaultMemoryInterface())
		{
		}

		T *allocate(size_t n)
		{
			// The label names the element type through this function's own signature;
			// the element alignment is asked for so host heaps never misalign T.
			void *block = memoryInterface->Allocate(n * sizeof(T), alignof(T), __PRETTY_FUNCTION__);
			if (!block)
				throw std::bad_alloc();
			return static_cast<T *>(block);
		}
		void deallocate(T *p, size_t) noexcept
		{
			memoryInterface->Deallocate(p);
		}

		template <typename U>
		bool operator==(const MemoryInterfaceAllocator<U> &other) const noexcept
		{
			return memoryInterface == other.memoryInterface;
		}

		MemoryInterface *memoryInterface;
	};
}

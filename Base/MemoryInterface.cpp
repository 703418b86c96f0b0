/*
 * Supplies the default allocator, the process-wide allocator pointer and the operators behind new
 * (memoryInterface) T. The operators use only the interface they are handed: null means malloc and
 * free, not the global pointer. A block must go back through the same interface that gave it.
 */
#include "Base/MemoryInterface.h"
#include "Base/System.h"

#include <cstdlib>

namespace vanto::base
{
	void *DefaultMemoryInterface::Allocate(size_t nbytes, size_t align, const char *)
	{
		// An align of 0 means no special demand and is passed on as 1.
		return os::AlignedAlloc(nbytes, align ? align : 1);
	}

	void *DefaultMemoryInterface::AllocateSecondary(size_t nbytes, size_t align, const char *label)
	{
		// A virtual call, so a subclass that overrides Allocate serves both kinds.
		return Allocate(nbytes, align, label);
	}

	void DefaultMemoryInterface::Deallocate(void *address)
	{
		if (address)
			os::AlignedFree(address);
	}

	void DefaultMemoryInterface::DeallocateSecondary(void *address)
	{
		if (address)
			Deallocate(address);
	}

	const char *DefaultMemoryInterface::GetNameAtIndex(int) const
	{
		return nullptr;
	}

	MemoryInterface *GetDefaultMemoryInterface()
	{
		static DefaultMemoryInterface instance;
		return &instance;
	}

	namespace
	{
		MemoryInterface *&GlobalMemoryInterface()
		{
			static MemoryInterface *pointer = GetDefaultMemoryInterface();
			return pointer;
		}
	}

	void SetGlobalMemoryInterface(MemoryInterface *memoryInterface)
	{
		// Null is stored as it is and does not bring back the default instance.
		GlobalMemoryInterface() = memoryInterface;
	}

	MemoryInterface *GetGlobalMemoryInterface()
	{
		return GlobalMemoryInterface();
	}

	void *AllocateOrThrow(size_t nbytes, MemoryInterface *memoryInterface, const char *label)
	{
		// malloc(0) may return null, which would look like running out of memory, so at least one
		// byte is requested.
		void *block = memoryInterface ? memoryInterface->Allocate(nbytes, 0, label) : malloc(nbytes ? nbytes : 1);
		if (!block)
			throw std::bad_alloc();
		return block;
	}

	void ReleaseTo(void *address, MemoryInterface *memoryInterface)
	{
		if (memoryInterface)
			memoryInterface->Deallocate(address);
		else
			free(address);
	}
}

void *operator new(size_t nbytes, vanto::base::MemoryInterface *memoryInterface)
{
	return vanto::base::AllocateOrThrow(nbytes, memoryInterface, "operator new");
}

void *operator new[](size_t nbytes, vanto::base::MemoryInterface *memoryInterface)
{
	return vanto::base::AllocateOrThrow(nbytes, memoryInterface, "operator new[]");
}

void operator delete(void *address, vanto::base::MemoryInterface *memoryInterface) noexcept
{
	vanto::base::ReleaseTo(address, memoryInterface);
}

void operator delete[](void *address, vanto::base::MemoryInterface *memoryInterface) noexcept
{
	vanto::base::ReleaseTo(address, memoryInterface);
}

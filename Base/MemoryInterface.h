#pragma once
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

namespace vanto::base
{
	// Allocator interface that hosts implement across the library boundary:
	// the slot order of the virtual operations is part of the contract.
	// It has no virtual destructor: an interface is never deleted through it,
	// and whoever installs one keeps it alive.
	class MemoryInterface
	{
	public:
		virtual void *Allocate(size_t nbytes, size_t align, const char *label) { (void)nbytes; (void)align; (void)label; return nullptr; }
		virtual void *AllocateSecondary(size_t nbytes, size_t align, const char *label) { (void)nbytes; (void)align; (void)label; return nullptr; }
		virtual void Deallocate(void *address) = 0;
		virtual void DeallocateSecondary(void *address) { (void)address; }
		virtual const char *GetNameAtIndex(int index) const { (void)index; return ""; }
		virtual int GetBytesAllocated(const char *label) const { (void)label; return 0; }
		virtual int GetTotalBytesAllocated() const { return 0; }
		virtual int GetCurrentVideoBytes() const { return 0; }
		virtual int GetVideoBytesAllocatedTotal() const { return 0; }
		virtual int GetVideoBytesFreedTotal() const { return 0; }
		virtual void RecordVideoAllocation(void *resource, int nbytes, const char *label) { (void)resource; (void)nbytes; (void)label; }
		virtual void RecordVideoDeallocation(void *resource) { (void)resource; }

	protected:
		~MemoryInterface() = default;
	};

	// The C runtime's aligned heap; keeps no records.
	class DefaultMemoryInterface : public MemoryInterface
	{
	public:
		void *Allocate(size_t nbytes, size_t align, const char *label) override;
		void *AllocateSecondary(size_t nbytes, size_t align, const char *label) override;
		void Deallocate(void *address) override;
		void DeallocateSecondary(void *address) override;
		const char *GetNameAtIndex(int index) const override;
		virtual ~DefaultMemoryInterface() = default;
	};

	// The process's default instance, built on first use.
	MemoryInterface *GetDefaultMemoryInterface();
	// A process-wide pointer hosts may set; starts as the default instance.
	void SetGlobalMemoryInterface(MemoryInterface *memoryInterface);
	MemoryInterface *GetGlobalMemoryInterface();

	// Allocates through the interface (null: the C heap) and throws
	// std::bad_alloc instead of handing a null block on to a constructor.
	void *AllocateOrThrow(size_t nbytes, MemoryInterface *memoryInterface, const char *label);
	void ReleaseTo(void *address, MemoryInterface *memoryInterface);

	// Runs the destructor and returns the memory to the interface it came from
	// (a null interface means the C heap).
	template <typename T>
	void DeleteWithMemoryInterface(T *object, MemoryInterface *memoryInterface)
	{
		if (!object)
			return;
		object->~T();
		ReleaseTo(const_cast<void *>(static_cast<const volatile void *>(object)), memoryInterface);
	}

	// Makes a T through the interface (the C heap when null) under the label
	// "operator new"; null when the memory runs out. A throwing constructor
	// gives the memory back and the exception goes on.
	template <typename T, typename... Args>
	T *NewThrough(MemoryInterface *memoryInterface, Args &&...args)
	{
		void *block = nullptr;
		try
		{
			block = AllocateOrThrow(sizeof(T), memoryInterface, "operator new");
		}
		catch (const std::bad_alloc &)
		{
			return nullptr;
		}
		try
		{
			return ::new (block) T(std::forward<Args>(args)...);
		}
		catch (...)
		{
			ReleaseTo(block, memoryInterface);
			throw;
		}
	}

	// DeleteWithMemoryInterface, then the pointer becomes null.
	template <typename T>
	void DestroyThrough(T *&object, MemoryInterface *memoryInterface)
	{
		DeleteWithMemoryInterface(object, memoryInterface);
		object = nullptr;
	}
}

// Object and array creation through an interface: new (memoryInterface) T(...).
void *operator new(size_t nbytes, vanto::base::MemoryInterface *memoryInterface);
void *operator new[](size_t nbytes, vanto::base::MemoryInterface *memoryInterface);
// Run when a constructor throws after the allocation, or called directly for arrays of plain values.
void operator delete(void *address, vanto::base::MemoryInterface *memoryInterface) noexcept;
void operator delete[](void *address, vanto::base::MemoryInterface *memoryInterface) noexcept;

/*
 * Checks the memory interface with its default instance, the process-wide pointer, the container
 * allocator, the placement forms of new and delete, and the delete helper. CountingInterface plays
 * the host: it counts calls and keeps labels, so a test can show that blocks return to the
 * interface they came from. A null interface has a different meaning in each place: the allocator
 * takes the default instance, the operators use the C heap, and the process-wide pointer just
 * stores it.
 */
#include "Base/MemoryInterface.h"
#include "Base/MemoryInterfaceAllocator.h"

#include <gtest/gtest.h>
#include <cstdint>
#include <string>
#include <vector>

using namespace vanto::base;

namespace
{
	// A host allocator that counts its calls and remembers the labels.
	class CountingInterface : public MemoryInterface
	{
	public:
		// The request is counted and recorded before failNext is looked at, so a refused one
		// counts too. The alignment is only recorded; the block has whatever alignment malloc
		// gives.
		void *Allocate(size_t nbytes, size_t align, const char *label) override
		{
			allocations++;
			lastAlign = align;
			labels.push_back(label ? label : "");
			return failNext ? nullptr : malloc(nbytes);
		}
		void Deallocate(void *p) override
		{
			// Releasing null is not counted, so the number stands for real blocks.
			if (p)
				deallocations++;
			free(p);
		}
		int allocations = 0, deallocations = 0;
		size_t lastAlign = 0;
		bool failNext = false;
		std::vector<std::string> labels;
	};

	// Overrides just what is needed to create an object, so the other calls reach the base class
	// defaults.
	class OnlyDeallocate : public MemoryInterface
	{
	public:
		void Deallocate(void *) override {}
	};

	struct Tracked
	{
		explicit Tracked(int *d) : destroyed(d) {}
		virtual ~Tracked() { (*destroyed)++; }
		// Points to a counter outside the object, which can still be read after the destructor
		// ran.
		int *destroyed;
	};

	struct Throws
	{
		// Throws an int, which no test can mistake for the bad_alloc of a failed allocation.
		Throws() { throw 42; }
	};
}

TEST(DefaultMemoryInterface, AlignsAndKeepsNoRecords)
{
	MemoryInterface *m = GetDefaultMemoryInterface();
	for (size_t align : {size_t(0), size_t(1), size_t(16), size_t(64), size_t(256)})
	{
		void *p = m->Allocate(100, align, "test");
		ASSERT_NE(p, nullptr);
		// Alignment 0 sets no demand, and the remainder by 0 would be undefined.
		if (align)
		{
			EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u) << align;
		}
		m->Deallocate(p);
	}
	m->Deallocate(nullptr);
	m->DeallocateSecondary(nullptr);
	void *s = m->AllocateSecondary(8, 8, nullptr);
	ASSERT_NE(s, nullptr);
	m->DeallocateSecondary(s);
	for (int i : {-1, 0, 5})
		EXPECT_EQ(m->GetNameAtIndex(i), nullptr);
	EXPECT_EQ(m->GetBytesAllocated("x"), 0);
	EXPECT_EQ(m->GetTotalBytesAllocated(), 0);
	EXPECT_EQ(m->GetCurrentVideoBytes() + m->GetVideoBytesAllocatedTotal() + m->GetVideoBytesFreedTotal(), 0);
}

TEST(MemoryInterface, BaseDefaultsAnswerEmptyAndZero)
{
	OnlyDeallocate m;
	// The base answers with an empty name where the default interface answers null.
	EXPECT_STREQ(m.GetNameAtIndex(0), "");
	EXPECT_EQ(m.Allocate(8, 8, "x"), nullptr);
	EXPECT_EQ(m.GetBytesAllocated("x"), 0);
	EXPECT_EQ(m.GetVideoBytesFreedTotal(), 0);
}

TEST(MemoryInterface, GlobalPointerStartsAsDefaultAndTakesNull)
{
	EXPECT_EQ(GetGlobalMemoryInterface(), GetDefaultMemoryInterface());
	CountingInterface host;
	SetGlobalMemoryInterface(&host);
	EXPECT_EQ(GetGlobalMemoryInterface(), &host);
	SetGlobalMemoryInterface(nullptr);
	EXPECT_EQ(GetGlobalMemoryInterface(), nullptr);
	// Put the default back, as the next user of the process-wide pointer would otherwise find
	// null.
	SetGlobalMemoryInterface(GetDefaultMemoryInterface());
}

TEST(MemoryInterfaceAllocator, RoutesContainersThroughTheHost)
{
	CountingInterface host;
	{
		// The inner block destroys the vector before the counts are compared, so its storage must
		// have been returned by then.
		std::vector<double, MemoryInterfaceAllocator<double>> v{MemoryInterfaceAllocator<double>(&host)};
		v.resize(10);
		EXPECT_GE(host.allocations, 1);
		EXPECT_EQ(host.lastAlign, alignof(double));
		// The label names the element type, which tells a host what a container block is for.
		EXPECT_NE(host.labels.back().find("double"), std::string::npos) << host.labels.back();
	}
	EXPECT_EQ(host.deallocations, host.allocations);
}

TEST(MemoryInterfaceAllocator, NullBecomesTheDefaultInstance)
{
	MemoryInterfaceAllocator<int> a(nullptr);
	EXPECT_EQ(a.memoryInterface, GetDefaultMemoryInterface());
	// Conversion to another element type, as containers do for their internal nodes, keeps the
	// same interface.
	MemoryInterfaceAllocator<char> b(a);
	EXPECT_EQ(b.memoryInterface, GetDefaultMemoryInterface());
	char *p = b.allocate(3);
	b.deallocate(p, 3);
}

TEST(MemoryInterfaceAllocator, NullFromTheHostThrowsBadAlloc)
{
	CountingInterface host;
	host.failNext = true;
	std::vector<int, MemoryInterfaceAllocator<int>> v{MemoryInterfaceAllocator<int>(&host)};
	// Containers do not test for null, so the allocator has to turn a refused request into an
	// exception.
	EXPECT_THROW(v.resize(4), std::bad_alloc);
}

TEST(AllocationOperators, UseTheInterfaceOrTheCHeap)
{
	CountingInterface host;
	int *one = new (&host) int(7);
	EXPECT_EQ(host.labels.back(), "operator new");
	EXPECT_EQ(host.lastAlign, 0u);
	// A delete expression cannot pass the interface, so the operator is called by name. That runs
	// no destructor, which an int or a float does not need.
	operator delete(one, &host);
	float *many = new (&host) float[16];
	EXPECT_EQ(host.labels.back(), "operator new[]");
	operator delete[](many, &host);
	EXPECT_EQ(host.deallocations, 2);

	// The cast gives the null pointer the type that selects the interface overload.
	int *cHeap = new (static_cast<MemoryInterface *>(nullptr)) int(3);
	EXPECT_EQ(*cHeap, 3);
	operator delete(cHeap, static_cast<MemoryInterface *>(nullptr));

	host.failNext = true;
	EXPECT_THROW((void)new (&host) int(1), std::bad_alloc);
}

TEST(AllocationOperators, FailingConstructorReturnsTheBlock)
{
	CountingInterface host;
	// When a constructor throws, the language calls the operator delete whose parameters match the
	// operator new used. Without that overload the block would leak.
	EXPECT_THROW((void)new (&host) Throws(), int);
	EXPECT_EQ(host.deallocations, 1);
}

TEST(DeleteWithMemoryInterface, RunsDestructorThenReleases)
{
	CountingInterface host;
	int destroyed = 0;
	// The type is spelled out because it cannot be deduced from nullptr.
	DeleteWithMemoryInterface<Tracked>(nullptr, &host);
	EXPECT_EQ(host.deallocations, 0);

	Tracked *t = new (&host) Tracked(&destroyed);
	DeleteWithMemoryInterface(t, &host);
	EXPECT_EQ(destroyed, 1);
	EXPECT_EQ(host.deallocations, 1);

	Tracked *c = new (static_cast<MemoryInterface *>(nullptr)) Tracked(&destroyed);
	// Without an interface the destructor still runs before the memory is released, so the counter
	// reaches 2.
	DeleteWithMemoryInterface(c, static_cast<MemoryInterface *>(nullptr));
	EXPECT_EQ(destroyed, 2);
}

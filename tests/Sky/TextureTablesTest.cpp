/*
 * Checks the one-, two- and three-dimensional float4 tables: lookups at and past the edges,
 * resizing, block ownership and checksums. Cells mostly hold values made from their own indices,
 * so a result shows which cells were blended and by how much. Tables take memory from an interface
 * passed in, and LabelCountingMemory plays that part to count blocks and refuse requests. A table
 * must be sized before it is read; an empty one answers zero and reports it.
 */
#include "Base/RuntimeError.h"
#include "Sky/MemoryInterfaceArrays.h"
#include "Sky/Texture1D4.h"
#include "Sky/Texture2D4.h"
#include "Sky/Texture3D4.h"
#include "support/Float4Expect.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>

using vanto::sky::float4;
using vanto::sky::Texture1D4;
using vanto::sky::Texture2D4;
using vanto::sky::Texture3D4;

namespace
{
	void ExpectTexel(const float4 &expected, const float4 &actual, float tolerance = 1e-5f)
	{
		vanto::test::ExpectFloat4Near(expected, actual, tolerance);
	}

	const float4 kBorderValue(-7, -7, -7, -7);

	// Cell value that tells which cell was read.
	float4 CellValue(int i, int j = 0, int k = 0)
	{
		// Each axis has its own component and scale, so (0.5, 5, 150, 1) reads as halfway in x,
		// halfway in y and layer 1.5. The constant 1 checks that the weights add up to one.
		return float4(float(i), float(10 * j), float(100 * k), 1.0f);
	}

	enum class Mode
	{
		Wrap,
		Clamp,
		Border
	};
	bool IsWrap(Mode m) { return m == Mode::Wrap; }
	bool IsBorder(Mode m) { return m == Mode::Border; }

	// Counts live blocks and fails allocations on request.
	class LabelCountingMemory : public vanto::base::MemoryInterface
	{
	public:
		void *Allocate(size_t n, size_t, const char *label) override
		{
			lastLabel = label;
			if (fail)
				return nullptr;
			// malloc(0) may return null, which a table would take for a failure, so one byte is
			// asked for; live keeps the size requested.
			void *p = malloc(n ? n : 1);
			live[p] = n;
			return p;
		}
		void Deallocate(void *p) override
		{
			if (!p)
				return;
			EXPECT_EQ(1u, live.erase(p)) << "freed a block this interface did not allocate";
			free(p);
		}
		// An interface must outlive its tables, so tests declare it first; blocks still held here
		// are leaks.
		~LabelCountingMemory() { EXPECT_TRUE(live.empty()); }
		std::map<void *, size_t> live;
		std::string lastLabel;
		bool fail = false;
	};
}

TEST(Texture1D4, AddressingModesAtTheEnds)
{
	struct Case
	{
		Mode mode;
		float x;
		float4 expected;
	};
	// Four cells 0..3 at coordinates 0, 0.25, 0.5, 0.75.
	const Case cases[] = {
		{Mode::Clamp, 1.0f, CellValue(3)},
		{Mode::Wrap, 1.0f, CellValue(0)},
		{Mode::Border, 1.0f, kBorderValue},
		{Mode::Clamp, 0.0f, CellValue(0)},
		{Mode::Wrap, 0.0f, CellValue(0)},
		{Mode::Border, 0.0f, CellValue(0)},
		{Mode::Wrap, -0.25f, CellValue(3)},
		{Mode::Clamp, -0.25f, CellValue(0)},
		{Mode::Border, -0.25f, kBorderValue},
		{Mode::Clamp, 0.375f, float4(1.5f, 0, 0, 1)},
		{Mode::Wrap, 0.875f, float4(1.5f, 0, 0, 1)}, // halfway from cell 3 back to cell 0
		{Mode::Border, 0.875f, lerp(0.5f, CellValue(3), kBorderValue)},
		{Mode::Wrap, 2.25f, CellValue(1)},
	};
	for (const Case &c : cases)
	{
		Texture1D4 t;
		float4 *v = t.Resize(4, IsWrap(c.mode), IsBorder(c.mode), kBorderValue);
		ASSERT_NE(nullptr, v);
		for (int i = 0; i < 4; i++)
			v[i] = CellValue(i);
		SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " x " << c.x);
		ExpectTexel(c.expected, t.Linear(c.x));
	}
}

// Each axis is addressed on its own. In the last border case x gives 0.125 * 4 = 0.5, between
// cells 0 and 1, and y gives 0.75 * 2 = 1.5, half of row 1 and half of row 2, which is outside and
// so border.
TEST(Texture2D4, AddressingModesAndBilinearWeights)
{
	struct Case
	{
		Mode mode;
		float x, y;
		float4 expected;
	};
	// 4 x 2 cells.
	const Case cases[] = {
		{Mode::Clamp, 1.0f, 1.0f, CellValue(3, 1)},
		{Mode::Wrap, 1.0f, 1.0f, CellValue(0, 0)},
		{Mode::Border, 1.0f, 0.0f, kBorderValue},
		{Mode::Border, 0.0f, 0.0f, CellValue(0, 0)},
		{Mode::Clamp, 0.125f, 0.25f, float4(0.5f, 5, 0, 1)},
		{Mode::Wrap, -0.25f, 0.5f, CellValue(3, 1)},
		{Mode::Border, 0.125f, 0.75f, lerp(0.5f, lerp(0.5f, CellValue(0, 1), CellValue(1, 1)), kBorderValue)},
	};
	for (const Case &c : cases)
	{
		Texture2D4 t;
		float4 *v = t.Resize(4, 2, IsWrap(c.mode), IsBorder(c.mode), kBorderValue);
		ASSERT_NE(nullptr, v);
		for (int j = 0; j < 2; j++)
			for (int i = 0; i < 4; i++)
				v[i + 4 * j] = CellValue(i, j);
		SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " at " << c.x << ", " << c.y);
		ExpectTexel(c.expected, t.Bilinear(c.x, c.y));
	}
}

// Without centring, coordinate 1 is one cell past the end, as in the smaller tables. With it, 0
// and 1 are the first and last cells themselves, so at 1 all three modes agree.
TEST(Texture3D4, AddressingModesAndTexelCentring)
{
	struct Case
	{
		Mode mode;
		bool centred;
		float x, y, z;
		float4 expected;
	};
	// 4 x 2 x 3 cells.
	const Case cases[] = {
		{Mode::Clamp, false, 1, 1, 1, CellValue(3, 1, 2)},
		{Mode::Wrap, false, 1, 1, 1, CellValue(0, 0, 0)},
		{Mode::Border, false, 1, 0, 0, kBorderValue},
		{Mode::Border, false, 0, 0, 0, CellValue(0, 0, 0)},
		{Mode::Wrap, false, -0.25f, 0.5f, 2.0f / 3.0f, CellValue(3, 1, 2)},
		{Mode::Clamp, false, 0.125f, 0.25f, 0.5f, float4(0.5f, 5, 150, 1)},
		{Mode::Clamp, true, 1, 1, 1, CellValue(3, 1, 2)},
		{Mode::Wrap, true, 1, 1, 1, CellValue(3, 1, 2)},
		{Mode::Border, true, 1, 1, 1, CellValue(3, 1, 2)},
		{Mode::Border, true, 0, 0, 0, CellValue(0, 0, 0)},
		{Mode::Border, false, 0.125f, 0.25f, 0.0f, float4(0.5f, 5, 0, 1)},
	};
	for (const Case &c : cases)
	{
		Texture3D4 t(nullptr, c.centred);
		t.Resize(4, 2, 3, IsWrap(c.mode), IsBorder(c.mode), kBorderValue);
		for (int k = 0; k < 3; k++)
			for (int j = 0; j < 2; j++)
				for (int i = 0; i < 4; i++)
					t.SetValue(i, j, k, CellValue(i, j, k));
		SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " centred " << c.centred << " at " << c.x << ", " << c.y << ", " << c.z);
		ExpectTexel(c.expected, t.Trilinear(c.x, c.y, c.z), 1e-3f);
	}
}

TEST(FloatTables, EmptyTablesReportAndReadZero)
{
	vanto::test::StreamCapture err(std::cerr);
	Texture1D4 t1;
	Texture2D4 t2;
	Texture3D4 t3;
	t3.Resize(4, 0, 2, false, false, kBorderValue);
	// Two rounds, so that a message given at each lookup would stand in the log twice.
	for (int i = 0; i < 2; i++)
	{
		ExpectTexel({0, 0, 0, 0}, t1.Linear(0.5f));
		ExpectTexel({0, 0, 0, 0}, t2.Bilinear(0.5f, 0.5f));
		ExpectTexel({0, 0, 0, 0}, t3.Trilinear(0.5f, 0.5f, 0.5f));
	}
	const std::string log = err.str();
	EXPECT_NE(std::string::npos, log.find("Texture1D4::Linear on an empty table."));
	EXPECT_NE(std::string::npos, log.find("Texture2D4::Bilinear on an empty table."));
	EXPECT_NE(std::string::npos, log.find("Texture3D4::Trilinear on an empty table."));
	// Once per table, not once per lookup.
	EXPECT_EQ(log.find("Texture1D4::Linear"), log.rfind("Texture1D4::Linear"));
}

TEST(FloatTables, BadCoordinatesStayInsideTheTable)
{
	Texture3D4 t;
	t.Resize(2, 2, 2, true, false, kBorderValue);
	t.Zero();
	// 3.0e38f is finite but overflows to infinity once multiplied by the size 2. Converting a NaN
	// or an out-of-range float to an integer is undefined, so these values have to be dealt with
	// before they become a cell index.
	for (float bad : {NAN, INFINITY, -INFINITY, 3.0e38f})
	{
		float4 v = t.Trilinear(bad, 0.5f, bad);
		EXPECT_FALSE(std::isnan(v.y));
	}
	Texture1D4 t1;
	t1.Resize(3, false, false, kBorderValue)[0] = CellValue(0);
	EXPECT_EQ(0.0f, t1.Linear(NAN).x);
	EXPECT_EQ(0.0f, t1.Linear(-1.0e30f).x);
}

TEST(FloatTables, BadSizesAndFailedAllocationsLeaveEmptyTables)
{
	vanto::test::StreamCapture err(std::cerr);
	LabelCountingMemory memory;
	Texture1D4 t1(&memory);
	Texture2D4 t2(&memory);
	Texture3D4 t3(&memory);
	EXPECT_EQ(nullptr, t1.Resize(-3, false, false, kBorderValue));
	// 70000 * 70000 is 4.9e9, past a 32-bit int, so the size has to be refused before the product
	// is used. The allocator still works here, so the null comes from the size check.
	EXPECT_EQ(nullptr, t2.Resize(70000, 70000, false, false, kBorderValue));
	EXPECT_EQ(nullptr, t3.Resize(2000, 2000, 2000, false, false, kBorderValue));
	EXPECT_EQ(0, t3.GetNumValues());

	// Now the sizes are fine and only the allocator refuses. The counts must read 0 afterwards, or
	// lookups would go through a null block.
	memory.fail = true;
	EXPECT_EQ(nullptr, t1.Resize(8, false, false, kBorderValue));
	EXPECT_EQ(0, t1.GetNumValues());
	EXPECT_EQ(nullptr, t2.Resize(4, 4, false, false, kBorderValue));
	EXPECT_EQ(0, t2.GetWidth());
	EXPECT_EQ(nullptr, t3.Resize(2, 2, 2, false, false, kBorderValue));
	EXPECT_EQ(0, t3.GetDepth());
	ExpectTexel({0, 0, 0, 0}, t3.Trilinear(0.5f, 0.5f, 0.5f));
	EXPECT_NE(std::string::npos, err.str().find("could not allocate"));
	EXPECT_NE(std::string::npos, err.str().find("bad size"));
}

TEST(FloatTables, MemoryInterfaceOwnsTheBlocks)
{
	LabelCountingMemory memory;
	{
		Texture1D4 t1(&memory);
		t1.Resize(5, false, false, kBorderValue);
		EXPECT_EQ("operator new[]", memory.lastLabel);
		Texture3D4 t3(&memory);
		t3.Resize(2, 3, 4, false, false, kBorderValue);
		size_t bytes = 0;
		for (const auto &block : memory.live)
			bytes += block.second;
		// Five cells and 2 * 3 * 4 = 24 cells at 16 bytes each make 464 bytes, with nothing extra
		// requested.
		EXPECT_EQ(size_t((5 + 24) * 16), bytes);

		// Another interface may not take over held cells; the same one may.
		LabelCountingMemory other;
		// t1's block has to go back to the interface that made it, so the change is refused while
		// cells are held.
		EXPECT_THROW(t1.SetMemoryInterface(&other), vanto::base::RuntimeError);
		EXPECT_NO_THROW(t1.SetMemoryInterface(&memory));
		Texture2D4 empty(&memory);
		EXPECT_NO_THROW(empty.SetMemoryInterface(&other));

		// Blocks change hands only between tables of one interface, so each is freed by the one that made it.
		Texture2D4 a(&memory), b(&memory), foreign(&other);
		float4 *cells = a.Resize(2, 3, false, false, kBorderValue);
		foreign.Resize(1, 1, false, false, kBorderValue);
		EXPECT_FALSE(a.Swap(foreign));
		EXPECT_EQ(cells, a.GetDataPointer());
		EXPECT_TRUE(b.Swap(a));
		EXPECT_EQ(cells, b.GetDataPointer());
		EXPECT_EQ(2, b.GetWidth());
		EXPECT_EQ(3, b.GetLength());
		EXPECT_EQ(nullptr, a.GetDataPointer());
		EXPECT_EQ(0, a.GetWidth());
	}
	EXPECT_TRUE(memory.live.empty());

	// A null interface picks the default allocator, and the block must be freed the same way.
	void *block = vanto::sky::MemoryInterfaceAllocate(64, nullptr);
	ASSERT_NE(nullptr, block);
	vanto::sky::MemoryInterfaceFree(block, nullptr);
	vanto::sky::MemoryInterfaceFree(nullptr, &memory);
}

TEST(Texture2D4, ResizeKeepsTheBlockWhenShrinking)
{
	LabelCountingMemory memory;
	Texture2D4 t(&memory);
	float4 *block = t.Resize(4, 4, false, false, kBorderValue);
	for (int i = 0; i < 16; i++)
		block[i] = CellValue(i);
	EXPECT_EQ(block, t.Resize(2, 3, false, false, kBorderValue));
	EXPECT_EQ(16, t.GetCapacity());
	// The old cells are read with the new sizes: cell (1, 1) is index 1 + 2 * 1.
	ExpectTexel(CellValue(3), t.Bilinear(0.5f, 1.0f / 3.0f));
	// Zero clears the whole capacity, including cells past the six in use.
	t.Zero();
	EXPECT_EQ(0.0f, block[15].x);

	float4 *grown = t.Resize(5, 5, false, false, kBorderValue);
	// 25 cells exceed the capacity of 16, so a new block replaces the old one, which is freed: one
	// block stays live.
	EXPECT_EQ(25, t.GetCapacity());
	EXPECT_EQ(1u, memory.live.size());
	EXPECT_EQ(grown, memory.live.begin()->first);

	Texture2D4 copy(&memory);
	grown[24] = CellValue(9);
	copy = t;
	EXPECT_EQ(5, copy.GetWidth());
	ExpectTexel(CellValue(9), copy.GetDataPointer()[24]);
}

TEST(Texture3D4, ResizeResamplesOrKeepsContent)
{
	Texture3D4 t;
	t.Resize(2, 2, 2, false, false, kBorderValue);
	for (int k = 0; k < 2; k++)
		for (int j = 0; j < 2; j++)
			for (int i = 0; i < 2; i++)
				t.SetValue(i, j, k, CellValue(i, j, k));
	uint32_t sum = t.GetChecksum();
	ASSERT_NE(0u, sum);

	// Same sizes: content and checksum stay, flags and border are adopted.
	t.Resize(2, 2, 2, false, true, kBorderValue);
	EXPECT_EQ(sum, t.GetChecksum());
	// 1.0 * 2 is past the last cell, so the border answers only if the new flag was taken.
	ExpectTexel(kBorderValue, t.Trilinear(1.0f, 0.0f, 0.0f));

	// New sizes resample at i/(X-1) under the old sizes and the new flags:
	// coordinate 0.5 on two cells is cell 1, and clamp addressing makes
	// coordinate 1 the last old cell.
	t.Resize(3, 1, 2, false, false, kBorderValue);
	// With one row there is no Y-1 to divide by; the expected cells all have y = 0, so the row
	// samples coordinate 0.
	EXPECT_EQ(6, t.GetNumValues());
	const float4 *v = t.GetDataPointer();
	ExpectTexel(CellValue(0, 0, 0), v[0]);
	ExpectTexel(CellValue(1, 0, 0), v[1]);
	ExpectTexel(CellValue(1, 0, 0), v[2]);
	ExpectTexel(CellValue(1, 0, 1), v[2 + 3]);
	EXPECT_EQ(t.CalcChecksum(), t.GetChecksum());
}

TEST(Texture3D4, ChecksumTracksContent)
{
	auto filled = [](Texture3D4 &t) {
		t.Resize(3, 2, 2, false, false, kBorderValue);
		for (int k = 0; k < 2; k++)
			for (int j = 0; j < 2; j++)
				for (int i = 0; i < 3; i++)
					t.SetValue(i, j, k, float4(0.1f * float(i), float(j), float(k), 0.25f));
	};
	Texture3D4 a, b;
	filled(a);
	filled(b);
	// SetValue on a never-computed checksum leaves it 0; GetChecksum computes it.
	EXPECT_EQ(a.CalcChecksum(), a.GetChecksum());
	EXPECT_EQ(a.GetChecksum(), b.GetChecksum());

	// Incremental update equals a recomputation.
	a.SetValue(1, 1, 1, float4(5, 6, 7, 8));
	// The checksum has been computed by now, so SetValue adjusts it in place rather than leaving
	// it 0.
	EXPECT_NE(b.GetChecksum(), a.GetChecksum());
	EXPECT_EQ(a.CalcChecksum(), a.GetChecksum());
	b.SetValue(1, 1, 1, float4(5, 6, 7, 8));
	EXPECT_EQ(a.GetChecksum(), b.GetChecksum());

	// Writable pointers and the other writers mark the checksum stale.
	a.GetDataPointer()[0] = float4(9, 9, 9, 9);
	EXPECT_EQ(a.CalcChecksum(), a.GetChecksum());
	// The checksum goes stale when the pointer is taken, not when it is written through, so each
	// write takes a fresh pointer; a write through one kept across GetChecksum would go unnoticed.
	a.GetSlicePointer(1)[0] = float4(3, 3, 3, 3);
	EXPECT_EQ(a.CalcChecksum(), a.GetChecksum());
	a.Zero();
	EXPECT_EQ(a.CalcChecksum(), a.GetChecksum());

	// A copy carries the cells and the checksum.
	Texture3D4 c;
	c = b;
	EXPECT_EQ(b.GetChecksum(), c.GetChecksum());
	EXPECT_EQ(c.CalcChecksum(), c.GetChecksum());
	EXPECT_EQ(3, c.GetWidth());
}

TEST(Texture3D4, OutOfRangeWritesAreReportedAndIgnored)
{
	vanto::test::StreamCapture err(std::cerr);
	Texture3D4 t;
	t.Resize(2, 2, 2, false, false, kBorderValue);
	t.Zero();
	uint32_t sum = t.GetChecksum();
	// As a flat index, (2, 0, 0) would be 2, which is cell (0, 1, 0), so each axis has to be
	// checked by itself.
	t.SetValue(2, 0, 0, float4(1, 1, 1, 1));
	t.SetValue(0, -1, 0, float4(1, 1, 1, 1));
	EXPECT_EQ(sum, t.GetChecksum());
	EXPECT_EQ(t.CalcChecksum(), sum);
	EXPECT_NE(std::string::npos, err.str().find("VANTO_ASSERT failed on: x>=0&&y>=0&&z>=0&&x<X&&y<Y&&z<Z"));
	EXPECT_EQ(nullptr, t.GetSlicePointer(2));
	EXPECT_EQ(nullptr, t.GetSlicePointer(-1));
	EXPECT_EQ(t.GetDataPointer() + 4, t.GetSlicePointer(1));
}

TEST(Texture3D4, FillSliceSamplesTheLayer)
{
	Texture2D4 source;
	float4 *v = source.Resize(2, 2, false, false, kBorderValue);
	for (int j = 0; j < 2; j++)
		for (int i = 0; i < 2; i++)
			v[i + 2 * j] = CellValue(i, j);
	Texture3D4 t;
	t.Resize(3, 2, 2, false, false, kBorderValue);
	t.Zero();
	uint32_t before = t.GetChecksum();
	t.FillSlice(1, source);
	t.FillSlice(5, source); // outside: nothing
	const float4 *layer = t.GetSlicePointer(1);
	ExpectTexel(CellValue(0, 0), layer[0]);
	ExpectTexel(CellValue(1, 0), layer[1]); // 0.5 on two cells is cell 1
	// Index 5 is i = 2, j = 1 of the 3 x 2 layer: both coordinates are 1, clamped to the source's
	// last cell.
	ExpectTexel(CellValue(1, 1), layer[5]);
	EXPECT_NE(before, t.GetChecksum());
	EXPECT_EQ(t.CalcChecksum(), t.GetChecksum());
}

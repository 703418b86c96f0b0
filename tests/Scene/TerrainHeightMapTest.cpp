// The terrain height map: parameter changes, generation, lookups at the
// grid's edges, ray and segment marches, the ridge filter's shape and the
// filter list.
#include "Terrain/RidgeFilter.h"
#include "Terrain/TerrainHeightMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <vector>

using namespace vanto::terrain;
using vanto::math::Vector3;

namespace
{
	// A 5 x 5 map over [0, 500] x [0, 500] holding the given heights, column fastest.
	struct SmallMap
	{
		explicit SmallMap(const std::vector<float> &values)
		{
			map.SetNumSamples(5);
			map.SetExtentX(500.0f);
			map.SetExtentY(500.0f);
			map.SetOrigin(Vector3(0.0f, 0.0f, 0.0f));
			map.SetMaxHeight(1000.0f); // the segment march's top plane
			map.Regenerate(); // a later read would otherwise replace the copied heights
			map.SetHeights(values.data(), 5, 1);
		}
		TerrainHeightMap map;
	};

	// Height 10 x column: a ramp rising along x.
	std::vector<float> RampAlongX()
	{
		std::vector<float> v(25);
		for (int r = 0; r < 5; r++)
			for (int c = 0; c < 5; c++)
				v[size_t(c + 5 * r)] = 10.0f * float(c);
		return v;
	}
}

TEST(TerrainHeightMap, SizeChangesRoundToPowersOfTwoPlusOneWithinLimits)
{
	struct Case
	{
		int samples, tile, expectedSamples, expectedTile;
	} cases[] = {
		{600, 65, 513, 65},
		{3, 65, 5, 3},
		{513, 1000, 513, 257},
		{INT_MAX, 65, TerrainHeightMap::kMaxSamples, 65},
		{INT_MIN, 65, 5, 3},
	};
	for (const Case &c : cases)
	{
		TerrainHeightMap map;
		map.SetNumSamples(c.samples);
		map.SetTileSize(c.tile);
		EXPECT_EQ(map.GetNumSamples(), c.expectedSamples) << c.samples;
		EXPECT_EQ(map.GetTileSize(), c.expectedTile) << c.samples << " " << c.tile;
	}
}

TEST(TerrainHeightMap, OnlyChangedValuesMarkTheMapDirty)
{
	TerrainHeightMap map;
	map.Regenerate();
	map.SetExtentX(map.GetExtentX());
	map.SetOrigin(map.GetOrigin());
	map.SetPersistence(map.GetPersistence());
	map.SetNumSamples(map.GetNumSamples());
	EXPECT_FALSE(map.IsDirty());
	EXPECT_EQ(map.GetChangeCount(), 0);
	map.SetOctaves(3);
	map.SetOrigin(Vector3(0.0f, 1.0f, 0.0f));
	EXPECT_TRUE(map.IsDirty());
	EXPECT_EQ(map.GetChangeCount(), 2);
	// Sizes that cannot be used are refused and change nothing.
	map.SetExtentX(0.0f);
	map.SetExtentY(std::numeric_limits<float>::quiet_NaN());
	map.SetNoisePeriod(-1.0f);
	EXPECT_EQ(map.GetChangeCount(), 2);
	EXPECT_EQ(map.GetExtentX(), 600000.0f);
}

TEST(TerrainHeightMap, DefaultMapGeneratesOnFirstReadWithinItsRangeAboveTheFloor)
{
	TerrainHeightMap map;
	ASSERT_TRUE(map.IsDirty());
	const float *h = map.GetHeights();
	EXPECT_FALSE(map.IsDirty());
	const int n = map.GetNumSamples();
	ASSERT_EQ(n, 513);
	auto [lo, hi] = std::minmax_element(h, h + n * n);
	EXPECT_EQ(*lo, 0.0f); // below the floor raised to it
	EXPECT_GT(*hi, 0.0f);
	EXPECT_LE(*hi, 200.0f);
	EXPECT_EQ(map.GetHeight(7, 11), h[7 + 11 * n]);
}

TEST(TerrainHeightMap, HeightLookupInterpolatesAndKeepsTheFarEdge)
{
	SmallMap small(RampAlongX());
	TerrainHeightMap &map = small.map;
	// Samples lie every 100 m; 150 m is half way between columns 1 and 2.
	EXPECT_FLOAT_EQ(map.GetHeightAt(150.0f, 250.0f), 15.0f);
	// The far edge uses the last column with fraction 1 and does not wrap to column 0.
	EXPECT_FLOAT_EQ(map.GetHeightAt(500.0f, 0.0f), 40.0f);
	struct Case
	{
		float x, y, expected;
	} offGrid[] = {{-1e9f, 10.0f, 0.0f}, {1e9f, 10.0f, 40.0f}, {std::numeric_limits<float>::infinity(), 0.0f, 40.0f},
				   {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f}};
	for (const Case &c : offGrid)
		EXPECT_FLOAT_EQ(map.GetHeightAt(c.x, c.y), c.expected) << c.x;
	// The ramp rises along +x, so its normal leans towards -x.
	const Vector3 &n = map.GetGridNormal(2, 2);
	EXPECT_LT(n.x, 0.0f);
	EXPECT_NEAR(n.y, 0.0f, 1e-6f);
	EXPECT_GT(n.z, 0.0f);
}

TEST(TerrainHeightMap, SetHeightsRefusesBlocksLargerThanTheGridAndFollowsSizeChanges)
{
	TerrainHeightMap map;
	map.SetNumSamples(5);
	map.Regenerate();
	std::vector<float> big(17 * 17, 3.0f);
	map.SetHeights(big.data(), 17, 1); // refused: the grid has 5 a side
	EXPECT_NE(map.GetHeight(4, 4), 3.0f);
	map.SetHeights(nullptr, 5, 1);

	// A size change before any regeneration: the block goes into a grid of the new size.
	map.SetNumSamples(17);
	map.SetHeights(big.data(), 17, 1);
	EXPECT_EQ(map.GetStoredMin(), 3.0f);

	// A smaller block is padded with its last column and last row.
	TerrainHeightMap pad;
	pad.SetNumSamples(5);
	pad.Regenerate();
	const float block[4] = {1, 2, 3, 4};
	pad.SetHeights(block, 2, 1);
	const float *h = pad.GetHeights();
	EXPECT_EQ(h[4], 2.0f);
	EXPECT_EQ(h[4 * 5 + 0], 3.0f);
	EXPECT_EQ(h[4 * 5 + 4], 4.0f);
	EXPECT_EQ(pad.GetStoredMin(), 1.0f);
	EXPECT_EQ(pad.GetStoredMax(), 4.0f);
}

TEST(TerrainHeightMap, RayMarchHitsTheGroundAndGivesUpEarly)
{
	SmallMap small(std::vector<float>(25, 100.0f));
	TerrainHeightMap &map = small.map;
	Vector3 out(0.0f, 0.0f, 0.0f);
	const Vector3 start(100.0f, 250.0f, 1000.0f);
	for (Vector3 d : {Vector3(1.0f, 0.0f, 0.0f), Vector3(0.6f, 0.0f, 0.8f)})
		EXPECT_FALSE(map.IntersectRay(start, d, out));
	// Steps of 125 m along the ray, 100 m down; the ground is crossed between steps.
	ASSERT_TRUE(map.IntersectRay(Vector3(100.0f, 250.0f, 430.0f), Vector3(0.6f, 0.0f, -0.8f), out));
	EXPECT_NEAR(out.z, 100.0f, 1e-3f);
	EXPECT_NEAR(out.x, 100.0f + 330.0f * 0.75f, 1e-2f);
	// Almost level and leaving the grid: gives up instead of marching for ever.
	EXPECT_FALSE(map.IntersectRay(start, Vector3(1.0f, 0.0f, -1e-30f), out));
	EXPECT_FALSE(map.IntersectRay(Vector3(std::nanf(""), 0.0f, 10.0f), Vector3(0.0f, 0.0f, -1.0f), out));
}

TEST(TerrainHeightMap, SegmentMarchStopsAboveTheGroundAndNeedsFiniteEnds)
{
	SmallMap small(RampAlongX());
	TerrainHeightMap &map = small.map;
	Vector3 out(0.0f, 0.0f, 0.0f);
	// Level at 25 m along +x: the ramp reaches 25 m at x = 250.
	map.IntersectSegment(Vector3(10.0f, 200.0f, 25.0f), Vector3(490.0f, 200.0f, 25.0f), out);
	EXPECT_LT(out.x, 250.0f);
	EXPECT_GT(out.x, 250.0f - 100.0f);
	// Straight down: the height of the cell under the start.
	map.IntersectSegment(Vector3(310.0f, 10.0f, 500.0f), Vector3(310.0f, 10.0f, -5.0f), out);
	EXPECT_EQ(out.z, 30.0f);
	const Vector3 start(10.0f, 10.0f, 50.0f);
	map.IntersectSegment(start, Vector3(std::numeric_limits<float>::infinity(), 0.0f, 0.0f), out);
	EXPECT_EQ(out.x, start.x);
	EXPECT_EQ(out.z, start.z);
}

TEST(RidgeFilter, TableHoldsThreeTerracesAndRisesToOne)
{
	RidgeFilter ridge;
	EXPECT_STREQ(ridge.GetName(), "ridge");
	const std::vector<float> &t = ridge.GetTable();
	ASSERT_EQ(t.size(), 256u);
	auto at = [&](float x) { return t[size_t(std::lround(x * 255.0f))]; };
	struct Case
	{
		float x, expected;
	} cases[] = {{0.0f, 0.0f}, {0.18f, 0.0f}, {0.5f, 0.5f}, {0.68f, 0.5f}, {0.75f, 0.75f}, {0.94f, 0.75f}, {1.0f, 1.0f}};
	for (const Case &c : cases)
		EXPECT_FLOAT_EQ(at(c.x), c.expected) << c.x;
	// Linear rise between the first two shelves.
	const float x = 64.0f / 255.0f;
	EXPECT_NEAR(t[64], (x - 0.2f) * 5.0f, 1e-5f);
	EXPECT_TRUE(std::is_sorted(t.begin(), t.end()));
}

TEST(TerrainHeightMap, FiltersInsertBeforeAnIndexOrAppend)
{
	TerrainHeightMap map;
	map.AddFilter(-1);
	Filter *a = map.GetFilter(0);
	map.AddFilter(7);
	Filter *b = map.GetFilter(1);
	map.AddFilter(0);
	ASSERT_EQ(map.GetNumFilters(), 3);
	EXPECT_EQ(map.GetFilter(1), a);
	EXPECT_EQ(map.GetFilter(2), b);
	map.RemoveFilter(3);
	map.RemoveFilter(-1);
	EXPECT_EQ(map.GetNumFilters(), 3);
	map.RemoveFilter(1);
	EXPECT_EQ(map.GetFilter(1), b);
	EXPECT_EQ(map.GetFilter(5), nullptr);
}

/*
 * Tests the settings of a cloud grid and how they reach the noise object it holds. Setters clamp
 * or round their value, store it if it differs and run follow-up work, some of which regenerates
 * the noise at once. The change count moves only when ApplyPendingChanges is called, so tests that
 * compare counts apply first to get a baseline. Sizes, noise resolution and octaves limit one
 * another, which makes the order of the setter calls matter.
 */
#include "Clouds/CloudNoise3D.h"
#include "Clouds/HumidityCloudNode.h"
#include "Clouds/PowerOfTwo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vanto::clouds;

TEST(PowerOfTwo, NearestOnLogScaleTiesUp)
{
	// The switch between two powers lies at the lower one times the square root of 2: about 11.3
	// between 8 and 16, so 11 goes down and 12 up, and about 45.3 between 32 and 64.
	const int cases[][2] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {11, 8}, {12, 16}, {45, 32}, {46, 64}, {1000, 1024}, {1024, 1024}};
	for (const auto &c : cases)
		EXPECT_EQ(NearestPowerOfTwo(c[0]), c[1]) << c[0];
	// Negative values read as unsigned stay representable.
	EXPECT_EQ(NearestPowerOfTwo(-5), 1 << 30);
}

TEST(CellularCloudGrid, FreshGridState)
{
	HumidityCloudNode grid;
	EXPECT_EQ(grid.GetGridWidth(), 0);
	EXPECT_EQ(grid.GetGridLength(), 0);
	EXPECT_EQ(grid.GetGridHeight(), 0);
	EXPECT_EQ(grid.GetRandomSeed(), 1u);
	EXPECT_TRUE(grid.GetWrap());
	EXPECT_EQ(grid.GetNoiseResolution(), 0); // 32, reconciled against the zero sizes
	EXPECT_EQ(grid.GetNoiseOctaves(), 3);
	EXPECT_EQ(grid.GetNoisePeriod(), 0.0f);
	EXPECT_FLOAT_EQ(grid.GetNoisePersistence(), 0.5f);
	EXPECT_FLOAT_EQ(grid.GetLightAsymmetry(), 0.87f);
	EXPECT_FLOAT_EQ(grid.GetLightSpaceExtension(), 0.3f);
	EXPECT_FLOAT_EQ(grid.GetMinSunElevationDegrees(), 3.0f);
	EXPECT_FLOAT_EQ(grid.GetReservedFloatA(), 0.001f);
	EXPECT_FLOAT_EQ(grid.GetReservedFloatB(), 1.8f);
	EXPECT_EQ(grid.GetReservedInt(), 1);
	EXPECT_FALSE(grid.GetReservedFlag());
	EXPECT_EQ(grid.GetChangeCount(), 0);
	ASSERT_NE(grid.GetCloudNoise(), nullptr);
	// The noise object exists from construction on, but stays empty until the grid has a size.
	EXPECT_EQ(grid.GetCloudNoise()->GetSize(), 0);
	EXPECT_EQ(grid.GetCloudNoise()->GetGeneration(), 1);
	EXPECT_GT(grid.GetMemoryUsage(), 40u);
}

TEST(CellularCloudGrid, SizeSettersClampAndRound)
{
	HumidityCloudNode grid;
	// The cases run on one grid, so each starts from the sizes the earlier ones left. Width is
	// held to 8 to 1024 and height to 1 to 64; 100 lies nearer to 128 than to 64 on the log scale.
	struct Case
	{
		void (HumidityCloudNode::*set)(int);
		int (HumidityCloudNode::*get)() const;
		int value, expected;
	} cases[] = {
		{&HumidityCloudNode::SetGridWidth, &HumidityCloudNode::GetGridWidth, 100, 128},
		{&HumidityCloudNode::SetGridWidth, &HumidityCloudNode::GetGridWidth, 11, 8},
		{&HumidityCloudNode::SetGridWidth, &HumidityCloudNode::GetGridWidth, 5000, 1024},
		{&HumidityCloudNode::SetGridWidth, &HumidityCloudNode::GetGridWidth, -7, 8},
		{&HumidityCloudNode::SetGridLength, &HumidityCloudNode::GetGridLength, 45, 32},
		{&HumidityCloudNode::SetGridHeight, &HumidityCloudNode::GetGridHeight, 0, 1},
		{&HumidityCloudNode::SetGridHeight, &HumidityCloudNode::GetGridHeight, 48, 64},
		{&HumidityCloudNode::SetGridHeight, &HumidityCloudNode::GetGridHeight, 1000, 64},
	};
	for (const Case &c : cases)
	{
		(grid.*c.set)(c.value);
		EXPECT_EQ((grid.*c.get)(), c.expected) << c.value;
	}
	// The first size set rounds the other, still zero, sizes to 1.
	HumidityCloudNode fresh;
	fresh.SetGridWidth(64);
	EXPECT_EQ(fresh.GetGridLength(), 1);
	EXPECT_EQ(fresh.GetGridHeight(), 1);
}

TEST(CellularCloudGrid, SetGridSizeAppliesWidthHeightLengthInTurn)
{
	// Records the three sizes each time the size hook runs. The base version is called first, so a
	// row shows the sizes as the grid leaves them.
	struct Recording : HumidityCloudNode
	{
		std::vector<std::vector<int>> seen;
		void OnSizeChanged() override
		{
			HumidityCloudNode::OnSizeChanged();
			seen.push_back({GridWidth, GridLength, GridHeight});
		}
	} grid;
	grid.SetGridSize(64, 32, 16);
	// Rows are width, length, height. Height is set before length, so the middle row already has
	// 16 while the length is still 1.
	const std::vector<std::vector<int>> expected = {{64, 1, 1}, {64, 1, 16}, {64, 32, 16}};
	EXPECT_EQ(grid.seen, expected);
	int w, l, h;
	grid.GetGridSize(w, l, h);
	EXPECT_EQ(w, 64);
	EXPECT_EQ(l, 32);
	EXPECT_EQ(h, 16);
	// An unchanged value runs no follow-up.
	grid.seen.clear();
	grid.SetGridSize(64, 32, 16);
	EXPECT_TRUE(grid.seen.empty());
}

TEST(CellularCloudGrid, NoiseSettingsFitTheGrid)
{
	struct Case
	{
		// Each octave doubles the resolution, and the finest may not exceed the grid size. At size
		// 64 and resolution 32 only 32 and 64 fit, giving 2 octaves; at 256 and 16 there is room
		// for 16, 32, 64, 128 and 256, giving 5. A requested 200 is held to the size, 64.
		int size, resolution, octaves, expectedResolution, expectedOctaves;
	} cases[] = {
		{64, 200, 3, 64, 1}, {64, 32, 3, 32, 2}, {128, 32, 3, 32, 3}, {64, 3, 3, 4, 3}, {64, 24, 3, 32, 2}, {256, 16, 12, 16, 5},
	};
	for (const Case &c : cases)
	{
		HumidityCloudNode grid;
		grid.SetGridSize(c.size, c.size, 16);
		grid.SetNoiseOctaves(c.octaves);
		grid.SetNoiseResolution(c.resolution);
		EXPECT_EQ(grid.GetNoiseResolution(), c.expectedResolution) << c.size << " " << c.resolution;
		EXPECT_EQ(grid.GetNoiseOctaves(), c.expectedOctaves) << c.size << " " << c.resolution;
		// The noise object follows the settings.
		const CloudNoise3D *noise = grid.GetCloudNoise();
		EXPECT_EQ(noise->GetSize(), c.expectedResolution);
		EXPECT_EQ(noise->GetOctaves(), c.expectedOctaves);
		// The vertical resolution scales with height over width: 32 on a 64 wide, 16 high grid
		// gives 8.
		EXPECT_FLOAT_EQ(noise->GetVerticalResolution(), float(c.expectedResolution) * 16.0f / float(c.size));
	}
	HumidityCloudNode grid;
	// This grid has no size yet, so only the fixed range of 1 to 12 applies and 99 becomes 12, not
	// fewer.
	grid.SetNoiseOctaves(0);
	EXPECT_EQ(grid.GetNoiseOctaves(), 1);
	grid.SetNoiseOctaves(99);
	EXPECT_EQ(grid.GetNoiseOctaves(), 12);
}

TEST(CellularCloudGrid, SeedClampsAndReachesNoiseOnlyAtNextNoiseChange)
{
	HumidityCloudNode grid;
	grid.SetGridSize(64, 64, 16);
	grid.SetNoiseResolution(16);
	const int generation = grid.GetCloudNoise()->GetGeneration();
	// The values are copied out, as the comparison at the end needs them after the noise has been
	// regenerated.
	const std::vector<float> before(grid.GetCloudNoise()->GetValues(), grid.GetCloudNoise()->GetValues() + 4096);

	grid.SetRandomSeed(0);
	EXPECT_EQ(grid.GetRandomSeed(), 1u);
	// As unsigned, -3 is a huge number, so it meets the upper limit of 1000 and not the lower one
	// of 1.
	grid.SetRandomSeed(unsigned(-3));
	EXPECT_EQ(grid.GetRandomSeed(), 1000u);
	grid.SetRandomSeed(77);
	EXPECT_EQ(grid.GetRandomSeed(), 77u);
	// Three seed calls have left the noise untouched: a seed is only stored, and the octave change
	// below is what regenerates the values, once.
	EXPECT_EQ(grid.GetCloudNoise()->GetGeneration(), generation);

	grid.SetNoiseOctaves(1);
	EXPECT_EQ(grid.GetCloudNoise()->GetGeneration(), generation + 1);
	EXPECT_NE(std::vector<float>(grid.GetCloudNoise()->GetValues(), grid.GetCloudNoise()->GetValues() + 4096), before);
}

TEST(CellularCloudGrid, FloatSettersClampAndStoreOnlyChanges)
{
	HumidityCloudNode grid;
	struct Case
	{
		void (CellularCloudNode::*set)(float);
		float (CellularCloudNode::*get)() const;
		float low, high;
	} cases[] = {
		{&CellularCloudNode::SetNoisePersistence, &CellularCloudNode::GetNoisePersistence, 0.0f, 1.0f},
		{&CellularCloudNode::SetNoisePeriod, &CellularCloudNode::GetNoisePeriod, 0.0f, 1e23f},
		{&CellularCloudNode::SetReservedFloatA, &CellularCloudNode::GetReservedFloatA, 0.0f, 1.0f},
		{&CellularCloudNode::SetReservedFloatB, &CellularCloudNode::GetReservedFloatB, 0.0f, 12.0f},
		{&CellularCloudNode::SetMinSunElevationDegrees, &CellularCloudNode::GetMinSunElevationDegrees, -90.0f, 90.0f},
		{&CellularCloudNode::SetDirectLight, &CellularCloudNode::GetDirectLight, 0.0f, 4.0f},
		{&CellularCloudNode::SetIndirectLight, &CellularCloudNode::GetIndirectLight, 0.0f, 4.0f},
		{&CellularCloudNode::SetAmbientLight, &CellularCloudNode::GetAmbientLight, 0.0f, 5.0f},
		{&CellularCloudNode::SetLightAsymmetry, &CellularCloudNode::GetLightAsymmetry, 0.0f, 0.9f},
		{&CellularCloudNode::SetLightSpaceExtension, &CellularCloudNode::GetLightSpaceExtension, 0.0f, 1.0f},
	};
	// 1e30 lies beyond every limit in the table, even the period's 1e23, so each setter must
	// return its exact bound.
	for (const Case &c : cases)
	{
		(grid.*c.set)(-1e30f);
		EXPECT_EQ((grid.*c.get)(), c.low);
		(grid.*c.set)(1e30f);
		EXPECT_EQ((grid.*c.get)(), c.high);
	}
	// Churn has no such range and keeps a negative value as given.
	grid.SetChurn(-50.0f);
	EXPECT_EQ(grid.GetChurn(), -50.0f);
	grid.SetReservedInt(0);
	EXPECT_EQ(grid.GetReservedInt(), 1);
	grid.SetReservedInt(9);
	EXPECT_EQ(grid.GetReservedInt(), 8);
	grid.SetReservedFlag(true);
	EXPECT_TRUE(grid.GetReservedFlag());
}

TEST(CellularCloudGrid, PersistenceFollowUpMarksChangeAndReachesNoise)
{
	HumidityCloudNode grid;
	grid.SetGridSize(32, 32, 8);
	// Clears the changes pending from construction and sizing, so that the counts below reflect
	// persistence alone.
	grid.ApplyPendingChanges();
	const int count = grid.GetChangeCount();
	grid.SetNoisePersistence(0.5f); // equal: nothing happens
	grid.ApplyPendingChanges();
	EXPECT_EQ(grid.GetChangeCount(), count);
	grid.SetNoisePersistence(0.25f);
	// The noise has the new persistence as soon as the setter returns; only the change count waits
	// for the apply call.
	EXPECT_FLOAT_EQ(grid.GetCloudNoise()->GetPersistence(), 0.25f);
	EXPECT_TRUE(grid.ApplyPendingChanges());
	EXPECT_EQ(grid.GetChangeCount(), count + 1);
	// A NaN always counts as a change.
	grid.SetNoisePersistence(NAN);
	// NaN compares unequal even to itself, so a test for an equal value cannot skip it, and it
	// comes through the clamp unchanged.
	EXPECT_TRUE(std::isnan(grid.GetNoisePersistence()));
	grid.ApplyPendingChanges();
	EXPECT_EQ(grid.GetChangeCount(), count + 2);
}

TEST(CellularCloudGrid, ChecksumAndPendingChanges)
{
	HumidityCloudNode grid;
	EXPECT_TRUE(grid.ApplyPendingChanges()); // marked changed at construction
	EXPECT_EQ(grid.GetChangeCount(), 1);
	EXPECT_EQ(grid.GetGridWidth(), 1);		 // sizes below 1 become 1
	EXPECT_TRUE(grid.ApplyPendingChanges()); // nothing pending
	EXPECT_EQ(grid.GetChangeCount(), 1);

	const uint32_t before = grid.GetSettingsChecksum();
	EXPECT_TRUE(grid.HasChanged()); // the stored checksum is 0 after applying
	grid.SetChurn(3.0f);			// not part of the checksum
	EXPECT_EQ(grid.GetSettingsChecksum(), before);
	grid.SetLightSpaceExtension(0.5f);
	EXPECT_NE(grid.GetSettingsChecksum(), before);
	// Putting the old value back restores the checksum, so it depends on the current settings and
	// not on how often they were set.
	grid.SetLightSpaceExtension(0.3f);
	EXPECT_EQ(grid.GetSettingsChecksum(), before);
	grid.SetWrap(false);
	// Wrap counts as 1 in the sum, so turning it off lowers the checksum by exactly 1.
	EXPECT_EQ(grid.GetSettingsChecksum(), before - 1u);
}

TEST(CellularCloudGrid, BoxGeometry)
{
	HumidityCloudNode grid;
	using vanto::math::Vector3;
	Vector3 lower, upper, corner, scales;
	// The box is centred on the origin across and stands on its base height: half of 50000 gives
	// -25000 to 25000, and 3000 plus 5000 gives the top at 8000.
	grid.GetCloudExtents(lower, upper, 3000.0f, 50000.0f, 5000.0f);
	EXPECT_EQ(lower.x, -25000.0f);
	EXPECT_EQ(lower.y, -25000.0f);
	EXPECT_EQ(lower.z, 3000.0f);
	EXPECT_EQ(upper.x, 25000.0f);
	EXPECT_EQ(upper.z, 8000.0f);
	// The corner is the given centre less half the width: 100 - 25000 and -200 - 25000, with z at
	// the base height.
	grid.GetCloudCorner(corner, Vector3(100.0f, -200.0f, 0.0f), 3000.0f, 50000.0f);
	EXPECT_EQ(corner.x, -24900.0f);
	EXPECT_EQ(corner.y, -25200.0f);
	EXPECT_EQ(corner.z, 3000.0f);
	grid.GetInverseScales(scales, 50.0f, 4.0f);
	EXPECT_FLOAT_EQ(scales.x, 0.02f);
	EXPECT_FLOAT_EQ(scales.z, 0.25f);
}

TEST(CellularCloudGrid, AssignmentCopiesSettingsButNotTheNoiseObject)
{
	HumidityCloudNode a, b;
	a.SetGridSize(64, 64, 16);
	a.SetNoiseResolution(16);
	// The seed is set before the octaves because the noise picks it up only at the next noise
	// change.
	a.SetRandomSeed(5);
	a.SetNoiseOctaves(2);
	a.SetNoisePeriod(3.0f);
	a.SetDirectLight(2.0f);
	a.ApplyPendingChanges();
	b = a;
	EXPECT_EQ(b.GetGridWidth(), 64);
	EXPECT_EQ(b.GetRandomSeed(), 5u);
	EXPECT_EQ(b.GetNoisePeriod(), 3.0f);
	EXPECT_EQ(b.GetDirectLight(), 2.0f);
	EXPECT_EQ(b.GetChangeCount(), a.GetChangeCount());
	EXPECT_EQ(b.GetSettingsChecksum(), a.GetSettingsChecksum());
	// The two grids hold separate noise objects whose values match exactly, as the copied
	// settings, seed included, generate the same noise.
	ASSERT_NE(b.GetCloudNoise(), a.GetCloudNoise());
	EXPECT_EQ(std::vector<float>(b.GetCloudNoise()->GetValues(), b.GetCloudNoise()->GetValues() + 4096),
			  std::vector<float>(a.GetCloudNoise()->GetValues(), a.GetCloudNoise()->GetValues() + 4096));
	// Equal settings and equal noise must give the very same density, so no tolerance is allowed.
	EXPECT_EQ(b.GetCellDensity(10, 10, 5, 0.2f, 0.6f, 0.0f, 1.0f), a.GetCellDensity(10, 10, 5, 0.2f, 0.6f, 0.0f, 1.0f));
}

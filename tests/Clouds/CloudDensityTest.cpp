#include "Clouds/CloudNoise3D.h"
#include "Clouds/HumidityCallbackInterface.h"
#include "Clouds/HumidityCloudNode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace vanto::clouds;
using vanto::math::Vector3;

namespace
{
	HumidityCloudNode *MakeGrid(int width, int height, bool wrap)
	{
		auto *grid = new HumidityCloudNode();
		grid->SetGridSize(width, width, height);
		grid->SetNoiseResolution(8);
		grid->SetWrap(wrap);
		return grid;
	}

	// The noise term of a cell: the animated noise at the cell centre in table periods.
	float CellNoise(const HumidityCloudNode &grid, int i, int j, int k, float phase)
	{
		return grid.GetCloudNoise()->GetAnimatedValue((i + 0.5f) / grid.GetGridWidth(), (j + 0.5f) / grid.GetGridLength(),
													   (k + 0.5f) / grid.GetGridHeight(), phase);
	}

	float Limit(double v)
	{
		return float(std::clamp(v, 0.0, 1.0));
	}
}

TEST(CloudDensity, CellDensityFromNoiseAndHumidity)
{
	std::unique_ptr<HumidityCloudNode> grid(MakeGrid(16, 16, true));
	for (float humidity : {0.0f, 0.3f, 0.5f, 0.8f, 1.0f})
		for (float divisor : {1.0f, 0.5f, 3.0f})
		{
			const float n = CellNoise(*grid, 5, 7, 3, 0.25f);
			EXPECT_FLOAT_EQ(grid->ComputeCellDensity(5, 7, 3, 0.25f, humidity, 0.0f, divisor),
							Limit((n + 2.0 * humidity - 1.0) / divisor))
				<< humidity << " " << divisor;
		}
	// Humidity 0.5 leaves the noise itself (where it is positive); large humidity saturates to 1.
	EXPECT_FLOAT_EQ(grid->ComputeCellDensity(2, 3, 4, 0.0f, 10.0f, 0.0f, 1.0f), 1.0f);
	EXPECT_EQ(grid->ComputeCellDensity(2, 3, 4, 0.0f, -10.0f, 0.0f, 1.0f), 0.0f);
	// A NaN result limits to 1.
	EXPECT_EQ(grid->ComputeCellDensity(2, 3, 4, NAN, 0.5f, 0.0f, 1.0f), 1.0f);
}

TEST(CloudDensity, HumidityCallbacksScaleTheHumidity)
{
	struct Half : HumidityCallbackInterface
	{
		float GetHumidityMultiplier(float, float, float) const override { return 0.5f; }
	} half;
	std::unique_ptr<HumidityCloudNode> grid(MakeGrid(16, 16, true));
	const float n = CellNoise(*grid, 4, 4, 4, 0.0f);
	grid->AddHumidityCallback(&half);
	EXPECT_FLOAT_EQ(grid->ComputeCellDensity(4, 4, 4, 0.0f, 1.0f, 0.0f, 1.0f), Limit(n + 2.0 * 0.5 - 1.0));
}

TEST(CloudDensity, EdgeRulesWithoutWrap)
{
	std::unique_ptr<HumidityCloudNode> grid(MakeGrid(16, 16, false));
	const float h = 10.0f; // every interior cell saturates to 1
	const int cases[][4] = {
		// i, j, k, expected density
		{0, 5, 5, 0}, {5, 0, 5, 0}, {15, 5, 5, 0}, {5, 15, 5, 0}, {5, 5, 0, 0}, {5, 5, 15, 0}, {5, 5, -1, 0}, {-1, 5, 5, 0},
		{1, 1, 1, 1}, {14, 14, 14, 1}, {5, 5, 16, 0}, {16, 5, 5, 0},
	};
	for (const auto &c : cases)
		EXPECT_EQ(grid->GetCellDensity(c[0], c[1], c[2], 0.0f, h, 0.0f, 1.0f), float(c[3])) << c[0] << "," << c[1] << "," << c[2];
}

TEST(CloudDensity, EdgeRulesWithWrap)
{
	std::unique_ptr<HumidityCloudNode> grid(MakeGrid(16, 16, true));
	const float h = 0.55f;
	EXPECT_EQ(grid->GetCellDensity(-1, 3, 5, 0.1f, h, 0.0f, 1.0f), grid->GetCellDensity(15, 3, 5, 0.1f, h, 0.0f, 1.0f));
	EXPECT_EQ(grid->GetCellDensity(3, -17, 5, 0.1f, h, 0.0f, 1.0f), grid->GetCellDensity(3, 15, 5, 0.1f, h, 0.0f, 1.0f));
	EXPECT_EQ(grid->GetCellDensity(35, 3, 5, 0.1f, h, 0.0f, 1.0f), grid->GetCellDensity(3, 3, 5, 0.1f, h, 0.0f, 1.0f));
	EXPECT_EQ(grid->GetCellDensity(0, 0, 5, 0.0f, 10.0f, 0.0f, 1.0f), 1.0f);
	EXPECT_EQ(grid->GetCellDensity(3, 3, 0, 0.0f, 10.0f, 0.0f, 1.0f), 0.0f);  // bottom layer
	EXPECT_EQ(grid->GetCellDensity(3, 3, 15, 0.0f, 10.0f, 0.0f, 1.0f), 0.0f); // top layer
	EXPECT_EQ(grid->GetCellDensity(3, 3, 16, 0.0f, 10.0f, 0.0f, 1.0f), 0.0f);
	EXPECT_EQ(grid->GetCellDensity(3, 3, -1, 0.0f, 10.0f, 0.0f, 1.0f), 0.0f);
}

TEST(CloudDensity, TwoLayerGridKeepsCellsButNoPositions)
{
	std::unique_ptr<HumidityCloudNode> grid(MakeGrid(16, 2, true));
	EXPECT_EQ(grid->GetCellDensity(3, 3, 0, 0.0f, 10.0f, 0.0f, 1.0f), 1.0f);
	EXPECT_EQ(grid->GetCellDensity(3, 3, 1, 0.0f, 10.0f, 0.0f, 1.0f), 1.0f);
	for (float z : {1000.5f, 1250.0f, 1499.0f})
		EXPECT_EQ(grid->GetDensityAtPosition(1000.0f, 16000.0f, 500.0f, Vector3(10.0f, 20.0f, z), 0.0f, 10.0f, 0.0f, 1.0f), 0.0f);
}

TEST(CloudDensity, InterpolatedDensityBlendsCells)
{
	std::unique_ptr<HumidityCloudNode> grid(MakeGrid(16, 16, true));
	auto cell = [&](int i, int j, int k) { return grid->GetCellDensity(i, j, k, 0.3f, 0.6f, 0.0f, 1.0f); };
	EXPECT_FLOAT_EQ(grid->GetInterpolatedDensity(4.0f, 5.0f, 6.0f, 0.3f, 0.6f, 0.0f, 1.0f), cell(4, 5, 6));
	EXPECT_NEAR(grid->GetInterpolatedDensity(4.5f, 5.0f, 6.0f, 0.3f, 0.6f, 0.0f, 1.0f), 0.5f * (cell(4, 5, 6) + cell(5, 5, 6)), 1e-6f);
	EXPECT_NEAR(grid->GetInterpolatedDensity(4.0f, 5.25f, 6.75f, 0.3f, 0.6f, 0.0f, 1.0f),
				(cell(4, 5, 6) * 0.75f + cell(4, 6, 6) * 0.25f) * 0.25f + (cell(4, 5, 7) * 0.75f + cell(4, 6, 7) * 0.25f) * 0.75f,
				1e-6f);
	// Negative coordinates use the cell below (wrapping here).
	EXPECT_NEAR(grid->GetInterpolatedDensity(-0.5f, 5.0f, 6.0f, 0.3f, 0.6f, 0.0f, 1.0f), 0.5f * (cell(-1, 5, 6) + cell(0, 5, 6)),
				1e-6f);
}

TEST(CloudDensity, DensityAtPositionAddressesTheCellHoldingIt)
{
	std::unique_ptr<HumidityCloudNode> grid(MakeGrid(16, 16, false));
	// Box: base 2000, 16000 wide, 1600 high: cells are 1000 x 1000 x 100.
	const float base = 2000.0f, width = 16000.0f, height = 1600.0f;
	auto at = [&](float x, float y, float z) {
		return grid->GetDensityAtPosition(base, width, height, Vector3(x, y, z), 0.4f, 0.6f, 0.0f, 1.0f);
	};
	EXPECT_EQ(at(-7500.0f + 3000.0f, -7500.0f + 5000.0f, 2000.0f + 450.0f), grid->GetCellDensity(3, 5, 4, 0.4f, 0.6f, 0.0f, 1.0f));
	EXPECT_EQ(at(0.0f, 0.0f, 2050.0f), 0.0f); // bottom layer
	EXPECT_EQ(at(0.0f, 0.0f, 3590.0f), 0.0f); // top layer
	EXPECT_EQ(at(9000.0f, 0.0f, 2500.0f), 0.0f);
	EXPECT_EQ(at(0.0f, -9000.0f, 2500.0f), 0.0f);
	grid->SetWrap(true);
	EXPECT_EQ(at(-8000.0f + 16500.0f, 500.0f, 2550.0f), grid->GetCellDensity(0, 8, 5, 0.4f, 0.6f, 0.0f, 1.0f));
	// Cell coordinates truncate toward zero: -2.5 is cell -2, which wraps to 14.
	EXPECT_EQ(at(-8000.0f - 2500.0f, 500.0f, 2550.0f), grid->GetCellDensity(14, 8, 5, 0.4f, 0.6f, 0.0f, 1.0f));
}

TEST(CloudDensity, OpticalDepthToLightThroughSaturatedCloud)
{
	std::unique_ptr<HumidityCloudNode> grid(MakeGrid(16, 16, true));
	const float base = 1000.0f, width = 16000.0f, height = 1600.0f;
	// Straight up from below the base: n = 8 samples of 200 m each step (2 - 1) = 200 m.
	// The sample heights are 1000, 1200, ..., 2400: all but the first lie in density-1 layers.
	const float up = grid->GetOpticalDepthToLight(base, width, height, Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 1.0f),
												  0.0f, 10.0f, 0.0f, 1.0f);
	EXPECT_FLOAT_EQ(up, 7 * 200.0f);
	// Below saturation the depth is smaller.
	const float thin = grid->GetOpticalDepthToLight(base, width, height, Vector3(0.0f, 0.0f, 0.0f),
													Vector3(0.0f, 0.0f, 1.0f), 0.0f, 0.5f, 0.0f, 1.0f);
	EXPECT_LT(thin, up);
	EXPECT_GE(thin, 0.0f);

	std::unique_ptr<HumidityCloudNode> flat(MakeGrid(16, 1, true));
	EXPECT_EQ(flat->GetOpticalDepthToLight(base, width, height, Vector3(0.0f, 0.0f, 1500.0f), Vector3(0.0f, 0.0f, 1.0f), 0.0f,
										   10.0f, 0.0f, 1.0f),
			  0.0f);
}

TEST(CloudDensity, OpticalDepthAlongSegment)
{
	std::unique_ptr<HumidityCloudNode> grid(MakeGrid(16, 16, true));
	const float base = 1000.0f, width = 16000.0f, height = 1600.0f;
	// From below the base straight up through the box: the walk starts at the base and takes
	// 64 samples of 1600/64 = 25 m; layers 0 and 15 (100 m, 4 samples each) are empty.
	const float depth = grid->GetOpticalDepthAlong(Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 2600.0f), 0.0f, base,
												   width, height, 10.0f, 0.0f, 1.0f);
	EXPECT_NEAR(depth, 56 * 25.0f, 1e-2f);
	// Level or downward from below the base: nothing.
	EXPECT_EQ(grid->GetOpticalDepthAlong(Vector3(0, 0, 500), Vector3(5000, 0, 500), 0.0f, base, width, height, 10.0f, 0.0f, 1.0f), 0.0f);
	EXPECT_EQ(grid->GetOpticalDepthAlong(Vector3(0, 0, 500), Vector3(0, 0, 100), 0.0f, base, width, height, 10.0f, 0.0f, 1.0f), 0.0f);
	// Ending below the base: nothing.
	EXPECT_EQ(grid->GetOpticalDepthAlong(Vector3(0, 0, 500), Vector3(10, 0, 900), 0.0f, base, width, height, 10.0f, 0.0f, 1.0f), 0.0f);
	// A zero-length segment: nothing.
	EXPECT_EQ(grid->GetOpticalDepthAlong(Vector3(0, 0, 1500), Vector3(0, 0, 1500), 0.0f, base, width, height, 10.0f, 0.0f, 1.0f), 0.0f);
	// A horizontal segment inside the cloud: 64 samples of 1000/64 m of density 1.
	EXPECT_NEAR(grid->GetOpticalDepthAlong(Vector3(0, 0, 1500), Vector3(1000, 0, 1500), 0.0f, base, width, height, 10.0f, 0.0f, 1.0f),
				1000.0f, 1e-2f);
}

/*
 * Checks how a cloud grid turns a sun direction into light space, a box of cells in which u and v
 * stay constant along a ray of light and w grows from the entry face. Each test has
 * GetLightSpaceSetup fill a LightSpaceSetup, then checks it or passes it to the matrix, position
 * and table lookups, so the setup comes first. Directions point towards the sun, while the setup's
 * step runs against them; z is up. Tables filled by hand give the lookups known values.
 */
#include "Clouds/HumidityCloudNode.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vanto::clouds;
using vanto::math::Matrix4x4;
using vanto::math::Vector3;

namespace
{
	// A point moved by m as a column vector.
	Vector3 Transform(const Matrix4x4 &m, const Vector3 &p)
	{
		Vector3 out(0, 0, 0);
		vanto::math::Multiply4(out, m, p);
		return out;
	}

	// Azimuth turns from +y towards +x and elevation rises towards +z: (90, 0) gives +x and (0,
	// 90) gives +z, up to rounding. The result has unit length.
	Vector3 FromElevation(float azimuthDegrees, float elevationDegrees)
	{
		const double az = azimuthDegrees * M_PI / 180, el = elevationDegrees * M_PI / 180;
		return Vector3(float(std::sin(az) * std::cos(el)), float(std::cos(az) * std::cos(el)), float(std::sin(el)));
	}

	void ExpectNear(const Vector3 &a, const Vector3 &b, float tolerance)
	{
		EXPECT_NEAR(a.x, b.x, tolerance);
		EXPECT_NEAR(a.y, b.y, tolerance);
		EXPECT_NEAR(a.z, b.z, tolerance);
	}

	struct Grid : HumidityCloudNode
	{
		Grid(int width, int height, bool wrap)
		{
			SetGridSize(width, width, height);
			SetWrap(wrap);
		}
	};

	// With these the cloud box spans -8000 to 8000 in x and y, and 1000 to 3000 in z.
	const float Base = 1000.0f, Width = 16000.0f, Height = 2000.0f;
}

TEST(LightSpace, ZeroDirectionMeansStraightUp)
{
	Grid grid(16, 16, true);
	LightSpaceSetup setup;
	grid.GetLightSpaceSetup(setup, Vector3(0, 0, 0), Base, Width, Height);
	EXPECT_EQ(setup.axis, 2);
	ExpectNear(setup.step, Vector3(0, 0, -1), 0);
	EXPECT_EQ(setup.entryAttenuation, 1.0f);
	EXPECT_EQ(setup.entry.z, Base + Height);
	EXPECT_EQ(setup.extent.z, -Height);
	EXPECT_EQ(setup.lightGridSize[0], 16);
	EXPECT_EQ(setup.lightGridSize[2], 16);
	EXPECT_EQ(setup.lightCellCount, 4096);
	EXPECT_EQ(setup.gridCellCount, 4096);
	EXPECT_EQ(setup.lightCellCountRepeat, 4096);
}

TEST(LightSpace, LowSunIsLiftedToTheMinimumElevation)
{
	Grid grid(16, 16, true);
	LightSpaceSetup setup;
	grid.GetLightSpaceSetup(setup, FromElevation(30.0f, 1.0f), Base, Width, Height);
	// An elevation of 1 degree becomes 3, the minimum this grid starts with, while the azimuth of
	// 30 stays.
	ExpectNear(setup.direction, FromElevation(30.0f, 3.0f), 1e-6f);
	EXPECT_NEAR(setup.direction.Magnitude(), 1.0f, 1e-6f);
	// Higher suns keep their direction.
	grid.GetLightSpaceSetup(setup, FromElevation(30.0f, 40.0f), Base, Width, Height);
	ExpectNear(setup.direction, FromElevation(30.0f, 40.0f), 0);
	// A minimum of -90 lifts nothing; a sun below the horizon dims the entry.
	grid.SetMinSunElevationDegrees(-90.0f);
	grid.GetLightSpaceSetup(setup, FromElevation(30.0f, -20.0f), Base, Width, Height);
	ExpectNear(setup.direction, FromElevation(30.0f, -20.0f), 0);
	EXPECT_FLOAT_EQ(setup.entryAttenuation, std::exp(-3.0f));
}

TEST(LightSpace, SunStraightBelowFallsBackToStraightUp)
{
	Grid grid(16, 16, true);
	LightSpaceSetup setup;
	// Straight down has no horizontal part, hence no azimuth to keep while lifting; the finite
	// step guards against dividing by that zero length.
	grid.GetLightSpaceSetup(setup, Vector3(0, 0, -1), Base, Width, Height);
	ExpectNear(setup.direction, Vector3(0, 0, 1), 0);
	EXPECT_EQ(setup.axis, 2);
	EXPECT_TRUE(std::isfinite(setup.step.z));
}

// The first two cases share a direction and differ only in layer count: 16 layers make x the main
// axis, 2 make it z. In the third the sign does not matter, as -0.94 picks y.
TEST(LightSpace, MainAxisFollowsDirectionAndLayers)
{
	struct Case
	{
		int height;
		Vector3 direction;
		int axis;
	} cases[] = {
		{16, Vector3(0.99498744f, 0.0f, 0.1f), 0}, {2, Vector3(0.99498744f, 0.0f, 0.1f), 2},
		{16, Vector3(0.3f, -0.94f, 0.16248f), 1},	{16, Vector3(0.5f, 0.0f, 0.8660254f), 2},
	};
	for (const Case &c : cases)
	{
		Grid grid(16, c.height, true);
		grid.SetMinSunElevationDegrees(0.0f);
		LightSpaceSetup setup;
		grid.GetLightSpaceSetup(setup, c.direction, Base, Width, Height);
		EXPECT_EQ(setup.axis, c.axis) << c.height;
		// The step is scaled to 1 along the main axis alone; its sign runs against the sun, hence
		// the fabs.
		EXPECT_FLOAT_EQ(std::fabs(setup.step(unsigned(setup.axis))), 1.0f);
	}
}

TEST(LightSpace, MatricesMapTheBoxCornersToUnitCoordinates)
{
	for (bool wrap : {false, true})
		for (const Vector3 &sun : {FromElevation(0, 90), FromElevation(30, 50), FromElevation(200, 10), FromElevation(100, 5)})
		{
			Grid grid(16, 16, wrap);
			LightSpaceSetup setup;
			grid.GetLightSpaceSetup(setup, sun, Base, Width, Height);
			const Matrix4x4 toLight = grid.GetLightSpaceMatrix(setup.axis, setup.step, setup.entry, setup.extent);
			const Matrix4x4 toGrid =
				grid.GetLightSpaceToGridMatrix(setup.axis, setup.step, setup.entry, setup.extent, Base, Width, Height);
			Vector3 lower, upper;
			grid.GetCloudExtents(lower, upper, Base, Width, Height);
			// World to light space and on to the grid must bring the box to 0 to 1, with z rising
			// from Base, whichever way the light-space axes run.
			ExpectNear(Transform(toGrid, Transform(toLight, lower)), Vector3(0, 0, 0), 1e-4f);
			ExpectNear(Transform(toGrid, Transform(toLight, upper)), Vector3(1, 1, 1), 1e-4f);
			// The entry corner is the light-space origin.
			ExpectNear(Transform(toLight, setup.entry), Vector3(0, 0, 0), 1e-4f);
			// A point and the place its light came from share u and v.
			const Vector3 p(1200.0f, -3400.0f, 1700.0f);
			// Moving 500 units towards the sun may change only w. It uses setup.direction, since
			// the setup can lift the direction passed in.
			const Vector3 a = Transform(toLight, p), b = Transform(toLight, p + setup.direction * 500.0f);
			EXPECT_NEAR(a.x, b.x, 1e-4f);
			EXPECT_NEAR(a.y, b.y, 1e-4f);
			EXPECT_NE(a.z, b.z);
		}
}

TEST(LightSpace, WithoutWrapStraightDownTheBoxIsTheCloudBox)
{
	Grid grid(16, 16, false);
	LightSpaceSetup setup;
	grid.GetLightSpaceSetup(setup, Vector3(0, 0, 1), Base, Width, Height);
	ExpectNear(setup.entry, Vector3(-Width / 2, -Width / 2, Base + Height), 0);
	ExpectNear(setup.extent, Vector3(Width, Width, -Height), 0);
}

TEST(LightSpace, WithoutWrapEveryRayReachingTheBoxEntersThroughTheEntryFace)
{
	Grid grid(16, 16, false);
	LightSpaceSetup setup;
	grid.GetLightSpaceSetup(setup, FromElevation(60, 35), Base, Width, Height);
	const Matrix4x4 toLight = grid.GetLightSpaceMatrix(setup.axis, setup.step, setup.entry, setup.extent);
	Vector3 lower, upper;
	grid.GetCloudExtents(lower, upper, Base, Width, Height);
	// The bits of c pick the corner: 5 is upper x, lower y, upper z. The map is affine and the box
	// convex, so eight corners within 0 to 1 put the whole box there; as u and v are constant
	// along a ray, each ray through it crosses the entry face.
	for (int c = 0; c < 8; ++c)
	{
		const Vector3 corner(c & 1 ? upper.x : lower.x, c & 2 ? upper.y : lower.y, c & 4 ? upper.z : lower.z);
		const Vector3 uvw = Transform(toLight, corner);
		for (unsigned a = 0; a < 3; ++a)
		{
			EXPECT_GE(uvw(a), -1e-4f) << c;
			EXPECT_LE(uvw(a), 1.0f + 1e-4f) << c;
		}
	}
}

TEST(LightSpace, WrapExtendsAHorizontalLightSpaceTowardsTheLight)
{
	Grid grid(16, 16, true);
	// Without this the horizontal sun would be lifted to the starting minimum, and the step would
	// gain a z part.
	grid.SetMinSunElevationDegrees(0.0f);
	LightSpaceSetup setup;
	const Vector3 sun(1.0f, 0.0f, 0.0f); // light travels towards -x
	grid.GetLightSpaceSetup(setup, sun, Base, Width, Height);
	ASSERT_EQ(setup.axis, 0);
	// Extended by 30 % towards the light along x; the step has no z part.
	EXPECT_FLOAT_EQ(setup.extent.x, -Width * 1.3f);
	// Entry lies at 8000 + 4800 = 12800 and the extent of -20800 ends at -8000, so only the side
	// facing the sun moves.
	EXPECT_FLOAT_EQ(setup.entry.x, Width / 2 + 0.3f * Width);
	EXPECT_FLOAT_EQ(setup.extent.z, Height);
}

TEST(LightSpace, LightTableLookups)
{
	Grid grid(8, 8, true);
	LightSpaceSetup setup;
	grid.GetLightSpaceSetup(setup, Vector3(0, 0, 1), Base, Width, Height);
	// Light table: component 0 = 100 * layer index + u index, component 1 = its negative.
	std::vector<float> light(size_t(setup.lightCellCount) * 4);
	// Four floats per cell with u running fastest: cell (2, 3, 4) starts at float (2 + 8 * (3 + 8
	// * 4)) * 4 = 1128 and holds 402 and -402.
	for (int k = 0; k < 8; ++k)
		for (int j = 0; j < 8; ++j)
			for (int i = 0; i < 8; ++i)
			{
				float *e = &light[size_t(i + 8 * (j + 8 * k)) * 4];
				e[0] = 100.0f * k + i;
				e[1] = -e[0];
			}
	// The centre of light cell (i, j, k): with light straight down w counts from the top.
	const Vector3 centre = grid.GetLightCellWorldPosition(setup, 2, 3, 4);
	EXPECT_NEAR(centre.x, -Width / 2 + 2.5f * Width / 8, 1e-2f);
	EXPECT_NEAR(centre.z, Base + Height - 4.5f * Height / 8, 1e-2f);
	// Lattice points sit at whole light-grid coordinates; halfway blends two of them.
	const Vector3 lattice(-Width / 2 + 2 * Width / 8, -Width / 2 + 3 * Width / 8, Base + Height - 4 * Height / 8);
	EXPECT_NEAR(grid.GetLightComponent0(setup, lattice, light.data()), 402.0f, 1e-3f);
	EXPECT_NEAR(grid.GetLightComponent1(setup, lattice, light.data()), -402.0f, 1e-3f);
	EXPECT_NEAR(grid.GetLightComponent0(setup, lattice + Vector3(Width / 16, 0, 0), light.data()), 402.5f, 1e-3f);
	// u wraps with the grid when light falls along z: the last column blends with the first.
	const Vector3 edge(-Width / 2 + 7.5f * Width / 8, lattice.y, lattice.z);
	// At u = 7.5 columns 7 and 0 blend evenly: (407 + 400) / 2 = 403.5.
	EXPECT_NEAR(grid.GetLightComponent0(setup, edge, light.data()), 0.5f * (407.0f + 400.0f), 1e-3f);
	// w is clamped below the box.
	EXPECT_NEAR(grid.GetLightComponent0(setup, Vector3(lattice.x, lattice.y, Base - 5000.0f), light.data()), 702.0f, 1e-3f);
	EXPECT_EQ(grid.GetLightComponent0(setup, lattice, nullptr), 0.0f);
}

TEST(LightSpace, AmbientLookupsReadLayersTopFirst)
{
	Grid grid(8, 4, true);
	LightSpaceSetup setup;
	grid.GetLightSpaceSetup(setup, Vector3(0, 0, 1), Base, Width, Height);
	std::vector<float> ambient(size_t(setup.gridCellCount) * 4, 0.0f);
	// Only the first component of column (5, 2) is filled, with 0, 51, 102 and 153 from the top
	// row down; divided by 255, the lowest layer gives 0.6.
	for (int row = 0; row < 4; ++row)
		ambient[size_t((row * 8 + 2) * 8 + 5) * 4] = 51.0f * row;
	const float cellW = Width / 8, cellH = Height / 4;
	auto at = [&](int i, int j, float z) {
		return grid.GetAmbient(setup, Width, Height, Vector3(-Width / 2 + (i + 0.5f) * cellW, -Width / 2 + (j + 0.5f) * cellW, z),
							   ambient.data());
	};
	// Layer k is stored in row 3 - k.
	EXPECT_FLOAT_EQ(at(5, 2, Base + 0.5f * cellH), 3 * 51.0f / 255.0f);
	EXPECT_FLOAT_EQ(at(5, 2, Base + 3.5f * cellH), 0.0f);
	EXPECT_FLOAT_EQ(at(5, 2, Base - 500.0f), 3 * 51.0f / 255.0f);		// below: the lowest layer
	EXPECT_FLOAT_EQ(at(5, 2, Base + Height + 500.0f), 0.0f);			// above: the top layer
	// Wrap is on, yet a column outside the grid gives 0 and does not come round to the other side.
	EXPECT_EQ(at(-1, 2, Base + 0.5f * cellH), 0.0f);					// outside horizontally
	vanto::test::StreamCapture capture(std::cerr);
	EXPECT_EQ(grid.GetAmbient(setup, Width, Height, Vector3(0, 0, Base + 10), nullptr), 1.0f); // no table
	EXPECT_EQ(capture.str(), "ERROR lookup in CellularCloudNode::GetAmbient\n");
	// A table laid out for a different grid is reported, not overrun.
	LightSpaceSetup small = setup;
	// The grid has 8 * 8 * 4 = 256 cells; a setup that claims 10 must be refused even though the
	// table itself is large enough.
	small.gridCellCount = 10;
	capture.clear();
	EXPECT_EQ(grid.GetAmbient(small, Width, Height, Vector3(0, 0, Base + 10), ambient.data()), 1.0f);
	EXPECT_EQ(capture.str(), "ERROR lookup in CellularCloudNode::GetAmbient\n");
}

TEST(LightSpace, CellLightingCombinesDensityAmbientAndLight)
{
	Grid grid(8, 8, true);
	LightSpaceSetup setup;
	grid.GetLightSpaceSetup(setup, Vector3(0, 0, 1), Base, Width, Height);
	// Uniform tables make the result independent of which cells are blended: light stays 7, and
	// ambient is 102 / 255 = 0.4.
	std::vector<float> light(size_t(setup.lightCellCount) * 4, 7.0f), ambient(size_t(setup.gridCellCount) * 4, 102.0f);
	float density, light0, amb, light1;
	grid.GetCellLighting(setup, density, light0, amb, light1, 3, 4, 5, light.data(), ambient.data(), 0.2f, 0.6f, 0.0f, 1.0f);
	EXPECT_EQ(density, grid.GetCellDensity(3, 4, 5, 0.2f, 0.6f, 0.0f, 1.0f));
	EXPECT_FLOAT_EQ(amb, 0.4f);
	EXPECT_FLOAT_EQ(light0, 7.0f);
	EXPECT_FLOAT_EQ(light1, 7.0f);
	// A cell outside the grid reads no table.
	grid.GetCellLighting(setup, density, light0, amb, light1, 9, 4, 5, light.data(), ambient.data(), 0.2f, 0.6f, 0.0f, 1.0f);
	EXPECT_EQ(amb, 0.0f);
	EXPECT_EQ(light0, 0.0f);
}

TEST(LightSpace, WorldPositionScalesTheBox)
{
	Grid grid(8, 8, true);
	LightSpaceSetup setup;
	grid.GetLightSpaceSetup(setup, Vector3(0, 0, 1), Base, Width, Height);
	// Here the third coordinate counts up from Base, so 1 is the top at 3000; the 0.25 gives y =
	// -8000 + 4000 = -4000.
	ExpectNear(grid.GetWorldPosition(setup, Width, Height, 0.5f, 0.25f, 1.0f), Vector3(0, -Width / 4, Base + Height), 0);
}

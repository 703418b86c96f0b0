/*
 * Checks the projection builders by sending points through their matrices, then the functions that
 * change a finished matrix. In the perspective cases the camera looks along negative z, clip w
 * equals the distance, and depth runs from 0 to 1 for forward and from 1 to 0 for reverse
 * matrices. The builders return pointers to storage they reuse, so a test that needs a matrix for
 * longer, or wants to modify it, copies it into a Matrix4x4 first.
 */
#include "Platform/CrossPlatform/ProjectionMatrices.h"
#include "ProjectionTestHelpers.h"
#include "support/Pi.h"

#include <gtest/gtest.h>
#include <cmath>
#include <numbers>

using namespace vanto::crossplatform;
using vanto::test::kPiF;
using vanto::math::Matrix4x4;
using vanto::test::Depth;
using vanto::test::Transform;

namespace
{
	struct ProjectionCase
	{
		const char *name;
		bool reverse;
		bool offCentre;
		float nearZ, farZ;
		float depthAtNear, depthAtFar; // farZ <= 0: depth of a very distant point
	};

	// The tangents count for off-centre cases and the angles for the others. The returned pointer
	// belongs to the chosen builder and is overwritten by its next call, so each case must be
	// checked before the next is built.
	const float *Build(const ProjectionCase &c, const ProjectionTangents &t, float h, float v)
	{
		if (c.offCentre)
			return c.reverse ? MakeDepthReversedProjectionMatrix(t, c.nearZ, c.farZ)
							 : MakeDepthForwardProjectionMatrix(t, c.nearZ, c.farZ);
		return c.reverse ? MakeDepthReversedProjectionMatrix(h, v, c.nearZ, c.farZ)
						 : MakeDepthForwardProjectionMatrix(h, v, c.nearZ, c.farZ);
	}
}

// Each builder sends the near plane, the far plane and the frustum's edges
// where its convention says; the edge tangents are hand-picked.
TEST(ProjectionMatrices, BuildersMapNearFarAndEdges)
{
	const ProjectionCase cases[] = {
		{"forward", false, false, 1.0f, 100.0f, 0.0f, 1.0f},
		{"reverse", true, false, 1.0f, 100.0f, 1.0f, 0.0f},
		{"reverse infinite", true, false, 0.5f, 0.0f, 1.0f, 0.0f},
		{"reverse negative far is infinite", true, false, 2.0f, -5.0f, 1.0f, 0.0f},
		{"forward off-centre", false, true, 0.1f, 1000.0f, 0.0f, 1.0f},
		{"reverse off-centre", true, true, 0.1f, 1000.0f, 1.0f, 0.0f},
		{"reverse off-centre infinite", true, true, 0.1f, 0.0f, 1.0f, 0.0f},
	};
	// Symmetric: 90 degrees across (tangent 1) and 60 degrees high (tangent 1/sqrt 3).
	const float h = kPiF / 2.0f, v = kPiF / 3.0f;
	// Four different tangents, so that a swap of two sides moves an edge and fails the test.
	const ProjectionTangents t{1.0f, 0.5f, 0.25f, 2.0f};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.name);
		const float *m = Build(c, t, h, v);
		// The builders take full angles, so the edge lies at half of one: tan(30 degrees), about
		// 0.577, for the vertical 60 degrees.
		float up = c.offCentre ? t.up : std::tan(v / 2.0f);
		float down = c.offCentre ? t.down : std::tan(v / 2.0f);
		float left = c.offCentre ? t.left : 1.0f;
		float right = c.offCentre ? t.right : 1.0f;
		EXPECT_FLOAT_EQ(m[11], -1.0f);
		EXPECT_NEAR(Depth(m, 0.0f, 0.0f, -c.nearZ), c.depthAtNear, 1e-6f);
		// 1e30 stands in for infinity: it still fits in a float, and near / 1e30 is far below the
		// tolerance.
		float farDistance = c.farZ > 0.0f ? c.farZ : 1e30f;
		EXPECT_NEAR(Depth(m, 0.0f, 0.0f, -farDistance), c.depthAtFar, 1e-6f);
		// Points on the frustum's edges at distance 10.
		const float d = 10.0f;
		// With a right tangent of 2 the point is (20, 0, -10). It has to reach clip x = 10, which
		// after division by w = 10 is the edge at 1.
		auto r = Transform(m, right * d, 0.0f, -d);
		auto l = Transform(m, -left * d, 0.0f, -d);
		auto u = Transform(m, 0.0f, up * d, -d);
		auto b = Transform(m, 0.0f, -down * d, -d);
		EXPECT_NEAR(r[0] / r[3], 1.0f, 1e-5f);
		EXPECT_NEAR(l[0] / l[3], -1.0f, 1e-5f);
		EXPECT_NEAR(u[1] / u[3], 1.0f, 1e-5f);
		EXPECT_NEAR(b[1] / b[3], -1.0f, 1e-5f);
		EXPECT_FLOAT_EQ(r[3], d) << "clip w is the distance in front of the camera";
	}
}

TEST(ProjectionMatrices, DepthTermsMatchTheConventions)
{
	const float *f = MakeDepthForwardProjectionMatrix(kPiF / 2.0f, kPiF / 2.0f, 1.0f, 100.0f);
	EXPECT_FLOAT_EQ(f[0], 1.0f);
	EXPECT_FLOAT_EQ(f[5], 1.0f);
	// With near 1 and far 100, depth is (100/99 * distance - 100/99) / distance, which gives 0 at
	// distance 1 and 1 at distance 100. The two terms are equal here because near is 1.
	EXPECT_FLOAT_EQ(f[10], -100.0f / 99.0f);
	EXPECT_FLOAT_EQ(f[14], -100.0f / 99.0f);
	const float *r = MakeDepthReversedProjectionMatrix(kPiF / 2.0f, kPiF / 2.0f, 1.0f, 100.0f);
	// The reverse form gives (-1 + 100) / 99 = 1 at the near plane and (-100 + 100) / 99 = 0 at
	// the far plane.
	EXPECT_FLOAT_EQ(r[10], 1.0f / 99.0f);
	EXPECT_FLOAT_EQ(r[14], 100.0f / 99.0f);
	const float *inf = MakeDepthReversedProjectionMatrix(kPiF / 2.0f, kPiF / 2.0f, 1.0f, 0.0f);
	// Compared exactly, because a zero here is what marks an infinite far plane. Depth is then
	// element 14, the near distance, divided by the distance.
	EXPECT_EQ(inf[10], 0.0f);
	EXPECT_EQ(inf[14], 1.0f);
	// Everything else of a perspective projection is zero.
	for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 12, 13, 15})
		EXPECT_EQ(inf[i], 0.0f) << "element " << i;
}

TEST(ProjectionMatrices, BuildersReuseTheirOwnStorage)
{
	const float *first = MakeDepthReversedProjectionMatrix(1.0f, 1.0f, 1.0f, 10.0f);
	const float *second = MakeDepthReversedProjectionMatrix(2.0f, 2.0f, 1.0f, 10.0f);
	EXPECT_EQ(first, second);
	// The first pointer now shows the second matrix: the scale belongs to the angle 2, whose half
	// is 1, and not to the angle 1 passed in the first call.
	EXPECT_FLOAT_EQ(first[0], 1.0f / std::tan(1.0f));
	// The off-centre builder clears what the symmetric one left elsewhere.
	const float *off = MakeDepthForwardProjectionMatrix(ProjectionTangents{1, 1, 1, 1}, 1.0f, 10.0f);
	EXPECT_NE(off, first);
	// Equal tangents on both sides leave no horizontal offset.
	EXPECT_EQ(off[8], 0.0f);
}

TEST(ProjectionMatrices, SetProjectionNearFarKeepsTheConvention)
{
	Matrix4x4 reverse(MakeDepthReversedProjectionMatrix(1.0f, 1.0f, 1.0f, 100.0f));
	// The call passes just the new distances, so the direction of depth has to be recognized from
	// the matrix itself.
	SetProjectionNearFar(reverse, 2.0f, 50.0f);
	EXPECT_NEAR(Depth(reverse, 0, 0, -2.0f), 1.0f, 1e-6f);
	EXPECT_NEAR(Depth(reverse, 0, 0, -50.0f), 0.0f, 1e-6f);
	SetProjectionNearFar(reverse, 3.0f, 0.0f);
	EXPECT_EQ(reverse.m[10], 0.0f);
	EXPECT_EQ(reverse.m[14], 3.0f);
	// An infinite reverse projection stays reverse.
	SetProjectionNearFar(reverse, 4.0f, 40.0f);
	// The matrix had a zero in element 10 before this call. Taking that for forward depth would
	// put 0 at the near plane instead of 1.
	EXPECT_NEAR(Depth(reverse, 0, 0, -4.0f), 1.0f, 1e-6f);

	Matrix4x4 forward(MakeDepthForwardProjectionMatrix(1.0f, 1.0f, 1.0f, 100.0f));
	SetProjectionNearFar(forward, 2.0f, 50.0f);
	EXPECT_NEAR(Depth(forward, 0, 0, -2.0f), 0.0f, 1e-6f);
	EXPECT_NEAR(Depth(forward, 0, 0, -50.0f), 1.0f, 1e-6f);
	EXPECT_FLOAT_EQ(forward.m[0], 1.0f / std::tan(0.5f)) << "scales are not touched";
}

TEST(ProjectionMatrices, ConvertToForwardDepth)
{
	Matrix4x4 proj(MakeDepthReversedProjectionMatrix(1.0f, 0.8f, 0.5f, 200.0f));
	ConvertProjectionToForwardDepth(proj);
	const float *expected = MakeDepthForwardProjectionMatrix(1.0f, 0.8f, 0.5f, 200.0f);
	// The relative tolerance allows for rounding in the conversion, and the constant gives the
	// elements expected to be zero some room.
	for (int i = 0; i < 16; i++)
		EXPECT_NEAR(proj.m[i], expected[i], 1e-4f * std::fabs(expected[i]) + 1e-6f) << "element " << i;
	// Already forward: unchanged.
	Matrix4x4 again = proj;
	// A second conversion must not alter a single bit, hence the exact comparison below, so
	// callers can convert without checking the direction first.
	ConvertProjectionToForwardDepth(again);
	for (int i = 0; i < 16; i++)
		EXPECT_EQ(again.m[i], proj.m[i]);
	// Infinite far plane: forward depth 0 at near, tending to 1 far away, never NaN.
	Matrix4x4 infinite(MakeDepthReversedProjectionMatrix(1.0f, 1.0f, 0.5f, 0.0f));
	ConvertProjectionToForwardDepth(infinite);
	EXPECT_NEAR(Depth(infinite, 0, 0, -0.5f), 0.0f, 1e-6f);
	// In the limit, forward depth is 1 - near / distance; here 0.5 / 1e7 = 5e-8 is well within the
	// tolerance.
	EXPECT_NEAR(Depth(infinite, 0, 0, -1e7f), 1.0f, 1e-6f);
	for (float e : infinite.m)
		EXPECT_FALSE(std::isnan(e));
}

// Row vectors: the box's corners land on the unit cube and w stays 1.
TEST(ProjectionMatrices, OrthoMapsTheBoxWithRowVectors)
{
	// The arguments are left, right, bottom, top, near and far. Depth runs from -1 at z = -1 to 1
	// at z = -11, unlike the 0 to 1 of the perspective builders.
	Matrix4x4 m = MakeOrthoProjectionMatrix(-2.0f, 6.0f, 1.0f, 3.0f, 1.0f, 11.0f);
	struct Corner
	{
		// The point to transform, followed by its expected result. The third corner is the centre
		// of the box: (-2 + 6) / 2 = 2, (1 + 3) / 2 = 2 and -(1 + 11) / 2 = -6, which lands on the
		// origin.
		float x, y, z, ex, ey, ez;
	} corners[] = {
		{-2, 1, -1, -1, -1, -1},
		{6, 3, -11, 1, 1, 1},
		{2, 2, -6, 0, 0, 0},
		{6, 1, -1, 1, -1, -1},
	};
	for (const auto &c : corners)
	{
		auto r = Transform(m, c.x, c.y, c.z);
		EXPECT_NEAR(r[0], c.ex, 1e-6f);
		EXPECT_NEAR(r[1], c.ey, 1e-6f);
		EXPECT_NEAR(r[2], c.ez, 1e-6f);
		EXPECT_FLOAT_EQ(r[3], 1.0f);
	}
}

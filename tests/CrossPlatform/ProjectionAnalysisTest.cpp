/*
 * Checks the functions that read a projection matrix back: its frustum, the depth stored for a
 * distance, and the shader parameters that turn depth into distance again. The inputs come from
 * the projection builders, so builders and readers are tested as a pair. The last test runs the
 * same functions through a ViewStruct, whose Init has to follow the setting of view and proj.
 */
#include "Platform/CrossPlatform/ProjectionAnalysis.h"
#include "Platform/CrossPlatform/ProjectionMatrices.h"
#include "Platform/CrossPlatform/ViewMatrices.h"
#include "ProjectionTestHelpers.h"

#include <gtest/gtest.h>
#include <cmath>

using namespace vanto::crossplatform;
using vanto::math::Matrix4x4;

TEST(ProjectionAnalysis, FrustumReadsBackWhatTheBuildersMade)
{
	const float h = 1.2f, v = 0.7f;
	// The expected values show the order up, down, left, right. Half the sums are (0.8 + 0.4) / 2
	// and (0.3 + 0.9) / 2, both 0.6, and the offsets are -(0.9 - 0.3) / 2 = -0.3 and -(0.8 - 0.4)
	// / 2 = -0.2.
	const ProjectionTangents t{0.8f, 0.4f, 0.3f, 0.9f};
	const struct
	{
		const char *name;
		// Held by value because the builders reuse their storage: with bare pointers, the two
		// symmetric reverse cases would both show the one built last.
		Matrix4x4 proj;
		bool reverse;
		float nearZ, farZ, tanH, tanV, hOffset, vOffset;
	} cases[] = {
		{"forward", Matrix4x4(MakeDepthForwardProjectionMatrix(h, v, 1, 100)), false, 1, 100, std::tan(h / 2), std::tan(v / 2), 0, 0},
		{"reverse", Matrix4x4(MakeDepthReversedProjectionMatrix(h, v, 0.5f, 250)), true, 0.5f, 250, std::tan(h / 2), std::tan(v / 2), 0, 0},
		{"reverse infinite", Matrix4x4(MakeDepthReversedProjectionMatrix(h, v, 1, 0)), true, 1, 0, std::tan(h / 2), std::tan(v / 2), 0, 0},
		// Off-centre: half the sum of the tangents, offsets −(right − left)/2 and −(up − down)/2.
		{"forward off-centre", Matrix4x4(MakeDepthForwardProjectionMatrix(t, 2, 20)), false, 2, 20, 0.6f, 0.6f, -0.3f, -0.2f},
		{"reverse off-centre", Matrix4x4(MakeDepthReversedProjectionMatrix(t, 2, 20)), true, 2, 20, 0.6f, 0.6f, -0.3f, -0.2f},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.name);
		Frustum f = GetFrustumFromProjectionMatrix(c.proj);
		EXPECT_EQ(f.reverseDepth, c.reverse);
		EXPECT_NEAR(f.nearZ, c.nearZ, 1e-4f * c.nearZ);
		// The tolerance grows with the distance, 0.025 for a far plane at 250. The small constant
		// keeps it above zero for the infinite case, where farZ is 0.
		EXPECT_NEAR(f.farZ, c.farZ, 1e-4f * c.farZ + 1e-6f);
		EXPECT_NEAR(f.tanHalfHorizontalFov, c.tanH, 1e-5f);
		EXPECT_NEAR(f.tanHalfVerticalFov, c.tanV, 1e-5f);
		EXPECT_NEAR(f.horizontalOffset, c.hOffset, 1e-5f);
		EXPECT_NEAR(f.verticalOffset, c.vOffset, 1e-5f);
	}
}

TEST(ProjectionAnalysis, DepthFromDistance)
{
	Matrix4x4 reverse(MakeDepthReversedProjectionMatrix(1, 1, 2, 300));
	Matrix4x4 forward(MakeDepthForwardProjectionMatrix(1, 1, 2, 300));
	Matrix4x4 infinite(MakeDepthReversedProjectionMatrix(1, 1, 2, 0));
	EXPECT_NEAR(GetDepthFromDistance(2, reverse), 1.0f, 1e-6f);
	EXPECT_NEAR(GetDepthFromDistance(300, reverse), 0.0f, 1e-6f);
	EXPECT_NEAR(GetDepthFromDistance(2, forward), 0.0f, 1e-6f);
	EXPECT_NEAR(GetDepthFromDistance(300, forward), 1.0f, 1e-6f);
	EXPECT_NEAR(GetDepthFromDistance(2, infinite), 1.0f, 1e-6f);
	// Infinite far plane: depth = near / distance.
	EXPECT_NEAR(GetDepthFromDistance(8, infinite), 0.25f, 1e-6f);
}

// For each style the one shader expression x/(d·y + z) + d·w turns the stored
// depth of a point back into its distance over maxDistance.
TEST(ProjectionAnalysis, DepthToDistanceParametersInvertTheStoredDepth)
{
	const float maxDistance = 1000.0f;
	const Matrix4x4 projections[] = {
		Matrix4x4(MakeDepthReversedProjectionMatrix(1, 1, 2, 300)),
		Matrix4x4(MakeDepthForwardProjectionMatrix(1, 1, 2, 300)),
		Matrix4x4(MakeDepthReversedProjectionMatrix(1, 1, 2, 0)),
	};
	for (const Matrix4x4 &proj : projections)
		for (float distance : {2.0f, 17.0f, 150.0f, 300.0f})
		{
			// The depth is derived from the same matrix, so the parameters have to undo exactly
			// that mapping: for distance 17 the expression must give 17 / 1000 = 0.017.
			float d = GetDepthFromDistance(distance, proj);
			vec4 p = GetDepthToDistanceParameters(0, proj, maxDistance);
			EXPECT_NEAR(p.x / (d * p.y + p.z) + d * p.w, distance / maxDistance, 1e-4f) << "projected, " << distance;
			if (proj.m[10] == 0.0f)
				continue; // linear depth needs a finite far plane
			// Linear depth is 0 at the near plane and 1 at the far plane; distance 17 gives 15 /
			// 298, about 0.05.
			float linear = (distance - 2.0f) / (300.0f - 2.0f);
			vec4 q = GetDepthToDistanceParameters(1, proj, maxDistance);
			EXPECT_NEAR(q.x / (linear * q.y + q.z) + linear * q.w, distance / maxDistance, 1e-5f) << "linear, " << distance;
		}
	// Styles other than 0 and 1 are answered with a zero vector.
	EXPECT_EQ(GetDepthToDistanceParameters(2, projections[0], maxDistance), vec4(0, 0, 0, 0));
	EXPECT_EQ(GetDepthToDistanceParameters(-1, projections[0], maxDistance), vec4(0, 0, 0, 0));
}

TEST(ProjectionAnalysis, ViewStructInitDerivesTheViewValues)
{
	ViewStruct vs;
	const float direction[3] = {0, 1, 0}, up[3] = {0, 0, 1}, position[3] = {4, 5, 6};
	// View and projection are the inputs and must be in place before Init, which derives the
	// frustum, the camera vectors and the inverse from them.
	MakeViewMatrixFromDirection(vs.view, direction, up, position);
	vs.proj = MakeDepthReversedProjectionMatrix(1.0f, 0.8f, 0.5f, 400.0f);
	EXPECT_FALSE(vs.initialized);
	ViewStruct::Init(vs);
	EXPECT_TRUE(vs.initialized);
	EXPECT_TRUE(vs.frustum.reverseDepth);
	EXPECT_NEAR(vs.frustum.nearZ, 0.5f, 1e-5f);
	EXPECT_NEAR(vs.frustum.farZ, 400.0f, 0.01f);
	// The camera position is recovered from the view matrix, so it has to match the position that
	// went into it.
	EXPECT_NEAR(vs.cam_pos.x, 4.0f, 1e-5f);
	EXPECT_NEAR(vs.cam_pos.y, 5.0f, 1e-5f);
	EXPECT_NEAR(vs.cam_pos.z, 6.0f, 1e-5f);
	EXPECT_NEAR(vs.view_dir.y, 1.0f, 1e-5f);
	EXPECT_NEAR(vs.up.z, 1.0f, 1e-5f);
	Matrix4x4 ivp;
	MakeInvViewProjMatrix(ivp, vs.view, vs.proj);
	for (int i = 0; i < 16; i++)
		EXPECT_FLOAT_EQ(vs.invViewProj.m[i], ivp.m[i]);

	// Style 1 takes the stored frustum, not the projection.
	vs.depthTextureStyle = 1;
	// Just the stored frustum changes, while proj still has its near plane at 0.5. The result 10 /
	// 100 = 0.1 can therefore come only from the frustum; the projection would give 0.005.
	vs.frustum.nearZ = 10.0f;
	EXPECT_FLOAT_EQ(GetDepthToDistanceParameters(vs, 100.0f).x, 0.1f);
	vs.depthTextureStyle = 0;
	EXPECT_FLOAT_EQ(GetDepthToDistanceParameters(vs, 100.0f).x, vs.proj.m[14]);
}

#include "Platform/CrossPlatform/CubeFaceMatrices.h"
#include "Platform/CrossPlatform/ProjectionMatrices.h"
#include "Platform/CrossPlatform/ViewMatrices.h"
#include "ProjectionTestHelpers.h"

#include <gtest/gtest.h>
#include <cmath>
#include <numbers>

using namespace vanto::crossplatform;
using vanto::math::Matrix4x4;
using vanto::math::Vector3;
using vanto::test::Transform;

namespace
{
	struct FaceCase
	{
		float look[3];
		float up[3];
		float rows[3][3];
	};

	// Looks and ups of the six faces, and the rotation blocks derived by hand
	// from x = up × z, y = z × x, z = −look placed in columns 0 to 2.
	const FaceCase kFaces[6] = {
		{{-1, 0, 0}, {0, -1, 0}, {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}}},
		{{1, 0, 0}, {0, -1, 0}, {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}},
		{{0, -1, 0}, {0, 0, 1}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}},
		{{0, 1, 0}, {0, 0, -1}, {{-1, 0, 0}, {0, 0, -1}, {0, -1, 0}}},
		{{0, 0, -1}, {0, -1, 0}, {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}},
		{{0, 0, 1}, {0, -1, 0}, {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}},
	};
}

TEST(CubeFaceMatrices, FacesLookAlongTheSixAxes)
{
	for (bool negateUp : {false, true})
		for (int face = 0; face < 6; face++)
		{
			SCOPED_TRACE(::testing::Message() << "face " << face << " negateUp " << negateUp);
			Matrix4x4 m;
			GetCubeMatrix(m, face, negateUp, false);
			const FaceCase &c = kFaces[face];
			for (int r = 0; r < 3; r++)
				for (int col = 0; col < 3; col++)
					EXPECT_NEAR(m.m[4 * r + col], c.rows[r][col], 1e-6f) << "row " << r << " column " << col;
			for (int i : {3, 7, 11, 12, 13, 14})
				EXPECT_EQ(m.m[i], 0.0f);
			EXPECT_EQ(m.m[15], 1.0f);
			// The look direction becomes −z and the up vector +y.
			auto look = Transform(m, c.look[0], c.look[1], c.look[2], 0.0f);
			auto up = Transform(m, c.up[0], c.up[1], c.up[2], 0.0f);
			EXPECT_NEAR(look[2], -1.0f, 1e-6f);
			EXPECT_NEAR(up[1], 1.0f, 1e-6f);

			Matrix4x4 negated;
			GetCubeMatrix(negated, face, negateUp, true);
			for (int i = 0; i < 15; i++)
				EXPECT_EQ(negated.m[i], -m.m[i] + 0.0f) << "element " << i;
			EXPECT_EQ(negated.m[15], 1.0f);
		}
}

TEST(CubeFaceMatrices, PositionedFacesMoveTheCentreToTheOrigin)
{
	const float position[3] = {3, -2, 7};
	Matrix4x4 all[6];
	MakeCubeMatrices(all, position, false, true);
	for (int face = 0; face < 6; face++)
	{
		Matrix4x4 one;
		GetCubeMatrixAtPosition(one, face, position, false, true);
		for (int i = 0; i < 16; i++)
			EXPECT_FLOAT_EQ(one.m[i], all[face].m[i]);
		auto centre = Transform(one, position[0], position[1], position[2]);
		EXPECT_NEAR(centre[0], 0.0f, 1e-5f);
		EXPECT_NEAR(centre[1], 0.0f, 1e-5f);
		EXPECT_NEAR(centre[2], 0.0f, 1e-5f);
		EXPECT_FLOAT_EQ(centre[3], 1.0f);
	}
}

// The inverse view-projection of a face sends the centre of its near plane
// (reverse depth 1) along the face's look direction, one unit away.
TEST(CubeFaceMatrices, InverseViewProjectionPointsAlongTheFace)
{
	for (int face = 0; face < 6; face++)
	{
		Matrix4x4 ivp;
		GetCubeInvViewProjMatrix(ivp, face, true, false);
		auto p = Transform(ivp, 0.0f, 0.0f, 1.0f);
		for (int k = 0; k < 3; k++)
			EXPECT_NEAR(p[k] / p[3], kFaces[face].look[k], 1e-5f) << "face " << face << " component " << k;
		// The corner (1, 1) is 45 degrees off the axis on both sides.
		auto corner = Transform(ivp, 1.0f, 1.0f, 1.0f);
		float len = std::sqrt(corner[0] * corner[0] + corner[1] * corner[1] + corner[2] * corner[2]);
		float along = (corner[0] * kFaces[face].look[0] + corner[1] * kFaces[face].look[1] +
					   corner[2] * kFaces[face].look[2]) / len;
		EXPECT_NEAR(along, 1.0f / std::sqrt(3.0f), 1e-5f);
	}
}

namespace
{
	// Transposed centred inverse view-projection of a camera looking along +x.
	Matrix4x4 ClipToWorldLookingAlongX(float fov)
	{
		const float direction[3] = {1, 0, 0}, up[3] = {0, 0, 1}, position[3] = {5, 5, 5};
		Matrix4x4 view;
		MakeViewMatrixFromDirection(view, direction, up, position);
		Matrix4x4 proj(MakeDepthReversedProjectionMatrix(fov, fov, 0.1f, 0.0f));
		Matrix4x4 ivp, m;
		MakeInvViewProjMatrix(ivp, view, proj);
		ivp.Transpose(m);
		return m;
	}
}

TEST(CubeFaceMatrices, ClipRangeOfAViewLookingAlongX)
{
	const float pi = std::numbers::pi_v<float>;
	// Face 0 keeps the +x hemisphere. A 90-degree view fills it exactly.
	vec4 full = GetCubeFaceClipRange(0, ClipToWorldLookingAlongX(pi / 2.0f));
	EXPECT_NEAR(full.x, 0.0f, 1e-5f);
	EXPECT_NEAR(full.y, 0.0f, 1e-5f);
	EXPECT_NEAR(full.z, 1.0f, 1e-5f);
	EXPECT_NEAR(full.w, 1.0f, 1e-5f);
	// A 60-degree view covers the middle: (1 ∓ tan 30°) / 2.
	vec4 middle = GetCubeFaceClipRange(0, ClipToWorldLookingAlongX(pi / 3.0f));
	float lo = (1.0f - std::tan(pi / 6.0f)) / 2.0f, hi = (1.0f + std::tan(pi / 6.0f)) / 2.0f;
	EXPECT_NEAR(middle.x, lo, 1e-5f);
	EXPECT_NEAR(middle.y, lo, 1e-5f);
	EXPECT_NEAR(middle.z, hi, 1e-5f);
	EXPECT_NEAR(middle.w, hi, 1e-5f);
	// No sample reaches the opposite face: an empty range.
	vec4 none = GetCubeFaceClipRange(1, ClipToWorldLookingAlongX(pi / 3.0f));
	EXPECT_EQ(none, vec4(1.0f, 1.0f, 0.0f, 0.0f));
}

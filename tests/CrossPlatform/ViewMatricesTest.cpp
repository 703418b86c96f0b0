/*
 * Checks camera vectors, view matrices and view-projection products against a sample camera whose
 * axes are known. Vectors are rows multiplied from the left, so products read world, view,
 * projection and the translation sits in elements 12 to 14. The centred products drop the view's
 * translation, which makes positions relative to the camera. Layouts differ: the view-projection
 * and both centred products come out transposed, while the world-view-projection and the inverses
 * do not.
 */
#include "Platform/CrossPlatform/ProjectionMatrices.h"
#include "Platform/CrossPlatform/ViewMatrices.h"
#include "Geometry/Orientation.h"
#include "ProjectionTestHelpers.h"

#include <gtest/gtest.h>
#include <cmath>

using namespace vanto::crossplatform;
using vanto::math::Matrix4x4;
using vanto::math::Vector3;
using vanto::test::Transform;

namespace
{
	// A camera at (10, -4, 3) looking along world +x with world z up: its
	// axes (rows) are x = (0, -1, 0), y = (0, 0, 1), z = (-1, 0, 0).
	Matrix4x4 SampleView()
	{
		// The camera looks along its negative z axis, so z = (-1, 0, 0) means looking along +x.
		// The last row is its position, and the view matrix is the inverse of this camera-to-world
		// matrix.
		Matrix4x4 camera(0, -1, 0, 0,
						 0, 0, 1, 0,
						 -1, 0, 0, 0,
						 10, -4, 3, 1);
		Matrix4x4 view;
		camera.Inverse(view);
		return view;
	}

	void ExpectNear3(const float *v, float x, float y, float z, float tol = 1e-5f)
	{
		EXPECT_NEAR(v[0], x, tol);
		EXPECT_NEAR(v[1], y, tol);
		EXPECT_NEAR(v[2], z, tol);
	}
}

TEST(ViewMatrices, CameraVectorsOfTheIdentityAndASampleView)
{
	Matrix4x4 identity = Matrix4x4::IdentityMatrix();
	float pos[3], dir[3], up[3];
	GetCameraPosVector(identity, pos, dir, up);
	ExpectNear3(pos, 0, 0, 0);
	ExpectNear3(dir, 0, 0, -1);
	ExpectNear3(up, 0, 1, 0);

	Matrix4x4 view = SampleView();
	GetCameraPosVector(view, pos, dir, up);
	ExpectNear3(pos, 10, -4, 3);
	ExpectNear3(dir, 1, 0, 0);
	ExpectNear3(up, 0, 0, 1);
	// Outputs are optional; the one-argument form gives the position.
	GetCameraPosVector(view, nullptr, dir, nullptr);
	ExpectNear3(GetCameraPosVector(view), 10, -4, 3);
}

TEST(ViewMatrices, ViewFromDirectionLooksAlongIt)
{
	// A direction of length 2 must give the same view as a unit one.
	const float direction[3] = {2, 0, 0}, up[3] = {0, 0, 1}, position[3] = {10, -4, 3};
	Matrix4x4 view;
	MakeViewMatrixFromDirection(view, direction, up, position);
	Matrix4x4 expected = SampleView();
	for (int i = 0; i < 16; i++)
		EXPECT_NEAR(view.m[i], expected.m[i], 1e-5f) << "element " << i;
	// Without a position the camera sits at the origin.
	MakeViewMatrixFromDirection(view, direction, up, nullptr);
	float pos[3];
	GetCameraPosVector(view, pos, nullptr, nullptr);
	ExpectNear3(pos, 0, 0, 0);
}

TEST(ViewMatrices, ViewFromDirectionParallelToUpStaysOrthonormal)
{
	// Direction and up on one line have a zero cross product, so normalising it would fill the
	// axes with NaN. Which way the camera's up turns is left open: it need only have length 1 and
	// no z part.
	const float direction[3] = {0, 0, -3}, up[3] = {0, 0, 1};
	Matrix4x4 view;
	MakeViewMatrixFromDirection(view, direction, up, nullptr);
	float dir[3], camUp[3];
	GetCameraPosVector(view, nullptr, dir, camUp);
	ExpectNear3(dir, 0, 0, -1);
	EXPECT_NEAR(camUp[0] * camUp[0] + camUp[1] * camUp[1] + camUp[2] * camUp[2], 1.0f, 1e-5f);
	EXPECT_NEAR(camUp[2], 0.0f, 1e-6f);
	for (float e : view.m)
		EXPECT_FALSE(std::isnan(e));
}

TEST(ViewMatrices, ProductsAndTheirLayouts)
{
	Matrix4x4 view = SampleView();
	Matrix4x4 proj(MakeDepthReversedProjectionMatrix(1.2f, 0.9f, 0.5f, 500.0f));
	Matrix4x4 world = Matrix4x4::Translation(1, 2, 3);
	Matrix4x4 centred = view;
	centred.m[12] = centred.m[13] = centred.m[14] = 0.0f;
	Matrix4x4 vp, cvp, wcvp, wvp, tmp;
	Multiply4x4(vp, view, proj);
	Multiply4x4(cvp, centred, proj);
	Multiply4x4(tmp, world, centred);
	Multiply4x4(wcvp, tmp, proj);
	Multiply4x4(wvp, world, vp);

	Matrix4x4 out;
	MakeViewProjMatrix(out, view, proj);
	// Index (i % 4) * 4 + i / 4 swaps row and column: element 1 is compared with element 4 of the
	// plain product.
	for (int i = 0; i < 16; i++)
		EXPECT_FLOAT_EQ(out.m[i], vp.m[(i % 4) * 4 + i / 4]) << "transposed view·proj " << i;
	MakeCentredViewProjMatrix(out, view, proj);
	for (int i = 0; i < 16; i++)
		EXPECT_FLOAT_EQ(out.m[i], cvp.m[(i % 4) * 4 + i / 4]) << "transposed centred " << i;
	MakeCentredWorldViewProjMatrix(out, world, view, proj);
	for (int i = 0; i < 16; i++)
		EXPECT_FLOAT_EQ(out.m[i], wcvp.m[(i % 4) * 4 + i / 4]) << "transposed world centred " << i;
	MakeWorldViewProjMatrix(out, world, view, proj);
	for (int i = 0; i < 16; i++)
		EXPECT_NEAR(out.m[i], wvp.m[i], 1e-4f) << "world·view·proj " << i;
	// A null world matrix stands for the identity.
	MakeWorldViewProjMatrix(out, nullptr, view, proj);
	for (int i = 0; i < 16; i++)
		EXPECT_FLOAT_EQ(out.m[i], vp.m[i]) << "view·proj " << i;

	// The inverses undo the centred products.
	Matrix4x4 check;
	MakeInvViewProjMatrix(out, view, proj);
	Multiply4x4(check, cvp, out);
	// Multiples of 5 are the diagonal: 0, 5, 10 and 15.
	for (int i = 0; i < 16; i++)
		EXPECT_NEAR(check.m[i], i % 5 == 0 ? 1.0f : 0.0f, 1e-4f) << "inverse view·proj " << i;
	MakeInvWorldViewProjMatrix(out, world, view, proj);
	Multiply4x4(check, wcvp, out);
	for (int i = 0; i < 16; i++)
		EXPECT_NEAR(check.m[i], i % 5 == 0 ? 1.0f : 0.0f, 1e-4f) << "inverse world·view·proj " << i;
}

// The inverse view-projection sends the screen centre on the near plane back
// along the view direction, relative to the camera.
TEST(ViewMatrices, InverseViewProjectionUnprojectsTheScreenCentre)
{
	Matrix4x4 view = SampleView();
	const float *proj = MakeDepthReversedProjectionMatrix(1.0f, 1.0f, 2.0f, 0.0f);
	Matrix4x4 ivp;
	MakeInvViewProjMatrix(ivp, view, proj);
	// Depth is reversed, so 1 is the near plane, 2 units away. After the division by w the point
	// is (2, 0, 0), an offset from the camera; as a world position it would be (12, -4, 3).
	auto p = Transform(ivp, 0.0f, 0.0f, 1.0f);
	ExpectNear3(std::array<float, 3>{p[0] / p[3], p[1] / p[3], p[2] / p[3]}.data(), 2.0f, 0.0f, 0.0f);
}

/*
 * Checks the camera's projections, directions and orientation, and the mouse control that moves
 * it. Field of view, near and far distances feed the projection matrices, while position and
 * orientation feed the view matrix, from which the tests read back the viewing direction.
 * UpdateMouseCamera combines the input, a velocity owned by the caller and turn rates kept in the
 * camera. Expected values are worked out from the angles or, for the mouse, from the time step.
 */
#include "Platform/CrossPlatform/Camera.h"
#include "Platform/CrossPlatform/MouseCamera.h"
#include "Platform/CrossPlatform/ViewMatrices.h"
#include "ProjectionTestHelpers.h"
#include "support/Pi.h"

#include <gtest/gtest.h>
#include <cmath>
#include <numbers>

using namespace vanto::crossplatform;
using vanto::test::kPiF;
using vanto::math::Matrix4x4;
using vanto::math::Vector3;

namespace
{
	// Reads the direction out of the view matrix, passing null for the two results it does not
	// need.
	vec3 ViewDirection(Camera &camera)
	{
		vec3 dir;
		GetCameraPosVector(camera.GetViewMatrix(), nullptr, dir, nullptr);
		return dir;
	}

	// For two unit vectors this is the cosine of the angle between them, which is how the tests
	// below measure angles.
	float Dot(const vec3 &a, const vec3 &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
}

TEST(Camera, Defaults)
{
	Camera camera;
	const CameraViewStruct &vs = camera.GetCameraViewStruct();
	EXPECT_FLOAT_EQ(vs.exposure, 1.0f);
	EXPECT_FLOAT_EQ(vs.gamma, 0.44f);
	EXPECT_EQ(vs.projection, 1);
	EXPECT_FLOAT_EQ(vs.nearZ, 1.0f);
	EXPECT_FLOAT_EQ(vs.farZ, 300000.0f);
	EXPECT_FALSE(vs.infiniteFarPlane);
	// Zero stands for not set: the projection then derives the horizontal angle from the vertical
	// one and the aspect ratio.
	EXPECT_FLOAT_EQ(camera.GetHorizontalFieldOfViewDegrees(), 0.0f);
	EXPECT_NEAR(camera.GetVerticalFieldOfViewDegrees(), 60.0f, 1e-4f);
	// Turned by 1.57 (not quite π/2) about x: looking along y, just off the horizon.
	vec3 dir = ViewDirection(camera);
	EXPECT_NEAR(std::fabs(dir.y), 1.0f, 1e-5f);
	EXPECT_NEAR(std::fabs(dir.z), std::cos(1.57f), 1e-6f);
	const float *pos = camera.GetPosition();
	EXPECT_EQ(pos[0], 0.0f);
	EXPECT_EQ(pos[1], 0.0f);
	EXPECT_EQ(pos[2], 0.0f);
}

TEST(Camera, ProjectionCompletesTheFieldsOfView)
{
	Camera camera;
	const float *m = camera.MakeDepthReversedProjectionMatrix(2.0f);
	// h = 2·atan(tan(π/6)·2) ≈ 1.7141: 1/tan(h/2) = √3/2; 1/tan(π/6) = √3.
	EXPECT_NEAR(m[0], std::sqrt(3.0f) / 2.0f, 1e-5f);
	EXPECT_NEAR(m[5], std::sqrt(3.0f), 1e-5f);
	// Depth is reversed: the near plane, 1 ahead along negative z, maps to 1 and the far plane to
	// 0.
	EXPECT_NEAR(vanto::test::Depth(m, 0, 0, -1.0f), 1.0f, 1e-6f);
	EXPECT_NEAR(vanto::test::Depth(m, 0, 0, -300000.0f), 0.0f, 1e-6f);
	EXPECT_EQ(camera.GetHorizontalFieldOfView(), 0.0f) << "the member is not changed";

	// Infinite far plane and the forward form through MakeProjectionMatrix.
	CameraViewStruct vs = camera.GetCameraViewStruct();
	vs.infiniteFarPlane = true;
	vs.nearZ = 0.25f;
	camera.SetCameraViewStruct(vs);
	m = camera.MakeProjectionMatrix(7, 2.0f, true);
	// With the far plane at infinity these two elements make the depth 0.25 / distance, which is 1
	// at the near plane and only approaches 0.
	EXPECT_EQ(m[10], 0.0f);
	EXPECT_EQ(m[14], 0.25f);
	// The forward form still ends at farZ, where depth is 1, although infiniteFarPlane is set.
	m = camera.MakeProjectionMatrix(7, 2.0f, false);
	EXPECT_NEAR(vanto::test::Depth(m, 0, 0, -0.25f), 0.0f, 1e-6f);
	EXPECT_NEAR(vanto::test::Depth(m, 0, 0, -300000.0f), 1.0f, 1e-6f);

	// Horizontal given, vertical derived.
	camera.SetHorizontalFieldOfViewDegrees(90.0f);
	camera.SetVerticalFieldOfViewDegrees(0.0f);
	m = camera.MakeDepthForwardProjectionMatrix(2.0f);
	EXPECT_NEAR(m[0], 1.0f, 1e-5f);
	EXPECT_NEAR(m[5], 2.0f, 1e-5f);
}

TEST(Camera, FieldsOfViewAreLimitedTo160Degrees)
{
	Camera camera;
	camera.SetVerticalFieldOfViewDegrees(170.0f);
	// Aspect 0: the horizontal angle is not derived but copied from the vertical one.
	const float *m = camera.MakeDepthReversedProjectionMatrix(0.0f);
	// 2.7925270 radians is 160 degrees. The limit applies while the matrix is built; the stored
	// angle stays at 170.
	float expected = 1.0f / std::tan(2.7925270f / 2.0f);
	EXPECT_NEAR(m[5], expected, 1e-5f);
	EXPECT_NEAR(m[0], expected, 1e-5f);
	EXPECT_NEAR(camera.GetVerticalFieldOfViewDegrees(), 170.0f, 1e-3f);
}

TEST(Camera, ScreenPositionToDirection)
{
	Camera camera;
	camera.SetPosition(100.0f, 200.0f, 300.0f);
	// Not of unit length, yet the directions that come back are.
	const float look[3] = {1.0f, 1.0f, 0.0f};
	camera.LookInDirection(look);
	vec3 centre = camera.ScreenPositionToDirection(0.5f, 0.5f, 1.5f);
	EXPECT_NEAR(centre.x, std::sqrt(0.5f), 1e-5f);
	EXPECT_NEAR(centre.y, std::sqrt(0.5f), 1e-5f);
	EXPECT_NEAR(centre.z, 0.0f, 1e-5f);
	// The top edge is half the vertical angle (30 degrees) above the centre,
	// the right edge half the derived horizontal angle to the right.
	vec3 top = camera.ScreenPositionToDirection(0.5f, 0.0f, 1.5f);
	EXPECT_NEAR(Dot(top, centre), std::cos(kPiF / 6.0f), 1e-5f);
	EXPECT_GT(top.z, 0.0f) << "screen y grows downwards";
	vec3 right = camera.ScreenPositionToDirection(1.0f, 0.5f, 1.5f);
	// Half the horizontal angle: tan(30°) times 1.5 is about 0.866, whose arctangent is about 40.9
	// degrees.
	float halfH = std::atan(std::tan(kPiF / 6.0f) * 1.5f);
	EXPECT_NEAR(Dot(right, centre), std::cos(halfH), 1e-5f);
	// The centre direction has equal x and y and drops out of the difference, which leaves the
	// sideways part alone and so shows its sign.
	EXPECT_NEAR(right.x - right.y, 2.0f * std::sin(halfH) * std::sqrt(0.5f), 1e-5f) << "the right edge turns towards +x−y";
}

TEST(Camera, LookInDirectionKeepsPositionAndHandlesParallelUp)
{
	Camera camera;
	camera.SetPosition(1.0f, 2.0f, 3.0f);
	// Straight down is parallel to the vertical, where a cross product with the up vector has no
	// length. Normalizing that would fill the matrix with NaN, hence the loop at the end.
	const float down[3] = {0.0f, 0.0f, -1.0f};
	camera.LookInDirection(down);
	vec3 dir = ViewDirection(camera);
	EXPECT_NEAR(dir.z, -1.0f, 1e-5f);
	const float *pos = camera.GetPosition();
	EXPECT_NEAR(pos[0], 1.0f, 1e-6f);
	EXPECT_NEAR(pos[1], 2.0f, 1e-6f);
	EXPECT_NEAR(pos[2], 3.0f, 1e-6f);
	for (int i = 0; i < 16; i++)
		EXPECT_FALSE(std::isnan(camera.GetViewMatrix()[i]));
}

TEST(Camera, OrientationRoundTrips)
{
	Camera camera;
	const float axis[3] = {0.0f, 0.0f, 1.0f};
	camera.Rotate(0.3f, axis);
	const float *qp = camera.GetOrientationAsQuaternion();
	// Copied at once, so that the later calls work on these values whatever the returned pointer
	// refers to by then.
	float q[4] = {qp[0], qp[1], qp[2], qp[3]};
	Matrix4x4 before(camera.GetOrientationMatrix());
	Camera other;
	other.SetOrientationAsQuaternion(q);
	for (int i = 0; i < 12; i++)
		EXPECT_NEAR(other.GetOrientationMatrix()[i], before.m[i], 1e-5f);
	Camera third;
	third.SetOrientationAsMatrix(before);
	const float offset[3] = {0.0f, 0.0f, -2.0f};
	// The third camera has not been moved before, so its position afterwards is the offset itself,
	// turned into world space.
	third.LocalMove(offset);
	// Moving along the local −z moves along the view direction.
	vec3 dir = ViewDirection(third);
	EXPECT_NEAR(third.GetPosition()[0], 2.0f * dir.x, 1e-5f);
	EXPECT_NEAR(third.GetPosition()[1], 2.0f * dir.y, 1e-5f);
	EXPECT_TRUE(third.Update(0.1f));
}

TEST(MouseCamera, ZeroTimeStepOnlyTurnsByTheStoredRates)
{
	Camera camera;
	camera.SetPosition(5.0f, 6.0f, 7.0f);
	camera.yawRate = 0.1f;
	camera.pitchRate = 0.0f;
	vec3 velocity(1.0f, 2.0f, 3.0f);
	MouseCameraInput input;
	input.forwardBack = 1.0f;
	vec3 before = ViewDirection(camera);
	// With no time passing, the forward input changes neither velocity nor position. The stored
	// yaw rate is applied as an angle per call, not multiplied by the time step.
	UpdateMouseCamera(camera, 0.0f, 10.0f, velocity, input, 1000.0f);
	EXPECT_EQ(velocity, vec3(1.0f, 2.0f, 3.0f));
	EXPECT_FLOAT_EQ(camera.yawRate, 0.1f);
	EXPECT_NEAR(camera.GetPosition()[0], 5.0f, 1e-5f);
	EXPECT_NEAR(camera.GetPosition()[2], 7.0f, 1e-5f);
	// Turned 0.1 radians about the vertical.
	vec3 after = ViewDirection(camera);
	float horizontalBefore = std::atan2(before.y, before.x), horizontalAfter = std::atan2(after.y, after.x);
	EXPECT_NEAR(std::fabs(horizontalAfter - horizontalBefore), 0.1f, 1e-4f);
}

TEST(MouseCamera, MovesClampsHeightAndHalvesRoll)
{
	Camera camera;
	vec3 velocity;
	MouseCameraInput input;
	input.forwardBack = 1.0f;
	input.upDown = 1.0f;
	vec3 dir = ViewDirection(camera);
	// A large time step: the velocity is almost the requested one at once.
	UpdateMouseCamera(camera, 1.0f, 2.0f, velocity, input, 1.5f);
	EXPECT_NEAR(velocity.x, 2.0f, 1e-3f);
	EXPECT_NEAR(velocity.z, 2.0f, 1e-3f);
	const float *pos = camera.GetPosition();
	EXPECT_NEAR(pos[0], velocity.x * dir.x, 1e-3f);
	EXPECT_NEAR(pos[1], velocity.x * dir.y, 1e-3f);
	EXPECT_FLOAT_EQ(pos[2], 1.5f) << "clamped to the maximum height";

	// A rolled camera: the x axis tilted out of the horizontal by 0.4.
	Camera rolled;
	// Turning about the camera's own z axis rolls it without changing where it looks.
	Vector3 z = rolled.GetOrientation().Tz();
	rolled.Rotate(0.4f, z);
	float rollBefore = std::asin(rolled.GetOrientation().Tx().z);
	MouseCameraInput still;
	vec3 v;
	// The roll is halved per call, even with a time step of 0.
	UpdateMouseCamera(rolled, 0.0f, 1.0f, v, still, 1e6f);
	float rollAfter = std::asin(rolled.GetOrientation().Tx().z);
	EXPECT_NEAR(rollAfter, 0.5f * rollBefore, 1e-4f);
}

TEST(MouseCamera, MouseTurnsOnlyWithButtonsAndRatesBelongToEachCamera)
{
	Camera a, b;
	vec3 velocity;
	MouseCameraInput input;
	input.mouseX = 750;
	input.mouseButtons = 2; // neither bit 0 nor bit 2
	a.yawRate = 0.5f;
	UpdateMouseCamera(a, 1e-4f, 1.0f, velocity, input, 1e6f);
	// The part of the old rate that survives a step: 1 / (1 + 1) = 0.5 here, so the yaw rate falls
	// from 0.5 to 0.25.
	float retain = 1.0f / (1.0f + 10000.0f * 1e-4f);
	EXPECT_FLOAT_EQ(a.yawRate, 0.5f * retain) << "only decays";
	// The last position follows the mouse without a button too. The next step then sees a move of
	// 750, not 1500, and a later press causes no jump.
	EXPECT_EQ(input.lastMouseX, 750);

	input.mouseX = 1500;
	input.mouseButtons = 4;
	UpdateMouseCamera(b, 1e-4f, 1.0f, velocity, input, 1e6f);
	// The move of 750 asks for a rate of 1, and the new rate takes the share 1 - 0.5 of it,
	// starting from zero.
	EXPECT_FLOAT_EQ(b.yawRate, 1.0f * (1.0f - retain));
	EXPECT_FLOAT_EQ(a.yawRate, 0.5f * retain) << "another camera's rates are its own";
}

/*
 * Turns a stored pose, fields of view and view settings into matrices on request. Setters and
 * moves change only stored values; the view matrix is the inverse of the pose, and the projection
 * makers first complete the two fields of view for the given aspect ratio, then pass them with the
 * near and far distances to the shared builders. LookInDirection feeds the same pose, and
 * ScreenPositionToDirection runs the view and projection backwards.
 */
#include "Platform/CrossPlatform/Camera.h"
#include "Math/Constants.h"
#include "Platform/CrossPlatform/ProjectionMatrices.h"
#include "Platform/CrossPlatform/ViewMatrices.h"

#include <cmath>

namespace vanto::crossplatform
{
	using math::Matrix4x4;
	using math::Vector3;

	namespace
	{
		constexpr float kDegreesPerRadian = math::kDegreesPerRadianF;
		constexpr float kRadiansPerDegree = math::kRadiansPerDegreeF;
		constexpr float kMaxFieldOfView = 2.7925270f; // 160 degrees
	}

	// The camera looks along its own negative z, so this turn about x brings its gaze from the
	// vertical to the horizon.
	Camera::Camera()
	{
		// 1.57, not pi/2: the default camera has always been built this way.
		orientation.Rotate(1.57f, Vector3(1.0f, 0.0f, 0.0f));
	}

	const float *Camera::GetOrientationMatrix()
	{
		return orientation.GetMatrix();
	}

	const float *Camera::GetOrientationAsQuaternion()
	{
		math::MatrixToQuaternion(quaternionOut, orientation.GetMatrix());
		// The result points into a member and is read as four consecutive floats starting at x.
		return &quaternionOut.x;
	}

	const float *Camera::GetPosition()
	{
		// Row 3 of the pose matrix holds the translation.
		return orientation.GetMatrix().RowPointer(3);
	}

	void Camera::SetOrientationAsMatrix(const float *m)
	{
		orientation.Define(Matrix4x4(m));
	}

	void Camera::SetOrientationAsQuaternion(const float *q)
	{
		// Define takes the scalar part first, while the array carries it last.
		orientation.Define(q[3], q[0], q[1], q[2]);
	}

	void Camera::SetPosition(const float *position)
	{
		orientation.SetPosition(Vector3(position));
	}

	void Camera::SetPosition(float x, float y, float z)
	{
		orientation.SetPosition(Vector3(x, y, z));
	}

	void Camera::Move(const float *offset)
	{
		orientation.Move(Vector3(offset));
	}

	void Camera::LocalMove(const float *offset)
	{
		orientation.LocalMove(Vector3(offset));
	}

	void Camera::Rotate(float angle, const float *axis)
	{
		orientation.Rotate(angle, Vector3(axis));
	}

	void Camera::LocalRotate(const float *rotationVector)
	{
		orientation.LocalRotateByVector(Vector3(rotationVector));
	}

	void Camera::LocalRotate(float angle, const float *axis)
	{
		orientation.LocalRotate(angle, Vector3(axis));
	}

	bool Camera::Update(float)
	{
		return true;
	}

	float Camera::GetHorizontalFieldOfViewDegrees() const
	{
		return horizontalFieldOfView * kDegreesPerRadian;
	}

	float Camera::GetVerticalFieldOfViewDegrees() const
	{
		return verticalFieldOfView * kDegreesPerRadian;
	}

	const float *Camera::GetViewMatrix()
	{
		// The pose maps camera space to world space; the view matrix needs the opposite.
		return orientation.GetInverseMatrix();
	}

	void Camera::CompleteFieldsOfView(float aspect, float &h, float &v) const
	{
		h = horizontalFieldOfView;
		v = verticalFieldOfView;
		// An angle of 0 counts as unset and is derived through the half-angle tangents. With v at
		// 60 degrees and an aspect of 2, h is 2 * atan(0.577 * 2), about 98.2 degrees.
		if (aspect != 0.0f && v != 0.0f && h == 0.0f)
			h = 2.0f * std::atan(std::tan(v / 2.0f) * aspect);
		if (aspect != 0.0f && h != 0.0f && v == 0.0f)
			v = 2.0f * std::atan(std::tan(h / 2.0f) / aspect);
		// Limited only after the derivation, and the other angle is not worked out again, so a
		// limited pair no longer matches the aspect ratio.
		if (h > kMaxFieldOfView)
			h = kMaxFieldOfView;
		if (v > kMaxFieldOfView)
			v = kMaxFieldOfView;
		// Covers an aspect of 0, where nothing could be derived: the angle that is set serves for
		// both. If neither is set, both stay 0.
		if (h == 0.0f)
			h = v;
		if (v == 0.0f)
			v = h;
	}

	const float *Camera::MakeDepthReversedProjectionMatrix(float aspect)
	{
		float h, v;
		CompleteFieldsOfView(aspect, h, v);
		// A far distance of 0 tells the builder to use an infinite far plane.
		float farZ = cameraViewStruct.infiniteFarPlane ? 0.0f : cameraViewStruct.farZ;
		return crossplatform::MakeDepthReversedProjectionMatrix(h, v, cameraViewStruct.nearZ, farZ);
	}

	const float *Camera::MakeDepthForwardProjectionMatrix(float aspect)
	{
		float h, v;
		CompleteFieldsOfView(aspect, h, v);
		// infiniteFarPlane has no effect on forward depth; farZ is used as it stands.
		return crossplatform::MakeDepthForwardProjectionMatrix(h, v, cameraViewStruct.nearZ, cameraViewStruct.farZ);
	}

	const float *Camera::MakeProjectionMatrix(int, float aspect, bool reverseDepth)
	{
		return reverseDepth ? MakeDepthReversedProjectionMatrix(aspect) : MakeDepthForwardProjectionMatrix(aspect);
	}

	const float *Camera::MakeViewMatrix(int)
	{
		return GetViewMatrix();
	}

	void Camera::SetCameraViewStruct(const CameraViewStruct &viewStruct)
	{
		cameraViewStruct = viewStruct;
	}

	const CameraViewStruct &Camera::GetCameraViewStruct() const
	{
		return cameraViewStruct;
	}

	// The vertical angle starts at 60 degrees, so setting this one alone leaves both set and the
	// aspect ratio without effect. Set the vertical angle to 0 to have it derived from this one.
	void Camera::SetHorizontalFieldOfViewDegrees(float degrees)
	{
		horizontalFieldOfView = degrees * kRadiansPerDegree;
	}

	void Camera::SetVerticalFieldOfViewDegrees(float degrees)
	{
		verticalFieldOfView = degrees * kRadiansPerDegree;
	}

	void Camera::LookInDirection(const float *direction)
	{
		const float zUp[3] = {0.0f, 0.0f, 1.0f};
		LookInDirection(direction, zUp);
	}

	void Camera::LookInDirection(const float *direction, const float *up)
	{
		Vector3 d, side, camUp;
		// The pose's z axis becomes -d because the camera looks along negative z; the side vector
		// follows from the other two axes and is not passed on.
		MakeCameraAxes(d, side, camUp, direction, up);
		// Replaces the axes and keeps the position.
		orientation.DefineFromYZ(camUp, -d);
	}

	vec3 Camera::ScreenPositionToDirection(float x, float y, float aspect)
	{
		// Copied into a local because the builder's storage is overwritten by its next call.
		Matrix4x4 proj(MakeDepthReversedProjectionMatrix(aspect));
		Matrix4x4 view(GetViewMatrix());
		Matrix4x4 invViewProj;
		MakeInvViewProjMatrix(invViewProj, view, proj);
		// The screen point on the near plane (depth 1); screen y grows downwards.
		Vector3 clip(2.0f * x - 1.0f, 1.0f - 2.0f * y, 1.0f);
		Vector3 r;
		math::TransposeMultiply4(r, invViewProj, clip);
		// Normalising removes the scale left by the inverse projection, so just the direction
		// remains.
		r.Normalise();
		return vec3(r.x, r.y, r.z);
	}
}

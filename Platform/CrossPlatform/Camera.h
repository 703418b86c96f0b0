#pragma once
// The system's camera: an Orientation that places it in the world, the view
// settings renderers read from it, and its fields of view, from which it
// builds its view and projection matrices. A horizontal field of view of 0
// means "derive it from the vertical one and the aspect ratio".
#include "Geometry/Orientation.h"
#include "Platform/CrossPlatform/CameraInterface.h"
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

namespace vanto::crossplatform
{
	class Camera : public OrientationInterface, public CameraInterface
	{
	public:
		// Looks at the horizon of the z-up world.
		Camera();
		~Camera() = default;

		// OrientationOutputInterface
		const float *GetOrientationMatrix() override;
		const float *GetOrientationAsQuaternion() override;
		const float *GetPosition() override;
		// OrientationInterface
		void SetOrientationAsMatrix(const float *m) override;
		void SetOrientationAsQuaternion(const float *q) override;
		void SetPosition(const float *position) override;
		void SetPosition(float x, float y, float z) override;
		void Move(const float *offset) override;
		void LocalMove(const float *offset) override;
		void Rotate(float angle, const float *axis) override;
		// Camera
		virtual void LocalRotate(const float *rotationVector);
		virtual void LocalRotate(float angle, const float *axis);
		virtual bool Update(float timeStep);

		// CameraOutputInterface
		float GetHorizontalFieldOfViewDegrees() const override;
		float GetVerticalFieldOfViewDegrees() const override;
		const float *GetViewMatrix() override;
		const float *MakeDepthReversedProjectionMatrix(float aspect) override;
		const float *MakeDepthForwardProjectionMatrix(float aspect) override;
		const float *MakeProjectionMatrix(int unused, float aspect, bool reverseDepth) override;
		const float *MakeViewMatrix(int unused) override;
		void SetCameraViewStruct(const CameraViewStruct &viewStruct) override;
		const CameraViewStruct &GetCameraViewStruct() const override;
		// CameraInterface
		void SetHorizontalFieldOfViewDegrees(float degrees) override;
		void SetVerticalFieldOfViewDegrees(float degrees) override;
		void LookInDirection(const float *direction) override;
		void LookInDirection(const float *direction, const float *up) override;

		math::Orientation &GetOrientation() { return orientation; }
		const math::Orientation &GetOrientation() const { return orientation; }
		// Unit world direction through a screen point; x and y are fractions of
		// the screen from its left and top edges.
		vec3 ScreenPositionToDirection(float x, float y, float aspect);

		float GetHorizontalFieldOfView() const { return horizontalFieldOfView; }
		float GetVerticalFieldOfView() const { return verticalFieldOfView; }

		// Angular rates of the mouse camera (radians per update), kept per camera.
		float yawRate = 0.0f;
		float pitchRate = 0.0f;

	private:
		// The fields of view completed from each other and the aspect ratio, limited to 160 degrees.
		void CompleteFieldsOfView(float aspect, float &h, float &v) const;

		CameraViewStruct cameraViewStruct;
		float horizontalFieldOfView = 0.0f;
		float verticalFieldOfView = 1.0471976f;
		math::Orientation orientation;
		math::Quaternion quaternionOut;
	};
}

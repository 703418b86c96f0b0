#pragma once
// The interfaces through which renderers and hosts see a camera, and the view
// settings a renderer reads from it. The interfaces hold no data and are
// never deleted through: their destructors are protected and not virtual.
namespace vanto::crossplatform
{
	struct CameraViewStruct
	{
		float exposure = 1.0f;
		float gamma = 0.44f;
		// 1: the renderer asks for the reverse-depth projection; any other value: forward depth.
		int projection = 1;
		float nearZ = 1.0f;
		float farZ = 300000.0f;
		// The reverse-depth projection uses an infinite far plane.
		bool infiniteFarPlane = false;
	};

	class OrientationOutputInterface
	{
	public:
		virtual const float *GetOrientationMatrix() = 0;
		// (x, y, z, s); valid until the next call.
		virtual const float *GetOrientationAsQuaternion() = 0;
		virtual const float *GetPosition() = 0;

	protected:
		~OrientationOutputInterface() = default;
	};

	class OrientationInterface : public OrientationOutputInterface
	{
	public:
		virtual void SetOrientationAsMatrix(const float *m) = 0;
		// (x, y, z, s)
		virtual void SetOrientationAsQuaternion(const float *q) = 0;
		virtual void SetPosition(const float *position) = 0;
		virtual void SetPosition(float x, float y, float z) = 0;
		// World-space offset.
		virtual void Move(const float *offset) = 0;
		// Offset in the camera's own axes.
		virtual void LocalMove(const float *offset) = 0;
		// About a world axis, radians.
		virtual void Rotate(float angle, const float *axis) = 0;

	protected:
		~OrientationInterface() = default;
	};

	class CameraOutputInterface
	{
	public:
		virtual float GetHorizontalFieldOfViewDegrees() const = 0;
		virtual float GetVerticalFieldOfViewDegrees() const = 0;
		virtual const float *GetViewMatrix() = 0;
		// aspect = width / height. The result lives in the projection builders'
		// storage and is overwritten by their next call.
		virtual const float *MakeDepthReversedProjectionMatrix(float aspect) = 0;
		virtual const float *MakeDepthForwardProjectionMatrix(float aspect) = 0;
		virtual const float *MakeProjectionMatrix(int unused, float aspect, bool reverseDepth) = 0;
		virtual const float *MakeViewMatrix(int unused) = 0;
		virtual void SetCameraViewStruct(const CameraViewStruct &viewStruct) = 0;
		virtual const CameraViewStruct &GetCameraViewStruct() const = 0;

	protected:
		~CameraOutputInterface() = default;
	};

	class CameraInterface : public CameraOutputInterface
	{
	public:
		virtual void SetHorizontalFieldOfViewDegrees(float degrees) = 0;
		virtual void SetVerticalFieldOfViewDegrees(float degrees) = 0;
		// With the world's z as up.
		virtual void LookInDirection(const float *direction) = 0;
		virtual void LookInDirection(const float *direction, const float *up) = 0;

	protected:
		~CameraInterface() = default;
	};
}

#include "Platform/CrossPlatform/MouseCamera.h"
#include "Platform/CrossPlatform/Camera.h"

#include <algorithm>
#include <cmath>

namespace vanto::crossplatform
{
	using math::Vector3;

	namespace
	{
		// Rotates by the length of the axis vector about its direction, so a
		// negative rate turns the other way and a zero one does nothing.
		void RotateByVector(Camera &camera, Vector3 axis)
		{
			float angle = axis.Magnitude();
			axis.Normalise();
			camera.Rotate(angle, axis);
		}
	}

	void UpdateMouseCamera(Camera &camera, float timeStep, float speed, vec3 &velocity, MouseCameraInput &input,
						   float maxHeight)
	{
		const float *p = camera.GetPosition();
		Vector3 pos(p[0], p[1], p[2]);
		float retain = 1.0f / (1.0f + 10000.0f * timeStep);
		float blend = 1.0f - retain;
		velocity = velocity * retain + vec3(input.forwardBack, input.rightLeft, input.upDown) * (speed * blend);

		const math::Orientation &orientation = camera.GetOrientation();
		Vector3 tx = orientation.Tx();
		Vector3 tz = orientation.Tz();
		pos -= tz * (velocity.x * timeStep);
		pos += tx * (velocity.y * timeStep);
		pos.z += velocity.z * timeStep;
		if (pos.z > maxHeight)
			pos.z = maxHeight;
		camera.SetPosition(pos);

		int dx = input.mouseX - input.lastMouseX;
		int dy = input.mouseY - input.lastMouseY;
		float mx = 0.0f, my = 0.0f;
		if (input.mouseButtons & 5)
		{
			mx = float(dx) / 750.0f;
			my = float(dy) / 750.0f;
		}
		input.lastMouseX = input.mouseX;
		input.lastMouseY = input.mouseY;

		camera.yawRate = camera.yawRate * retain + mx * blend;
		camera.pitchRate = camera.pitchRate * retain + my * blend;

		RotateByVector(camera, Vector3(0.0f, 0.0f, -1.0f) * camera.yawRate);
		RotateByVector(camera, orientation.Tx() * -camera.pitchRate);

		// Halve the tilt of the x axis out of the horizontal. Rounding can put
		// |Tx.z| a little above 1, where asin would give NaN.
		float roll = std::asin(std::clamp(orientation.Tx().z, -1.0f, 1.0f));
		Vector3 axis = orientation.Tz();
		axis.Normalise();
		camera.Rotate(-0.5f * roll, axis);
	}
}

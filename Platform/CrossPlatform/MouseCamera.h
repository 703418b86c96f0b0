#pragma once
// Mouse-and-keyboard flying camera.
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

namespace vanto::crossplatform
{
	class Camera;

	struct MouseCameraInput
	{
		int mouseX = 0;
		int mouseY = 0;
		int lastMouseX = 0;
		int lastMouseY = 0;
		int mouseButtons = 0;
		// Requested motion, typically −1, 0 or 1 each.
		float forwardBack = 0.0f;
		float rightLeft = 0.0f;
		float upDown = 0.0f;
	};

	// Moves the camera by the smoothed velocity (forward, right, world up), keeps
	// it below maxHeight, and turns it by the mouse motion while button 0 or 2 is
	// held. The angular rates are the camera's own and are angles per call, so
	// turning does not scale with the time step. The caller keeps velocity.
	void UpdateMouseCamera(Camera &camera, float timeStep, float speed, vec3 &velocity, MouseCameraInput &input,
						   float maxHeight);
}

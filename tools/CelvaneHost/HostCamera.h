#pragma once
// The host's camera, in the engine's conventions: row vectors (clip = (x, y,
// z, 1) · P), world x east, y north, z up in metres, view space looking
// along -z, and reverse depth with an infinite far plane (1 at near, 0 at
// infinity). Matrices are 16 floats, row-major.
#include <array>

namespace vanto::host
{
	using Matrix = std::array<float, 16>;

	// A camera at height metres above the origin, turned azimuthRadians
	// clockwise from north and tilted elevationRadians up from the horizon.
	Matrix MakeHostViewMatrix(float heightMetres, float azimuthRadians, float elevationRadians);
	Matrix MakeHostProjection(float verticalFovRadians, float aspect, float nearMetres);
	// The host's camera, framesLeft frames before it comes to rest: 200 m
	// up, 10 degrees above the horizon, turning a little each frame towards
	// the west-south-west, where the last frame of every time of day looks.
	Matrix MakeTurningViewMatrix(int framesLeft);
}

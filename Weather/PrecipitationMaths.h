#pragma once
// The per-view arithmetic of rain and snow, apart from any device: how the
// fall speed and velocity follow the settings, how a view smooths its amount
// and time step over frames, and where its particle box lies this frame and
// the last. The particle box is 2 x radius on each side around the camera;
// the vertex shader wraps each particle into it from these offsets.
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

#include <cstdint>

namespace vanto::clouds
{
	// Option bits of the precipitation renderer.
	enum PrecipitationOptionBits : int
	{
		// Start the previous offset from the previous camera lowered by a
		// thousandth of the fall speed, instead of adding the fall offset.
		kPrecipitationOffsetFromCamera = 1,
		// Drive precipitation with the keyframer's game time.
		kPrecipitationGameTime = 2,
		// Freeze: fall offset, phase and smoothed displacement stop.
		kPrecipitationFreeze = 4
	};

	// One view's smoothed state, kept while the view goes on being rendered.
	struct PrecipitationViewStore
	{
		bool initialised = false;
		crossplatform::mat4 previousWorldViewProj;
		crossplatform::mat4 previousView;
		double previousCameraPosition[3] = {0.0, 0.0, 0.0};
		crossplatform::vec3 fallOffset;			  // within [0, radius) per component
		crossplatform::vec3 smoothedDisplacement; // smoothed particle movement per frame
		float intensity = 0.0f;					  // smoothed amount
		double lastTime = 0.0;					  // time of the last drawn render (s); 0: never
		float timeStep = 0.0f;					  // smoothed time step
		float phasePrevious = 0.0f;				  // the phase a frame before, on the same whole turn
		float phase = 0.0f;						  // of the waver, within [0, 1)
		int32_t lastFrame = 0;
	};

	// Blend of the two fall speeds by the share of snow.
	float FallSpeed(float rainFallSpeed, float snowFallSpeed, float rainToSnow);
	// (sideways wind share, -fallSpeed, 0); directions in radians from north (+y) towards east (+x).
	crossplatform::vec4 FallVelocity(float windEffect, float windSpeed, float windDirection, float fallSpeed);
	// A step's size, at most one second.
	float ClampPrecipitationTimeStep(float timeStep);
	// Particles drawn for a smoothed amount: truncated, within [0, maxParticles].
	int PrecipitationParticleCount(int maxParticles, float intensity);

	// Advances the view's smoothed time step and amount (each keeps 2/3 of its
	// old value) and returns this frame's time step, 0 on the first drawn frame.
	float SmoothPrecipitationView(PrecipitationViewStore &store, double time, float intensity);

	// Where the particle box lay for the view's previous render ([0]) and
	// where it lies now ([1]), in metres; [1] is within [-radius, radius).
	struct ParticleOffsets
	{
		crossplatform::vec3 offset0;
		crossplatform::vec3 offset1;
	};

	// Moves the fall offset and phase on by this frame (unless frozen), finds
	// both offsets with the box wrap, limits their difference to 0.1 m and
	// smooths it into the store's displacement. dt is the frame's time step
	// from SmoothPrecipitationView; the fall offset moves by the smoothed one.
	ParticleOffsets AdvanceParticleOffsets(PrecipitationViewStore &store, const double cameraPosition[3], float fallSpeed, float radius,
										   float dt, float phaseDivisor, int options);
}

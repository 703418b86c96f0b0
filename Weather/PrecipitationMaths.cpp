#include "Weather/PrecipitationMaths.h"

#include <algorithm>
#include <cmath>

namespace vanto::clouds
{
	using crossplatform::vec3;
	using crossplatform::vec4;

	namespace
	{
		// Camera displacement of the particles in a frame is at most this, so a
		// camera cut does not smear every particle across the view.
		constexpr double kMaxParticleJumpMetres = 0.1;
	}

	float FallSpeed(float rainFallSpeed, float snowFallSpeed, float rainToSnow)
	{
		return rainFallSpeed * (1.0f - rainToSnow) + snowFallSpeed * rainToSnow;
	}

	vec4 FallVelocity(float windEffect, float windSpeed, float windDirection, float fallSpeed)
	{
		return vec4(windEffect * windSpeed * std::sin(windDirection), windEffect * windSpeed * std::cos(windDirection), -fallSpeed, 0.0f);
	}

	float ClampPrecipitationTimeStep(float timeStep)
	{
		return std::min(std::fabs(timeStep), 1.0f);
	}

	int PrecipitationParticleCount(int maxParticles, float intensity)
	{
		const double n = std::trunc(double(maxParticles) * double(intensity));
		if (!(n > 0.0))
			return 0;
		return int(std::min(n, double(std::max(maxParticles, 0))));
	}

	float SmoothPrecipitationView(PrecipitationViewStore &store, double time, float intensity)
	{
		const float dt = store.lastTime != 0.0 ? float(time - store.lastTime) : 0.0f;
		const float k = 1.0f / (1.0f + 0.5f);
		store.timeStep = k * store.timeStep + (1.0f - k) * dt;
		store.intensity = k * store.intensity + (1.0f - k) * intensity;
		return dt;
	}

	ParticleOffsets AdvanceParticleOffsets(PrecipitationViewStore &store, const double cameraPosition[3], float fallSpeed, float radius,
										   float dt, float phaseDivisor, int options)
	{
		const bool frozen = (options & kPrecipitationFreeze) != 0;
		double o0[3], o1[3];
		for (int i = 0; i < 3; i++)
			o0[i] = store.previousCameraPosition[i];
		if (options & kPrecipitationOffsetFromCamera)
			o0[2] -= 0.001 * double(fallSpeed);
		else
			for (int i = 0; i < 3; i++)
				o0[i] += double(store.fallOffset[i]);
		if (!frozen)
		{
			store.fallOffset.z += store.timeStep * fallSpeed;
			store.phasePrevious = store.phase;
			store.phase += fallSpeed / 6.0f * dt / phaseDivisor;
			// The waver repeats with each whole phase: kept within [0, 1) it stays
			// fine after weeks of snow, where a float's step outgrows a frame's.
			const float whole = std::floor(store.phase);
			store.phase -= whole;
			store.phasePrevious -= whole;
		}
		for (int i = 0; i < 3; i++)
			o1[i] = cameraPosition[i] + double(store.fallOffset[i]);
		// A box without size has no particles to place.
		if (!(radius > 0.0f))
		{
			store.fallOffset = vec3();
			return {};
		}
		for (int i = 0; i < 3; i++)
			store.fallOffset[i] -= radius * std::floor(store.fallOffset[i] / radius);

		// In units of the box, move both by the whole boxes that bring offset1 into [0, 1).
		const double r = double(radius);
		ParticleOffsets out;
		double diff[3], length2 = 0.0;
		for (int i = 0; i < 3; i++)
		{
			const double u0 = o0[i] * 0.5 / r + 0.5, u1 = o1[i] * 0.5 / r + 0.5;
			const double n = std::floor(u1);
			o0[i] = (u0 - n - 0.5) * 2.0 * r;
			o1[i] = (u1 - n - 0.5) * 2.0 * r;
			diff[i] = o1[i] - o0[i];
			length2 += diff[i] * diff[i];
		}
		if (length2 > kMaxParticleJumpMetres * kMaxParticleJumpMetres)
		{
			const double s = kMaxParticleJumpMetres / std::sqrt(length2);
			for (int i = 0; i < 3; i++)
			{
				diff[i] *= s;
				o0[i] = o1[i] - diff[i];
			}
		}
		if (!frozen)
			for (int i = 0; i < 3; i++)
				store.smoothedDisplacement[i] = 0.8f * store.smoothedDisplacement[i] + 0.2f * float(diff[i]);
		store.smoothedDisplacement.x *= 0.75f;
		store.smoothedDisplacement.y *= 0.75f;
		out.offset0 = vec3(float(o0[0]), float(o0[1]), float(o0[2]));
		out.offset1 = vec3(float(o1[0]), float(o1[1]), float(o1[2]));
		return out;
	}
}

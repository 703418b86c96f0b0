#pragma once
// The sun and moon of one moment worked out ahead on a worker of the shared
// pool, for a frame that will need them: the sky keyframer asks for the
// moment of the ring record that its next subdivision step fills, and for
// the keyframes that record is made from, so the frames that make it find
// them made. A lookup answers only for exactly the moment and place asked
// for, and only once the worker is done; otherwise the caller works them out
// itself, with the same functions, so results never depend on the worker.
#include "Sky/Float4.h"

#include <atomic>
#include <memory>

namespace vanto::sky
{
	class EphemerisAhead
	{
	public:
		// The azimuths and elevations of both bodies, as the ephemeris gives them.
		struct Angles
		{
			float sunAzimuth = 0.0f, sunElevation = 0.0f;
			float moonAzimuth = 0.0f, moonElevation = 0.0f;
		};

		// Starts the work unless this moment and place is already asked for; true when it started it.
		bool Request(double dayNumber, float latitude, float longitude);
		// True while the worker is not done with the last moment asked for.
		bool IsPending() const;
		// Never wait: true with the result when the worker has made it for this moment and place.
		bool FindSun(double dayNumber, float latitude, float longitude, float4 &direction) const;
		bool FindMoon(double dayNumber, float latitude, float longitude, float4 &direction) const;
		bool FindAngles(double dayNumber, float latitude, float longitude, Angles &angles) const;

	private:
		// Held by the worker too, so it outlives an owner that goes first.
		struct Moment
		{
			double dayNumber = 0.0;
			float latitude = 0.0f, longitude = 0.0f;
			Angles angles;
			float4 sun, moon;
			std::atomic<bool> ready{false};

			bool Is(double d, float lat, float lon) const { return d == dayNumber && lat == latitude && lon == longitude; }
		};
		const Moment *Ready(double dayNumber, float latitude, float longitude) const;

		std::shared_ptr<Moment> moment;
	};
}

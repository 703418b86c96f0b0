#pragma once
// The sun and moon directions of one moment worked out ahead on a worker of
// the shared pool, for a frame that will need them: the sky keyframer asks
// for the moment of the ring record that its next subdivision step fills, so
// the step finds them made. A lookup answers only for exactly the moment and
// place asked for, and only once the worker is done; otherwise the caller
// works them out itself, with the same functions, so results never depend
// on the worker.
#include "Sky/Float4.h"

#include <atomic>
#include <memory>

namespace vanto::sky
{
	class EphemerisAhead
	{
	public:
		// Starts the work unless this moment and place is already asked for.
		void Request(double dayNumber, float latitude, float longitude);
		// Never waits: true with the direction when the worker has made it for this moment and place.
		bool FindSun(double dayNumber, float latitude, float longitude, float4 &direction) const;
		bool FindMoon(double dayNumber, float latitude, float longitude, float4 &direction) const;

	private:
		// Held by the worker too, so it outlives an owner that goes first.
		struct Moment
		{
			double dayNumber = 0.0;
			float latitude = 0.0f, longitude = 0.0f;
			float4 sun, moon;
			std::atomic<bool> ready{false};

			bool Is(double d, float lat, float lon) const { return d == dayNumber && lat == latitude && lon == longitude; }
		};
		const Moment *Ready(double dayNumber, float latitude, float longitude) const;

		std::shared_ptr<Moment> moment;
	};
}

/*
 * Hands one moment's sun and moon to a pool worker and lets the owner poll for them without
 * blocking. Request publishes a new Moment, the worker fills it and raises its ready flag, and the
 * lookups go through Ready, which checks that flag before any result is read. The moment pointer
 * itself has no lock, so Request and the lookups must not run at the same time.
 */
#include "Sky/EphemerisAhead.h"

#include "Base/ThreadPool.h"
#include "Sky/Ephemeris.h"

namespace vanto::sky
{
	bool EphemerisAhead::Request(double dayNumber, float latitude, float longitude)
	{
		// Also false while the worker is still busy. A NaN argument never matches, so it starts
		// new work each time.
		if (moment && moment->Is(dayNumber, latitude, longitude))
			return false;
		// A fresh Moment each time, because an earlier worker may still be writing to the old one.
		auto m = std::make_shared<Moment>();
		m->dayNumber = dayNumber;
		m->latitude = latitude;
		m->longitude = longitude;
		moment = m;
		base::ThreadPool::Shared().Submit([m] {
			// The ephemeris holds no state: any instance gives what the model's own gives.
			const Ephemeris ephemeris;
			Angles &a = m->angles;
			ephemeris.GetSunAzimuthElevation(a.sunAzimuth, a.sunElevation, m->dayNumber, m->latitude, m->longitude);
			ephemeris.GetMoonAzimuthElevation(a.moonAzimuth, a.moonElevation, m->dayNumber, m->latitude, m->longitude);
			// As SunDirectionAt and MoonDirectionAt make them.
			m->sun = DirectionFromAzimuthElevation(a.sunAzimuth, a.sunElevation);
			m->moon = DirectionFromAzimuthElevation(a.moonAzimuth, a.moonElevation);
			// Must stay last: the release store makes the results above visible to a thread that
			// reads true with acquire.
			m->ready.store(true, std::memory_order_release);
		});
		return true;
	}

	bool EphemerisAhead::IsPending() const
	{
		return moment && !moment->ready.load(std::memory_order_acquire);
	}

	// The pointer is good only until the next Request, which may drop the last reference.
	const EphemerisAhead::Moment *EphemerisAhead::Ready(double dayNumber, float latitude, float longitude) const
	{
		if (!moment || !moment->Is(dayNumber, latitude, longitude) || !moment->ready.load(std::memory_order_acquire))
			return nullptr;
		return moment.get();
	}

	bool EphemerisAhead::FindSun(double dayNumber, float latitude, float longitude, float4 &direction) const
	{
		const Moment *m = Ready(dayNumber, latitude, longitude);
		// On a miss the caller's direction is left as it was.
		if (m)
			direction = m->sun;
		return m != nullptr;
	}

	bool EphemerisAhead::FindMoon(double dayNumber, float latitude, float longitude, float4 &direction) const
	{
		const Moment *m = Ready(dayNumber, latitude, longitude);
		if (m)
			direction = m->moon;
		return m != nullptr;
	}

	bool EphemerisAhead::FindAngles(double dayNumber, float latitude, float longitude, Angles &angles) const
	{
		const Moment *m = Ready(dayNumber, latitude, longitude);
		if (m)
			angles = m->angles;
		return m != nullptr;
	}
}

#pragma once
// Positions of the sun and moon, sunrise and sunset, and the sidereal angle,
// from a day number (days since 1 January 2000, 00:00 UT) and an observer's
// latitude and longitude (radians, north and east positive).
//
// Azimuth runs from north through east, elevation up from the horizon, both
// in radians. The orbital formulas count days from 2000 January 0.0, so the
// sun and moon use d = day number + 1.
#include "Math/Matrix4x4.h"
#include "Sky/Float4.h"

namespace vanto::sky
{
	// Greenwich mean sidereal angle in degrees, [0, 360), for an orbital day count.
	double GreenwichSiderealDegrees(double dayCount);
	// Local sidereal angle in degrees, (-180, 180].
	double LocalSiderealDegrees(double dayCount, double longitudeDegrees);
	// Equatorial (declination, right ascension in radians) to horizontal coordinates.
	void EquatorialToHorizontal(double dayCount, double declination, double rightAscension, float &azimuth,
								float &elevation, float latitude, float longitude);
	// Unit direction (x east, y north, z up) of an azimuth and elevation; w is 0.
	float4 DirectionFromAzimuthElevation(float azimuth, float elevation);

	class EphemerisInterface;
	// Unit directions (w 0) to the sun and to the moon at a moment and place.
	float4 SunDirectionAt(const EphemerisInterface &ephemeris, double dayNumber, float latitude, float longitude);
	float4 MoonDirectionAt(const EphemerisInterface &ephemeris, double dayNumber, float latitude, float longitude);

	class EphemerisInterface
	{
	public:
		virtual ~EphemerisInterface() = default;
		// Rotation of the celestial sphere (star directions) into the
		// observer's horizontal frame at the given moment and place.
		virtual math::Matrix4x4 GetSkyRotationMatrix(double dayNumber, float latitude, float longitude) const = 0;
		virtual void GetSunAzimuthElevation(float &azimuth, float &elevation, double dayNumber, float latitude,
											float longitude) const = 0;
		virtual void GetMoonAzimuthElevation(float &azimuth, float &elevation, double dayNumber, float latitude,
											 float longitude) const = 0;
		virtual double GetSunriseDayNumber(double dayNumber, float latitude, float longitude) const = 0;
		virtual double GetSunsetDayNumber(double dayNumber, float latitude, float longitude) const = 0;
	};

	// Paul Schlyter's orbital elements for the sun and moon (no lunar
	// perturbations, no parallax) and the sunrise equation.
	class Ephemeris : public EphemerisInterface
	{
	public:
		math::Matrix4x4 GetSkyRotationMatrix(double dayNumber, float latitude, float longitude) const override;
		void GetSunAzimuthElevation(float &azimuth, float &elevation, double dayNumber, float latitude,
									float longitude) const override;
		void GetMoonAzimuthElevation(float &azimuth, float &elevation, double dayNumber, float latitude,
									 float longitude) const override;
		// Day numbers of the day's sunrise and sunset in UT, rounded to
		// single precision. Where the sun does not cross the horizon that day
		// both fall on the solar transit under polar night, and half a day
		// either side of it under polar day.
		double GetSunriseDayNumber(double dayNumber, float latitude, float longitude) const override;
		double GetSunsetDayNumber(double dayNumber, float latitude, float longitude) const override;

	private:
		double SunriseOrSunset(double dayNumber, float latitude, float longitude, double sign) const;
	};
}

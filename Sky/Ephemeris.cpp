/*
 * Turns a moment and a place into sky positions through a chain of frames. The sun and moon
 * methods evaluate orbital elements for the day, find the place on the ellipse, and pass an
 * ecliptic vector through EclipticToEquatorial and then EquatorialToHorizontal. The sky matrix
 * shares LocalSiderealDegrees with that last step, while sunrise and sunset come from a separate
 * series. Orbital and sidereal angles are in degrees but latitude and longitude are in radians, so
 * each crossing needs its conversion. Nothing is kept between calls.
 */
#include "Sky/Ephemeris.h"
#include "Math/Constants.h"
#include "Sky/Angles.h"
#include "Sky/Calendar.h"

#include <algorithm>
#include <cmath>

namespace vanto::sky
{
	namespace
	{
		// Equals 180 / kEphemerisPi rather than the fully precise value, so it agrees with
		// RadiansToDegrees.
		constexpr double kDegreesPerRadian = 57.29577951289617;
		constexpr double kEphemerisPi = 3.1415926536;
		constexpr double kEphemerisTwoPi = 6.2831853072;

		double RadiansToDegrees(double radians)
		{
			return radians * 180.0 / kEphemerisPi;
		}

		// Ecliptic to equatorial: rotate about x by the obliquity, then convert
		// to right ascension and declination (radians).
		void EclipticToEquatorial(double x, double y, double z, double dayCount, double &declination,
								  double &rightAscension)
		{
			const double obliquity = 23.4393 - 3.563e-7 * dayCount;
			const double ye = y * CosDegrees(obliquity) - z * SinDegrees(obliquity);
			const double ze = y * SinDegrees(obliquity) + z * CosDegrees(obliquity);
			rightAscension = std::atan2(ye, x);
			// asin takes ze as it is, so (x, y, z) has to be a unit vector.
			declination = std::asin(ze);
		}
	}

	double GreenwichSiderealDegrees(double dayCount)
	{
		const double days = dayCount - 2.0;
		const double T = days / 36525.0;
		// One day adds about 360.9856 degrees, a full turn and a little more. A dayCount of 2
		// makes days and T zero and gives 280.46061837.
		return WrapDegrees(280.46061837 + 360.98564736629 * days + 0.000387933 * T * T - T * T * T / 38710000.0);
	}

	double LocalSiderealDegrees(double dayCount, double longitudeDegrees)
	{
		// For dayCount 2 at longitude 0 this is 280.46 + 180 = 460.46, wrapped to 100.46 degrees.
		return WrapDegreesSigned(GreenwichSiderealDegrees(dayCount) + 180.0 + longitudeDegrees);
	}

	void EquatorialToHorizontal(double dayCount, double declination, double rightAscension, float &azimuth,
								float &elevation, float latitude, float longitude)
	{
		const double lst = LocalSiderealDegrees(dayCount, longitude * kDegreesPerRadian);
		// Left unwrapped, since only its sine and cosine are used.
		const double hourAngle = lst - rightAscension * 180.0 / kEphemerisPi;
		const double x = CosDegrees(hourAngle) * std::cos(declination);
		const double y = SinDegrees(hourAngle) * std::cos(declination);
		const double z = std::sin(declination);
		// Tilts the equatorial axes about y by 90 degrees less the latitude, after which xh points
		// south, y west and zh up. At the north pole zh equals z, so the elevation is the
		// declination.
		const double xh = x * std::sin(latitude) - z * std::cos(latitude);
		const double zh = x * std::cos(latitude) + z * std::sin(latitude);
		elevation = float(std::asin(zh));
		// Turned by pi so that azimuth counts from north: (0, 2 pi].
		azimuth = float(std::atan2(y, xh)) + math::kPiF;
	}

	float4 DirectionFromAzimuthElevation(float azimuth, float elevation)
	{
		const float cosElevation = std::cos(elevation);
		return {std::sin(azimuth) * cosElevation, std::cos(azimuth) * cosElevation, std::sin(elevation), 0.0f};
	}

	float4 SunDirectionAt(const EphemerisInterface &ephemeris, double dayNumber, float latitude, float longitude)
	{
		float azimuth = 0.0f, elevation = 0.0f;
		ephemeris.GetSunAzimuthElevation(azimuth, elevation, dayNumber, latitude, longitude);
		return DirectionFromAzimuthElevation(azimuth, elevation);
	}

	float4 MoonDirectionAt(const EphemerisInterface &ephemeris, double dayNumber, float latitude, float longitude)
	{
		float azimuth = 0.0f, elevation = 0.0f;
		ephemeris.GetMoonAzimuthElevation(azimuth, elevation, dayNumber, latitude, longitude);
		return DirectionFromAzimuthElevation(azimuth, elevation);
	}

	math::Matrix4x4 Ephemeris::GetSkyRotationMatrix(double dayNumber, float latitude, float longitude) const
	{
		// The sidereal angle here uses the day number itself, not the orbital count.
		const double x = DayNumber(2000, 0, 0) + dayNumber;
		const double A = LocalSiderealDegrees(x, longitude * kDegreesPerRadian);
		const float s = float(SinDegrees(A)), c = float(CosDegrees(A));
		// Taking directions as row vectors, an equatorial star of right ascension r goes to (sin(r
		// - A), -cos(r - A), 0), ready for the tilt.
		const math::Matrix4x4 sidereal(-s, -c, 0.0f, 0.0f,
									   c, -s, 0.0f, 0.0f,
									   0.0f, 0.0f, 1.0f, 0.0f,
									   0.0f, 0.0f, 0.0f, 1.0f);
		const float sinLat = std::sin(latitude), cosLat = std::cos(latitude);
		// The third row is where the celestial pole goes: due north, at an elevation equal to the
		// latitude. The tilt must follow the sidereal turn, which is about the pole's own axis.
		const math::Matrix4x4 tilt(1.0f, 0.0f, 0.0f, 0.0f,
								   0.0f, sinLat, -cosLat, 0.0f,
								   0.0f, cosLat, sinLat, 0.0f,
								   0.0f, 0.0f, 0.0f, 1.0f);
		math::Matrix4x4 result;
		math::Multiply4x4(result, sidereal, tilt);
		return result;
	}

	void Ephemeris::GetSunAzimuthElevation(float &azimuth, float &elevation, double dayNumber, float latitude,
										   float longitude) const
	{
		const double d = DayNumber(2000, 0, 0) + dayNumber + 1.0;
		// Argument of perihelion, eccentricity and mean anomaly (mean distance 1).
		const double w = WrapDegrees(282.9404 + 4.70935e-5 * d);
		const double e = 0.016709 - 1.151e-9 * d;
		const double M = WrapDegrees(356.0470 + 0.9856002585 * d);
		// Kepler's equation solved by approximation, in degrees. The sun's small eccentricity
		// makes one pass enough: M = 90 gives about 90 + 0.957. The moon's larger one gets a
		// further step below.
		const double E = M + kDegreesPerRadian * e * SinDegrees(M) * (1.0 + e * CosDegrees(M));
		// Position in the orbit's plane with the focus at the origin and x toward perihelion, so
		// atan2 gives the true anomaly.
		const double xv = CosDegrees(E) - e;
		const double yv = std::sqrt(1.0 - e * e) * SinDegrees(E);
		const double v = RadiansToDegrees(WrapRadians(std::atan2(yv, xv)));
		const double longitudeOfSun = v + w;
		double declination, rightAscension;
		// The sun's path defines the ecliptic, hence z = 0.
		EclipticToEquatorial(CosDegrees(longitudeOfSun), SinDegrees(longitudeOfSun), 0.0, d, declination,
							 rightAscension);
		EquatorialToHorizontal(d, declination, rightAscension, azimuth, elevation, latitude, longitude);
	}

	void Ephemeris::GetMoonAzimuthElevation(float &azimuth, float &elevation, double dayNumber, float latitude,
											float longitude) const
	{
		const double d = DayNumber(2000, 0, 0) + dayNumber + 1.0;
		// Ascending node, inclination, argument of perigee, mean anomaly,
		// mean distance (earth radii) and eccentricity.
		const double N = WrapDegrees(125.1228 - 0.0529538083 * d);
		const double i = 5.1454;
		const double w = WrapDegrees(318.0634 + 0.1643573223 * d);
		const double M = WrapDegrees(115.3654 + 13.0649929509 * d);
		const double a = 60.2666;
		const double e = 0.0549;
		// Eccentric anomaly: the first approximation and one Newton step.
		const double E0 = M + kDegreesPerRadian * e * SinDegrees(M) * (1.0 + e * CosDegrees(M));
		// The residual and e are scaled to degrees to match E0. For M = 90, E0 is 93.1455 and the
		// step brings it to 93.1408.
		const double E = E0 - (E0 - kDegreesPerRadian * e * SinDegrees(E0) - M) / (1.0 - e * CosDegrees(E0));
		const double xv = a * (CosDegrees(E) - e);
		// 0.99698599 is 1 - e * e for e = 0.0549, so the two must change together. The distance a
		// scales xv and yv alike and cancels in the atan2, leaving the direction unaffected.
		const double yv = a * std::sqrt(0.99698599) * SinDegrees(E);
		const double v = RadiansToDegrees(WrapRadians(std::atan2(yv, xv)));
		const double u = v + w;
		// Turns by u within the orbit, tilts by i about the line of nodes, then turns by N about
		// the ecliptic pole. The result has unit length.
		const double xh = CosDegrees(N) * CosDegrees(u) - SinDegrees(N) * SinDegrees(u) * CosDegrees(i);
		const double yh = SinDegrees(N) * CosDegrees(u) + CosDegrees(N) * SinDegrees(u) * CosDegrees(i);
		const double zh = SinDegrees(u) * SinDegrees(i);
		const double eclipticLongitude = WrapRadians(std::atan2(yh, xh));
		const double eclipticLatitude = std::atan2(zh, std::sqrt(xh * xh + yh * yh));
		const double xg = std::cos(eclipticLatitude) * std::cos(eclipticLongitude);
		const double yg = std::cos(eclipticLatitude) * std::sin(eclipticLongitude);
		const double zg = std::sin(eclipticLatitude);
		double declination, rightAscension;
		EclipticToEquatorial(xg, yg, zg, d, declination, rightAscension);
		EquatorialToHorizontal(d, declination, rightAscension, azimuth, elevation, latitude, longitude);
	}

	// The sign picks the side of the solar transit: -1 for sunrise, 1 for sunset.
	double Ephemeris::SunriseOrSunset(double dayNumber, float latitude, float longitude, double sign) const
	{
		// The day a day number names is its integer part rounded down, so days
		// before 2000 (negative day numbers) find their own sunrise too.
		const double day = std::floor(dayNumber);
		const double n = DayNumber(2000, 0, 0) + day + 0.5;
		// East longitudes reach noon earlier: pi / 2 east takes off a quarter of a day.
		const double jStar = n - 0.5 * longitude / kEphemerisPi;
		const double M = WrapDegrees(356.047 + 0.9856002585 * n);
		const double C = 1.9148 * SinDegrees(M) + 0.02 * SinDegrees(2.0 * M) + 0.0003 * SinDegrees(3.0 * M);
		const double lambda = WrapDegrees(M + 102.9372 + C + 180.0);
		// The two sine terms correct mean noon for the orbit's eccentricity and the tilt of the
		// axis.
		const double jTransit = jStar + 0.0053 * SinDegrees(M) - 0.0069 * SinDegrees(2.0 * lambda);
		const double delta = std::asin(SinDegrees(lambda) * SinDegrees(23.45));
		// The -0.83 degrees allows for refraction and the sun's radius, so the event is the upper
		// edge touching the horizon.
		const double cosOmega = (SinDegrees(-0.83) - std::sin(latitude) * std::sin(delta)) /
								(std::cos(latitude) * std::cos(delta));
		// Polar night (above 1) puts both at the transit, polar day (below -1)
		// half a day either side; NaN only comes from a NaN argument.
		const double omega = std::acos(std::clamp(cosOmega, -1.0, 1.0));
		// Only the transit's fraction of a day is kept and set into the requested day. A transit
		// at 0.5 with omega of 90.83 degrees gives 0.248 and 0.752. A transit near midnight can
		// put the result in a neighbouring day. From 8192 to 16384 the float steps are 2^-10 day,
		// about 84 seconds.
		return float((jTransit - std::floor(jTransit)) + sign * omega / kEphemerisTwoPi + day);
	}

	double Ephemeris::GetSunriseDayNumber(double dayNumber, float latitude, float longitude) const
	{
		return SunriseOrSunset(dayNumber, latitude, longitude, -1.0);
	}

	double Ephemeris::GetSunsetDayNumber(double dayNumber, float latitude, float longitude) const
	{
		return SunriseOrSunset(dayNumber, latitude, longitude, 1.0);
	}
}

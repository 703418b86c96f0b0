/*
 * Checks the ephemeris against independent formulas worked out here in double precision, against
 * dates whose sky is known (a solstice, an equinox, four eclipses) and against pinned results.
 * Directions are compared as unit vectors by the angle between them, so an azimuth that wraps
 * round at north does no harm. Day numbers count from midnight at the start of 1 January 2000,
 * with the time of day as the fraction, and the ephemeris takes its angles in radians. Tolerances
 * leave room for the model's known lag in sidereal angle.
 */
#include "Sky/Calendar.h"
#include "Sky/Ephemeris.h"
#include "support/Pi.h"

#include <gtest/gtest.h>
#include <cmath>

using namespace vanto::sky;
using vanto::test::kPi;

namespace
{
	constexpr double kRadiansPerDegree = kPi / 180.0;

	struct Vec3d
	{
		double x, y, z;
	};

	// Azimuth runs clockwise from north: x is east, y is north and z is up, so azimuth 90 degrees
	// on the horizon gives (1, 0, 0).
	Vec3d FromAzimuthElevation(double azimuth, double elevation)
	{
		return {std::sin(azimuth) * std::cos(elevation), std::cos(azimuth) * std::cos(elevation), std::sin(elevation)};
	}

	double AngleDegrees(const Vec3d &a, const Vec3d &b)
	{
		const double c = a.x * b.x + a.y * b.y + a.z * b.z;
		// Rounding can push the dot product of two unit vectors just past 1, where acos would give
		// NaN, so it is clamped first.
		return std::acos(std::fmin(1.0, std::fmax(-1.0, c))) / kRadiansPerDegree;
	}

	// Horizontal direction of an equatorial one for a true sidereal angle.
	Vec3d EquatorialToHorizontalReference(double raRad, double decRad, double dayNumber, double latitudeDeg,
											  double longitudeDeg)
	{
		// Day number 0 is midnight but J2000.0 is noon, so n is 0 at day number 0.5.
		const double n = dayNumber - 0.5;
		const double gmstDeg = (18.697374558 + 24.06570982441908 * n) * 15.0;
		// The hour angle: zero on the meridian and growing westward, which is why the east
		// component below carries a minus sign.
		const double H = (gmstDeg + longitudeDeg) * kRadiansPerDegree - raRad;
		const double phi = latitudeDeg * kRadiansPerDegree;
		return {-std::cos(decRad) * std::sin(H),
				std::cos(phi) * std::sin(decRad) - std::sin(phi) * std::cos(decRad) * std::cos(H),
				std::sin(phi) * std::sin(decRad) + std::cos(phi) * std::cos(decRad) * std::cos(H)};
	}

	// Row vector times matrix, the library's convention.
	Vec3d Rotate(const Vec3d &v, const vanto::math::Matrix4x4 &m)
	{
		// With row vectors, each matrix row is the image of one axis; the pole (0, 0, 1) simply
		// picks out row 2.
		return {v.x * m(0, 0) + v.y * m(1, 0) + v.z * m(2, 0), v.x * m(0, 1) + v.y * m(1, 1) + v.z * m(2, 1),
				v.x * m(0, 2) + v.y * m(1, 2) + v.z * m(2, 2)};
	}

	// The Astronomical Almanac's low-precision sun (about 0.01 degrees), an
	// independent check on the orbital-element solution.
	Vec3d AlmanacSun(double dayNumber, double latitudeDeg, double longitudeDeg)
	{
		const double n = dayNumber - 0.5; // days from J2000.0 (2000 January 1, 12:00 UT)
		const double L = 280.460 + 0.9856474 * n;
		const double g = (357.528 + 0.9856003 * n) * kRadiansPerDegree;
		// Ecliptic longitude: the mean longitude plus the equation of centre, at most about 1.9
		// degrees for the Earth's elliptical orbit.
		const double lambda = (L + 1.915 * std::sin(g) + 0.020 * std::sin(2 * g)) * kRadiansPerDegree;
		const double epsilon = (23.439 - 0.0000004 * n) * kRadiansPerDegree;
		const double ra = std::atan2(std::cos(epsilon) * std::sin(lambda), std::cos(lambda));
		const double dec = std::asin(std::sin(epsilon) * std::sin(lambda));
		const double gmstDeg = (18.697374558 + 24.06570982441908 * n) * 15.0;
		const double H = (gmstDeg + longitudeDeg) * kRadiansPerDegree - ra;
		const double phi = latitudeDeg * kRadiansPerDegree;
		const double el = std::asin(std::sin(phi) * std::sin(dec) + std::cos(phi) * std::cos(dec) * std::cos(H));
		// Both arguments have been divided by cos(dec), which is positive for the sun, so atan2
		// still finds the right quadrant.
		const double az = std::atan2(-std::sin(H), std::tan(dec) * std::cos(phi) - std::sin(phi) * std::cos(H));
		return FromAzimuthElevation(az, el);
	}
}

TEST(Sidereal, LocalAngleOfTheFirstOrbitalDay)
{
	EXPECT_NEAR(LocalSiderealDegrees(1.0, 0.0), 99.475, 1e-3);
	// The J2000.0 constant, 18.697374558 hours x 15, must come out at argument 2.0, not at the 0.5
	// the reference formulas here use.
	EXPECT_NEAR(GreenwichSiderealDegrees(2.0), 280.46061837, 1e-9);
	for (double d : {-5000.3, 0.0, 1234.5, 9999.9})
	{
		// Negative days and a longitude offset exercise the wrap into (-180, 180], where a plain
		// remainder would leave some angles outside.
		const double lst = LocalSiderealDegrees(d, 30.0);
		EXPECT_GT(lst, -180.0);
		EXPECT_LE(lst, 180.0);
	}
}

TEST(Ephemeris, SunAtNoonOnTheJuneSolsticeOverTheEquator)
{
	Ephemeris ephemeris;
	float azimuth = 0.0f, elevation = 0.0f;
	ephemeris.GetSunAzimuthElevation(azimuth, elevation, 7476.5, 0.0f, 0.0f);
	// Declination 23.436: the sun stands 66.55 degrees up, just east of north.
	EXPECT_NEAR(elevation / kRadiansPerDegree, 66.55, 0.02);
	// This high up, azimuth changes about 2.3 times as fast as hour angle (1 / tan 23.436), so 2.1
	// degrees means the sun is some 0.9 degrees short of its transit.
	EXPECT_NEAR(azimuth / kRadiansPerDegree, 2.1, 0.1);
}

TEST(Ephemeris, SunAgreesWithTheAlmanacFormula)
{
	struct Case
	{
		double dayNumber, latitudeDeg, longitudeDeg;
	};
	// Covers days before and after 2000, both hemispheres, and east and west longitudes, so a sign
	// slip in any of them shows.
	const Case cases[] = {
		{7476.5, 0.0, 0.0},	   {7384.5, 51.5, 0.0},	   {7300.3, -33.9, 151.2}, {100.9, 40.7, -74.0},
		{-3000.2, 60.2, 24.9}, {9000.6, -70.0, -60.0}, {-9000.05, 10.0, 100.0},
	};
	Ephemeris ephemeris;
	for (const Case &c : cases)
	{
		float azimuth = 0.0f, elevation = 0.0f;
		ephemeris.GetSunAzimuthElevation(azimuth, elevation, c.dayNumber, float(c.latitudeDeg * kRadiansPerDegree),
										 float(c.longitudeDeg * kRadiansPerDegree));
		// The sidereal angle runs half a degree behind the true one.
		EXPECT_LT(AngleDegrees(FromAzimuthElevation(azimuth, elevation),
							   AlmanacSun(c.dayNumber, c.latitudeDeg, c.longitudeDeg)),
				  0.6)
			<< "day " << c.dayNumber;
	}
}

TEST(Ephemeris, MoonFacesTheSunAtEclipses)
{
	struct Case
	{
		int year, month, day;
		double hourUT;
		bool lunar;
	};
	// Hours are near the middle of each eclipse. The moon gains about half a degree an hour on the
	// sun, so a wrong hour would eat into the three-degree margin.
	const Case cases[] = {
		{2019, 1, 21, 5.2, true},	{2022, 11, 8, 10.98, true},
		{2017, 8, 21, 18.43, false}, {2024, 4, 8, 18.3, false},
	};
	Ephemeris ephemeris;
	for (const Case &c : cases)
	{
		const double dayNumber = DayNumberFromDate(c.year, c.month, c.day) + c.hourUT / 24.0;
		float sunAz, sunEl, moonAz, moonEl;
		ephemeris.GetSunAzimuthElevation(sunAz, sunEl, dayNumber, 0.7f, -0.3f);
		ephemeris.GetMoonAzimuthElevation(moonAz, moonEl, dayNumber, 0.7f, -0.3f);
		const double separation =
			AngleDegrees(FromAzimuthElevation(sunAz, sunEl), FromAzimuthElevation(moonAz, moonEl));
		// Without the lunar perturbations the moon may be off by a degree or two.
		if (c.lunar)
			EXPECT_GT(separation, 177.0) << c.year;
		else
			EXPECT_LT(separation, 3.0) << c.year;
	}
}

TEST(Ephemeris, AzimuthIsNeverNegative)
{
	Ephemeris ephemeris;
	// A step of 0.37 days visits a hundred different times of day before repeating, so the azimuth
	// sweeps the whole horizon.
	for (double day = -400.0; day < 400.0; day += 0.37)
		for (float latitude : {-1.2f, 0.0f, 0.9f})
		{
			float az, el;
			ephemeris.GetSunAzimuthElevation(az, el, day, latitude, 0.1f);
			// The range is (0, 2 pi]: zero itself is excluded, and the upper bound is 2 pi as a
			// float.
			ASSERT_GT(az, 0.0f);
			ASSERT_LE(az, 6.2831855f);
			ephemeris.GetMoonAzimuthElevation(az, el, day, latitude, 0.1f);
			ASSERT_GT(az, 0.0f);
			ASSERT_LE(az, 6.2831855f);
		}
}

TEST(Ephemeris, SunriseAndSunsetAtTheMarchEquinoxInLondon)
{
	Ephemeris ephemeris;
	const float latitude = float(51.5 * kRadiansPerDegree);
	// Compared exactly: .2529296875 is 259/1024 of a day, about 06:04, so even a change of
	// rounding in the search fails here.
	EXPECT_EQ(ephemeris.GetSunriseDayNumber(7384.0, latitude, 0.0f), 7384.2529296875);
	EXPECT_EQ(ephemeris.GetSunsetDayNumber(7384.0, latitude, 0.0f), 7384.7578125);
	// Any time of the same day gives the same answer.
	EXPECT_EQ(ephemeris.GetSunriseDayNumber(7384.9, latitude, 0.0f), 7384.2529296875);
}

TEST(Ephemeris, SunriseOfDaysBefore2000FallsOnTheirOwnDay)
{
	Ephemeris ephemeris;
	const float latitude = float(51.5 * kRadiansPerDegree);
	for (double day = -800.0; day < 800.0; day += 1.0)
	{
		// Noon of the day is passed in. Before 2000 the day must be found by rounding down: -0.5
		// belongs to day -1, while truncation would give day 0.
		const double rise = ephemeris.GetSunriseDayNumber(day + 0.5, latitude, 0.0f);
		const double set = ephemeris.GetSunsetDayNumber(day + 0.5, latitude, 0.0f);
		ASSERT_GT(rise, day) << day;
		ASSERT_LT(set, day + 1.0) << day;
		ASSERT_LT(rise, set) << day;
	}
	// 20 March 1999 rises within a few minutes of 20 March 2020.
	const double rise1999 = ephemeris.GetSunriseDayNumber(DayNumberFromDate(1999, 3, 20), latitude, 0.0f);
	// The tolerance of 0.005 days is 7.2 minutes.
	EXPECT_NEAR(rise1999 - DayNumberFromDate(1999, 3, 20), 0.2529, 0.005);
}

TEST(Ephemeris, PolarDayAndNightGiveFiniteTimes)
{
	Ephemeris ephemeris;
	// At 80 degrees the cosine of the sunrise hour angle, -tan(latitude) tan(declination), is
	// about -2.5 in June and +2.5 in December; acos of either would be NaN.
	const float latitude = float(80.0 * kRadiansPerDegree);
	// June: the sun never sets, so sunrise and sunset are a day apart.
	double rise = ephemeris.GetSunriseDayNumber(7476.0, latitude, 0.0f);
	double set = ephemeris.GetSunsetDayNumber(7476.0, latitude, 0.0f);
	ASSERT_TRUE(std::isfinite(rise) && std::isfinite(set));
	EXPECT_NEAR(set - rise, 1.0, 1e-3);
	// December: it never rises, so both fall on the noon transit.
	rise = ephemeris.GetSunriseDayNumber(7660.0, latitude, 0.0f);
	set = ephemeris.GetSunsetDayNumber(7660.0, latitude, 0.0f);
	ASSERT_TRUE(std::isfinite(rise) && std::isfinite(set));
	EXPECT_EQ(rise, set);
	// The transit strays from 12:00 by the equation of time, up to about 16 minutes; 0.02 days
	// allows 29.
	EXPECT_NEAR(rise - 7660.0, 0.5, 0.02);
}

TEST(Ephemeris, DirectionFromAzimuthElevation)
{
	const float4 east = DirectionFromAzimuthElevation(float(kPi / 2), 0.0f);
	EXPECT_NEAR(east.x, 1.0f, 1e-7f);
	EXPECT_NEAR(east.y, 0.0f, 1e-7f);
	EXPECT_EQ(east.w, 0.0f);
	// Due south and 30 degrees up: y is -0.866 and z is 0.5.
	const float4 d = DirectionFromAzimuthElevation(float(kPi), float(kPi / 6));
	EXPECT_NEAR(d.y, -std::cos(kPi / 6), 1e-6);
	EXPECT_NEAR(d.z, 0.5, 1e-6);
	EXPECT_NEAR(length(d), 1.0f, 1e-6f);
}

TEST(Ephemeris, SkyRotationPlacesThePoleAndTheStars)
{
	Ephemeris ephemeris;
	struct Case
	{
		double dayNumber, latitudeDeg, longitudeDeg;
	};
	const Case cases[] = {{7384.5, 51.5, 0.0}, {-1000.2, -33.9, 151.2}, {9000.75, 64.1, -21.9}};
	// Sirius (J2000): right ascension 101.287 degrees, declination -16.716.
	const double ra = 101.287 * kRadiansPerDegree, dec = -16.716 * kRadiansPerDegree;
	// Equatorial axes: x points to right ascension 0 and z to the celestial pole.
	const Vec3d sirius{std::cos(dec) * std::cos(ra), std::cos(dec) * std::sin(ra), std::sin(dec)};
	for (const Case &c : cases)
	{
		const vanto::math::Matrix4x4 m =
			ephemeris.GetSkyRotationMatrix(c.dayNumber, float(c.latitudeDeg * kRadiansPerDegree), float(c.longitudeDeg * kRadiansPerDegree));
		// A rotation: orthonormal rows.
		for (int i = 0; i < 3; i++)
			for (int j = 0; j < 3; j++)
				EXPECT_NEAR(m(i, 0) * m(j, 0) + m(i, 1) * m(j, 1) + m(i, 2) * m(j, 2), i == j ? 1.0 : 0.0, 1e-6);
		// The celestial pole stands due north at the latitude's height.
		const Vec3d pole = Rotate({0.0, 0.0, 1.0}, m);
		EXPECT_NEAR(pole.x, 0.0, 1e-6);
		EXPECT_NEAR(pole.y, std::cos(c.latitudeDeg * kRadiansPerDegree), 1e-6);
		// In the southern case, latitude -33.9, z is -0.558: the north pole lies below the
		// horizon.
		EXPECT_NEAR(pole.z, std::sin(c.latitudeDeg * kRadiansPerDegree), 1e-6);
		// The star field turns with sidereal time; this angle is taken a day
		// earlier than the sun's and runs 1.5 degrees behind the true one.
		EXPECT_LT(AngleDegrees(Rotate(sirius, m),
							   EquatorialToHorizontalReference(ra, dec, c.dayNumber, c.latitudeDeg, c.longitudeDeg)),
				  1.6)
			<< c.dayNumber;
	}
}

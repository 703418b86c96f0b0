// The CPU twins of the celestial shaders: the sun's limb darkening keeps the
// disc's light, the stars' footprint keeps theirs wherever they fall, the
// moon's lit fraction follows the elongation, a planet's frame faces its
// direction, and the background's rotation puts the galactic centre and
// pole where the catalogue has them.
#include "Sky/Celestial.h"
#include "Sky/StarCatalogue.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vanto;
using crossplatform::vec3;

namespace
{
	constexpr double kRad = 3.14159265358979 / 180.0;

	vec3 Equatorial(double raDegrees, double decDegrees)
	{
		return sky::StarDirection(sky::Star{decDegrees * kRad, raDegrees * kRad, 0.0, -1});
	}
}

TEST(Celestial, LimbDarkeningKeepsTheDiscsMeanRadiance)
{
	// The mean over the disc's area: the integral of L(r) 2 pi r dr over pi.
	double sum = 0.0;
	const int n = 20000;
	for (int i = 0; i < n; i++)
	{
		const double r = (i + 0.5) / n;
		sum += sky::SunLimbDarkening(float(r)) * 2.0 * r / n;
	}
	EXPECT_NEAR(sum, 1.0, 1e-4);
	EXPECT_GT(sky::SunLimbDarkening(0.0f), sky::SunLimbDarkening(0.9f));
	EXPECT_NEAR(sky::SunLimbDarkening(1.0f), 0.5f, 1e-6f);
	EXPECT_EQ(sky::SunLimbDarkening(1.01f), 0.0f);
}

TEST(Celestial, AStarsFootprintSumsToOneWhereverItFalls)
{
	for (float fx : {0.0f, 0.25f, 0.5f})
		for (float fy : {0.0f, 0.3f})
		{
			double sum = 0.0;
			for (int y = -5; y <= 5; y++)
				for (int x = -5; x <= 5; x++)
					sum += sky::StarFootprint(float(x) - fx, float(y) - fy);
			EXPECT_NEAR(sum, 1.0, 0.01) << fx << ", " << fy;
		}
}

TEST(Celestial, StarElementsKeepTheirMagnitudesAndBlankRowsDrawNothing)
{
	const sky::Star vega{38.78 * kRad, 279.23 * kRad, 0.03, 0};
	const crossplatform::vec4 e = sky::StarElement(vega);
	EXPECT_NEAR(std::sqrt(e.x * e.x + e.y * e.y + e.z * e.z), 100.0f, 1e-3f);
	EXPECT_NEAR(e.w, std::exp(-0.03f), 1e-6f);
	// Pogson's ratio: five magnitudes are a factor of 100.
	const float w1 = sky::StarElement(sky::Star{0.1, 0.2, 1.0, -1}).w, w6 = sky::StarElement(sky::Star{0.1, 0.2, 6.0, -1}).w;
	EXPECT_NEAR(sky::StarFlux(w1) / sky::StarFlux(w6), 100.0f, 0.01f);
	EXPECT_EQ(sky::StarElement(sky::Star{-0.5, 0.2, -1.4, -1}).w, 1.0f);

	const sky::Star blank{0.0, 0.0, 0.0, -1};
	EXPECT_TRUE(sky::IsBlankStar(blank));
	EXPECT_EQ(sky::StarElement(blank).w, 0.0f);
	sky::StarCatalogue catalogue;
	int blanks = 0;
	for (int i = 0; i < catalogue.GetNumStars(); i++)
		blanks += sky::IsBlankStar(catalogue.GetStar(i)) ? 1 : 0;
	EXPECT_EQ(blanks, 14);
}

TEST(Celestial, TheMoonsLitFractionFollowsTheElongation)
{
	const vec3 moon(0.0f, 1.0f, 0.0f);
	struct Case
	{
		vec3 sun;
		float fraction;
	};
	const Case cases[] = {{vec3(0.0f, 1.0f, 0.0f), 0.0f}, {vec3(1.0f, 0.0f, 0.0f), 0.5f}, {vec3(0.0f, -2.0f, 0.0f), 1.0f}, {vec3(0.0f, 0.0f, 0.0f), 0.0f}};
	for (const Case &c : cases)
		EXPECT_NEAR(sky::MoonIlluminatedFraction(c.sun, moon), c.fraction, 1e-6f);
}

TEST(Celestial, APlanetsFrameFacesItsDirectionWithItsUpAxisUpwards)
{
	for (const vec3 &d : {vec3(0.0f, 1.0f, 0.0f), vec3(0.3f, 0.5f, 0.8f), vec3(-0.6f, 0.1f, -0.2f)})
	{
		const math::Matrix4x4 o = sky::PlanetOrientation(d);
		const float l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
		EXPECT_NEAR(o.m[8], d.x / l, 1e-4f);
		EXPECT_NEAR(o.m[9], d.y / l, 1e-4f);
		EXPECT_NEAR(o.m[10], d.z / l, 1e-4f);
		// Local y leans towards the zenith; local x is horizontal.
		EXPECT_GT(o.m[6], 0.0f);
		EXPECT_NEAR(o.m[2], 0.0f, 1e-4f);
	}
}

TEST(Celestial, TheBackgroundsRotationPutsTheGalaxyOnTheCatalogue)
{
	// The galactic centre and north pole (J2000) from their galactic directions.
	struct Case
	{
		vec3 galactic;
		double ra, dec;
		float u, v;
	};
	const Case cases[] = {{vec3(1.0f, 0.0f, 0.0f), 266.405, -28.936, 0.5f, 0.5f}, {vec3(0.0f, 0.0f, 1.0f), 192.859, 27.128, 0.5f, 0.0f},
						  {vec3(0.0f, 1.0f, 0.0f), 318.004, 48.330, 0.25f, 0.5f}};
	const math::Matrix4x4 &m = sky::GalacticToEquatorial();
	for (const Case &c : cases)
	{
		const vec3 g = c.galactic, expected = Equatorial(c.ra, c.dec);
		const vec3 e(g.x * m.m[0] + g.y * m.m[4] + g.z * m.m[8], g.x * m.m[1] + g.y * m.m[5] + g.z * m.m[9], g.x * m.m[2] + g.y * m.m[6] + g.z * m.m[10]);
		EXPECT_NEAR(e.x, expected.x, 1e-3f) << c.ra;
		EXPECT_NEAR(e.y, expected.y, 1e-3f) << c.ra;
		EXPECT_NEAR(e.z, expected.z, 1e-3f) << c.ra;
		const crossplatform::vec2 uv = sky::BackgroundTexCoord(g);
		EXPECT_NEAR(uv.x, c.u, 1e-5f);
		EXPECT_NEAR(uv.y, c.v, 1e-5f);
	}
}

/*
 * Exercises the SkyKeyframer from its settings to the sky it produces. Settings and keyframes go
 * in through setters, property names or loaded text; SetTime picks the moment, and Update then
 * brings a ring of three subdivision keyframes and their records up to date. The tests read the
 * interpolated keyframe, the sun direction and the brightness after that call. Each test builds
 * its own keyframers, either with an atmosphere or with NoAtmosphere where only times and
 * keyframes matter.
 */
#include "Platform/CrossPlatform/Values/TextFileInput.h"
#include "Platform/CrossPlatform/Values/TextFileOutput.h"
#include "Sky/SkyKeyframer.h"
#include "Sky/SolarIrradiance.h"
#include "SizedSky.h"
#include "support/StreamCapture.h"
#include "support/Pi.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

using namespace vanto::crossplatform;
using vanto::test::kPiF;
using vanto::sky::SkyKeyframe;
using vanto::sky::SkyKeyframer;
using vanto::test::EnvironmentSky;
namespace sky = vanto::sky;

TEST(SkyKeyframer, ConstructionAndDefaults)
{
	EnvironmentSky e;
	SkyKeyframer &k = e.k;
	EXPECT_EQ(32, k.GetNumElevations());
	EXPECT_EQ(32, k.GetNumDistances());
	EXPECT_EQ(300.0f, k.GetMaxDistanceKm());
	EXPECT_EQ(4, k.GetNumAltitudes());
	EXPECT_EQ(15.0f, k.GetMaxAltitudeKm());
	EXPECT_EQ(0.0f, k.GetMinAltitudeKm());
	ASSERT_EQ(8, k.GetNumKeyframes());
	for (int i = 0; i < 8; i++)
		EXPECT_FLOAT_EQ(0.125f * float(i), k.GetKeyframe(i)->time);
	EXPECT_EQ(1.0f, k.LoopRange);
	EXPECT_EQ("", k.GetSunTexture());
	EXPECT_EQ(0.5f, k.GetTime());
	EXPECT_EQ(630.0f, k.GetColourWavelengthsNm().x);
	EXPECT_EQ(0.05f, k.GetOzoneStrength());
	EXPECT_EQ(5591, k.GetStarCatalogue().GetNumVisibleStars());

	// SetDefaults is not a return to the constructed state: it leaves 4 keyframes instead of 8 and
	// 128 elevations instead of 32.
	k.SetDefaults();
	EXPECT_EQ(4, k.GetNumKeyframes());
	EXPECT_EQ(128, k.GetNumElevations());
	EXPECT_EQ(64, k.GetNumDistances());
	EXPECT_EQ(0.0001f, k.GetBackgroundBrightness());
	// The ozone straight up is about the usual 300 Dobson units: an optical
	// depth near 0.035 at 630 nm and 0.025 at 540 nm (Chappuis band).
	const float column = k.GetAtmosphere().GetOzoneLength(1.5707963f, 0.0f);
	EXPECT_NEAR(column * k.GetBaseOzone().x * k.GetOzoneStrength(), 0.035f, 0.015f);
	EXPECT_NEAR(column * k.GetBaseOzone().y * k.GetOzoneStrength(), 0.025f, 0.01f);
	EXPECT_EQ("Sun.png", k.GetSunTexture());
	EXPECT_EQ("Moon.png", k.GetMoonTexture());
	// The defaults looked up by name are a separate set from what SetDefaults applies: 32
	// elevations against 128, and a background of 1e-5 against 1e-4.
	EXPECT_EQ(32, k.GetDefaultInt("NumElevations"));
	EXPECT_EQ(1e-5f, k.GetDefaultFloat("BackgroundBrightness"));

	// With NoAtmosphere the keyframer starts without keyframes, and the sun radius reads 0.
	SkyKeyframer none(nullptr, SkyKeyframer::NoAtmosphere(), 32, 32, 300.0f);
	EXPECT_EQ(0, none.GetNumKeyframes());
	EXPECT_EQ(nullptr, none.GetAtmosphereInterface());
	EXPECT_EQ(0.0f, none.GetFloat("SunRadiusArcMinutes"));
}

TEST(SkyKeyframer, SettersLimitAndFollowUp)
{
	EnvironmentSky e;
	SkyKeyframer &k = e.k;
	// A minimum of 20 lies above the maximum of 15, so the maximum is pulled up with it and the
	// range never turns inside out.
	k.SetMinAltitudeKm(20.0f);
	EXPECT_EQ(20.0f, k.GetMaxAltitudeKm());
	// The setter stops at 1.57, just short of the pole at pi / 2.
	k.SetLatitudeRadians(2.0f);
	EXPECT_EQ(1.57f, k.GetLatitudeRadians());
	k.SetNumElevations(5000);
	EXPECT_EQ(2048, k.GetNumElevations());
	k.SetNumAltitudes(0);
	EXPECT_EQ(1, k.GetNumAltitudes());
	k.SetMaxDistanceKm(1.0f);
	EXPECT_EQ(10.0f, k.GetMaxDistanceKm());
	// Smaller magnitudes are brighter. Sirius, the brightest star of the night sky, is near -1.5,
	// so a limit of -2 leaves none visible.
	k.SetMaxStarMagnitude(-2.0f);
	EXPECT_EQ(0, k.GetStarCatalogue().GetNumVisibleStars());
}

TEST(SkyKeyframer, OverridesAndTheirChecksum)
{
	EnvironmentSky e;
	SkyKeyframer &k = e.k;
	k.OverrideSunDirection(1.0f, 0.5f);
	EXPECT_EQ(sky::OVERRIDE_SUN, k.GetOverrideFlags());
	EXPECT_EQ(1.0f, k.GetOverrideKeyframe().SunAzimuth);
	// The override checksum adds the raw bits of the angles, unsigned because the sum outgrows an
	// int: 1.0 and 0.5 give 0x7E800000, and the moon's 0.25 and 0.125 take it to 0xFB000000.
	uint32_t sun = std::bit_cast<uint32_t>(1.0f) + std::bit_cast<uint32_t>(0.5f);
	EXPECT_EQ(int(sun), k.GetOverrideKeyframe().checksum);
	// The moon's bits are added to the sun's sum and do not replace it.
	k.OverrideMoonDirection(0.25f, 0.125f);
	EXPECT_EQ(int(sun + std::bit_cast<uint32_t>(0.25f) + std::bit_cast<uint32_t>(0.125f)), k.GetOverrideKeyframe().checksum);
	const float v[2] = {9, 9};
	k.SetOverride("sundirection", v); // no prefix: ignored
	EXPECT_EQ(1.0f, k.GetOverrideKeyframe().SunAzimuth);

	// With no sun override the sum starts from zero, so the order in which the two are first set
	// makes no difference to it.
	EnvironmentSky moonOnly;
	moonOnly.k.OverrideMoonDirection(0.25f, 0.125f);
	EXPECT_EQ(int(std::bit_cast<uint32_t>(0.25f) + std::bit_cast<uint32_t>(0.125f)), moonOnly.k.GetOverrideKeyframe().checksum);

	// An overridden sun steers the ring and the lighting.
	k.Update();
	vec3 d = k.GetDirectionToSun();
	// The azimuth grows towards +x and the elevation towards +z, so x is 0.841 * 0.878 = 0.738 and
	// z is 0.479.
	EXPECT_NEAR(std::sin(1.0f) * std::cos(0.5f), d.x, 1e-4f);
	EXPECT_NEAR(std::sin(0.5f), d.z, 1e-4f);
	EXPECT_NEAR(1.0f, k.GetFloat("SunAzimuth"), 1e-4f);
	EXPECT_NEAR(0.5f, k.GetFloat("sunelevation"), 1e-4f);
	EXPECT_NEAR(57.295776f, k.GetFloat("sunazimuthdegrees"), 1e-2f);
	EXPECT_NEAR(0.25f, k.GetFloat("moonazimuth"), 1e-4f);
	EXPECT_NEAR(0.125f * 57.295776f, k.GetFloat("MoonElevationDegrees"), 1e-2f);
}

TEST(SkyKeyframer, Calendar)
{
	EnvironmentSky e;
	SkyKeyframer &k = e.k;
	// Day numbers count from 1 January 2000, which is day 0.
	k.SetDate(2000, 1, 1);
	EXPECT_EQ(0, k.GetStartDayNumber());
	int y, m, d;
	k.GetDate(y, m, d);
	EXPECT_EQ(2000, y);
	EXPECT_EQ(1, m);
	EXPECT_EQ(1, d);
	vanto::test::StreamCapture err(std::cerr);
	// 30 February does not exist, so the count runs on to 2 March, day 7731. Converting that back
	// gives another date than the one passed in, which is reported on the error stream while the
	// day number is still stored.
	k.SetDate(2021, 2, 30);
	EXPECT_EQ(7731, k.GetStartDayNumber());
	EXPECT_NE(std::string::npos, err.str().find("VANTO_ASSERT failed on: y==Y&&m==M&&d==D"));

	k.SetStartDayNumber(100);
	k.SetTimezoneHours(6.0f);
	// Local time is turned into a day number by taking off the timezone: 100 + 0.5 - 6 / 24 =
	// 100.25. The reverse call adds the quarter day again.
	EXPECT_DOUBLE_EQ(100.25, k.GetDayNumber(0.5f));
	EXPECT_FLOAT_EQ(0.5f, k.GetDaytimeOfDayNumber(100.25));
	k.SetTimezoneHours(0.0f);
	float rise = k.GetSunriseTime(), set = k.GetSunsetTime();
	EXPECT_GT(rise, 0.1f);
	EXPECT_LT(rise, 0.5f);
	EXPECT_GT(set, 0.5f);
	EXPECT_LT(set, 0.9f);
}

TEST(SkyKeyframer, TimeAndKeyframeDaytimes)
{
	SkyKeyframer k(nullptr, SkyKeyframer::NoAtmosphere(), 32, 32, 300.0f);
	k.SetTime(0.25f);
	k.SetTime(0.3f);
	// The step is the difference between the last two times set, 0.3 - 0.25.
	EXPECT_NEAR(0.05f, k.GetTimeStep(), 1e-6f);
	// Reset clears the step but keeps the time, which is why PopTime below returns to 0.3.
	k.Reset();
	EXPECT_EQ(0.0f, k.GetTimeStep());
	k.PushTime();
	k.SetTime(0.7f);
	k.PopTime();
	EXPECT_EQ(0.3f, k.GetTime());

	for (float t : {0.0f, 0.25f, 0.5f})
		k.CreateKeyframe(t);
	k.SortKeyframes();
	// Indices outside the list wrap round and carry whole loops with them. Of three keyframes,
	// index 4 is the second one a day later, 0.25 + 1, and index -1 is the last one a day earlier,
	// 0.5 - 1.
	EXPECT_FLOAT_EQ(1.25f, k.GetKeyframeDaytime(4));
	EXPECT_FLOAT_EQ(-0.5f, k.GetKeyframeDaytime(-1));
	EXPECT_EQ(0.4f, k.GetDaytimeAt(0.4f));

	// A keyframe created between two copies the earlier one's values.
	k.GetSkyKeyframe(0)->Haze = 7.0f;
	sky::BaseKeyframe *created = k.CreateKeyframe(0.1f);
	EXPECT_EQ(0.1f, created->time);
	EXPECT_EQ(7.0f, static_cast<SkyKeyframe *>(created)->Haze);
	// The new keyframe already stands in its place at index 1, yet the list counts as unsorted
	// after the insertion.
	EXPECT_FALSE(k.AreKeyframesSorted());
	EXPECT_EQ(created, k.GetKeyframe(1));
	// It keeps following the ephemeris like the keyframe it copies.
	EXPECT_TRUE(static_cast<SkyKeyframe *>(created)->automaticSunPosition);
	// Index 1 is now the keyframe at 0.1, the one just before 0.2, so the next creation has to
	// copy its cleared moon flag.
	k.GetSkyKeyframe(1)->automaticMoonPosition = false;
	EXPECT_FALSE(static_cast<SkyKeyframe *>(k.CreateKeyframe(0.2f))->automaticMoonPosition);

	SkyKeyframer empty(nullptr, SkyKeyframer::NoAtmosphere(), 32, 32, 300.0f);
	// Callers get a keyframe back even from an empty list, so a non-null result does not prove
	// that one exists. GetNextModifiableKeyframe does return null.
	EXPECT_NE(nullptr, empty.GetKeyframe(3));
	EXPECT_EQ(nullptr, empty.GetNextModifiableKeyframe());
	EXPECT_FALSE(empty.IsKeyframeInUse(0));
}

TEST(SkyKeyframer, DefaultKeyframeAngles)
{
	SkyKeyframer k(nullptr, SkyKeyframer::NoAtmosphere(), 32, 32, 300.0f);
	// Eight keyframes over one day lie 0.125 apart, so indices 2, 4 and 6 are at 0.25, 0.5 and
	// 0.75. The sun stands on the horizon, overhead and on the opposite horizon, with the moon
	// facing it.
	k.CreateDefaultKeyframes(8, 1.0f);
	const SkyKeyframe *k2 = k.GetSkyKeyframe(2), *k4 = k.GetSkyKeyframe(4), *k6 = k.GetSkyKeyframe(6);
	EXPECT_FLOAT_EQ(0.25f, k2->time);
	EXPECT_FLOAT_EQ(-kPiF / 2, k2->SunAzimuth);
	EXPECT_NEAR(0.0f, k2->SunElevation, 1e-6f);
	EXPECT_FLOAT_EQ(kPiF / 2, k2->MoonAzimuth);
	EXPECT_NEAR(0.0f, k2->MoonElevation, 1e-6f);
	EXPECT_FLOAT_EQ(-kPiF / 2, k4->SunAzimuth);
	EXPECT_FLOAT_EQ(kPiF / 2, k4->SunElevation);
	EXPECT_FLOAT_EQ(-kPiF / 2, k4->MoonElevation);
	EXPECT_FLOAT_EQ(kPiF / 2, k6->SunAzimuth);
	EXPECT_NEAR(0.0f, k6->SunElevation, 1e-6f);
}

TEST(SkyKeyframer, OnlyKeyframeIsItsOwnNeighbour)
{
	SkyKeyframer k(nullptr, SkyKeyframer::NoAtmosphere(), 32, 32, 300.0f);
	SkyKeyframe *only = static_cast<SkyKeyframe *>(k.CreateKeyframe(0.3f));
	only->Haze = 5.0f;
	// The call writes into the keyframe it is given, so a copy is kept for comparison.
	SkyKeyframe before = *only;
	// The sole keyframe has no other to be interpolated from: the call returns false and leaves
	// its haze untouched.
	EXPECT_FALSE(k.InterpolateKeyframeAt(*only));
	EXPECT_EQ(before.Haze, only->Haze);
	SkyKeyframe probe;
	// The time in the probe selects the point to interpolate. A single keyframe gives its own
	// values there, however far away it is.
	probe.time = 0.6f;
	EXPECT_TRUE(k.InterpolateKeyframeAt(probe));
	EXPECT_EQ(5.0f, probe.Haze);
}

TEST(SkyKeyframer, PropertiesByName)
{
	EnvironmentSky e;
	SkyKeyframer &k = e.k;
	// Degrees are converted and stored as radians. By name 90 degrees gives the full pi / 2, which
	// SetLatitudeRadians would cut to 1.57.
	k.SetFloat("latitudedegrees", 90.0f);
	EXPECT_FLOAT_EQ(1.5707963f, k.GetLatitudeRadians());
	EXPECT_FLOAT_EQ(1.5707963f * 180.0f / 3.1415927f, k.GetFloat("LatitudeDegrees"));
	// Table sizes keep their limits when set by name, but the distance below does not get the 10
	// km minimum of SetMaxDistanceKm.
	k.SetInt("NumElevations", 5000);
	EXPECT_EQ(2048, k.GetInt("NumElevations", nullptr));
	k.SetInt("NumAltitudes", 0);
	EXPECT_EQ(1, k.GetNumAltitudes());
	k.SetFloat("MaxDistanceKm", 1.0f);
	EXPECT_EQ(1.0f, k.GetMaxDistanceKm());
	// The tables divide by the distance and scale it: none, a negative one or
	// an endless one is refused.
	for (float bad : {0.0f, -5.0f, NAN, INFINITY})
	{
		vanto::test::StreamCapture refused(std::cerr);
		k.SetFloat("maxdistancekm", bad);
		EXPECT_EQ(1.0f, k.GetMaxDistanceKm()) << bad;
		EXPECT_NE(std::string::npos, refused.str().find("refused, it must be finite and greater than 0")) << bad;
	}

	// A component can be named by letter or by colour: ".y" and "Green" read the same number.
	EXPECT_EQ(540.0f, k.GetFloat("colourwavelengthsnm.y"));
	EXPECT_EQ(540.0f, k.GetFloat("ColourWavelengthsNmGreen"));
	vanto::test::StreamCapture err(std::cerr);
	EXPECT_EQ(0.0f, k.GetFloat("colourwavelengthsnmPurple"));
	EXPECT_NE(std::string::npos, err.str().find("Unknown member Purple"));
	// Cleared so that the message about Purple cannot be mistaken for one about ".w", which reads
	// 0 without that report.
	err.clear();
	EXPECT_EQ(0.0f, k.GetFloat("colourwavelengthsnm.w"));
	EXPECT_EQ(std::string::npos, err.str().find("Unknown member"));

	// Writing one component leaves the other two at 25. The bare name without a component reads 0.
	k.SetFloat("sunirradiance.y", 30.0f);
	EXPECT_EQ(25.0f, k.GetSunIrradiance().x);
	EXPECT_EQ(30.0f, k.GetSunIrradiance().y);
	EXPECT_EQ(25.0f, k.GetFloat("SunIrradianceBlue"));
	EXPECT_EQ(0.0f, k.GetFloat("sunirradiance"));
	// Names of keyframe properties are answered too; 1 is the haze of a newly made SkyKeyframe.
	EXPECT_EQ(1.0f, k.GetDefaultFloat("haze"));
	EXPECT_FLOAT_EQ(float(sky::SolarIrradianceAtWavelength(630.0)), k.GetDefaultFloat("sunirradiance.x"));
	EXPECT_EQ(100.0f, k.GetDefaultFloat("atmosphereThicknessKm"));
	EXPECT_EQ(1, k.GetDefaultInt("AdjustSunRadius"));
	EXPECT_TRUE(k.HasFloat("moonelevationdegrees"));
	EXPECT_TRUE(k.HasInt("keyframebyindex"));
	EXPECT_FALSE(k.HasFloat("nonsense"));
}

TEST(SkyKeyframer, TextRoundTrip)
{
	EnvironmentSky a;
	SkyKeyframer &k = a.k;
	k.SetLatitudeRadians(0.7f);
	k.SetLongitudeRadians(-0.2f);
	k.SetTimezoneHours(2.0f);
	k.SetStartDayNumber(321);
	k.SetMaxDistanceKm(250.0f);
	k.SetNumElevations(64);
	k.SetMaxAltitudeKm(12.0f);
	k.SetStarBrightness(1000.0f);
	k.SetSunTexture("s.png");
	k.SetBackgroundTexture("milkyway.png");
	k.SetOvercastEffectStrength(0.25f);
	k.SetBrightnessPower(0.5f);
	k.SetEmissivity(0.5f);
	k.SetFloat("MoonAlbedo", 0.2f);
	k.SetFloat("planetRadiusKm", 6000.0f);
	k.SetTime(0.625f);
	k.GetSkyKeyframe(3)->Haze = 9.0f;
	TextFileOutput out;
	k.SaveToText(out, true);

	SkyKeyframer loaded(nullptr, nullptr, 32, 32, 300.0f);
	// This leaves four keyframes in place, so finding eight after the load shows that the list is
	// replaced and not added to.
	loaded.SetDefaults();
	TextFileInput in;
	in.Load(out.getText());
	loaded.LoadFromText(in);
	// Exact comparison: the text has to carry enough digits for each float to come back bit for
	// bit.
	EXPECT_EQ(0.7f, loaded.GetLatitudeRadians());
	EXPECT_EQ(-0.2f, loaded.GetLongitudeRadians());
	EXPECT_EQ(2.0f, loaded.GetTimezoneHours());
	EXPECT_EQ(321, loaded.GetStartDayNumber());
	EXPECT_EQ(250.0f, loaded.GetMaxDistanceKm());
	EXPECT_EQ(64, loaded.GetNumElevations());
	EXPECT_EQ(12.0f, loaded.GetMaxAltitudeKm());
	EXPECT_EQ(1000.0f, loaded.GetStarBrightness());
	EXPECT_EQ("s.png", loaded.GetSunTexture());
	EXPECT_EQ("milkyway.png", loaded.GetBackgroundTexture());
	EXPECT_EQ(0.25f, loaded.GetOvercastEffectStrength());
	EXPECT_EQ(0.5f, loaded.GetBrightnessPower());
	EXPECT_EQ(0.5f, loaded.GetEmissivity());
	EXPECT_EQ(0.2f, loaded.GetMoonAlbedo());
	EXPECT_EQ(6000.0f, loaded.GetAtmosphere().GetPlanetRadiusKm());
	EXPECT_EQ(0.625f, loaded.GetTime());
	EXPECT_EQ(0.05f, loaded.GetOzoneStrength());
	ASSERT_EQ(8, loaded.GetNumKeyframes());
	EXPECT_EQ(9.0f, loaded.GetSkyKeyframe(3)->Haze);
	EXPECT_EQ(k.GetKeyframe(3)->uniqueId, loaded.GetKeyframe(3)->uniqueId);

	TextFileOutput again;
	// Saving the loaded copy must give the same text. This catches a value that is written but not
	// read back, including ones not compared above, as long as it differs from the default.
	loaded.SaveToText(again, true);
	EXPECT_EQ(out.getText(), again.getText());
}

TEST(SkyKeyframer, UpdateOverADay)
{
	EnvironmentSky e;
	SkyKeyframer &k = e.k;
	k.SetLatitudeRadians(0.8f);
	k.SetStartDayNumber(172); // near the June solstice
	float lastElevation = -10.0f;
	int rising = 0;
	for (int step = 0; step <= 100; step++)
	{
		// The steps of 0.005 run from 0.25 to 0.75. Each is half a subdivision, so the ring is
		// tested both within an interval and as it moves on.
		k.SetTime(0.25f + 0.005f * float(step));
		k.Update();
		ASSERT_TRUE(k.IsInitialized());
		ASSERT_FALSE(k.NeedsRegeneration());
		// Ring slot i holds subdivision n + i at 0.01 days apart.
		for (int i = 0; i < 3; i++)
			EXPECT_NEAR(0.01f * float(k.GetSubdivisionNumber() + i), k.GetSubdivisionKeyframe(i)->time, 1e-5f);
		for (int r = 0; r < 3; r++)
		{
			EXPECT_NE(0, k.GetSubdivisionRecord(r).checksum);
			EXPECT_GT(k.GetSubdivisionRecord(r).brightnessFactor, 0.0f);
		}
		vec3 sun = k.GetDirectionToSun();
		EXPECT_NEAR(1.0f, length(sun), 1e-3f);
		// The interpolated sun agrees with the ephemeris for the current time.
		vec3 truth = k.GetAtmosphere().GetDirectionToSun(k.GetDayNumber(k.GetTime()), 0.8f, 0.0f);
		// A cosine above 0.9999 keeps the interpolated sun within about 0.8 degrees of the
		// computed one.
		EXPECT_GT(dot(sun, truth), 0.9999f) << k.GetTime();
		float elevation = std::asin(sun.z);
		rising += elevation > lastElevation;
		lastElevation = elevation;
	}
	// Steps 0 to 50 cover 0.25 to 0.5, so about fifty of them rise; 40 leaves room for noon not
	// falling exactly on 0.5.
	EXPECT_GT(rising, 40); // morning to noon
	EXPECT_GT(k.GetCurrentStarBrightness(), 0.0f);
	EXPECT_GT(k.GetBrightnessFactorAt(k.GetTime()), 0.0f);
	vanto::math::Matrix4x4 rotation = k.GetInterpolatedSkyRotation();
	EXPECT_NEAR(1.0f, rotation(3, 3), 1e-6f);
}

// A sequence loaded over one already in use (a host editor sends the whole
// sequence after every edit) is what the records are made from next.
TEST(SkyKeyframer, ASequenceLoadedOverAnotherRemakesTheRecords)
{
	EnvironmentSky edited;
	edited.k.SetTime(0.5f);
	for (int i = 0; i < edited.k.GetNumKeyframes(); i++)
		edited.k.GetSkyKeyframe(i)->Haze = 13.0f;
	TextFileOutput out;
	edited.k.SaveToText(out, true);

	EnvironmentSky e;
	SkyKeyframer &k = e.k;
	k.SetTime(0.5f);
	// The first update fills the ring from the old keyframes. Without it there would be no earlier
	// records for the load to outdate.
	k.Update();
	ASSERT_NE(13.0f, k.GetSubdivisionKeyframe(0)->GetFloat("haze"));
	TextFileInput in;
	in.Load(out.getText());
	k.LoadFromText(in);
	// Both skies are at 0.5, so the records have to be remade because of the new keyframes and not
	// because the time moved to another subdivision.
	k.Update();
	for (int i = 0; i < 3; i++)
		EXPECT_FLOAT_EQ(13.0f, k.GetSubdivisionKeyframe(i)->GetFloat("haze")) << "record " << i;
}

TEST(SkyKeyframer, BrightnessPowerOneGivesUnitFactors)
{
	EnvironmentSky e;
	SkyKeyframer &k = e.k;
	k.SetBrightnessPower(1.0f);
	k.Update();
	for (int r = 0; r < 3; r++)
		EXPECT_EQ(1.0f, k.GetSubdivisionRecord(r).brightnessFactor);
	EXPECT_EQ(1.0f, k.GetBrightnessFactorAt(k.GetTime()));
}

TEST(SkyKeyframer, HighlightConstellations)
{
	EnvironmentSky e;
	SkyKeyframer &k = e.k;
	// The names form a set, so repeating one adds nothing. The abbreviation "UMa" is not accepted,
	// and removing "Lyra", which was not highlighted, does nothing.
	k.HighlightConstellation("Ursa Major");
	k.HighlightConstellation("Ursa Major");
	k.HighlightConstellation("UMa");
	k.HighlightConstellation("Orion");
	std::set<std::string> expected{"Orion", "Ursa Major"};
	EXPECT_EQ(expected, k.GetHighlightedConstellations());
	k.UnHighlightConstellation("Orion");
	k.UnHighlightConstellation("Lyra");
	EXPECT_EQ(1u, k.GetHighlightedConstellations().size());
	k.ClearHighlightedConstellations();
	EXPECT_TRUE(k.GetHighlightedConstellations().empty());
}

TEST(SkyKeyframer, CopyTakesKeyframesAndSomeSettings)
{
	EnvironmentSky a, b;
	a.k.GetSkyKeyframe(2)->Haze = 3.0f;
	a.k.SetStarBrightness(500.0f);
	a.k.SetLatitudeRadians(0.5f);
	a.k.LoopRange = 2.0f;
	b.k = a.k;
	ASSERT_EQ(8, b.k.GetNumKeyframes());
	EXPECT_EQ(3.0f, b.k.GetSkyKeyframe(2)->Haze);
	EXPECT_EQ(a.k.GetKeyframe(2)->uniqueId, b.k.GetKeyframe(2)->uniqueId);
	EXPECT_EQ(500.0f, b.k.GetStarBrightness());
	EXPECT_EQ(2.0f, b.k.LoopRange);
	// The latitude is not among the copied settings: b keeps its own 0 and does not take a's 0.5.
	EXPECT_EQ(0.0f, b.k.GetLatitudeRadians());
}

TEST(SkyKeyframer, InterpolationAcrossMidnight)
{
	SkyKeyframer k(nullptr, nullptr, 32, 32, 300.0f);
	// Whatever the constructor set up is removed, so that only the two keyframes below take part.
	k.DeleteAllKeyframes();
	SkyKeyframe *evening = static_cast<SkyKeyframe *>(k.CreateKeyframe(0.9f));
	SkyKeyframe *morning = static_cast<SkyKeyframe *>(k.CreateKeyframe(0.1f));
	// Values are set after both keyframes exist, because a new one may start as a copy of its
	// neighbour. The evening pointer must therefore stay valid through the second creation.
	evening->Haze = 2.0f;
	morning->Haze = 6.0f;
	evening->HazeBaseKm = 1.0f;
	morning->HazeBaseKm = 3.0f;
	struct Case
	{
		float t, haze;
	};
	// Midnight lies half way between 0.9 and 1.1 (the morning keyframe of the next day).
	const Case cases[] = {{0.0f, 4.0f}, {1.0f, 4.0f}, {0.95f, 3.0f}, {0.05f, 5.0f}, {2.0f, 4.0f}, {0.5f, 4.0f}};
	// 0.05 counts as 1.05, three quarters of the way from 0.9 to 1.1, giving 2 + 0.75 * 4 = 5. At
	// 0.5 the blend runs the other way, from morning to evening, and is again half way at 4.
	for (const Case &c : cases)
	{
		k.SetTime(c.t);
		k.Update();
		EXPECT_NEAR(c.haze, k.GetInterpolatedSkyKeyframe().Haze, 1e-3f) << c.t;
		// The base height must use the same fraction as the haze. A haze of 3 means a quarter of
		// the way, so the height is 0.25 * 2 + 1 = 1.5.
		EXPECT_NEAR((c.haze - 2.0f) / 4.0f * 2.0f + 1.0f, k.GetInterpolatedSkyKeyframe().HazeBaseKm, 1e-3f) << c.t;
	}
}

TEST(SkyKeyframer, DateRoundTrips)
{
	SkyKeyframer k(nullptr, SkyKeyframer::NoAtmosphere(), 32, 32, 300.0f);
	struct Case
	{
		int y, m, d, dayNumber;
	};
	// The cases cross leap days and the start of the count. 1 March 2000 is 31 + 29 = 60, and the
	// last day of 1999 is -1, so the conversion has to work below zero.
	const Case cases[] = {{2000, 1, 1, 0}, {2000, 3, 1, 60}, {1999, 12, 31, -1}, {2024, 2, 29, 8825}, {2021, 3, 2, 7731}};
	for (const Case &c : cases)
	{
		k.SetDate(c.y, c.m, c.d);
		EXPECT_EQ(c.dayNumber, k.GetStartDayNumber()) << c.y << "-" << c.m << "-" << c.d;
		int y, m, d;
		k.GetDate(y, m, d);
		EXPECT_EQ(c.y, y);
		EXPECT_EQ(c.m, m);
		EXPECT_EQ(c.d, d);
	}
}

TEST(SkyKeyframer, EveryStoredPropertyReadsBackWhatWasWritten)
{
	EnvironmentSky e;
	SkyKeyframer &k = e.k;
	// By name the values are stored as given; only the atmosphere model limits its own.
	struct Case
	{
		const char *name;
		float value;
	};
	const Case floats[] = {
		{"LatitudeRadians", 3.0f}, {"LongitudeRadians", -5.0f}, {"MaxStarMagnitude", 4.5f}, {"StarBrightness", 20000.0f},
		{"BackgroundBrightness", 2.0f}, {"MaxDistanceKm", 1.0f}, {"MaxAltitudeKm", 30.0f},
		{"OvercastEffectStrength", 0.75f}, {"MaxSunRadiance", 1000.0f}, {"BrightnessPower", 0.5f},
		{"OzoneStrength", 0.9f}, {"Emissivity", 5.0f}, {"MoonAlbedo", 0.2f}, {"TimezoneHours", -3.0f},
		{"SunRadiusArcMinutes", 20.0f}, {"MoonRadiusArcMinutes", 18.0f}, {"planetRadiusKm", 6000.0f},
		{"atmosphereThicknessKm", 80.0f}, {"colourwavelengthsnm.x", 700.0f}, {"ColourWavelengthsNmBlue", 400.0f},
		{"sunirradiance.z", 30.0f}, {"SunIrradianceRed", 31.0f},
	};
	for (const Case &c : floats)
	{
		EXPECT_TRUE(k.HasFloat(c.name)) << c.name;
		k.SetFloat(c.name, c.value);
		EXPECT_FLOAT_EQ(c.value, k.GetFloat(c.name)) << c.name;
	}
	// The comma operator writes first and then reads within one expression. The tolerance covers
	// the rounding on the way through radians.
	EXPECT_NEAR(45.0f, (k.SetFloat("LongitudeDegrees", 45.0f), k.GetFloat("LongitudeDegrees")), 1e-4f);
	const char *ints[] = {"StartDayNumber", "NumAltitudes", "NumElevations", "NumDistances"};
	// Each name gets its own number, 5 to 8, so a name that reads its neighbour's value is caught.
	int n = 5;
	for (const char *name : ints)
	{
		EXPECT_TRUE(k.HasInt(name)) << name;
		k.SetInt(name, n);
		EXPECT_EQ(n, k.GetInt(name, nullptr)) << name;
		n++;
	}
	k.SetInt("AdjustSunRadius", 0);
	EXPECT_EQ(0, k.GetInt("adjustsunradius", nullptr));
	// The direction names are read-only.
	float before = k.GetFloat("sunelevation");
	k.SetFloat("sunelevation", 1.0f);
	EXPECT_EQ(before, k.GetFloat("sunelevation"));
}

/*
 * Pins down what a SkyKeyframe promises to its callers: defaults, access by name, checksum, limits
 * and the text format. Writing through SetFloat clears the stored checksum to 0, whereas
 * GetChecksum computes a sum over selected fields, so some changes do not show in it. Text goes
 * out through SaveToText and comes back through LoadFromText, which keeps the present value of
 * most keys it does not find.
 */
#include "Platform/CrossPlatform/Values/TextFileInput.h"
#include "Platform/CrossPlatform/Values/TextFileOutput.h"
#include "Sky/SkyKeyframe.h"
#include "Sky/UniqueIds.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

using vanto::crossplatform::TextFileInput;
using vanto::crossplatform::TextFileOutput;
using vanto::sky::SkyKeyframe;

namespace
{
	// Saves into memory and loads the result, so no file is touched. The id travels with the text,
	// and the target ends up with the source's.
	void RoundTrip(const SkyKeyframe &from, SkyKeyframe &to)
	{
		TextFileOutput out;
		from.SaveToText(out);
		TextFileInput in;
		in.Load(out.getText());
		to.LoadFromText(in);
	}

	// Copies the integer's bits unchanged instead of converting its value: 1 becomes a tiny
	// denormal float, not 1.0f. memcpy avoids the aliasing violation of a pointer cast.
	float IntBits(int i)
	{
		float f;
		memcpy(&f, &i, sizeof(f));
		return f;
	}
}

TEST(SkyKeyframe, DefaultsAndCopies)
{
	SkyKeyframe k;
	EXPECT_EQ(0, k.checksum);
	EXPECT_EQ(0.5f, k.daytime);
	EXPECT_EQ(0.0046f, k.Mie.x);
	EXPECT_EQ(1.0f, k.Haze);
	EXPECT_EQ(0.82f, k.HazeEccentricity);
	EXPECT_EQ(288.15f, k.SeaLevelTemperatureK);
	EXPECT_EQ(1.0f, k.spare2.z);
	EXPECT_TRUE(k.AutoMie && k.automaticSunPosition && k.automaticMoonPosition);

	k.SetChecksum(42);
	SkyKeyframe copy;
	copy = k;
	// Assignment and copy construction both keep the id instead of drawing a new one.
	EXPECT_EQ(k.uniqueId, copy.uniqueId);
	EXPECT_EQ(42, copy.checksum);
	SkyKeyframe constructed(k);
	EXPECT_EQ(k.uniqueId, constructed.uniqueId);
}

TEST(SkyKeyframe, FloatPropertiesAndAutoMie)
{
	SkyKeyframe k;
	k.SetChecksum(7);
	// While AutoMie is on, a write to a Mie property leaves the value as it was, yet still clears
	// the checksum.
	k.SetFloat("MieRed", 9.0f);
	EXPECT_EQ(0.0046f, k.Mie.x);
	EXPECT_EQ(0, k.checksum);
	k.SetInt("AutoMie", 0);
	k.SetFloat("MieRed", 9.0f);
	// The named property is a thousand times the field: 9 is stored as 0.009 and reads back as 9.
	EXPECT_FLOAT_EQ(0.009f, k.Mie.x);
	EXPECT_FLOAT_EQ(9.0f, k.GetFloat("mieRED"));
	EXPECT_FLOAT_EQ(4.6f, k.GetFloat("MieBlue"));

	struct Case
	{
		const char *name;
		float SkyKeyframe::*field;
	};
	const Case cases[] = {
		{"HAZE", &SkyKeyframe::Haze}, {"daytime", &SkyKeyframe::daytime}, {"hazebasekm", &SkyKeyframe::HazeBaseKm},
		{"HazeScaleKm", &SkyKeyframe::HazeScaleKm}, {"HazeEccentricity", &SkyKeyframe::HazeEccentricity},
		{"SunElevation", &SkyKeyframe::SunElevation}, {"MoonElevation", &SkyKeyframe::MoonElevation},
		{"SunAzimuth", &SkyKeyframe::SunAzimuth}, {"MoonAzimuth", &SkyKeyframe::MoonAzimuth},
		{"SeaLevelTemperatureK", &SkyKeyframe::SeaLevelTemperatureK}, {"time", &SkyKeyframe::time},
	};
	for (const Case &c : cases)
	{
		EXPECT_TRUE(k.HasFloat(c.name)) << c.name;
		// A non-zero checksum goes in before each write, otherwise the clearing could not be seen.
		k.SetChecksum(7);
		k.SetFloat(c.name, 0.125f);
		EXPECT_EQ(0.125f, k.*(c.field)) << c.name;
		EXPECT_EQ(0.125f, k.GetFloat(c.name)) << c.name;
		EXPECT_EQ(0, k.checksum) << c.name;
	}
	k.SetFloat("Horizon.y", 2.0f);
	k.SetFloat("zenith.Z", 3.0f);
	EXPECT_EQ(2.0f, k.Horizon.y);
	EXPECT_EQ(3.0f, k.GetFloat("Zenith.z"));

	// Unknown names read 0 and only clear the checksum.
	k.SetChecksum(7);
	EXPECT_FALSE(k.HasFloat("colour"));
	EXPECT_EQ(0.0f, k.GetFloat("colour"));
	k.SetFloat("colour", 1.0f);
	EXPECT_EQ(0, k.checksum);
}

TEST(SkyKeyframe, IntPropertiesAndValues)
{
	SkyKeyframe k;
	// The field is a float used as a switch, so 5 is stored as 1.0 and not as 5.0.
	k.SetInt("StoreAsColours", 5);
	EXPECT_EQ(1.0f, k.StoreAsColours);
	EXPECT_EQ(1, k.GetInt("storeascolours"));
	// This name is recognised, but it reads 0.
	EXPECT_TRUE(k.HasInt("numColourDistances"));
	EXPECT_EQ(0, k.GetInt("numColourDistances"));
	k.SetInt("AutomaticSunPosition", 0);
	EXPECT_FALSE(k.automaticSunPosition);
	EXPECT_EQ(0, k.GetInt("automaticsunposition"));
	// Giving a keyframe an id by name must not draw from the shared counter.
	int before = vanto::sky::PeekUniqueId();
	k.SetInt("unique_id", 1234);
	EXPECT_EQ(1234, k.uniqueId);
	EXPECT_EQ(before, vanto::sky::PeekUniqueId());

	k.SetChecksum(9);
	const float direction[2] = {1.0f, 0.5f};
	// A direction is two floats, azimuth first and then elevation. Unlike SetFloat, this path
	// leaves the checksum at 9.
	k.SetValue("sundirection", direction);
	EXPECT_EQ(1.0f, k.SunAzimuth);
	EXPECT_EQ(0.5f, k.SunElevation);
	k.SetValue("MoonDirection", direction);
	EXPECT_EQ(1.0f, k.MoonAzimuth);
	EXPECT_EQ(9, k.checksum);
	EXPECT_TRUE(k.HasValue("sundirection"));
	EXPECT_TRUE(k.HasValue("haze"));
	EXPECT_FALSE(k.HasValue("nonsense"));

	// Int names take the element's own bits: the integer 1 and the float 1.0
	// (a non-zero pattern) both switch a flag on.
	k.AutoMie = false;
	const float one = IntBits(1);
	k.SetValue("AutoMie", &one);
	EXPECT_TRUE(k.AutoMie);
	k.AutoMie = false;
	const float fone = 1.0f;
	k.SetValue("AutoMie", &fone);
	EXPECT_TRUE(k.AutoMie);
	const float haze = 3.5f;
	k.SetValue("Haze", &haze);
	EXPECT_EQ(3.5f, k.Haze);
	EXPECT_EQ(3.5f, k.GetValue("haze").floatValue);
	EXPECT_EQ(1, k.GetValue("AutoMie").intValue);
	// An unknown name and a null pointer are both ignored, so the haze stays at 3.5.
	k.SetValue("nonsense", &haze);
	k.SetValue("haze", nullptr);
	EXPECT_EQ(3.5f, k.Haze);
}

TEST(SkyKeyframe, Checksum)
{
	SkyKeyframe a, b;
	EXPECT_EQ(a.GetChecksum(), b.GetChecksum());
	// Eccentricity, time and the spare values do not enter the checksum. Code that depends on the
	// eccentricity has to compare GetHazeEccentricityBits as well.
	b.HazeEccentricity = 0.1f;
	b.time = 0.7f;
	b.spare1.x = 5.0f;
	EXPECT_EQ(a.GetChecksum(), b.GetChecksum());
	b.automaticMoonPosition = false;
	// The difference is taken unsigned, where wrapping is defined; signed overflow would not be.
	EXPECT_EQ(111216u, uint32_t(a.GetChecksum()) - uint32_t(b.GetChecksum()));
	// Resetting b before each change ties the difference to one field alone.
	b = a;
	b.StoreAsColours = 1.0f;
	EXPECT_EQ(1093874u + std::bit_cast<uint32_t>(1.0f), uint32_t(b.GetChecksum()) - uint32_t(a.GetChecksum()));
	b = a;
	b.SunElevation = 0.3f;
	// The elevation enters as the bits of its sine. The default elevation adds nothing, so the
	// whole difference is the bits of sin(0.3).
	EXPECT_EQ(std::bit_cast<uint32_t>(std::sin(0.3f)), uint32_t(b.GetChecksum()) - uint32_t(a.GetChecksum()));
	EXPECT_EQ(int(std::bit_cast<uint32_t>(0.82f)), a.GetHazeEccentricityBits());
}

TEST(SkyKeyframe, Limits)
{
	SkyKeyframe k;
	k.Mie = vanto::sky::float4(-1.0f, 2000.0f, 0.5f, 0.0f);
	k.Haze = -3.0f;
	k.HazeScaleKm = 0.0f;
	k.HazeEccentricity = 1.0f;
	k.SunAzimuth = 10.0f;
	k.MoonElevation = -3.0f;
	k.SeaLevelTemperatureK = 5000.0f;
	// Values outside their range move to the nearest end. The azimuth is cut as well, not wrapped:
	// 10 becomes 2 pi, not 10 - 2 pi.
	k.InitialiseLimits();
	EXPECT_EQ(0.0f, k.Mie.x);
	EXPECT_EQ(1000.0f, k.Mie.y);
	EXPECT_EQ(0.5f, k.Mie.z);
	EXPECT_EQ(0.0f, k.Haze);
	EXPECT_EQ(0.01f, k.HazeScaleKm);
	EXPECT_EQ(0.99999f, k.HazeEccentricity);
	EXPECT_EQ(6.2831855f, k.SunAzimuth);
	EXPECT_EQ(-1.5707964f, k.MoonElevation);
	EXPECT_EQ(400.0f, k.SeaLevelTemperatureK);
	SkyKeyframe d;
	d.InitialiseLimits();
	EXPECT_EQ(288.15f, d.SeaLevelTemperatureK);
}

TEST(SkyKeyframe, TextRoundTrip)
{
	SkyKeyframe k;
	k.time = 0.3f;
	k.daytime = 0.35f;
	k.Mie = vanto::sky::float4(0.001f, 0.002f, 0.003f, 0.25f);
	k.Haze = 4.0f;
	k.HazeBaseKm = 1.5f;
	k.HazeScaleKm = 2.5f;
	k.HazeEccentricity = 0.7f;
	k.SunAzimuth = 1.25f;
	k.SunElevation = -0.5f;
	k.MoonAzimuth = 3.0f;
	k.MoonElevation = 0.75f;
	k.SeaLevelTemperatureK = 250.0f;
	k.StoreAsColours = 1.0f;
	k.Horizon = {1, 2, 3};
	k.Zenith = {4, 5, 6};
	k.AutoMie = false;
	k.automaticSunPosition = false;

	SkyKeyframe loaded;
	RoundTrip(k, loaded);
	EXPECT_EQ(k.uniqueId, loaded.uniqueId);
	// Exact equality requires the text to carry enough digits to restore each float. Time and
	// eccentricity are compared separately because the checksum leaves them out.
	EXPECT_EQ(k.time, loaded.time);
	EXPECT_EQ(k.GetChecksum(), loaded.GetChecksum());
	EXPECT_EQ(k.HazeEccentricity, loaded.HazeEccentricity);
	EXPECT_EQ(k.Mie.w, loaded.Mie.w);
	EXPECT_FALSE(loaded.AutoMie);
	EXPECT_FALSE(loaded.automaticSunPosition);
	EXPECT_TRUE(loaded.automaticMoonPosition);

	// A text without "StoreAsColours" clears it, unlike every other key.
	loaded.StoreAsColours = 1.0f;
	loaded.Haze = 8.0f;
	TextFileInput in;
	in.Load(std::string("{\n\t\"time\": \"0.5\"\n\t\"uid\": \"5\"\n}\n"));
	loaded.LoadFromText(in);
	EXPECT_EQ(0.0f, loaded.StoreAsColours);
	EXPECT_EQ(8.0f, loaded.Haze);
	EXPECT_EQ(0.5f, loaded.time);
}

TEST(SkyKeyframe, TextReadsPropertyNamesAndChecksTheId)
{
	// Property-name keys are read by the generic pass, under the AutoMie rule;
	// a damaged uid is not set back by it.
	TextFileOutput out;
	out.Set("MieRed", 7.0f);
	out.Set("Horizon.x", 0.5f);
	out.Set("AutomaticMoonPosition", 0);
	out.Set("uid", -1);
	TextFileInput in;
	in.Load(out.getText());
	SkyKeyframe k;
	// With AutoMie on, the MieRed key would be ignored.
	k.AutoMie = false;
	// Peeked after k is constructed, so it is the very id the load hands out in place of the
	// rejected -1.
	int next = vanto::sky::PeekUniqueId();
	k.LoadFromText(in);
	EXPECT_FLOAT_EQ(0.007f, k.Mie.x);
	EXPECT_EQ(0.5f, k.Horizon.x);
	EXPECT_FALSE(k.automaticMoonPosition);
	EXPECT_EQ(next, k.uniqueId);
}

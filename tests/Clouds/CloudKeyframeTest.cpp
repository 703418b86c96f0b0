/*
 * Checks a single cloud keyframe by itself: default values, access by property name, masks,
 * checksum and text form. A table of names, member pointers and defaults drives the default,
 * by-name and round-trip tests, so a new float field needs a row there to be covered. SaveText and
 * LoadText pass a keyframe through text held in memory. A stored checksum of 0 marks a changed
 * keyframe, so tests plant a non-zero value first and expect 0 after a setter or a load. New ids
 * come from a shared counter, which the id tests read before and after.
 */
#include "Clouds/CloudKeyframe.h"
#include "Platform/CrossPlatform/Values/TextFileInput.h"
#include "Platform/CrossPlatform/Values/TextFileOutput.h"
#include "Sky/UniqueIds.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace vanto::clouds;
using vanto::crossplatform::TextFileInput;
using vanto::crossplatform::TextFileOutput;

namespace
{
	std::string SaveText(const CloudKeyframe &keyframe)
	{
		TextFileOutput out;
		keyframe.SaveToText(out);
		return out.getText();
	}

	void LoadText(CloudKeyframe &keyframe, const std::string &text)
	{
		TextFileInput in;
		in.Load(text);
		keyframe.LoadFromText(in);
	}

	// Every float field with one property name that reaches it.
	struct NamedField
	{
		// Several names may reach one member: cloudWidth and cloudWidthKm both lead to cloudWidth,
		// windHeading to windDirection.
		const char *name;
		// Applied as k.*(f.member), which lets one loop read or write a different field for each
		// row.
		float CloudKeyframe::*member;
		// Compared with EXPECT_EQ, so it has to be the very same float value as the class default,
		// not a rounded one.
		float defaultValue;
	};
	// Where two rows share a member, a loop that writes through the table leaves the later row's
	// value in place. The round trip still holds, because it compares the two keyframes and not
	// the written numbers.
	const NamedField NamedFields[] = {
		{"cloudiness", &CloudKeyframe::cloudiness, 0.75f},
		{"distributionBaseLayer", &CloudKeyframe::distributionBaseLayer, 0.24f},
		{"distributionTransition", &CloudKeyframe::distributionTransition, 0.2f},
		{"upperDensity", &CloudKeyframe::upperDensity, 0.7f},
		{"localDensity", &CloudKeyframe::upperDensity, 0.7f},
		{"windSpeed", &CloudKeyframe::windSpeed, 0.0f},
		{"windDirection", &CloudKeyframe::windDirection, 0.0f},
		{"windHeading", &CloudKeyframe::windDirection, 0.0f},
		{"cloudBase", &CloudKeyframe::cloudBase, 3.0f},
		{"cloudHeight", &CloudKeyframe::cloudHeight, 5.0f},
		{"cloudWidth", &CloudKeyframe::cloudWidth, 50.0f},
		{"cloudWidthKm", &CloudKeyframe::cloudWidth, 50.0f},
		{"directLight", &CloudKeyframe::directLight, 1.0f},
		{"indirectLight", &CloudKeyframe::indirectLight, 0.6f},
		{"ambientLight", &CloudKeyframe::ambientLight, 1.0f},
		{"lightAsymmetry", &CloudKeyframe::lightAsymmetry, 0.87f},
		{"persistence", &CloudKeyframe::persistence, 0.55f},
		{"fractalAmplitude", &CloudKeyframe::fractalAmplitude, 2.4f},
		{"fractalWavelength", &CloudKeyframe::fractalWavelength, 26.0f},
		{"edgeSharpness", &CloudKeyframe::edgeSharpness, 0.1f},
		{"churn", &CloudKeyframe::churn, 1.0f},
		{"extinction", &CloudKeyframe::extinction, 0.003f},
		{"precipitation", &CloudKeyframe::precipitation, 0.0f},
		{"rainToSnow", &CloudKeyframe::rainToSnow, 0.0f},
		{"precipitationWindEffect", &CloudKeyframe::precipitationWindEffect, 0.25f},
		{"precipitationWaver", &CloudKeyframe::precipitationWaver, 0.7f},
		{"diffusivity", &CloudKeyframe::diffusivity, 0.01f},
		{"godrayStrength", &CloudKeyframe::godrayStrength, 0.5f},
		{"baseNoiseFactor", &CloudKeyframe::baseNoiseFactor, 0.5f},
		{"offsetx", &CloudKeyframe::offsetx, 0.0f},
		{"offsety", &CloudKeyframe::offsety, 0.0f},
		{"simulation", &CloudKeyframe::simulation, 0.0f},
		{"WorleyNoise", &CloudKeyframe::WorleyNoise, 0.0f},
		{"WorleyScale", &CloudKeyframe::WorleyScale, 9.0f},
		{"EdgeWorleyNoise", &CloudKeyframe::EdgeWorleyNoise, 0.0f},
		{"EdgeWorleyScale", &CloudKeyframe::EdgeWorleyScale, 30.0f},
	};

	// Takes its argument by value, so the upper-casing works on a copy and the table's names stay
	// as they are.
	std::string Shout(std::string s)
	{
		// The cast to unsigned char matters: toupper is undefined for negative values other than
		// EOF, and plain char may be signed.
		for (char &c : s)
			c = char(std::toupper(static_cast<unsigned char>(c)));
		return s;
	}
}

TEST(CloudKeyframe, NewKeyframeHasTheDefaults)
{
	CloudKeyframe a, b;
	// a is constructed before b, so the ids are consecutive as long as nothing else draws one in
	// between.
	EXPECT_EQ(b.uniqueId, a.uniqueId + 1);
	EXPECT_EQ(a.checksum, 0);
	EXPECT_EQ(a.time, 0.0f);
	for (const NamedField &f : NamedFields)
		EXPECT_EQ(a.*(f.member), f.defaultValue) << f.name;
	EXPECT_EQ(a.octaves, 3);
	EXPECT_EQ(a.fractionalOctaves, 0.0f);
	EXPECT_TRUE(a.masks.empty());
	EXPECT_FALSE(a.precipitationRegion.regional);
	EXPECT_TRUE(a.precipitationRegion.lockToClouds);
	EXPECT_EQ(a.precipitationRegion.rainRadiusKm, 50.0f);
	EXPECT_EQ(a.precipitationRegion.edge, 0.1f);
	// Pinned: the bit patterns of the shaping values summed outside this code base.
	EXPECT_EQ(a.GetChecksum(), 1973617167);
}

TEST(CloudKeyframe, FloatPropertiesByNameInAnyCase)
{
	for (const NamedField &f : NamedFields)
	{
		CloudKeyframe k;
		// Any non-zero value would do; it makes the reset to 0 by SetFloat visible.
		k.checksum = 5;
		ASSERT_TRUE(k.HasFloat(f.name)) << f.name;
		// The temporary string lives until the end of this statement, so the pointer is valid
		// during the call. 12.5 is exact in binary, which allows the exact comparisons below.
		k.SetFloat(Shout(f.name).c_str(), 12.5f);
		EXPECT_EQ(k.*(f.member), 12.5f) << f.name;
		EXPECT_EQ(k.GetFloat(f.name), 12.5f) << f.name;
		EXPECT_EQ(k.checksum, 0) << f.name;
	}
}

TEST(CloudKeyframe, DerivedAndSpecialFloatNames)
{
	CloudKeyframe k;
	// The metre name converts both ways: 2500 m is stored as 2.5 km in cloudWidth and read back as
	// 2500.
	k.SetFloat("CLOUDWIDTHmetres", 2500.0f);
	EXPECT_FLOAT_EQ(k.cloudWidth, 2.5f);
	EXPECT_FLOAT_EQ(k.GetFloat("cloudWidthMetres"), 2500.0f);

	// The field holds radians: 90 degrees becomes pi / 2, about 1.5708, and the degree name
	// converts it back on reading.
	k.SetFloat("windHeadingDegrees", 90.0f);
	EXPECT_FLOAT_EQ(k.windDirection, 3.1415927f / 2.0f);
	EXPECT_EQ(k.GetFloat("windHeading"), k.windDirection);
	EXPECT_FLOAT_EQ(k.GetFloat("windHeadingDegrees"), 90.0f);

	// The setter raises zero and negative heights to 0.1. Writing the member directly bypasses
	// this floor.
	for (float height : {-1.0f, 0.0f})
	{
		k.SetFloat("cloudHeight", height);
		EXPECT_FLOAT_EQ(k.cloudHeight, 0.1f);
	}

	// The km names store kilometres into the metre fields; they are setter-only names.
	k.SetFloat("offsetxkm", 3.0f);
	k.SetFloat("offsetykm", -0.5f);
	EXPECT_EQ(k.offsetx, 3000.0f);
	EXPECT_EQ(k.offsety, -500.0f);
	EXPECT_FALSE(k.HasFloat("offsetxkm"));
	EXPECT_EQ(k.GetFloat("offsetxkm"), 0.0f);

	// These fields live in the nested region, so the member pointers apply to
	// k.precipitationRegion and need a table of their own.
	const struct
	{
		const char *name;
		float PrecipitationRegion::*member;
	} region[] = {{"rainCentreXKm", &PrecipitationRegion::rainCentreXKm},
				  {"rainCentreYKm", &PrecipitationRegion::rainCentreYKm},
				  {"rainRadiusKm", &PrecipitationRegion::rainRadiusKm},
				  {"rainEffectStrength", &PrecipitationRegion::rainEffectStrength},
				  {"rainEdge", &PrecipitationRegion::edge}};
	for (const auto &r : region)
	{
		EXPECT_TRUE(k.HasFloat(r.name));
		k.SetFloat(r.name, 4.25f);
		EXPECT_EQ(k.precipitationRegion.*(r.member), 4.25f) << r.name;
		EXPECT_EQ(k.GetFloat(r.name), 4.25f) << r.name;
	}

	k.checksum = 9;
	k.SetFloat("time", 0.5f);
	EXPECT_EQ(k.time, 0.5f);
	EXPECT_EQ(k.checksum, 0);
	EXPECT_TRUE(k.HasFloat("time"));

	// Reference for the names below, which are accepted or ignored without changing any value
	// compared at the end.
	const CloudKeyframe before = k;
	// Both names count as known, yet what is set is not kept: 1 goes in and 0 is read back.
	// Setting them still clears the checksum.
	for (const char *marker : {"lightning", "cache_built"})
	{
		k.checksum = 9;
		EXPECT_TRUE(k.HasFloat(marker));
		k.SetFloat(marker, 1.0f);
		EXPECT_EQ(k.checksum, 0);
		EXPECT_EQ(k.GetFloat(marker), 0.0f);
	}
	// Even an unknown name clears the checksum, so a cleared checksum does not prove that a value
	// was stored.
	k.checksum = 9;
	k.SetFloat("noSuchName", 1.0f);
	EXPECT_EQ(k.checksum, 0);
	EXPECT_FALSE(k.HasFloat("noSuchName"));
	EXPECT_EQ(k.GetFloat("noSuchName"), 0.0f);
	EXPECT_EQ(k.GetChecksum(), before.GetChecksum());
	EXPECT_EQ(k.cloudiness, before.cloudiness);
}

TEST(CloudKeyframe, IntProperties)
{
	CloudKeyframe k;
	EXPECT_TRUE(k.HasInt("OCTAVES"));
	k.SetInt("octaves", 5);
	EXPECT_EQ(k.GetInt("octaves"), 5);
	// The flag is a bool, so 7 is stored as true and reads back as 1, not 7.
	k.SetInt("regionalPrecipitation", 7);
	EXPECT_TRUE(k.precipitationRegion.regional);
	EXPECT_EQ(k.GetInt("regionalPrecipitation"), 1);
	k.SetInt("lockRainToClouds", 0);
	EXPECT_FALSE(k.precipitationRegion.lockToClouds);
	EXPECT_EQ(k.GetInt("lockRainToClouds"), 0);

	const int next = vanto::sky::PeekUniqueId();
	// Set under one spelling and read under two others; the three names reach the same id.
	k.SetInt("unique_id", 42);
	EXPECT_EQ(k.GetInt("uid"), 42);
	EXPECT_EQ(k.GetInt("UniqueId"), 42);
	EXPECT_EQ(vanto::sky::PeekUniqueId(), next); // by-name setting leaves the counter alone

	vanto::test::StreamCapture capture(std::cerr);
	k.checksum = 3;
	EXPECT_FALSE(k.HasInt("cloudiness"));
	EXPECT_EQ(k.GetInt("cloudiness"), 0);
	EXPECT_NE(capture.str().find("warning B0001: Unknown int property cloudiness"), std::string::npos);
	// Emptied so that the next search can match only the warning from SetInt.
	capture.clear();
	k.SetInt("bogus", 1);
	EXPECT_NE(capture.str().find("Unknown int property bogus"), std::string::npos);
	// The planted 3 is gone although "bogus" stored nothing, as with unknown float names.
	EXPECT_EQ(k.checksum, 0);
}

TEST(CloudKeyframe, MasksAndChecksum)
{
	CloudKeyframe k;
	// Taken before any edit. The keyframe c below has another id and must still give this sum, so
	// the id is not part of it.
	const int base = k.GetChecksum();
	EXPECT_EQ(k.GetMask(7), nullptr);
	k.checksum = 1;
	k.SetMask(7, Mask{1.0f, 2.0f, 3.0f, 0.5f});
	EXPECT_EQ(k.checksum, 0);
	ASSERT_NE(k.GetMask(7), nullptr);
	EXPECT_EQ(k.GetMask(7)->radius, 3.0f);
	EXPECT_EQ(k.GetChecksum(), 1952645655);
	// A second mask under id 7 replaces the first: the count stays 1 and the radius goes from 3 to
	// 4.
	k.SetMask(7, Mask{1.0f, 2.0f, 4.0f, 0.5f});
	EXPECT_EQ(k.masks.size(), 1u);
	EXPECT_EQ(k.GetMask(7)->radius, 4.0f);

	CloudKeyframe c;
	// Light, precipitation and offset values stay outside the sum, so changing them leaves it
	// equal to base. WorleyScale is part of it.
	c.SetFloat("directLight", 3.0f);
	c.SetFloat("precipitation", 1.0f);
	c.SetFloat("offsetx", 100.0f);
	EXPECT_EQ(c.GetChecksum(), base);
	c.SetFloat("WorleyScale", 2.0f);
	EXPECT_NE(c.GetChecksum(), base);

	// Copies carry everything, the base part included.
	const CloudKeyframe copy = k;
	// A copy keeps the id of its source, so two keyframes can share one id after copying.
	EXPECT_EQ(copy.uniqueId, k.uniqueId);
	EXPECT_EQ(copy.GetChecksum(), k.GetChecksum());
}

TEST(CloudKeyframe, RainCentreFollowsTheCloudsWhenLocked)
{
	CloudKeyframe k;
	k.precipitationRegion.rainCentreXKm = 1.0f;
	k.precipitationRegion.rainCentreYKm = 2.0f;
	k.offsetx = 500.0f;
	k.offsety = -1000.0f;
	// Offsets are in metres and the centre in kilometres: 1 + 500 / 1000 = 1.5 and 2 - 1000 / 1000
	// = 1. Unlocked, the stored centre comes back unchanged.
	EXPECT_FLOAT_EQ(k.GetRainCentreKm().x, 1.5f);
	EXPECT_FLOAT_EQ(k.GetRainCentreKm().y, 1.0f);
	k.precipitationRegion.lockToClouds = false;
	EXPECT_EQ(k.GetRainCentreKm().x, 1.0f);
	EXPECT_EQ(k.GetRainCentreKm().y, 2.0f);
}

TEST(CloudKeyframe, TextRoundTripKeepsEveryField)
{
	CloudKeyframe k;
	// Starting at 0.125 and stepping by 0.5 gives each row its own value, exact in binary, so
	// swapped fields show up and exact comparison is fair.
	float v = 0.125f;
	for (const NamedField &f : NamedFields)
	{
		k.*(f.member) = v;
		v += 0.5f;
	}
	k.time = 0.375f;
	k.octaves = 6;
	k.SetMask(3, Mask{1.5f, -2.0f, 0.75f, 0.25f});
	// A negative id is a valid key and has to survive the text as well.
	k.SetMask(-1, Mask{4.0f, 5.0f, 6.0f, 7.0f});
	// Both flags are the opposite of their defaults, so a flag that is not loaded fails the checks
	// below.
	k.precipitationRegion = PrecipitationRegion{true, false, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
	const std::string text = SaveText(k);
	// Some keys in the text differ from the property names: cloudBase is written as cloud_base_km.
	for (const char *key : {"cloud_base_km", "wind_direction", "precipitation_waver", "octaves", "EdgeWorleyScale",
							"precipitationRegion.lockToClouds", "precipitationRegion.edge", "masks"})
		EXPECT_NE(text.find(key), std::string::npos) << key;
	// The id is not written, which is why the loaded keyframe keeps its own at the end of this
	// test.
	EXPECT_EQ(text.find("uid"), std::string::npos);
	EXPECT_EQ(text.find("fractionalOctaves"), std::string::npos);

	CloudKeyframe loaded;
	const int id = loaded.uniqueId;
	LoadText(loaded, text);
	for (const NamedField &f : NamedFields)
		EXPECT_EQ(loaded.*(f.member), k.*(f.member)) << f.name;
	EXPECT_EQ(loaded.time, 0.375f);
	EXPECT_EQ(loaded.octaves, 6);
	// ASSERT, because the lines below dereference the masks found.
	ASSERT_EQ(loaded.masks.size(), 2u);
	EXPECT_EQ(loaded.GetMask(-1)->thickness, 7.0f);
	EXPECT_EQ(loaded.GetMask(3)->y, -2.0f);
	EXPECT_TRUE(loaded.precipitationRegion.regional);
	EXPECT_FALSE(loaded.precipitationRegion.lockToClouds);
	EXPECT_EQ(loaded.precipitationRegion.rainEffectStrength, 4.0f);
	EXPECT_EQ(loaded.precipitationRegion.edge, 5.0f);
	EXPECT_EQ(loaded.GetChecksum(), k.GetChecksum());
	EXPECT_EQ(loaded.uniqueId, id);
}

TEST(CloudKeyframe, LoadingLeavesAbsentKeysAndMasksAlone)
{
	CloudKeyframe plain;
	const std::string noMasks = SaveText(plain);
	EXPECT_EQ(noMasks.find("masks"), std::string::npos);

	CloudKeyframe k;
	k.SetMask(2, Mask{1.0f, 1.0f, 1.0f, 1.0f});
	k.cloudBase = 7.0f;
	// Keys are written even for default values, so loading puts cloudBase back to 3. The masks key
	// is left out when there are none, so the existing mask stays.
	LoadText(k, noMasks);
	EXPECT_EQ(k.masks.size(), 1u);
	EXPECT_EQ(k.cloudBase, 3.0f);

	// Only "cloudiness": only cloudiness changes, and the keyframe is marked changed.
	CloudKeyframe only;
	only.cloudBase = 7.0f;
	only.checksum = 11;
	LoadText(only, "{\n\t\"cloudiness\": \"0.3\"\n}\n");
	EXPECT_FLOAT_EQ(only.cloudiness, 0.3f);
	EXPECT_EQ(only.cloudBase, 7.0f);
	EXPECT_EQ(only.checksum, 0);
	CloudKeyframe reference;
	reference.cloudiness = only.cloudiness;
	reference.time = only.time;
	// cloudBase is 7 in one and 3 in the other, so equal sums also show that cloudBase is outside
	// the checksum.
	EXPECT_EQ(only.GetChecksum() - reference.GetChecksum(), 0);
}

TEST(CloudKeyframe, PropertyNameKeysLoadThroughTheSetters)
{
	CloudKeyframe k;
	// Keys that are property names convert units as the setters do: 2500 m to 2.5 km, 180 degrees
	// to pi.
	LoadText(k, "{\n\t\"cloudWidthMetres\": \"2500\"\n\t\"windHeadingDegrees\": \"180\"\n}\n");
	EXPECT_FLOAT_EQ(k.cloudWidth, 2.5f);
	EXPECT_FLOAT_EQ(k.windDirection, 3.1415927f);
}

TEST(CloudKeyframe, StoredIdsMoveTheCounterAndDamagedOnesAreRefused)
{
	CloudKeyframe k;
	// Fifty ahead of the counter, so the id of the next keyframe can pass it only if loading moved
	// the counter.
	const int stored = vanto::sky::PeekUniqueId() + 50;
	LoadText(k, "{\n\t\"uid\": \"" + std::to_string(stored) + "\"\n}\n");
	EXPECT_EQ(k.uniqueId, stored);
	CloudKeyframe later;
	EXPECT_GT(later.uniqueId, stored); // never repeats a loaded id

	const int kept = k.uniqueId;
	// Read after "later" has drawn its id; the refused load must leave both this counter and the
	// keyframe's id as they were.
	const int next = vanto::sky::PeekUniqueId();
	vanto::test::StreamCapture capture(std::cerr);
	LoadText(k, "{\n\t\"uniqueid\": \"-1\"\n}\n");
	EXPECT_EQ(k.uniqueId, kept);
	EXPECT_EQ(vanto::sky::PeekUniqueId(), next);
	EXPECT_NE(capture.str().find("Unique id -1 in cloud keyframe text is out of range"), std::string::npos);
}

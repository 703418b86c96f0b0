/*
 * Checks how a storm times, places, retires and saves its lightning strikes. Time is cut into
 * slots, and a slot's number fixes the start time of its strike. SpawnLightning puts the strike
 * for the given moment into the strikes map, PruneStrikes takes out one that is over or too far
 * ahead, and FillLightningProperties turns the current one into drawing values. Tests therefore
 * set the storm's fields first, since frequency, duration, centre and sheet shape the strikes
 * spawned afterwards.
 */
#include "Clouds/Storm.h"
#include "Math/RandomNumberGenerator.h"
#include "Platform/CrossPlatform/Values/TextFileInput.h"
#include "Platform/CrossPlatform/Values/TextFileOutput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace vanto::clouds;
using vanto::crossplatform::vec3;
using vanto::math::RandomNumberGenerator;

namespace
{
	struct StormTest : ::testing::Test
	{
		// Declared before storm, because members are built in order and destroyed in reverse: the
		// generator whose address the storm gets exists first and outlives it.
		RandomNumberGenerator random{nullptr};
		Storm storm{&random};
	};
}

TEST_F(StormTest, DefaultsAndPropertiesByName)
{
	EXPECT_EQ(storm.radiusKm, 10.0f);
	EXPECT_TRUE(storm.realTime);
	EXPECT_EQ(storm.uniqueId, -1);
	EXPECT_EQ(storm.colour.y, 0.8f);
	struct Case
	{
		const char *name;
		float value;
		// Points at the member itself, so a name wired to the wrong field fails even when SetFloat
		// and GetFloat agree with each other.
		float *field;
	} cases[] = {
		{"RADIUSKM", 3.0f, &storm.radiusKm},			{"centreKmx", 1.5f, &storm.centreKm.x},
		{"centreKmy", -2.0f, &storm.centreKm.y},		{"start_time", 0.2f, &storm.start_time},
		{"end_time", 0.4f, &storm.end_time},			{"sheet", 0.1f, &storm.sheet},
		{"strikedurationseconds", 0.7f, &storm.strikeDurationSeconds},
		{"strikeFrequencyPerSecond", 2.0f, &storm.strikeFrequencyPerSecond},
		{"StrikeThicknessMetres", 0.05f, &storm.strikeThicknessMetres},
		{"roughness", 0.3f, &storm.roughness},			{"motion", 0.4f, &storm.motion},
		{"branchAngleDegrees", 30.0f, &storm.branchAngleDegrees},
		{"maxRadiance", 50.0f, &storm.maxRadiance},		{"minPixelWidth", 2.0f, &storm.minPixelWidth},
		{"Red", 0.5f, &storm.colour.x},					{"colour.y", 0.25f, &storm.colour.y},
		{"blue", 0.125f, &storm.colour.z},
	};
	// Names match whatever their case, as RADIUSKM shows, and a colour channel answers both to a
	// colour word and to its component.
	for (const Case &c : cases)
	{
		EXPECT_TRUE(storm.HasFloat(c.name)) << c.name;
		storm.SetFloat(c.name, c.value);
		EXPECT_EQ(*c.field, c.value) << c.name;
		EXPECT_EQ(storm.GetFloat(c.name), c.value) << c.name;
	}
	storm.SetInt("randomSeed", 7);
	EXPECT_EQ(storm.GetInt("seed"), 7);
	// The flag is stored as a bool, so 5 reads back as 1.
	storm.SetInt("realTime", 5);
	EXPECT_EQ(storm.GetInt("realTime"), 1);
	storm.SetInt("realTime", 0);
	EXPECT_FALSE(storm.realTime);
	EXPECT_EQ(storm.GetFloat("nothing"), 0.0f);
	EXPECT_EQ(storm.GetInt("nothing"), 0);
	storm.SetFloat("nothing", 1.0f);
	// The loop above has set radiusKm to 3, yet the default is still reported as 10: it does not
	// follow the current value.
	EXPECT_EQ(storm.GetDefaultFloat("radiusKm"), 10.0f);
	EXPECT_EQ(storm.GetDefaultInt("numLevels"), 2);
}

TEST_F(StormTest, StrikesStartInsideTheirSlots)
{
	// Real time, 0.5 per second, 0.5 s long: at 10.2 s the slot is 5 (10 s to 12 s).
	for (float now : {10.2f, 11.9f})
	{
		// The upper bound is the slot's end less the strike's length, 12 - 0.5 = 11.5, so a strike
		// ends before the next slot begins.
		const float t0 = storm.GetCurrentStrikeStartTime(0.0f, now);
		EXPECT_GE(t0, 10.0f);
		EXPECT_LE(t0, 11.5f);
	}
	EXPECT_EQ(storm.GetStrikeStartTime(5), storm.GetCurrentStrikeStartTime(0.0f, 10.2f));

	// Game time: slot n spans start + n / 43200 to start + (n + 1) / 43200 days.
	storm.realTime = false;
	// Game time counts in days: 1 / 43200 of a day is the same 2 s slot, and 0.5 / 86400 is the
	// half-second strike. The 1e-7 allows for float rounding near 0.25.
	storm.start_time = 0.25f;
	for (int n : {0, 3, 1000})
	{
		const double t0 = storm.GetStrikeStartTime(n);
		EXPECT_GE(t0, 0.25 + n / 43200.0 - 1e-7) << n;
		EXPECT_LE(t0, 0.25 + (n + 1) / 43200.0 - 0.5 / 86400 + 1e-7) << n;
	}
}

TEST_F(StormTest, SpawnedStrikesAreDeterministicAndFollowTheSheetProbability)
{
	storm.centreKm = {2.0f, -3.0f};
	storm.sheet = 0.0f;
	// A moment 0.1 s after the start of slot 5's strike, so that SpawnLightning has a strike to
	// add.
	const float now = storm.GetStrikeStartTime(5) + 0.1f;
	storm.SpawnLightning(3.0f, 0.0f, now);
	ASSERT_EQ(storm.strikes.size(), 1u);
	const Strike ground = storm.strikes.begin()->second;
	// The first strike of a storm gets id 2, the same id AddStrike returns in a later test.
	EXPECT_EQ(storm.strikes.begin()->first, 2);
	EXPECT_EQ(ground.endPos.z, 0.0f);
	EXPECT_FALSE(ground.cloudToCloud);
	EXPECT_GE(ground.startPos.z, 3250.0f);
	EXPECT_LE(ground.startPos.z, 7000.0f);
	// The centre is in kilometres and strike positions in metres, so (2, -3) km is taken off as
	// (2000, -3000). Strikes start between half the 10 km radius and the whole of it.
	const double r = std::hypot(ground.startPos.x - 2000.0, ground.startPos.y + 3000.0);
	EXPECT_GE(r, 5000.0 - 1e-2);
	EXPECT_LE(r, 10000.0 + 1e-2);
	EXPECT_EQ(ground.startTime, storm.GetStrikeStartTime(5));
	// Duration is at least a fifth of the 0.5 s setting, 0.1 s, and the build-up at most four
	// fifths, 0.4 s.
	EXPECT_GE(ground.duration, 0.5f * 0.2f);
	EXPECT_LE(ground.buildUpTime, 0.5f * 0.8f);

	// The same moment gives the same strike.
	Storm again(&random);
	// This storm shares its generator with the fixture's, so the match must not depend on what was
	// drawn from it before.
	again.centreKm = storm.centreKm;
	again.sheet = 0.0f;
	again.SpawnLightning(3.0f, 0.0f, now);
	EXPECT_EQ(again.strikes.begin()->second.startPos, ground.startPos);
	EXPECT_EQ(again.strikes.begin()->second.seed, ground.seed);

	Storm sheet(&random);
	// A sheet value of 1 makes the strike cloud to cloud for certain, where 0 above sent it to the
	// ground.
	sheet.sheet = 1.0f;
	sheet.SpawnLightning(3.0f, 0.0f, now);
	ASSERT_EQ(sheet.strikes.size(), 1u);
	EXPECT_TRUE(sheet.strikes.begin()->second.cloudToCloud);
	EXPECT_GE(sheet.strikes.begin()->second.endPos.z, sheet.strikes.begin()->second.startPos.z);
}

TEST_F(StormTest, StrikesComeAndGoOverTime)
{
	// Step through a minute of real time as the layer does each frame.
	std::set<float> slotStarts;
	int visibleFrames = 0;
	for (float now = 0.0f; now < 60.0f; now += 1.0f / 30.0f)
	{
		// Pruning comes first: a new strike is spawned only into an empty map, so a finished one
		// left there would hold back the next.
		storm.PruneStrikes(0.0f, now);
		if (storm.strikes.empty())
			storm.SpawnLightning(2.0f, 0.0f, now);
		ASSERT_LE(storm.strikes.size(), 1u);
		if (!storm.strikes.empty())
			slotStarts.insert(storm.strikes.begin()->second.startTime);
		if (storm.FillLightningProperties(0.0f, now).numLevels != 0)
			++visibleFrames;
	}
	// One slot every 2 s: strikes start in about 30 slots, each within its slot,
	// and some frames show a bolt.
	EXPECT_GE(slotStarts.size(), 20u);
	EXPECT_LE(slotStarts.size(), 30u);
	for (float t0 : slotStarts)
	{
		// For example, a start at 10.9 s falls in slot 5 and may be no later than 11.5 s.
		const int slot = int(t0 / 2.0f);
		EXPECT_LE(t0, slot * 2.0f + 1.5f);
	}
	EXPECT_GT(visibleFrames, 0);
}

TEST_F(StormTest, LightningPropertiesOfTheCurrentStrike)
{
	storm.numBranches = 4;
	// Starts at 100 s, lasts 0.5 s and builds up for the first 0.3 s. The times below fall during
	// build-up, after it, and past the end.
	const int id = storm.AddStrike(100.0f, vec3(1, 2, 3000), vec3(1, 2, 0), false, 0.5f, 0.3f);
	EXPECT_EQ(id, 2);
	LightningProperties p = storm.FillLightningProperties(0.0f, 100.2f);
	EXPECT_EQ(p.numLevels, 2);
	EXPECT_EQ(p.numBranches, 4);
	EXPECT_EQ(p.branchLevels, 2);
	EXPECT_EQ(p.branchMask, 3);
	EXPECT_NEAR(p.progress, 0.2f / 0.3f, 1e-3f);
	EXPECT_EQ(p.brightness, 1.0f);
	// The strike's id is added to the storm's seed, so strikes with different ids get different
	// fractal seeds.
	EXPECT_EQ(p.fractalSeed, storm.seed + 2);
	EXPECT_FLOAT_EQ(p.branchAngleRadians, 3.1415927f / 4);
	EXPECT_FLOAT_EQ(p.cosBranchAngle, std::cos(3.1415927f / 4));
	EXPECT_EQ(p.colour, storm.colour);

	// After build-up the strike flickers within [0, 1].
	p = storm.FillLightningProperties(0.0f, 100.45f);
	EXPECT_GE(p.brightness, 0.0f);
	EXPECT_LE(p.brightness, 1.0f);
	// Over: nothing to draw, but the strike part is still reported.
	p = storm.FillLightningProperties(0.0f, 101.0f);
	EXPECT_EQ(p.numLevels, 0);
	// The seed field carries the strike's id, 2, although the strike ended at 100.5 s.
	EXPECT_EQ(p.seed, 2);
	EXPECT_EQ(p.minPixelWidth, 1.5f);

	// Requested branches, then levels and mask. The levels are the whole part of the base-2
	// logarithm and the mask has that many low bits set: 3 gives one level and mask 1, 4 gives two
	// and mask 3. One branch or fewer gives none.
	const int branchCases[][3] = {{2, 1, 1}, {3, 1, 1}, {4, 2, 3}, {1, 0, 0}, {0, 0, 0}, {-5, 0, 0}};
	for (const auto &c : branchCases)
	{
		storm.numBranches = c[0];
		p = storm.FillLightningProperties(0.0f, 100.1f);
		EXPECT_EQ(p.branchLevels, c[1]) << c[0];
		EXPECT_EQ(p.branchMask, c[2]) << c[0];
	}
}

TEST_F(StormTest, PruneRemovesOneFinishedOrFarFutureStrike)
{
	storm.AddStrike(10.0f, vec3(), vec3(), false, 1.0f, 0.5f);
	storm.AddStrike(20.0f, vec3(), vec3(), false, 1.0f, 0.5f);
	storm.PruneStrikes(0.0f, 10.5f); // both kept: the first runs, the second is 9.5 s ahead (> one slot / 2)
	// The strike due at 20 s is dropped, as 9.5 s is more than half a 2 s slot ahead. The one
	// begun at 10 s, id 2, runs until 11 s and stays.
	EXPECT_EQ(storm.strikes.size(), 1u);
	EXPECT_EQ(storm.strikes.begin()->first, 2);
	storm.PruneStrikes(0.0f, 12.0f);
	EXPECT_TRUE(storm.strikes.empty());
}

TEST_F(StormTest, LongUptimeAndZeroFrequencyStayDefined)
{
	// Days of uptime push s * 999.5 and n * 1010 beyond the int range.
	for (float now : {3.0e6f, 2.0e9f, 1.0e12f})
	{
		// No values are compared here; the calls have to cope with the size of the time. At 3.0e6
		// s, 999.5 times the time is about 3.0e9, above the int maximum of 2147483647.
		Storm s(&random);
		s.SpawnLightning(2.0f, 0.0f, now);
		s.PruneStrikes(0.0f, now);
		(void)s.FillLightningProperties(0.0f, now);
	}
	Storm still(&random);
	// With no strikes per second a slot has no finite length, so nothing may be spawned.
	still.strikeFrequencyPerSecond = 0.0f;
	still.SpawnLightning(2.0f, 0.0f, 10.0f);
	EXPECT_TRUE(still.strikes.empty());
}

TEST_F(StormTest, TextRoundTripAndAliases)
{
	storm.centreKm = {4.0f, 5.0f};
	// Radius, realTime and numLevels are set away from their defaults of 10, true and 2, so a
	// field lost in saving or loading shows up in the new storm.
	storm.radiusKm = 7.0f;
	storm.seed = 11;
	storm.realTime = false;
	storm.numLevels = 3;
	storm.colour = vec3(0.1f, 0.2f, 0.3f);
	vanto::crossplatform::TextFileOutput out;
	storm.SaveToText(out);
	vanto::crossplatform::TextFileInput in;
	in.Load(out.getText());
	Storm loaded(&random);
	loaded.LoadFromText(in);
	EXPECT_EQ(loaded.centreKm.x, 4.0f);
	EXPECT_EQ(loaded.centreKm.y, 5.0f);
	EXPECT_EQ(loaded.radiusKm, 7.0f);
	EXPECT_EQ(loaded.seed, 11);
	EXPECT_FALSE(loaded.realTime);
	EXPECT_EQ(loaded.numLevels, 3);
	EXPECT_EQ(loaded.colour, storm.colour);

	vanto::crossplatform::TextFileInput aliases;
	// Written by hand with the alternative names, which have to reach the same fields as the names
	// SaveToText uses.
	aliases.Load(std::string("{\n\t\"Red\": \"0.5\"\n\t\"randomSeed\": \"7\"\n\t\"centre\": \"1 2\"\n}\n"));
	Storm fromAliases(&random);
	fromAliases.LoadFromText(aliases);
	EXPECT_EQ(fromAliases.colour.x, 0.5f);
	EXPECT_EQ(fromAliases.seed, 7);
}

/*
 * Drives whole cloud layers through their public interface, with and without a sky. Tests add
 * keyframes, move time with Update and read what the layer derives: the interpolated keyframe,
 * three ring slots and the generator records built from them. Checksums link these stages, from
 * layer to keyframe to slot to record, and decide what is formed again, so several tests rebuild
 * the sums in unsigned arithmetic. Others cover named settings, storms, wind drift, text and
 * assignment. The tests share one fixture, because layers write to a humidity profile that
 * outlives them.
 */
#include "Base/Reports.h"
#include "Clouds/CloudKeyframer.h"
#include "Clouds/DefaultHumidityCallback.h"
#include "Math/NoiseGenerator.h"
#include "Base/RuntimeError.h"
#include "Sky/SkyInterface.h"
#include "Platform/CrossPlatform/Values/TextFileInput.h"
#include "Platform/CrossPlatform/Values/TextFileOutput.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <bit>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

using namespace vanto::clouds;
using vanto::crossplatform::vec2;
using vanto::math::Vector3;

namespace
{
	// Layers write the shared humidity profile; put it back after each test.
	struct CloudKeyframerTest : ::testing::Test
	{
		// These initialisers run before the test body, so they read the profile before the test's
		// layers exist.
		float base = GetDefaultHumidityCallback().GetBaseLayer();
		float transition = GetDefaultHumidityCallback().GetTransition();
		float upper = GetDefaultHumidityCallback().GetUpperDensity();
		// Runs after the body's local layers are gone, and also when a failed ASSERT ends the body
		// early.
		~CloudKeyframerTest() override { GetDefaultHumidityCallback().SetProfile(base, transition, upper); }
	};

	CloudKeyframe *Add(CloudKeyframer &layer, float time, float cloudiness)
	{
		// A new keyframe arrives with interpolated or template values; cloudiness is then
		// overwritten with the one asked for. The returned pointer stays usable after later
		// additions, which the wind tests rely on when they hold one keyframe while adding
		// another.
		CloudKeyframe *k = layer.CreateKeyframe(time);
		k->cloudiness = cloudiness;
		layer.SortKeyframes();
		return k;
	}

	using IntSettings = std::initializer_list<std::pair<const char *, int>>;
	using FloatSettings = std::initializer_list<std::pair<const char *, float>>;

	// The layer's named settings: the ints as GetInt answers them, the floats as GetFloat.
	void ExpectSettings(CloudKeyframer &layer, IntSettings ints, FloatSettings floats = {})
	{
		for (const auto &[name, value] : ints)
			EXPECT_EQ(layer.GetInt(name), value) << name;
		for (const auto &[name, value] : floats)
			EXPECT_EQ(layer.GetFloat(name), value) << name;
	}
}

TEST_F(CloudKeyframerTest, NewLayersOfBothKinds)
{
	// The second argument selects the kind: false for a volume layer, true for a flat one with two
	// grid layers.
	CloudKeyframer volume(nullptr, false), flat(nullptr, true);
	EXPECT_EQ(volume.GetNumKeyframes(), 0);
	EXPECT_EQ(volume.GetNumStorms(), 0);
	ExpectSettings(volume,
				   {{"GridWidth", 128}, {"GridHeight", 16}, {"NoiseResolution", 8}, {"Wrap", 1},
					{"MaxPrecipitationParticles", 216000}, {"EdgeNoiseTextureSize", 32}},
				   {{"NoisePeriod", 4.0f}, {"MaxCloudDistanceKm", 300.0f}, {"RainDropSizeMm", 2.5f}, {"PrecipitationRadiusMetres", 6.0f}});
	EXPECT_EQ(volume.GetCloudGrid().GetGridLength(), 128);
	EXPECT_EQ(volume.GetDefaultKeyframe().cloudiness, 0.5f);
	EXPECT_FLOAT_EQ(volume.GetCloudGrid().GetLightSpaceExtension(), 0.5f);
	EXPECT_EQ(volume.GetCloudGrid().GetHumidityCallbackCount(), 1u);
	// An empty layer answers the clear keyframe.
	ASSERT_NE(volume.GetKeyframe(0), nullptr);
	// Index 5 does not exist, yet a keyframe is returned. Its cloudiness of 0 tells it apart from
	// the template's 0.5.
	EXPECT_EQ(volume.GetKeyframe(5)->cloudiness, 0.0f);

	ExpectSettings(flat, {{"GridWidth", 64}, {"GridHeight", 2}, {"EdgeNoiseTextureSize", 64}, {"Use3DNoise", 1}});
	EXPECT_EQ(flat.GetDefaultKeyframe().cloudBase, 10.0f);
	EXPECT_EQ(flat.GetDefaultKeyframe().cloudiness, 0.6f);
	EXPECT_EQ(flat.GetDefaultKeyframe().churn, 50.0f);
	EXPECT_EQ(flat.GetDefaultKeyframe().fractalWavelength, 80000.0f);
	// The default answered by name is 128 even here, while this flat layer's own GridWidth is 64.
	EXPECT_EQ(flat.GetDefaultInt("GridWidth"), 128);
	unsigned w, l, h;
	flat.GetGridSize(w, l, h);
	// GridHeight is 2 on a flat layer, but GetGridSize answers 1; for a volume the two agree at
	// 16.
	EXPECT_EQ(h, 1u);
	volume.GetGridSize(w, l, h);
	EXPECT_EQ(h, 16u);
}

TEST_F(CloudKeyframerTest, SettingsClampByName)
{
	CloudKeyframer layer(nullptr, false);
	// Expected is the value read back after clamping. A shadow range of 500 is held at 200, a drop
	// size of 1 is raised to 2.5, and windSpeed passes through with its sign. The first name is in
	// lower case to show that case does not matter.
	struct FloatCase
	{
		const char *name;
		float value, expected;
	} floats[] = {{"cloudshadowrange", 500, 200}, {"RainDropSizeMm", 1, 2.5f},	   {"Viscosity", 0.3f, 0.3f},
				  {"SnowFallSpeedMS", 9, 6},	  {"CloudShadowStrength", -1, 0}, {"MaxCloudDistanceKm", 0, 1},
				  {"windSpeed", -7, -7},		  {"NoisePeriod", -3, 0}};
	for (const FloatCase &c : floats)
	{
		EXPECT_TRUE(layer.HasFloat(c.name)) << c.name;
		layer.SetFloat(c.name, c.value);
		EXPECT_EQ(layer.GetFloat(c.name), c.expected) << c.name;
	}
	// Grid sizes become powers of two: 48 gives 64, and 2000 stops at the limit of 1024.
	// EdgeNoiseResolution keeps 48 as it is. Octaves are held between 1 and 4, and a flag set to 5
	// reads back as 1.
	struct IntCase
	{
		const char *name;
		int value, expected;
	} ints[] = {{"EdgeNoiseOctaves", 0, 1},		   {"EdgeNoiseOctaves", 9, 4}, {"MaxPrecipitationParticles", -5, 0},
				{"GridWidth", 2000, 1024},		   {"GridHeight", 48, 64},	   {"Visible", 5, 1},
				{"EdgeNoiseResolution", 48, 48}, {"RenderMode", 3, 3}};
	for (const IntCase &c : ints)
	{
		layer.SetInt(c.name, c.value);
		EXPECT_EQ(layer.GetInt(c.name), c.expected) << c.name;
	}
	// GridWidth sets the grid's length too, and the change has reached the grid itself, not just
	// the setting.
	EXPECT_EQ(layer.GetCloudGrid().GetGridLength(), 1024);

	vanto::test::StreamCapture capture(std::cerr);
	// This name can be read on a flat layer, but the setter does not accept it and reports that.
	layer.SetInt("Use3DNoise", 0);
	EXPECT_NE(capture.str().find("SetInt Use3DNoise not found."), std::string::npos);
	// HasInt knows the name although GetInt has no value for it: the answer is 0 plus a report.
	EXPECT_TRUE(layer.HasInt("MeetHorizon"));
	EXPECT_EQ(layer.GetInt("MeetHorizon"), 0);
	EXPECT_NE(capture.str().find("GetInt MeetHorizon not found."), std::string::npos);
	// The index travels as a pointer to float. With no keyframes yet, index 0 leads to the clear
	// keyframe on both sides of the comparison.
	const float index = 0.0f;
	EXPECT_EQ(layer.GetInt("KeyframeByIndex", &index), layer.GetKeyframe(0)->uniqueId);
	capture.clear();
	Add(layer, 0.5f, 0.4f);
	// cloudiness belongs to the keyframes and the layer does not pass it on, so the keyframe keeps
	// 0.4.
	layer.SetFloat("cloudiness", 0.9f);
	EXPECT_NE(capture.str().find("SetFloat cloudiness not found."), std::string::npos);
	EXPECT_EQ(layer.GetKeyframe(0)->cloudiness, 0.4f);
	EXPECT_EQ(layer.GetFloat("unknown"), 0.0f);
}

TEST_F(CloudKeyframerTest, CloudWidthActsOnEveryKeyframeAndDefaultsComeFromTheTemplate)
{
	CloudKeyframer layer(nullptr, false);
	// Without keyframes there is no width to read, so the answer is 0.
	EXPECT_EQ(layer.GetFloat("CloudWidth"), 0.0f);
	for (float t : {0.1f, 0.4f, 0.7f})
		Add(layer, t, 0.5f);
	// Converted to 30 km and written into the three keyframes, unlike cloudiness, which the layer
	// does not pass on.
	layer.SetFloat("CloudWidthMetres", 30000.0f);
	for (int i = 0; i < 3; ++i)
		EXPECT_EQ(layer.GetKeyframe(i)->cloudWidth, 30.0f);
	ExpectSettings(layer, {}, {{"CloudWidth", 30.0f}, {"CloudWidthMetres", 30000.0f}});
	// Read from the template, which still has 50 km, so the change to the keyframes above does not
	// show here.
	EXPECT_EQ(layer.GetDefaultFloat("CloudWidthMetres"), 50000.0f);
	EXPECT_EQ(layer.GetDefaultFloat("cloudiness"), 0.5f);
	EXPECT_EQ(layer.GetDefaultFloat("RainFallSpeedMS"), 6.0f);
	EXPECT_EQ(layer.GetDefaultInt("octaves"), 3);
	EXPECT_EQ(layer.GetDefaultInt("MaxPrecipitationParticles"), 216000);
}

TEST_F(CloudKeyframerTest, KeyframesAreCreatedInterpolatedFoundAndDeleted)
{
	CloudKeyframer layer(nullptr, false);
	// With nothing to interpolate between, the new keyframe takes the template's values, but an id
	// of its own.
	CloudKeyframe *first = layer.CreateKeyframe(0.3f);
	EXPECT_EQ(first->cloudiness, 0.5f);
	EXPECT_EQ(first->time, 0.3f);
	EXPECT_NE(first->uniqueId, layer.GetDefaultKeyframe().uniqueId); // a fresh id of its own
	layer.DeleteKeyframe(0);

	layer.DayLoop = false;
	Add(layer, 0.25f, 0.2f);
	Add(layer, 0.75f, 0.6f);
	// Halfway between 0.25 and 0.75, so cloudiness is 0.2 + 0.5 * (0.6 - 0.2) = 0.4.
	CloudKeyframe *middle = layer.CreateKeyframe(0.5f);
	EXPECT_FLOAT_EQ(middle->cloudiness, 0.4f);
	ASSERT_EQ(layer.GetNumKeyframes(), 3);
	// CreateKeyframe has placed it in time order by itself; nothing has sorted since.
	EXPECT_EQ(layer.GetKeyframe(1), middle);
	EXPECT_EQ(layer.GetKeyframeByUniqueId(middle->uniqueId), middle);

	// An index out of range is ignored.
	layer.DeleteKeyframe(-1);
	EXPECT_EQ(layer.GetNumKeyframes(), 3);
	layer.DeleteKeyframe(1);
	EXPECT_EQ(layer.GetNumKeyframes(), 2);

	// Writing the time directly is enough here, since the search starts from the interpolated
	// keyframe's time; no Update is needed.
	layer.GetInterpolatedKeyframe()->time = 0.5f;
	EXPECT_EQ(layer.GetNextModifiableKeyframe()->time, 0.75f);
	layer.DayLoop = true;
	// 0.8 lies past the last keyframe, so with the loop on the search wraps round to the first
	// one.
	layer.GetInterpolatedKeyframe()->time = 0.8f;
	EXPECT_EQ(layer.GetNextModifiableKeyframe()->time, 0.25f);

	// Replaces the existing keyframes and sets LoopRange. The spacing is 2.0 / 4 = 0.5, giving
	// times 0, 0.5, 1 and 1.5.
	layer.CreateEvenlySpacedKeyframes(4, 2.0f);
	ASSERT_EQ(layer.GetNumKeyframes(), 4);
	EXPECT_EQ(layer.LoopRange, 2.0f);
	EXPECT_EQ(layer.GetKeyframe(3)->time, 1.5f);
	EXPECT_EQ(layer.GetKeyframe(2)->windSpeed, 5.0f);
}

TEST_F(CloudKeyframerTest, StormsByTimeIdAndIndex)
{
	CloudKeyframer layer(nullptr, false);
	Storm *a = layer.AddStorm(0.1f, 0.3f, vec2(0, 0), 5.0f);
	Storm *b = layer.AddStorm(0.2f, 0.5f, vec2(1, 1), 5.0f);
	EXPECT_EQ(b->uniqueId, a->uniqueId + 1);
	// Both storms cover 0.25; the one added first is returned.
	EXPECT_EQ(layer.GetStormAtTime(0.25f), a);
	// The end time is excluded, so at 0.3 the first storm is over and the second answers. The
	// start is excluded too, as the next line shows for 0.1.
	EXPECT_EQ(layer.GetStormAtTime(0.3f), b);
	EXPECT_EQ(layer.GetStormAtTime(0.1f), nullptr);
	EXPECT_EQ(layer.GetStormByUniqueId(b->uniqueId), b);
	EXPECT_EQ(layer.GetStorm(2), nullptr);
	EXPECT_EQ(layer.GetStorm(-1), nullptr);
	// Storms are deleted by index, not by id, and an index past the end changes nothing.
	layer.DeleteStorm(7);
	EXPECT_EQ(layer.GetNumStorms(), 2);
	layer.DeleteStorm(0);
	EXPECT_EQ(layer.GetStorm(0), b);
	// SetDefaults empties keyframes and storms but keeps slices and volumes.
	Add(layer, 0.5f, 0.5f);
	layer.SetDefaultNumSlices(123);
	const float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, extents[3] = {1, 2, 3};
	layer.SetCloudVolume(4, 1, transform, extents, vec2(0.5f, 0.25f));
	layer.SetDefaults();
	EXPECT_EQ(layer.GetNumKeyframes(), 0);
	EXPECT_EQ(layer.GetNumStorms(), 0);
	EXPECT_EQ(layer.GetDefaultNumSlices(), 123);
	EXPECT_EQ(layer.GetCloudVolumes().size(), 1u);
}

TEST_F(CloudKeyframerTest, CloudVolumesChangeTheChecksum)
{
	CloudKeyframer layer(nullptr, false);
	const int before = layer.GetChecksum();
	// The other fifteen entries are zero; the test needs the transform only as data.
	const float transform[16] = {2}, extents[3] = {1, 2, 3};
	layer.SetCloudVolume(4, 1, transform, extents, vec2(0.5f, 0.25f));
	// The same id replaces the earlier volume, so the count stays 1 and the new type and value are
	// seen.
	layer.SetCloudVolume(4, 2, transform, extents, vec2(0.75f, 0.25f));
	ASSERT_EQ(layer.GetCloudVolumes().size(), 1u);
	EXPECT_EQ(layer.GetCloudVolumes().at(4).type, 2);
	EXPECT_EQ(layer.GetCloudVolumes().at(4).value[0], 0.75f);
	EXPECT_NE(layer.GetChecksum(), before);
	layer.RemoveCloudVolume(9);
	layer.RemoveCloudVolume(4);
	// The sum comes from the volumes present, not from a count of edits, so removing the volume
	// restores the old value.
	EXPECT_EQ(layer.GetChecksum(), before);
}

TEST_F(CloudKeyframerTest, OvercastForTheSky)
{
	CloudKeyframer layer(nullptr, false);
	layer.SetVisible(false);
	// An invisible layer answers 0 cover and 0 altitude, with 1 in z.
	vanto::crossplatform::vec3 o = layer.GetOvercast(0.5);
	EXPECT_EQ(o.x, 0.0f);
	EXPECT_EQ(o.y, 0.0f);
	EXPECT_EQ(o.z, 1.0f);
	layer.SetVisible(true);
	o = layer.GetOvercast(0.5); // no keyframes: the clear keyframe, cloudiness 0
	EXPECT_EQ(o.x, 0.0f);

	CloudKeyframe *k = Add(layer, 0.5f, 0.8f);
	k->cloudHeight = 5.0f;
	k->distributionBaseLayer = 0.24f;
	k->extinction = 0.003f;
	k->cloudBase = 3.0f;
	o = layer.GetOvercast(0.5);
	// Thickness is 5 * 0.24 = 1.2 km. Of the 16 grid layers 14 count, so the path is 1200 * 14 /
	// 16 = 1050 m.
	const double thickness = 5.0 * 0.24, metres = thickness * 1000 * 14.0 / 16.0;
	// Gives about 0.60, so the cover expected in x is 1 - exp(-0.60), about 0.45.
	const double tau = 0.8 * 0.003 * metres * 3.0 / (4 * M_PI);
	EXPECT_NEAR(o.x, 1 - std::exp(-tau), 1e-5);
	// A quarter of the thickness above the base: 3 + 0.3 = 3.3 km. The remaining three quarters,
	// 0.9 km, are expected in z.
	EXPECT_NEAR(o.y, 3.0 + 0.25 * thickness, 1e-5);
	EXPECT_NEAR(o.z, 0.75 * thickness, 1e-5);

	CloudKeyframer flat(nullptr, true);
	Add(flat, 0.5f, 0.8f);
	EXPECT_EQ(flat.GetOvercast(0.5).x, 0.0f); // two layers: no thickness
}

TEST_F(CloudKeyframerTest, WindDriftAcrossTheLoop)
{
	CloudKeyframer layer(nullptr, false);
	CloudKeyframe *a = Add(layer, 0.0f, 0.5f);
	CloudKeyframe *b = Add(layer, 0.5f, 0.5f);
	for (CloudKeyframe *k : {a, b})
	{
		k->windSpeed = 10.0f;
		k->windDirection = 0.0f;
	}
	layer.RecalculateOffsets();
	// Half a day is 43200 s, and 10 m/s over that time gives 432000 m. Heading 0 drifts along +y.
	EXPECT_FLOAT_EQ(b->offsety, 432000.0f);
	// The loop closes over the whole day, back to the first keyframe: 86400 s * 10 m/s.
	EXPECT_FLOAT_EQ(layer.GetLoopWindOffset().y, 864000.0f);
	EXPECT_EQ(layer.GetLoopWindOffset().x, 0.0f);

	CloudKeyframe out;
	out.time = 0.25f;
	layer.InterpolateKeyframe(out, *a, *b, 0.5f);
	EXPECT_FLOAT_EQ(out.offsety, 216000.0f);
	EXPECT_NEAR(out.offsetx, 0.0f, 1e-3f);
	// One full loop later at the same weight: the loop's own drift is added, 216000 + 864000 =
	// 1080000.
	out.time = 1.25f;
	layer.InterpolateKeyframe(out, *a, *b, 0.5f);
	EXPECT_FLOAT_EQ(out.offsety, 1080000.0f);
}

TEST_F(CloudKeyframerTest, InterpolationOfValuesHeadingOctavesAndMasks)
{
	CloudKeyframer layer(nullptr, false);
	// These keyframes never enter the layer; InterpolateKeyframe works on whatever it is handed.
	CloudKeyframe k1, k2, out;
	k1.octaves = 3;
	k2.octaves = 4;
	k1.windDirection = 6.2f;
	k2.windDirection = 0.1f;
	k1.cloudiness = 0.2f;
	k2.cloudiness = 0.6f;
	k1.SetMask(1, Mask{1, 2, 3, 0.5f});
	k2.SetMask(1, Mask{3, 4, 5, 1.5f});
	k2.SetMask(2, Mask{7, 8, 4, 2.0f});
	k1.SetMask(3, Mask{5, 5, 2, 1.0f});
	out.time = 0.5f;
	layer.InterpolateKeyframe(out, k1, k2, 0.5f);
	EXPECT_FLOAT_EQ(out.cloudiness, 0.4f);
	// The blend of 3 and 4 octaves is kept as a fraction, while the integer field holds its whole
	// part.
	EXPECT_FLOAT_EQ(out.fractionalOctaves, 3.5f);
	EXPECT_EQ(out.octaves, 3);
	// The short way round: halfway between 6.2 and 0.1 is just past 2 pi, not pi.
	const double expected = 6.2 + (0.1 + 2 * M_PI - 6.2) / 2;
	EXPECT_NEAR(out.windDirection, expected, 1e-5);
	// Masks are matched by id and the result is the union of both sets. Mask 1 is in both, so its
	// values are averaged: x is (1 + 3) / 2 = 2.
	ASSERT_EQ(out.masks.size(), 3u);
	EXPECT_FLOAT_EQ(out.masks[1].thickness, 1.0f);
	EXPECT_FLOAT_EQ(out.masks[1].x, 2.0f);
	// Mask 2 is only in the second keyframe: its position is kept, while radius and thickness are
	// scaled by the weight, 4 * 0.5 = 2 and 2 * 0.5 = 1. Mask 3, only in the first, is scaled by
	// one minus the weight.
	EXPECT_EQ(out.masks[2].x, 7.0f);
	EXPECT_FLOAT_EQ(out.masks[2].radius, 2.0f);
	EXPECT_FLOAT_EQ(out.masks[2].thickness, 1.0f);
	EXPECT_EQ(out.masks[3].x, 5.0f);
	EXPECT_FLOAT_EQ(out.masks[3].radius, 1.0f);
	// The same output object is reused, so a mask that has faded to nothing has to be removed from
	// it, not just skipped.
	layer.InterpolateKeyframe(out, k1, k2, 1.0f);
	EXPECT_EQ(out.masks.count(3), 0u); // faded out completely

	vanto::test::StreamCapture capture(std::cerr);
	// A NaN weight is reported and then acts as 0, so the result is the first keyframe's 0.2.
	layer.InterpolateKeyframe(out, k1, k2, NAN);
	EXPECT_NE(capture.str().find("Invalid interpolation"), std::string::npos);
	EXPECT_FLOAT_EQ(out.cloudiness, 0.2f);
}

TEST_F(CloudKeyframerTest, UpdateFormsTheStateFromRingSlotsAsTimeMoves)
{
	for (bool twoD : {false, true})
	{
		CloudKeyframer layer(nullptr, twoD);
		layer.SetInt("GridWidth", 32);
		Add(layer, 0.0f, 0.2f)->windSpeed = 10.0f;
		Add(layer, 0.5f, 0.8f)->windSpeed = 10.0f;
		// Starts in the middle of a subdivision. The later times are also half a step off the
		// boundaries, so each Update in the loop crosses exactly one, and rounding cannot turn
		// that into none or two.
		layer.Update(0.5f * layer.gameTimeStep);
		// A non-zero checksum shows that the slot has been formed.
		for (int slot = 0; slot < 3; ++slot)
			EXPECT_NE(layer.GetSubdivisionState(slot).checksum, 0) << twoD;

		// Step through the day one subdivision at a time, as frames would.
		float previousOffset = -1.0f;
		for (int step = 1; step <= 30; ++step)
		{
			// Read before Update, so that the effect of this one step can be compared below.
			const int sub = layer.GetSubdivisionNumber();
			const int generation = layer.GetSubdivisionGeneration();
			const int stamp = layer.GetChangeStamp();
			const float t = (float(step) + 0.5f) * layer.gameTimeStep;
			layer.Update(t);
			const CloudKeyframe &now = layer.GetInterpolatedCloudKeyframe();
			EXPECT_EQ(now.time, t);
			// One step of the ring: only the exposed slot is regenerated, no restart.
			EXPECT_EQ(layer.GetSubdivisionNumber(), sub + 1);
			EXPECT_EQ(layer.GetSubdivisionGeneration(), generation);
			EXPECT_NE(layer.GetChangeStamp(), stamp);
			for (int slot = 0; slot < 3; ++slot)
				EXPECT_NE(layer.GetSubdivisionState(slot).checksum, 0);
			// The wind carries the clouds north.
			EXPECT_GT(now.offsety, previousOffset);
			EXPECT_NEAR(now.offsetx, 0.0f, 1e-2f);
			previousOffset = now.offsety;
		}
		// The smoothed slots have caught up with the keyframes (a tenth left after 8 slots).
		const CloudKeyframe &now = layer.GetInterpolatedCloudKeyframe();
		EXPECT_NEAR(layer.GetWindSpeed(), 10.0f, 0.05f);
		EXPECT_EQ(layer.GetWindHeadingDegrees(), 0.0f);
		// Between the keyframes cloudiness rises by 0.6 in half a day, or 1.2 per day. The bounds
		// are the unsmoothed values at 0.2 and 0.3, 0.44 and 0.56, so the result may lag by up to
		// about a tenth of a day but not lead.
		EXPECT_GT(now.cloudiness, 0.2f + 1.2f * 0.2f);
		EXPECT_LT(now.cloudiness, 0.2f + 1.2f * 0.3f);
		// Wind drift is 10 m/s over 0.3 days, less the lag of the smoothing.
		EXPECT_GT(now.offsety, 0.6f * 259200.0f);
		EXPECT_LT(now.offsety, 259200.0f * 1.01f);

		// A jump rebuilds the ring.
		const int generation = layer.GetSubdivisionGeneration();
		// Much further than one step, so the existing slots cannot be carried on and the
		// generation goes up.
		layer.Update(0.45f);
		EXPECT_GT(layer.GetSubdivisionGeneration(), generation);
	}
}

TEST_F(CloudKeyframerTest, SmoothingFactorAndKeyframesInUse)
{
	CloudKeyframer layer(nullptr, false);
	EXPECT_TRUE(layer.IsKeyframeInUse(0)); // no keyframes
	for (float t : {0.0f, 0.25f, 0.5f, 0.75f})
		Add(layer, t, 0.5f);
	// ln(0.1) / 8 is about -0.288 and its exponential about 0.75. So a quarter of the remaining
	// gap closes per slot, and 0.75 to the eighth power leaves a tenth.
	EXPECT_NEAR(1.0 - std::exp(std::log(0.1) / 8), 0.2501, 1e-4);
	// subdivisionNumber 0 here: 0, 1, 2 in use, 3 not.
	EXPECT_TRUE(layer.IsKeyframeInUse(0));
	EXPECT_TRUE(layer.IsKeyframeInUse(2));
	EXPECT_FALSE(layer.IsKeyframeInUse(3));
}

TEST_F(CloudKeyframerTest, GenerationParametersPerSlot)
{
	CloudKeyframer layer(nullptr, false);
	layer.SetInt("GridWidth", 32);
	CloudKeyframe *k = Add(layer, 0.0f, 0.7f);
	k->WorleyScale = 4.0f;
	Add(layer, 0.5f, 0.3f);
	layer.Update(0.2f);
	const CloudGeneratorParameters p = layer.GetGeneratorParameters(0);
	EXPECT_EQ(p.valid, 1);
	EXPECT_EQ(p.densityGridSize[0], 32);
	EXPECT_EQ(p.densityGridSize[1], 32);
	EXPECT_EQ(p.densityGridSize[2], 16);
	EXPECT_EQ(p.noiseResolution, 8);
	const CloudKeyframe &slot = *layer.GetSubdivisionKeyframe(0);
	// Slot time divided by NoisePeriod, which is 4 by default, so the phase advances by 1 per
	// period.
	EXPECT_FLOAT_EQ(p.noisePhase, slot.time / 4.0f);
	EXPECT_EQ(p.cloudiness, slot.cloudiness);
	// Keyframes hold kilometres and the generator record metres, hence the factor of 1000.
	EXPECT_EQ(p.extentMetres[0], slot.cloudWidth * 1000.0f);
	EXPECT_EQ(p.cornerMetres[2], slot.cloudBase * 1000.0f);
	// 12.566371 is 4 pi, the same divisor that the overcast calculation uses.
	EXPECT_FLOAT_EQ(p.extinctions[1], slot.extinction / 12.566371f);
	EXPECT_TRUE(p.wrap && p.wrapCopy);
	EXPECT_TRUE(p.wrapAlongLight); // light from above: the vertical main axis
	// The record points at the grid's own noise values and does not own them, so it must not be
	// used after that noise is gone.
	EXPECT_EQ(p.noiseValues, layer.GetCloudGrid().GetNoise()->GetValues());
	// Read row by row, as the matrices below are, the third row turns z into 1 - z: 0.25 becomes
	// 0.75.
	EXPECT_EQ(p.flipMatrix[10], -1.0f);
	EXPECT_EQ(p.flipMatrix[11], 1.0f);
	EXPECT_EQ(p.lightGridSize[2], 16);
	// Also borrowed: the masks belong to the slot's keyframe and change when that slot is formed
	// again.
	EXPECT_EQ(p.masks, &slot.masks);
	// The parts are the grid sizes with their factors, 32 + 256 + 256 = 544, then the slot's
	// checksum, the noise resolution and the bits of the noise period. The sum is unsigned because
	// it may wrap, which is undefined for signed integers.
	const uint32_t expectedStamp = 32u + 32u * 8u + 16u * 16u + uint32_t(slot.checksum) + 8u + std::bit_cast<uint32_t>(4.0f);
	EXPECT_EQ(uint32_t(p.stamp), expectedStamp);
	// The light-to-grid matrix and its inverse.
	for (int r = 0; r < 4; ++r)
		for (int c = 0; c < 4; ++c)
		{
			// Row r of one matrix times column c of the other. The product must be the identity: 1
			// where r equals c, otherwise 0, within rounding.
			float sum = 0.0f;
			for (int m = 0; m < 4; ++m)
				sum += p.lightToGridMatrix[4 * r + m] * p.gridToLightMatrix[4 * m + c];
			EXPECT_NEAR(sum, r == c ? 1.0f : 0.0f, 1e-4f);
		}

	// Unchanged: the cached record; a new noise period rebuilds it.
	const CloudGeneratorParameters again = layer.GetGeneratorParameters(0);
	EXPECT_EQ(again.stamp, p.stamp);
	layer.SetFloat("NoisePeriod", 2.0f);
	// The period enters the stamp through its bits, so the change from 4 to 2 is enough to make a
	// new record.
	EXPECT_NE(layer.GetGeneratorParameters(0).stamp, p.stamp);

	const CloudGeneratorParameters now = layer.GetInterpolatedGeneratorParameters();
	// This record is for the current moment, not for a slot: its phase is the plain time 0.2,
	// without the division by the period, and valid is 0.
	EXPECT_EQ(now.noisePhase, 0.2f);
	EXPECT_EQ(now.valid, 0);
	EXPECT_EQ(now.densityGridSize[0], 32);
}

TEST_F(CloudKeyframerTest, PrecipitationAndTransmittance)
{
	CloudKeyframer layer(nullptr, false);
	// A reference to the layer's own state. Writing through it sets the current weather without
	// keyframes or an Update.
	CloudKeyframe &now = *layer.GetInterpolatedKeyframe();
	now.precipitation = 1.0f;
	now.cloudBase = 2.0f;
	now.cloudHeight = 4.0f;
	// The base is at 2000 m. Rain is full 300 m above it, half at 400 m and gone at 500 m, so it
	// ends a little way inside the cloud.
	EXPECT_FLOAT_EQ(layer.GetPrecipitationAtPosition(Vector3(0, 0, 2300)), 1.0f);
	EXPECT_FLOAT_EQ(layer.GetPrecipitationAtPosition(Vector3(0, 0, 2500)), 0.0f);
	EXPECT_NEAR(layer.GetPrecipitationAtPosition(Vector3(0, 0, 2400)), 0.5f, 1e-5f);
	now.precipitationRegion.regional = true;
	now.precipitationRegion.rainRadiusKm = 10.0f;
	now.precipitationRegion.edge = 0.5f;
	// Positions are in metres and the radius in kilometres. With an edge of 0.5 the rain is full
	// at 5 km and gone at 20 km; 12.5 km is midway and gives half.
	EXPECT_FLOAT_EQ(layer.GetPrecipitationAtPosition(Vector3(5000, 0, 2300)), 1.0f);
	EXPECT_NEAR(layer.GetPrecipitationAtPosition(Vector3(12500, 0, 2300)), 0.5f, 1e-5f);
	EXPECT_FLOAT_EQ(layer.GetPrecipitationAtPosition(Vector3(20000, 0, 2300)), 0.0f);

	// A thick saturated cloud: transmittance underflows to exactly 0.
	CloudKeyframe *k = Add(layer, 0.5f, 100.0f);
	k->extinction = 1.0f;
	// Copied by hand because Update is not called here; the time is then set to match the queries.
	now = *k;
	now.time = 0.5f;
	EXPECT_GT(layer.GetOpticalDepth(Vector3(0, 0, 0), Vector3(0, 0, 1), 0.5f), 10.0f);
	EXPECT_EQ(layer.GetTransmittance(Vector3(0, 0, 0), Vector3(0, 0, 1)), 0.0f);
}

TEST_F(CloudKeyframerTest, StormsStrikeOverTimeWithAFixedSeed)
{
	// Builds a new layer on each call, so the runs share nothing but the clock and the seed.
	// Returns the number of frames with a strike and collects the start positions in "seen".
	auto run = [](std::vector<float> &seen) {
		CloudKeyframer layer(nullptr, false);
		layer.SetInt("GridWidth", 32);
		CloudKeyframe *k = Add(layer, 0.0f, 100.0f); // solid cloud above every strike
		k->cloudBase = 1.0f;
		Storm *storm = layer.AddStorm(0.0f, 1.0f, vec2(0, 0), 5.0f);
		storm->seed = 4;
		storm->sheet = 0.0f;
		int drawn = 0;
		for (int frame = 0; frame < 600; ++frame)
		{
			// 600 frames at 30 per second cover 20 seconds of real time, while the time given to
			// Update stays at 0.2. The strikes therefore depend on the real clock.
			const double real = 1.0 + frame / 30.0;
			// Set before Update, so that the storms advance to this frame's time.
			layer.SetRealTime(real);
			layer.Update(0.2f);
			LightningStrikeRecord record[2];
			if (layer.GetLightningStrikes(record, 2, 0.2f, float(real)))
			{
				++drawn;
				EXPECT_EQ(record[0].endPos.z, 0.0f);
				// One strike lasts over several frames with the same start, so a position is
				// stored only when it differs from the last one.
				if (seen.empty() || seen.back() != record[0].startPos.x)
					seen.push_back(record[0].startPos.x);
			}
		}
		return drawn;
	};
	std::vector<float> first, second;
	const int drawn = run(first);
	EXPECT_GT(drawn, 0);
	// With a single repeated strike, equality of the two runs would prove little.
	EXPECT_GE(first.size(), 3u);
	run(second);
	EXPECT_EQ(first, second); // the same clock gives the same strikes

	CloudKeyframer empty(nullptr, false);
	LightningStrikeRecord record[1];
	// A planted value: the call answers false, yet still clears the record it was given.
	record[0].seed = 5;
	EXPECT_FALSE(empty.GetLightningStrikes(record, 1, 0.2f, 3.0f));
	EXPECT_EQ(record[0].seed, 0);
	// A null buffer is answered with false, even with a count of 4.
	EXPECT_FALSE(empty.GetLightningStrikes(nullptr, 4, 0.2f, 3.0f));
}

TEST_F(CloudKeyframerTest, TextRoundTripOfSettingsKeyframesAndStorms)
{
	for (bool twoD : {false, true})
	{
		CloudKeyframer layer(nullptr, twoD);
		Add(layer, 0.2f, 0.3f);
		Add(layer, 0.6f, 0.9f)->SetMask(2, Mask{1, 2, 3, 4});
		layer.AddStorm(0.1f, 0.4f, vec2(3, 4), 6.0f)->numLevels = 5;
		layer.SetFloat("CloudShadowRange", 150.0f);
		layer.SetFloat("Viscosity", 0.25f);
		layer.SetInt("GridWidth", 256);
		layer.SetInt("GodraysSteps", 12);
		layer.SetInt("OverrideWind", 1);
		layer.SetFloat("NoisePeriod", 7.0f);
		vanto::crossplatform::TextFileOutput out;
		layer.SaveToText(out, true);
		const std::string text = out.getText();

		// Made with the same kind as the saved layer, since the kind is a constructor argument.
		CloudKeyframer loaded(nullptr, twoD);
		vanto::crossplatform::TextFileInput in;
		in.Load(text);
		loaded.LoadFromText(in);
		// ASSERT, because the keyframes are dereferenced just below.
		ASSERT_EQ(loaded.GetNumKeyframes(), 2) << twoD;
		EXPECT_EQ(loaded.GetKeyframe(0)->cloudiness, 0.3f);
		EXPECT_EQ(loaded.GetKeyframe(1)->masks.size(), 1u);
		// A keyframe built alone starts with 0, so a non-zero value shows that loading has also
		// worked out the checksums.
		EXPECT_NE(loaded.GetKeyframe(1)->checksum, 0);
		ASSERT_EQ(loaded.GetNumStorms(), 1);
		EXPECT_EQ(loaded.GetStorm(0)->numLevels, 5);
		EXPECT_EQ(loaded.GetStorm(0)->centreKm.x, 3.0f);
		ExpectSettings(loaded, {{"GridWidth", 256}, {"GodraysSteps", 12}, {"OverrideWind", 1}},
					   {{"CloudShadowRange", 150.0f}, {"Viscosity", 0.25f}, {"NoisePeriod", 7.0f}});

		// Hand-edited values out of range are clamped; a text without storms keeps them.
		vanto::crossplatform::TextFileInput edited;
		edited.Load(std::string("{\n\t\"CloudShadowRange\": \"900\"\n\t\"EdgeNoiseOctaves\": \"9\"\n}\n"));
		loaded.LoadFromText(edited);
		// Loading applies the same limits as the setters: 900 becomes 200, and 9 octaves become 4.
		EXPECT_EQ(loaded.GetFloat("CloudShadowRange"), 200.0f);
		EXPECT_EQ(loaded.GetInt("EdgeNoiseOctaves"), 4);
		EXPECT_EQ(loaded.GetNumStorms(), 1);
	}
}

TEST_F(CloudKeyframerTest, AssignmentCopiesKeyframesAndGrid)
{
	CloudKeyframer a(nullptr, false), b(nullptr, false);
	Add(a, 0.2f, 0.3f);
	Add(a, 0.7f, 0.6f);
	a.SetInt("GridWidth", 64);
	a.LoopRange = 2.0f;
	a.AddStorm(0, 1, vec2(0, 0), 1);
	b = a;
	ASSERT_EQ(b.GetNumKeyframes(), 2);
	EXPECT_EQ(b.GetKeyframe(1)->cloudiness, 0.6f);
	// Keyframes are copied with their ids, so an id is unique within one layer but not across a
	// layer and its copy.
	EXPECT_EQ(b.GetKeyframe(1)->uniqueId, a.GetKeyframe(1)->uniqueId);
	EXPECT_EQ(b.GetInt("GridWidth"), 64);
	EXPECT_EQ(b.LoopRange, 2.0f);
	// Storms are not part of the assignment.
	EXPECT_EQ(b.GetNumStorms(), 0);
}

TEST_F(CloudKeyframerTest, GeneratorRecordLayoutIsPinned)
{
	// The GPU cloud generator reads these fields in this order.
	using P = CloudGeneratorParameters;
	const size_t offsets[] = {
		offsetof(P, densityGridSize), offsetof(P, lightGridSize),	  offsetof(P, cloudiness),
		offsetof(P, distributionBaseLayer), offsetof(P, distributionTransition), offsetof(P, upperDensity),
		offsetof(P, diffusivity),	  offsetof(P, noisePhase),		  offsetof(P, noiseOctaves),
		offsetof(P, persistence),	  offsetof(P, noiseResolution),	  offsetof(P, lightToGridMatrix),
		offsetof(P, flipMatrix),	  offsetof(P, gridToLightMatrix), offsetof(P, cornerMetres),
		offsetof(P, extentMetres),	  offsetof(P, extinctions),		  offsetof(P, wrap),
		offsetof(P, wrapAlongLight),  offsetof(P, masks),			  offsetof(P, cloudVolumes),
		offsetof(P, noiseValues),	  offsetof(P, noiseGeneration),	  offsetof(P, generationTarget),
		offsetof(P, wrapCopy),		  offsetof(P, stamp),			  offsetof(P, lightDirection),
		offsetof(P, temperatureK),	  offsetof(P, reserved),		  offsetof(P, WorleyNoise),
		offsetof(P, WorleyScale),	  offsetof(P, valid)};
	// Each offset follows from the sizes before it: three 4-byte values put the second field at
	// 12, and the 16 floats of a matrix take 60 to 124. The single bytes at 292 and 293 are
	// followed by padding up to 296, where an 8-byte pointer needs alignment. Inserting or
	// reordering a field shifts those behind it.
	const size_t expected[] = {0,	12,	 24,  28,  32,	36,	 40,  44,  48,	52,	 56,  60,  124, 188, 252, 264,
							   276, 292, 293, 296, 304, 312, 320, 324, 328, 332, 336, 348, 352, 356, 360, 364};
	// The loop uses one index for both lists, so unequal lengths are refused at compile time.
	static_assert(std::size(offsets) == std::size(expected));
	for (size_t i = 0; i < std::size(offsets); ++i)
		EXPECT_EQ(offsets[i], expected[i]) << "field " << i;
	// The last field starts at 364 and takes 4 bytes, which ends the record on a multiple of 8
	// with no padding after it.
	EXPECT_EQ(sizeof(P), 368u);
}

TEST_F(CloudKeyframerTest, RingSlotAndChangeStampsArePinned)
{
	CloudKeyframer layer(nullptr, false);
	layer.SetInt("GridWidth", 32);
	Add(layer, 0.1f, 0.4f);
	Add(layer, 0.6f, 0.7f);
	layer.Update(0.255f);
	for (int i = 0; i < 3; ++i)
	{
		const vanto::sky::SubdivisionState s = layer.GetSubdivision(layer.GetSubdivisionNumber() + i);
		// The two keyframes around the slot's time; their checksums feed the slot's own.
		const vanto::sky::KeyframePosition p = layer.GetKeyframeInterpolation(float(s.time));
		const uint32_t k1 = uint32_t(layer.GetKeyframe(p.index)->checksum);
		const uint32_t k2 = uint32_t(layer.GetKeyframe(p.index + 1)->checksum);
		// The factors differ, so swapping the two keyframes changes the stamp. Unsigned arithmetic
		// lets the products wrap.
		const uint32_t stamp = k1 * 65536u + k2 * 256u + std::bit_cast<uint32_t>(s.interpolation);
		// Storage is reused as time moves on, so the ring translates "i subdivisions ahead" into a
		// storage slot.
		const CloudSubdivisionState &state = layer.GetSubdivisionState(layer.GetRing().Slot(i));
		EXPECT_EQ(uint32_t(state.checksum), stamp) << i;
		EXPECT_EQ(state.keyframe.time, float(s.time));
		// The first two slots must be complete. The third is due only as far as time has moved
		// through the current subdivision.
		EXPECT_EQ(state.generationTarget, i < 2 ? 1.0f : layer.GetSubdivisionAtTime(0.255f).interpolation);
		// Each keyframe carries the layer's checksum on top of its own.
		EXPECT_EQ(uint32_t(layer.GetKeyframe(p.index)->checksum),
				  uint32_t(layer.GetKeyframe(p.index)->GetChecksum()) + uint32_t(layer.GetChecksum()));
	}
	EXPECT_EQ(uint32_t(layer.GetChangeStamp()),
			  uint32_t(layer.GetSubdivisionGeneration()) + std::bit_cast<uint32_t>(0.255f));
	// A grid change alters the layer checksum, so every keyframe is regenerated at the next refresh.
	const int before = layer.GetChecksum();
	layer.SetInt("NoiseResolution", 16);
	// The resolution enters the layer's sum as it is, so going from 8 to 16 adds 8.
	EXPECT_EQ(layer.GetChecksum() - before, 8);
	// Time stands still between the two updates, so the refresh is asked for explicitly.
	layer.InvalidateSubdivisions();
	layer.Update(0.255f);
	EXPECT_EQ(uint32_t(layer.GetKeyframe(0)->checksum),
			  uint32_t(layer.GetKeyframe(0)->GetChecksum()) + uint32_t(layer.GetChecksum()));
}

TEST_F(CloudKeyframerTest, KeyframesReachTheGridAndTheSharedHumidityProfile)
{
	CloudKeyframer layer(nullptr, false);
	CloudKeyframe k;
	k.octaves = 2;
	k.directLight = 9.0f; // the grid clamps to 4
	k.lightAsymmetry = 0.5f;
	k.distributionBaseLayer = 0.3f;
	k.distributionTransition = 0.1f;
	k.upperDensity = 0.4f;
	// Writes to two places: the layer's own grid and the humidity profile shared between layers.
	// The last layer to apply a keyframe determines that profile.
	layer.ApplyKeyframeToGrid(&k);
	EXPECT_EQ(layer.GetCloudGrid().GetNoiseOctaves(), 2);
	EXPECT_EQ(layer.GetCloudGrid().GetDirectLight(), 4.0f);
	EXPECT_EQ(layer.GetCloudGrid().GetLightAsymmetry(), 0.5f);
	EXPECT_EQ(GetDefaultHumidityCallback().GetBaseLayer(), 0.3f);
	EXPECT_EQ(GetDefaultHumidityCallback().GetTransition(), 0.1f);
	EXPECT_EQ(GetDefaultHumidityCallback().GetUpperDensity(), 0.4f);
	// A null keyframe is accepted; the test is that the call returns.
	layer.ApplyKeyframeToGrid(nullptr);
}

TEST_F(CloudKeyframerTest, DayLengthAndOriginMoveTheOffsets)
{
	CloudKeyframer layer(nullptr, false);
	CloudKeyframe *a = Add(layer, 0.0f, 0.5f);
	CloudKeyframe *b = Add(layer, 0.5f, 0.5f);
	a->windSpeed = b->windSpeed = 10.0f;
	a->windDirection = b->windDirection = 3.1415927f / 2; // towards +x
	layer.RecalculateOffsets();
	EXPECT_NEAR(b->offsetx, 432000.0f, 1.0f);
	layer.SetSecondsPerDay(3600.0f); // a one-hour day: the wind covers less ground
	// Half of a 3600 s day at 10 m/s is 18000 m. No RecalculateOffsets call comes first: changing
	// the day length moves the offsets by itself.
	EXPECT_NEAR(b->offsetx, 18000.0f, 1e-1f);
	layer.ShiftCloudOrigin(Vector3(0, 0, 0), Vector3(100, 200, 0));
	// The first keyframe was at offset 0, so it now holds the difference between the two origins.
	EXPECT_EQ(a->offsetx, 100.0f);
	EXPECT_EQ(a->offsety, 200.0f);
	EXPECT_EQ(layer.GetCloudOriginOffset().y, 200.0f);
	layer.SetExplicitOffsets(true);
	a->offsetx = 5.0f;
	// With explicit offsets on, recalculating leaves them alone; otherwise the 5 would be replaced
	// by the wind's result.
	layer.RecalculateOffsets();
	EXPECT_EQ(a->offsetx, 5.0f);
}

TEST_F(CloudKeyframerTest, ResetRestartsTheRing)
{
	CloudKeyframer layer(nullptr, false);
	layer.SetInt("GridWidth", 32);
	Add(layer, 0.1f, 0.4f);
	layer.Update(0.205f);
	const int before = layer.GetChecksum();
	vanto::test::StreamCapture capture(std::cout);
	layer.Reset();
	EXPECT_NE(capture.str().find("info: Cloud Keyframer Reset"), std::string::npos);
	EXPECT_EQ(layer.GetChecksum() - before, 2); // the change counter moved twice
	EXPECT_EQ(layer.GetChurnPhase(), 0.0f);
	for (int slot = 0; slot < 3; ++slot)
		EXPECT_EQ(layer.GetSubdivisionState(slot).checksum, 0);
	// The keyframes are marked as changed too, so the next Update works out their checksums again
	// along with the slots.
	EXPECT_EQ(layer.GetKeyframe(0)->checksum, 0);
	layer.Update(0.205f);
	for (int slot = 0; slot < 3; ++slot)
		EXPECT_NE(layer.GetSubdivisionState(slot).checksum, 0);
}

// Restarting a slot happens in the frame path: its line is a detail report, silent by default.
TEST_F(CloudKeyframerTest, SlotRestartsReportOnlyAsDetail)
{
	// The switch applies to the whole process, so its state is kept and restored at the end. The
	// loop uses EXPECT, not ASSERT, so a failure cannot skip that.
	const bool wasOn = vanto::base::DetailReportsEnabled();
	for (bool detail : {false, true})
	{
		vanto::base::EnableDetailReports(detail);
		CloudKeyframer layer(nullptr, false);
		layer.SetInt("GridWidth", 32);
		Add(layer, 0.1f, 0.4f);
		// Started after the layer is set up, so it holds just what Update prints.
		vanto::test::StreamCapture capture(std::cout);
		layer.Update(0.205f);
		// Compares two bools: the line must be there when detail is on and absent when it is off.
		EXPECT_EQ(detail, capture.str().find("info: Cloud subdivision Restart") != std::string::npos) << capture.str();
		if (!detail)
		{
			EXPECT_EQ("", capture.str());
		}
	}
	vanto::base::EnableDetailReports(wasOn);
}

namespace
{
	// A sky with a fixed low sun, answering only what a cloud layer asks.
	class FixedSky : public vanto::sky::SkyInterface
	{
	public:
		using vec2 = vanto::crossplatform::vec2;
		using vec3 = vanto::crossplatform::vec3;
		using float4 = vanto::sky::float4;
		// While false, GetDirectionToLight throws, like a sky asked before its first update; the
		// other queries go on answering.
		bool updated = true;
		// Unit length, since 0.36 + 0.64 = 1, so the direction passes through a normalisation
		// unchanged.
		vec3 sun{0.6f, 0.0f, 0.8f};
		float GetTime() const override { return 0.0f; }
		void SetTime(float) override {}
		float4 GetColourWavelengthsNm() const override { return float4(); }
		float GetHazeEccentricity() const override { return 0.0f; }
		vec3 GetDirectionToLight() override
		{
			if (!updated)
				throw vanto::base::RuntimeError("light asked before the first update");
			return sun;
		}
		vec3 GetDirectionToLightAt(float) override { return sun; }
		vec3 GetDirectionToSunAt(float) override { return sun; }
		vec3 GetDirectionToSun() const override { return sun; }
		vec3 GetDirectionToMoonAt(float) override { return vec3(0.0f, -1.0f, 0.0f); }
		vec3 GetDirectionToMoon() const override { return vec3(0.0f, -1.0f, 0.0f); }
		vec3 GetSunlightAt(float, float) override { return vec3(); }
		vec3 GetMoonlightAt(float, float) override { return vec3(); }
		vec3 GetDirectLight(float) override { return vec3(); }
		void GetDirectLightsWithUp(float, const vec3 *, vec3 *sunlight, vec3 *moonlight, int count) override
		{
			// Either array may be null when the caller wants just one of the lights.
			for (vec3 *light : {sunlight, moonlight})
				if (light)
					std::fill(light, light + count, vec3());
		}
		float4 GetAmbient(float) override { return float4(); }
		vec3 GetSkyIrradiance(float) override { return vec3(); }
		float4 GetMieRayleighRatio() const override { return float4(); }
		vec2 GetShadowAltitudeScaleOffset() override { return vec2(); }
		float GetHorizonElevation(float) override { return 0.0f; }
		vanto::sky::HorizonRayStruct GetHorizonRay(float, const vec3 &) override { return vanto::sky::HorizonRayStruct(); }
		float4 GetPhaseRatio(float, float) override { return float4(); }
		float GetVisibilityKm(float) override { return 0.0f; }
		float GetHazeForVisibility(float, float) override { return 0.0f; }
		const vanto::sky::SkyLightingState &GetLightingState() const override { return state; }
		float GetTemperatureK(float) const override { return 280.0f; }
		int GetSubdivisionGeneration() const override { return 0; }
		float GetBrightnessFactorAt(double) override { return 1.0f; }

	private:
		vanto::sky::SkyLightingState state;
	};
}

TEST_F(CloudKeyframerTest, SlotsAndRecordsTakeTheLightFromTheSky)
{
	// Declared before the layer that is given its address, so it is destroyed after that layer.
	FixedSky sky;
	CloudKeyframer layer(nullptr, false);
	layer.SetInt("GridWidth", 32);
	// Set before Update, because the slots take their sun, moon and light directions when they are
	// formed.
	layer.SetSkyInterface(&sky);
	Add(layer, 0.1f, 0.4f);
	layer.Update(0.205f);
	const CloudSubdivisionState &slot = layer.GetSubdivisionState(layer.GetRingPosition());
	EXPECT_FLOAT_EQ(slot.sunDirection.x, 0.6f);
	EXPECT_FLOAT_EQ(slot.moonDirection.y, -1.0f);
	// The light space of the slot follows the sun here, the same direction that
	// GetDirectionToLight gives.
	EXPECT_FLOAT_EQ(slot.lightSpace.direction.z, 0.8f);
	const CloudGeneratorParameters p = layer.GetGeneratorParameters(0);
	EXPECT_FLOAT_EQ(p.lightDirection[0], 0.6f);
	EXPECT_FLOAT_EQ(p.lightDirection[2], 0.8f);
	EXPECT_EQ(p.temperatureK, 280.0f);
	EXPECT_FLOAT_EQ(layer.GetInterpolatedGeneratorParameters().lightDirection[0], 0.6f);

	// Before the sky's first update its light query throws: light from above instead.
	sky.updated = false;
	// Keeps whatever is reported on cerr out of the test output; the text is not checked.
	vanto::test::StreamCapture capture(std::cerr);
	const CloudGeneratorParameters early = layer.GetInterpolatedGeneratorParameters();
	EXPECT_EQ(early.lightDirection[2], 1.0f);
	// Only the light falls back to a default: the temperature is still the sky's 280.
	EXPECT_EQ(early.temperatureK, 280.0f);

	CloudKeyframer alone(nullptr, false);
	// With no sky at all the temperature has a default of its own, 288.15.
	EXPECT_EQ(alone.GetInterpolatedGeneratorParameters().temperatureK, 288.15f);
	EXPECT_EQ(alone.GetInterpolatedGeneratorParameters().lightDirection[2], 1.0f);
}

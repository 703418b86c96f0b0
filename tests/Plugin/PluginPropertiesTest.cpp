// The plug-in renderer's properties by name and by code on a renderer without
// a device: its environment and weather renderer exist, its sub-renderers
// not yet.
#include "Plugins/UE4/PluginRenderInterface/PluginCelvaneRenderer.h"

#include "Base/MemoryInterface.h"
#include "Clouds/CloudKeyframer.h"
#include "Clouds/Storm.h"
#include "Sky/SkyKeyframer.h"
#include "Weather/BaseWeatherRenderer.h"
#include "support/ProgramSkyShelf.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>
#include <limits>
#include <string>

using namespace vanto;

namespace
{
	// Each test gets a renderer of its own, so settings do not carry over from one test to the
	// next; the shelf is what they share.
	class PluginProperties : public ::testing::Test
	{
	protected:
		clouds::Environment &Environment() { return *renderer.GetEnvironment(); }
		float GetCode(PropertyEnum code)
		{
			// Starts at a value no test expects, so a Get that writes nothing shows up as -1 and
			// not as a plausible 0.
			float value = -1.0f;
			renderer.Get(code, &value);
			return value;
		}
		int GetIntCode(PropertyEnum code)
		{
			int value = -1;
			renderer.Get(code, &value);
			return value;
		}

		// The program's shelf: each test's renderer copies the default atmosphere's
		// multiple-scattering table the first one integrated.
		PluginCelvaneRenderer renderer{test::ProgramSkyShelf()};
	};

	// Runs the action and returns what it wrote to std::cerr meanwhile. The action may hold
	// expectations of its own, so a result and its warning can be checked in one call.
	template <typename Action>
	std::string CapturedWarnings(Action &&action)
	{
		test::StreamCapture errors(std::cerr);
		action();
		return errors.str();
	}
}

TEST_F(PluginProperties, FloatsConvertUnitsAndClamp)
{
	// The rows run in order on one renderer, so a row may rest on an earlier one: the last expects
	// the 4 set just before it. Angles go in as degrees but are limited in radians: a latitude of
	// 100 stops at 1.57 radians, which reads back as about 89.95 degrees, and a longitude of -200
	// stops at about -180.
	const struct
	{
		const char *name;
		float value;
		const char *readName; // read back by name, or by code when null
		PropertyEnum code;
		float expected;
	} cases[] = {
		{"time", 0.25f, "time", 0, 0.25f},
		{"render:time", 0.5f, "Time", 0, 0.5f},	 // setters strip "render:", getters do not
		{"latitudedegrees", 100.0f, nullptr, 2006, 1.57f * 57.295776f},
		{"latitudedegrees", 45.0f, nullptr, 2006, 45.0f},
		{"longitudedegrees", -200.0f, nullptr, 2007, -3.14159f * 57.295776f},
		{"cloudshadowrangekm", 0.5f, "cloudshadowrangekm", 0, 0.2f},
		{"CloudShadowRange", 0.05f, "CloudShadowRangeKm", 0, 0.05f},
		{"simplecloudshadowing", 3.0f, "simplecloudshadowing", 0, 1.0f},
		{"minimumstarpixelsize", 20.0f, "minimumstarpixelsize", 0, 10.0f},
		{"CloudThresholdDistanceKm", -1.0f, nullptr, 2004, 0.0f},
		{"maxsunradiance", 123.0f, "maxsunradiance", 0, 123.0f},
		{"depthsamplingpixelrange", 4.0f, "depthsamplingpixelrange", 0, 4.0f},
		{"depthsamplingpixelrange", 1024.0f, "depthsamplingpixelrange", 0, 4.0f},	// out of (0, 1024): nothing
	};
	for (const auto &c : cases)
	{
		renderer.SetFloat(c.name, c.value);
		const float got = c.readName ? renderer.GetFloat(c.readName) : GetCode(c.code);
		// The tolerance covers the rounding of the trip from degrees to radians and back.
		EXPECT_NEAR(got, c.expected, 1e-3f) << c.name << " " << c.value;
	}
	// The second latitude row is the one that stands: 45 degrees is 0.785398 radians, the unit in
	// which the keyframer holds it.
	EXPECT_NEAR(Environment().skyKeyframer->GetLatitudeRadians(), 0.785398f, 1e-5f);
}

TEST_F(PluginProperties, IntsClampAndProfileLevelsSwitchProfilingOff)
{
	// Below the range, 5 is raised to 32, and the name and the code 5005 read the same setting.
	renderer.SetInt("cloudsteps", 5);
	EXPECT_EQ(renderer.GetInt("cloudsteps", nullptr), 32);
	EXPECT_EQ(GetIntCode(5005), 32);
	// "raytracesteps" is another name for the same setting, so 1000 shows up under "cloudsteps",
	// lowered to 512.
	renderer.SetInt("render:raytracesteps", 1000);
	EXPECT_EQ(renderer.GetInt("cloudsteps", nullptr), 512);

	renderer.SetBool("profiling", true);
	// A level of 50 is cut to 10 and leaves profiling on; a level of 0 further down switches it
	// off.
	renderer.SetInt("maxgpuprofilelevel", 50);
	EXPECT_EQ(renderer.GetInt("maxGpuProfileLevel", nullptr), 10);
	EXPECT_TRUE(renderer.GetBool("profiling"));
	renderer.SetInt("maxgpuprofilelevel", 0);
	EXPECT_FALSE(renderer.GetBool("profiling"));

	renderer.SetInt("maximumcubemapresolution", 100000);
	EXPECT_EQ(renderer.GetInt("MaximumCubemapResolution", nullptr), 2048);
	EXPECT_EQ(GetIntCode(5008), 2048);
}

TEST_F(PluginProperties, NonFiniteValuesAreRefusedAndChangeNothing)
{
	renderer.SetFloat("time", 0.3f);
	for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()})
	{
		// Each bad value goes in by name and by code, as neither route may let it through. Limits
		// alone would not stop a NaN, because every ordering comparison with it is false.
		const std::string warnings = CapturedWarnings([&] {
			renderer.SetFloat("time", bad);
			renderer.Set(PropertyEnum(2011), &bad);
		});
		EXPECT_NE(warnings.find("not a finite number"), std::string::npos) << warnings;
		EXPECT_FLOAT_EQ(renderer.GetFloat("time"), 0.3f);
	}
}

TEST_F(PluginProperties, VisibilitySetsTheHazeThatGivesItAndNoneBelowZero)
{
	sky::SkyKeyframer &sky = *Environment().skyKeyframer;
	// The visibility setting acts on the keyframe at the current time, so that one is watched. The
	// reference stays good because this test adds or removes no keyframes.
	sky::BaseKeyframe &keyframe = *sky.GetKeyframe(sky.GetKeyframeIndexAtTime(sky.GetTime()));
	const struct
	{
		float visibilityKm, haze; // NaN: the haze of 3 is kept, with a report
	} cases[] = {
		{0.0f, sky::SkyKeyframe::kMaxHaze}, // nothing seen: the densest haze
		{-5.0f, NAN},
		{1e6f, 0.0f}, // clearer than clear air
	};
	for (const auto &c : cases)
	{
		// Put back to 3 before each row, so that a refused visibility can be told from one that
		// changed the haze.
		keyframe.SetFloat("haze", 3.0f);
		const std::string warnings = CapturedWarnings([&] { renderer.SetFloat("sky:visibility", c.visibilityKm); });
		// NaN marks the refused row and has to be found with isnan, since it does not compare
		// equal even to itself.
		if (std::isnan(c.haze))
		{
			EXPECT_EQ(keyframe.GetFloat("haze"), 3.0f) << c.visibilityKm;
			EXPECT_NE(warnings.find("km is refused, a visibility is 0 or more; the haze 3 is kept."), std::string::npos) << warnings;
		}
		else
			EXPECT_EQ(keyframe.GetFloat("haze"), c.haze) << c.visibilityKm;
	}
	// A visibility between: a haze that the keyframe sees that far in.
	renderer.SetFloat("sky:visibility", 5.0f);
	// Lies strictly between the results for the two extremes above: neither the densest haze nor
	// none.
	const float haze = keyframe.GetFloat("haze");
	EXPECT_GT(haze, 0.0f);
	EXPECT_LT(haze, sky::SkyKeyframe::kMaxHaze);
}

TEST_F(PluginProperties, ProfilingTextSwitchesProfilingOn)
{
	EXPECT_FALSE(renderer.GetBool("profiling"));
	int length = -1;
	// Asking for the text is what switches profiling on. This first request has nothing to show
	// yet, so it gives an empty string and a length of 0, not a null pointer.
	EXPECT_STREQ(renderer.GetString("profiling", &length), "");
	EXPECT_EQ(length, 0);
	EXPECT_TRUE(renderer.GetBool("profiling"));
}

TEST_F(PluginProperties, SettingsReachTheirOwnersThroughBothNamesAndCodes)
{
	renderer.SetFloat("snowfallspeedms", 10.0f);
	clouds::CloudKeyframer &clouds = *Environment().cloudKeyframer;
	// Read beforehand to show that the snow setting leaves the rain speed alone.
	const float rainBefore = clouds.GetRainFallSpeedMS();
	// Snow is capped at 6, so 10 becomes 6. For rain the same 6 is the lower limit, and the 3 set
	// below is raised to it.
	EXPECT_FLOAT_EQ(clouds.GetSnowFallSpeedMS(), 6.0f);
	EXPECT_FLOAT_EQ(clouds.GetRainFallSpeedMS(), rainBefore);
	// Rain falls no slower than the precipitation renderer draws it, and the
	// keyframer's setting says the same speed.
	const float slow = 3.0f;
	renderer.Set(PropertyEnum(2015), &slow);
	EXPECT_FLOAT_EQ(clouds.GetRainFallSpeedMS(), 6.0f);

	renderer.SetBool("GridRendering", false);
	EXPECT_FALSE(renderer.GetBool("gridrendering"));
	EXPECT_EQ(clouds.GetRenderMode(), 1);

	// Code 5003 takes 1 as on, but 2 reads back as 0: it is not treated as true merely for being
	// non-zero. The name "instantupdate" reaches the same setting.
	const int one = 1, two = 2;
	renderer.Set(PropertyEnum(5003), &one);
	EXPECT_EQ(GetIntCode(5003), 1);
	renderer.Set(PropertyEnum(5003), &two);
	EXPECT_EQ(GetIntCode(5003), 0);
	renderer.SetBool("instantupdate", true);
	EXPECT_EQ(GetIntCode(5003), 1);

	// The limit of 128 has to show in the keyframer's own field as well as through the code.
	const int many = 1000;
	renderer.Set(PropertyEnum(5001), &many);
	EXPECT_EQ(GetIntCode(5001), 128);
	EXPECT_EQ(clouds.numSubdivisions, 128);

	// Despite its name this direction is level: it points along y, which is azimuth 0 and
	// elevation 0, with z as the vertical axis.
	const float up[3] = {0.0f, 1.0f, 0.0f};
	renderer.Set(PropertyEnum(4003), up);
	// The direction is read back after a reset and an update, so it must survive both.
	Environment().skyKeyframer->Reset();
	Environment().Update();
	float sun[3] = {};
	renderer.Get(PropertyEnum(4003), sun);
	EXPECT_NEAR(renderer.GetFloat("sunazimuthdegrees"), 0.0f, 1e-3f);
	EXPECT_NEAR(renderer.GetFloat("sunelevationdegrees"), 0.0f, 1e-3f);
	EXPECT_NEAR(sun[1], 1.0f, 1e-5f);

	// A vector code fills three floats, while a name reaches one component by its suffix, in
	// either letter case.
	float scale[3] = {};
	renderer.Get(PropertyEnum(4002), scale);
	EXPECT_EQ(scale[0], 800.0f);
	EXPECT_EQ(renderer.GetFloat("cloudshadowscalekm.x"), 800.0f);
	// Written straight to the field, so the read by name shows that the getter looks at this
	// member and keeps no copy.
	renderer.cloudShadowOriginKm = crossplatform::vec3(1.0f, 2.0f, 3.0f);
	EXPECT_EQ(renderer.GetFloat("cloudshadoworigin.Y"), 2.0f);
}

TEST_F(PluginProperties, UnknownNamesWarnOncePerSite)
{
	// Each call here uses up the single warning of its site, and the capture must hold each text
	// exactly once.
	const std::string first = CapturedWarnings([&] {
		EXPECT_EQ(renderer.GetInt("render:cloudsteps", nullptr), 0);	// getters keep "render:"
		EXPECT_FALSE(renderer.GetBool("SKY:anything"));					// prefixes only as written
		EXPECT_EQ(renderer.GetFloat("cloudshadoworigin"), 0.0f);
		renderer.SetFloat("nosuchfloat", 1.0f);
		EXPECT_FALSE(renderer.TriggerAction("nosuchaction"));
		int code = 0;
		renderer.Get(PropertyEnum(5002), &code);
		EXPECT_EQ(code, 0);
	});
	for (const char *warning : {"GetInt, value 'render:cloudsteps' not found", "GetBool, value 'SKY:anything' not found",
								"Unknown member cloudshadoworigin", "SetFloat, value 'nosuchfloat' not found",
								"TriggerAction, value 'nosuchaction' not found", "Unsupported enum 5002"})
		EXPECT_EQ(test::CountOf(first, warning), 1) << warning << "\n" << first;

	// Different unknown names at the same sites stay silent, because the limit belongs to the site
	// and not to the name. A component ".w" counts as unknown, just like the origin without a
	// component above.
	const std::string second = CapturedWarnings([&] {
		renderer.GetInt("another", nullptr);
		renderer.GetBool("another");
		renderer.GetFloat("cloudshadoworigin.w");
		renderer.SetFloat("another", 1.0f);
		renderer.TriggerAction("another");
		int code = 0;
		renderer.Get(PropertyEnum(5007), &code);
		// Recognised names never warn.
		renderer.SetBool("compositedebugmode", true);
		renderer.SetFloat("depthsamplingpixelrange", 1024.0f);
	});
	EXPECT_EQ(second, "");
	EXPECT_TRUE(renderer.GetWeatherRenderer()->compositeDebugMode);
}

TEST_F(PluginProperties, HasAnswersFollowTheirOwnLists)
{
	// Each name is put to both queries, so one that turns up in the wrong list fails as surely as
	// a missing one; no row expects both. The prefixes "sky:" and "clouds:" are part of known
	// names when written in lower case, while "render:" is not stripped here.
	const struct
	{
		const char *name;
		bool isFloat, isInt;
	} cases[] = {
		{"time", true, false},
		{"raindepthtexturescale", true, false},	 // known here though GetFloat does not answer it
		{"referencespectralradiance", false, false},
		{"cloudshadoworiginkm.z", true, false},
		{"sky:visibility", true, false},
		{"SKY:visibility", false, false},
		{"cloudsteps", false, true},
		{"SetMaximumCubemapResolution", false, true},
		{"MaximumCubemapResolution", false, true},	// as GetInt answers it
		{"profiling:cpu.level", false, true},
		{"profiling:CPU", false, false},
		{"godraysgrid.y", false, true},
		{"clouds:DefaultNumSlices", false, true},
		{"clouds:CloudShadowRange", true, false},
		{"render:cloudsteps", false, false},
		{"", false, false},
	};
	for (const auto &c : cases)
	{
		EXPECT_EQ(renderer.HasRenderFloat(c.name), c.isFloat) << c.name;
		EXPECT_EQ(renderer.HasRenderInt(c.name), c.isInt) << c.name;
	}
}

TEST_F(PluginProperties, OverlaySwitchesCountEveryCall)
{
	// Overlays are counted by calls and not by state: two switches on and one off leave a count of
	// 1, so "AnyOverlays" is true though "showfades" itself is off. Switching off "showcubemaps",
	// which was never on, takes away the last 1.
	renderer.SetBool("showfades", true);
	renderer.SetBool("ShowFades", true);
	renderer.SetBool("showfades", false);
	EXPECT_TRUE(renderer.GetBool("AnyOverlays"));
	EXPECT_FALSE(renderer.GetBool("showfades"));
	renderer.SetBool("showcubemaps", false);
	EXPECT_FALSE(renderer.GetBool("AnyOverlays"));
	// Switches that are not overlays do not count.
	renderer.SetBool("rendersky", false);
	renderer.SetBool("compositedebugmode", true);
	EXPECT_FALSE(renderer.GetBool("AnyOverlays"));
	EXPECT_FALSE(renderer.GetBool("EnableRendering"));
}

TEST_F(PluginProperties, NamedValuesCheckTheirParameterCount)
{
	// The buffer has room for all 23 values throughout, so the smaller counts passed below test
	// the check and do not shorten the memory.
	std::vector<float> values(23, 0.5f);
	const int id = 7, type = 1;
	// The first two slots hold whole numbers as raw bits, so they are copied in bytewise;
	// assigning them would convert them to floats that read back as other integers.
	std::memcpy(&values[0], &id, 4);
	std::memcpy(&values[1], &type, 4);
	const std::string warnings = CapturedWarnings([&] { renderer.Set("cloudvolume", 22, values.data()); });
	EXPECT_EQ(test::CountOf(warnings, "wrong number of params, expected 23 but got 22"), 1) << warnings;
	EXPECT_TRUE(Environment().cloudKeyframer->GetCloudVolumes().empty());

	// The type decides how many values are needed: type 1 wants 23 and refuses 22, while type 2 is
	// content with 21. The volume is then filed under its id, 7.
	const int typeTwo = 2;
	std::memcpy(&values[1], &typeTwo, 4);
	renderer.Set("CloudVolume", 21, values.data());
	ASSERT_EQ(Environment().cloudKeyframer->GetCloudVolumes().count(7), 1u);
	// Names the keyframers handle elsewhere are accepted silently.
	EXPECT_EQ(CapturedWarnings([&] { renderer.Set("clouds:anything", 0, nullptr); }), "");
}

TEST_F(PluginProperties, InterpolationModesReachEveryKeyframer)
{
	EXPECT_EQ(renderer.interpolationMode, 0);
	renderer.SetInt("interpolationmode", 2);
	// The casts give the list one element type, which the loop needs because the keyframers are of
	// different classes.
	for (sky::BaseKeyframer *k : {static_cast<sky::BaseKeyframer *>(Environment().skyKeyframer),
								  static_cast<sky::BaseKeyframer *>(Environment().cloudKeyframer),
								  static_cast<sky::BaseKeyframer *>(Environment().cloud2DKeyframer)})
	{
		EXPECT_EQ(k->subdivisionMethod, 2);
		EXPECT_TRUE(k->gradualUpdate);
	}
	const std::string warnings = CapturedWarnings([&] {
		renderer.SetInterpolationMode(5);
		renderer.SetInterpolationMode(-1);
	});
	// The renderer keeps 5 as its own mode though it is unknown, and -1 does not replace it. The
	// keyframers stay on 2, the last mode they know.
	EXPECT_EQ(renderer.interpolationMode, 5);
	// Two bad modes give one report at most, as the site warns once; an earlier use of it may
	// leave none.
	EXPECT_LE(test::CountOf(warnings, "Unknown interpolation mode"), 1);
	EXPECT_EQ(Environment().skyKeyframer->subdivisionMethod, 2);
}

TEST_F(PluginProperties, InterpolatedKeyframeIdsAndCloudKeyframeLookups)
{
	// The parameters travel as floats but carry integer bits, hence the bytewise copies in this
	// test. Layer 2 gives the id 102.
	const int layer[2] = {2, 0};
	float params[2];
	std::memcpy(params, layer, sizeof(layer));
	EXPECT_EQ(renderer.GetInt("interpolatedcloudkeyframe", params), 102);
	// A layer whose id would pass INT_MAX has none.
	const int last[2] = {std::numeric_limits<int>::max(), 0};
	std::memcpy(params, last, sizeof(last));
	EXPECT_NE(CapturedWarnings([&] { EXPECT_EQ(renderer.GetInt("interpolatedcloudkeyframe", params), 0); }).find("has no interpolated keyframe id"),
			  std::string::npos);
	EXPECT_EQ(renderer.GetInt("interpolatedskykeyframe", nullptr), 10);
	// The first number selects what to search and the second is the index. Here 3 finds nothing
	// and gives 0 without a warning, while 1, used below, reaches the cloud keyframer.
	const int selector[2] = {3, 0};
	std::memcpy(params, selector, sizeof(selector));
	EXPECT_EQ(CapturedWarnings([&] { EXPECT_EQ(renderer.GetInt("clouds:keyframebyindex", params), 0); }), "");
	const int first[2] = {1, 0};
	std::memcpy(params, first, sizeof(first));
	clouds::CloudKeyframer &clouds = *Environment().cloudKeyframer;
	// Makes sure that a keyframe with index 0 exists before its id is compared.
	clouds.CreateKeyframe(0.25f);
	ASSERT_GT(clouds.GetNumKeyframes(), 0);
	EXPECT_EQ(renderer.GetInt("clouds:keyframebyindex", params), clouds.GetKeyframe(0)->uniqueId);
	EXPECT_EQ(renderer.GetInt("numcloudkeyframes", nullptr), clouds.GetNumKeyframes());
}

TEST_F(PluginProperties, SpawnedLightningReplacesTheEarlierStrike)
{
	const float start[3] = {0.0f, 0.0f, 2000.0f}, end[3] = {100.0f, 0.0f, 0.0f}, colour[3] = {1.0f, 1.0f, 1.0f};
	// Without a storm at the current time there is nothing to hold the strike, so the answer is 0,
	// which is no valid id.
	const std::string warnings = CapturedWarnings([&] { EXPECT_EQ(renderer.SpawnLightning(start, end, 1.0f, colour, 0.0f), 0); });
	EXPECT_NE(warnings.find("Can't spawn lightning: no storm exists at this time."), std::string::npos) << warnings;

	renderer.SetFloat("time", 0.5f);
	// The storm starts at 0 and lasts 1, so it covers the time 0.5 set just above.
	clouds::Storm *storm = Environment().cloudKeyframer->AddStorm(0.0f, 1.0f, crossplatform::vec2(0.0f, 0.0f), 10.0f);
	storm->realTime = false;
	const int firstId = renderer.SpawnLightning(start, end, 1.0f, colour, 0.0f);
	EXPECT_NE(firstId, 0);
	const int secondId = renderer.SpawnLightning(end, start, 1.0f, colour, 0.0f);
	EXPECT_NE(secondId, firstId);
	// The second strike took the place of the first: one entry is left, under the new id. Its
	// start x of 100 confirms this, as start and end were swapped in the second call.
	ASSERT_EQ(storm->strikes.size(), 1u);
	const clouds::Strike &strike = storm->strikes.at(secondId);
	EXPECT_FLOAT_EQ(strike.startTime, 0.5f);
	// Times are in days, so the duration in seconds is divided by the 86400 seconds of a day.
	EXPECT_FLOAT_EQ(strike.duration, storm->strikeDurationSeconds / 86400.0f);
	EXPECT_FLOAT_EQ(strike.startPos.x, 100.0f);

	// The host's magnitude and colour are what the bolt shines with.
	const float red[3] = {2.0f, 0.5f, 0.25f};
	const int redId = renderer.SpawnLightning(start, end, 3.0f, red, 0.0f);
	ASSERT_NE(redId, 0);
	const clouds::LightningProperties bolt = storm->FillLightningProperties(0.5f, 0.0f);
	EXPECT_EQ(bolt.seed, storm->strikes.at(redId).seed);
	EXPECT_FLOAT_EQ(bolt.brightness, 3.0f);	// still building up: the full brightness, times the magnitude
	EXPECT_EQ(bolt.colour, crossplatform::vec3(2.0f, 0.5f, 0.25f));
	// Asking again for the same moment must give the same colour, so filling the properties may
	// not use the strike's colour up.
	EXPECT_EQ(storm->FillLightningProperties(0.5f, 0.0f).colour, bolt.colour);
	// Without a colour from the host the bolt takes the storm's own.
	ASSERT_NE(renderer.SpawnLightning(start, end, 1.0f, nullptr, 0.0f), 0);
	EXPECT_EQ(storm->FillLightningProperties(0.5f, 0.0f).colour, storm->colour);
	// One negative component is enough to refuse the strike, as is a negative magnitude.
	const float negative[3] = {1.0f, -1.0f, 1.0f};
	CapturedWarnings([&] {
		EXPECT_EQ(renderer.SpawnLightning(start, end, -1.0f, red, 0.0f), 0);
		EXPECT_EQ(renderer.SpawnLightning(start, end, 1.0f, negative, 0.0f), 0);
	});
}

TEST_F(PluginProperties, ActionsAdvanceTimeAndKeepTheMemoryReportBetweenRebuilds)
{
	// Fixes the step at 0.5, so the result does not depend on a clock: starting from 1, two
	// actions give 1 + 0.5 + 0.5 = 2.
	renderer.SetBool("overridetimestep", true);
	renderer.SetFloat("overridetimestepvalue", 0.5f);
	renderer.SetFloat("realtime", 1.0f);
	EXPECT_TRUE(renderer.TriggerAction("CalcRealTime"));
	EXPECT_TRUE(renderer.TriggerAction("calcrealtime"));
	EXPECT_FLOAT_EQ(renderer.realTime, 2.0f);
	EXPECT_TRUE(renderer.TriggerAction("dumpprofilingtext"));
	EXPECT_TRUE(renderer.profilingEnabled);
	EXPECT_TRUE(renderer.TriggerAction("resetprofiling"));
	EXPECT_FALSE(renderer.TriggerAction("recompileshaders"));	// no platform to rebuild with
	// The request outlives the failed action and stays marked as pending.
	EXPECT_TRUE(renderer.recompileShadersPending);

	// A memory interface whose numbers change: the report waits 25 frames.
	struct Counting : base::MemoryInterface
	{
		void Deallocate(void *) override {}
		int GetCurrentVideoBytes() const override { return bytes; }
		// The null name after index 0 ends the list, so the report has a single entry. Its 3 *
		// 1024 * 1024 bytes print as 3M.
		const char *GetNameAtIndex(int index) const override { return index == 0 ? "clouds" : nullptr; }
		int GetBytesAllocated(const char *) const override { return 3 * 1024 * 1024; }
		int bytes = 500;
	} memory;
	renderer.SetMemoryInterface(&memory);
	renderer.frameNumber = 1000;
	// Copied into a string, so the later comparison is with the old text and not with a buffer
	// that a rebuild may have overwritten.
	const std::string first = renderer.GetString("memory");
	EXPECT_NE(first.find("GPU MEMORY\nCurrent 500 bytes\n"), std::string::npos) << first;
	EXPECT_NE(first.find("\tclouds: 3M\n"), std::string::npos) << first;
	// The new number has to wait: at frame 1025, 25 frames after the first report, the old text
	// still comes back, and at 1026 it is rebuilt. 4096 bytes then print as 4k, where 500 was
	// given in bytes.
	memory.bytes = 4096;
	renderer.frameNumber = 1025;
	EXPECT_EQ(renderer.GetString("memory"), first);
	renderer.frameNumber = 1026;
	EXPECT_NE(std::string(renderer.GetString("memory")).find("Current 4k"), std::string::npos);
	// The renderer belongs to the fixture and outlives this local interface, so it has to let go
	// of it before the test body ends.
	renderer.SetMemoryInterface(nullptr);

	int length = -1;
	EXPECT_STREQ(renderer.GetString("nosuchtext", &length), "");
	EXPECT_EQ(length, 0);
}

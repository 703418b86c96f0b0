// The plug-in renderer's properties by name and by code on a renderer without
// a device: its environment and weather renderer exist, its sub-renderers
// not yet.
#include "Plugins/UE4/PluginRenderInterface/PluginCelvaneRenderer.h"

#include "Clouds/CloudKeyframer.h"
#include "Sky/SkyKeyframer.h"
#include "Weather/BaseWeatherRenderer.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace vanto;

namespace
{
	class PluginProperties : public ::testing::Test
	{
	protected:
		clouds::Environment &Environment() { return *renderer.GetEnvironment(); }
		float GetCode(PropertyEnum code)
		{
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

		PluginCelvaneRenderer renderer;
	};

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
		EXPECT_NEAR(got, c.expected, 1e-3f) << c.name << " " << c.value;
	}
	EXPECT_NEAR(Environment().skyKeyframer->GetLatitudeRadians(), 0.785398f, 1e-5f);
}

TEST_F(PluginProperties, IntsClampAndProfileLevelsSwitchProfilingOff)
{
	renderer.SetInt("cloudsteps", 5);
	EXPECT_EQ(renderer.GetInt("cloudsteps", nullptr), 32);
	EXPECT_EQ(GetIntCode(5005), 32);
	renderer.SetInt("render:raytracesteps", 1000);
	EXPECT_EQ(renderer.GetInt("cloudsteps", nullptr), 512);

	renderer.SetBool("profiling", true);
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
		const std::string warnings = CapturedWarnings([&] {
			renderer.SetFloat("time", bad);
			renderer.Set(PropertyEnum(2011), &bad);
		});
		EXPECT_NE(warnings.find("not a finite number"), std::string::npos) << warnings;
		EXPECT_FLOAT_EQ(renderer.GetFloat("time"), 0.3f);
	}
}

TEST_F(PluginProperties, ProfilingTextSwitchesProfilingOn)
{
	EXPECT_FALSE(renderer.GetBool("profiling"));
	int length = -1;
	EXPECT_STREQ(renderer.GetString("profiling", &length), "");
	EXPECT_EQ(length, 0);
	EXPECT_TRUE(renderer.GetBool("profiling"));
}

// When a view's kept cloud texels go stale: each quantity the raytrace
// depends on, changed just within its threshold and just beyond it.
#include "Clouds/CloudTraceChange.h"
#include "Math/Constants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace vanto;
using clouds::CloudTraceChange;
using clouds::CloudTraceState;
using crossplatform::vec3;
using crossplatform::vec4;

namespace
{
	CloudTraceState Noon()
	{
		CloudTraceState s;
		s.directionToSun = vec3(0.0f, 0.6f, 0.8f);
		s.directionToMoon = vec3(0.0f, -0.6f, -0.8f);
		s.cameraMetres = vec3(100.0f, -200.0f, 500.0f);
		s.viewDirection = vec3(0.0f, 1.0f, 0.0f);
		s.layerCornerKm = vec3(-25.0f, -25.0f, 1.0f);
		s.layerScales = vec3(0.02f, 0.02f, 0.2f);
		s.cloudiness = 0.6f;
		s.extinction = 0.01f;
		s.lightResponse = vec4(0.25f, 0.05f, 0.0f, 1.0f);
		s.lightAsymmetry = 0.87f;
		s.mieRayleighRatio = vec3(1.0f, 0.8f, 0.6f);
		s.exposure = 2.0f;
		s.timeDays = 0.5f;
		return s;
	}

	// The direction turned by the angle about the x axis.
	vec3 Turned(const vec3 &d, float degrees)
	{
		const float a = degrees * math::kRadiansPerDegreeF, c = std::cos(a), s = std::sin(a);
		return vec3(d.x, c * d.y - s * d.z, s * d.y + c * d.z);
	}
}

TEST(CloudTraceChange, EachQuantityJumpsJustBeyondItsThresholdOnly)
{
	struct Case
	{
		const char *name;
		// Changes the state by the threshold times the factor.
		std::function<void(CloudTraceState &, float)> change;
	};
	using C = CloudTraceChange;
	const Case cases[] = {
		{"sun", [](CloudTraceState &s, float f) { s.directionToSun = Turned(s.directionToSun, f * C::kMaxLightDegrees); }},
		{"moon", [](CloudTraceState &s, float f) { s.directionToMoon = Turned(s.directionToMoon, f * C::kMaxLightDegrees); }},
		{"turn", [](CloudTraceState &s, float f) { s.viewDirection = Turned(s.viewDirection, f * C::kMaxTurnDegrees); }},
		{"camera", [](CloudTraceState &s, float f) { s.cameraMetres.z += f * C::kMaxCameraMetres; }},
		{"wind", [](CloudTraceState &s, float f) { s.layerCornerKm.x += f * C::kMaxLayerShiftKm; }},
		{"cloudiness", [](CloudTraceState &s, float f) { s.cloudiness -= f * C::kMaxCloudinessChange; }},
		{"extinction", [](CloudTraceState &s, float f) { s.extinction *= 1.0f + f * C::kMaxRelativeChange; }},
		{"height", [](CloudTraceState &s, float f) { s.layerScales.z *= 1.0f + f * C::kMaxRelativeChange; }},
		{"ambient", [](CloudTraceState &s, float f) { s.lightResponse.w *= 1.0f + f * C::kMaxRelativeChange; }},
		{"asymmetry", [](CloudTraceState &s, float f) { s.lightAsymmetry += f * C::kMaxAsymmetryChange; }},
		{"haze", [](CloudTraceState &s, float f) { s.mieRayleighRatio.y *= 1.0f + f * C::kMaxRelativeChange; }},
		{"exposure", [](CloudTraceState &s, float f) { s.exposure *= 1.0f + f * C::kMaxRelativeChange; }},
		{"time", [](CloudTraceState &s, float f) { s.timeDays -= f * C::kMaxTimeDays; }},
	};
	for (const Case &c : cases)
	{
		CloudTraceState within = Noon(), beyond = Noon();
		c.change(within, 0.8f);
		c.change(beyond, 1.25f);
		EXPECT_FALSE(C::IsJump(Noon(), within)) << c.name;
		EXPECT_TRUE(C::IsJump(Noon(), beyond)) << c.name;
	}
}

TEST(CloudTraceChange, TheFirstTraceAfterAResetOrAJumpIsWholeAndSmallStepsAddNoJump)
{
	CloudTraceChange change;
	CloudTraceState s = Noon();
	// Whole for the jump's traces, then amortized.
	auto expectJumpTraces = [&](const char *what) {
		for (int i = 0; i < CloudTraceChange::kWholeTracesPerJump; i++)
			EXPECT_TRUE(change.Trace(s)) << what << ", trace " << i;
		EXPECT_FALSE(change.Trace(s)) << what << ", the trace after";
	};
	expectJumpTraces("a view's first trace");
	// A sun moving steadily by less than the threshold a frame: each frame
	// is measured against the last, so the drift never forces a whole trace.
	for (int frame = 0; frame < 10; frame++)
	{
		s.directionToSun = Turned(s.directionToSun, 0.5f * CloudTraceChange::kMaxLightDegrees);
		EXPECT_FALSE(change.Trace(s)) << "frame " << frame;
	}
	s.cameraMetres.x += 1000.0f;
	expectJumpTraces("a camera cut");
	// A second jump while the first's traces last starts them again.
	s.timeDays += 0.25f;
	EXPECT_TRUE(change.Trace(s));
	s.timeDays += 0.25f;
	expectJumpTraces("a jump within a jump's traces");
	change.Reset();
	expectJumpTraces("targets made again");
	s.timeDays = std::numeric_limits<float>::quiet_NaN();
	EXPECT_TRUE(change.Trace(s)) << "a time that is not a number";
	// A view with no moon (zero direction) against one: the light changed.
	CloudTraceState remade = Noon();
	remade.skyGeneration++;
	EXPECT_TRUE(CloudTraceChange::IsJump(Noon(), remade)) << "the sky's tables made again";
	CloudTraceState noMoon = Noon();
	noMoon.directionToMoon = vec3(0.0f, 0.0f, 0.0f);
	EXPECT_FALSE(CloudTraceChange::IsJump(noMoon, noMoon));
	EXPECT_TRUE(CloudTraceChange::IsJump(noMoon, Noon()));
}

#include "Sky/AtmosphericScattering.h"
#include "Sky/EphemerisAhead.h"
#include "Sky/SkyKeyframer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

using namespace vanto::sky;
using vanto::crossplatform::vec3;

namespace
{
	bool SameBits(const vec3 &a, const vec3 &b)
	{
		return std::memcmp(&a, &b, sizeof(vec3)) == 0;
	}

	// Polls until the worker has made the moment (bounded, so a lost task fails instead of hanging).
	bool WaitForSun(const EphemerisAhead &ahead, double day, float latitude, float longitude, float4 &sun)
	{
		for (int i = 0; i < 10000; i++)
		{
			if (ahead.FindSun(day, latitude, longitude, sun))
				return true;
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		return false;
	}
}

// What the worker makes is bit for bit what the model gives, and only for the moment and place asked for.
TEST(EphemerisAhead, ThreadMakesTheModelsDirectionsForExactlyTheMomentAskedFor)
{
	AtmosphericScattering model(nullptr);
	EphemerisAhead ahead;
	const double day = 8937.3125;
	const float latitude = 0.8f, longitude = -0.1f;
	float4 sun, moon;
	EXPECT_FALSE(ahead.FindSun(day, latitude, longitude, sun));
	ahead.Request(day, latitude, longitude);
	ASSERT_TRUE(WaitForSun(ahead, day, latitude, longitude, sun));
	ASSERT_TRUE(ahead.FindMoon(day, latitude, longitude, moon));
	EXPECT_TRUE(SameBits(ToVec3(sun), model.GetDirectionToSun(day, latitude, longitude)));
	EXPECT_TRUE(SameBits(ToVec3(moon), model.GetDirectionToMoon(day, latitude, longitude)));
	// The angles a keyframe is placed with are the ephemeris's own.
	EphemerisAhead::Angles made, direct;
	ASSERT_TRUE(ahead.FindAngles(day, latitude, longitude, made));
	model.GetEphemeris().GetSunAzimuthElevation(direct.sunAzimuth, direct.sunElevation, day, latitude, longitude);
	model.GetEphemeris().GetMoonAzimuthElevation(direct.moonAzimuth, direct.moonElevation, day, latitude, longitude);
	EXPECT_EQ(0, std::memcmp(&made, &direct, sizeof(made)));
	EXPECT_FALSE(ahead.IsPending());
	// Another moment or place is not answered, and a new request replaces the old one.
	EXPECT_FALSE(ahead.FindSun(day + 1e-9, latitude, longitude, sun));
	EXPECT_FALSE(ahead.FindMoon(day, latitude + 1e-6f, longitude, moon));
	ahead.Request(day + 0.5, latitude, longitude);
	EXPECT_FALSE(ahead.FindSun(day, latitude, longitude, sun));
	ASSERT_TRUE(WaitForSun(ahead, day + 0.5, latitude, longitude, sun));
	EXPECT_TRUE(SameBits(ToVec3(sun), model.GetDirectionToSun(day + 0.5, latitude, longitude)));
}

// The records a ring step fills (with the directions made ahead) are those a
// fresh start at that time makes: with few frames a subdivision, and with
// enough for the record to be made ahead, here across a keyframe whose sun
// and moon the worker places.
TEST(EphemerisAhead, ThreadRingStepsFillTheRecordsAFreshStartFills)
{
	auto makeSky = [](SkyKeyframer &k) {
		k.SetLatitudeRadians(0.8f);
		k.SetStartDayNumber(172);
	};
	struct Run
	{
		float start, step;
		int frames;
	};
	for (const Run &run : {Run{0.3f, 0.002f, 60}, Run{0.34f, 0.0005f, 120}})
	{
		// The fresh skies make each multiple-scattering table once between
		// them; the stepped sky makes its own.
		const auto freshShelf = std::make_shared<MultipleScatteringShelf>();
		SkyKeyframer k(nullptr, nullptr, 8, 8, 300.0f);
		makeSky(k);
		int steps = 0;
		for (int frame = 0; frame < run.frames && steps < 4; frame++)
		{
			const int before = k.GetSubdivisionNumber();
			k.SetTime(run.start + run.step * float(frame));
			k.Update();
			k.FinishTables();
			// Time for the worker to make what the next step asks for.
			std::this_thread::sleep_for(std::chrono::milliseconds(2));
			if (frame == 0 || k.GetSubdivisionNumber() == before)
				continue;
			steps++;
			SkyKeyframer fresh(nullptr, nullptr, 8, 8, 300.0f);
			fresh.ShareMultipleScattering(freshShelf);
			makeSky(fresh);
			fresh.SetTime(k.GetTime());
			fresh.Update();
			for (int r = 0; r < 3; r++)
				for (int q = 0; q < 3; q++)
				{
					const SkySubdivision &a = k.GetSubdivisionRecord(r), &b = fresh.GetSubdivisionRecord(q);
					if (a.keyframe.time != b.keyframe.time)
						continue;
					EXPECT_EQ(a.checksum, b.checksum);
					EXPECT_EQ(a.keyframe.checksum, b.keyframe.checksum);
					EXPECT_TRUE(SameBits(a.directionToSun, b.directionToSun)) << a.keyframe.time;
					EXPECT_TRUE(SameBits(a.directionToMoon, b.directionToMoon)) << a.keyframe.time;
					EXPECT_EQ(a.brightnessFactor, b.brightnessFactor);
				}
		}
		EXPECT_EQ(4, steps) << run.start;
	}
}

#include "Sky/AtmosphericScattering.h"
#include "Sky/SkyKeyframer.h"
#include "support/AtmosphereFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

using namespace vanto::sky;
using vanto::crossplatform::vec3;

namespace
{
	constexpr int kCells = 64 * 64;

	bool SameCells(const float4 *a, const float4 *b)
	{
		return a && b && std::memcmp(a, b, sizeof(float4) * kCells) == 0;
	}

	// Sunlight through the air at several heights and elevations, the horizon and below it included.
	struct Ray
	{
		float altitudeKm, elevation;
	};
	const Ray kRays[] = {{0.0f, -0.05f}, {0.0f, 0.0f}, {0.0f, 0.02f}, {0.0f, 0.3f}, {2.0f, -0.02f},
						 {2.0f, 1.2f},   {10.0f, 0.1f}, {40.0f, -0.1f}, {75.0f, 0.5f}};

	float4 Sunlight(AtmosphericScattering &model, const Ray &r)
	{
		const vec3 direction(0.0f, std::cos(r.elevation), std::sin(r.elevation));
		return model.GetTransmittanceToLight(r.altitudeKm, direction, vanto::test::DefaultAir());
	}

	// Polls without waiting on the model until its worker's table is in
	// (bounded in time, so a lost task fails; a short sleep may return at
	// once, so counting polls bounds nothing).
	const float4 *PollLightPaths(AtmosphericScattering &model)
	{
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		while (std::chrono::steady_clock::now() < deadline)
		{
			if (const float4 *cells = model.GetLightPathTableIfReady())
				return cells;
			std::this_thread::sleep_for(std::chrono::microseconds(500));
		}
		return model.GetLightPathTableIfReady();
	}
}

// After settings changes, the table made on the worker is the one made in
// place; until it is in, the light paths are integrated directly, close to
// the table's; once in, every answer is the one of the model that waited.
TEST(AtmosphereTables, ThreadLightPathsMadeInTheBackgroundAreTheOnesMadeInPlace)
{
	AtmosphericScattering background, inPlace;
	background.SetLightPathInBackground(true);
	ASSERT_TRUE(SameCells(inPlace.GetLightPathTable(), PollLightPaths(background)));
	// Two changes in a row: only the last settings' table comes in.
	for (float thickness : {90.0f, 70.0f})
	{
		background.SetAtmosphereThicknessKm(thickness);
		inPlace.SetAtmosphereThicknessKm(thickness);
	}
	background.SetPlanetRadiusKm(3400.0f);
	inPlace.SetPlanetRadiusKm(3400.0f);
	const int version = background.GetTablesVersion();
	inPlace.GetLightPathTable();
	if (!background.GetLightPathTableIfReady())
		for (const Ray &r : kRays)
		{
			const float4 direct = Sunlight(background, r), table = Sunlight(inPlace, r);
			// Within the table's own interpolation: 1% of the light, and a
			// thousandth of the sun where it grazes the horizon.
			for (float c : {direct.x - table.x, direct.y - table.y, direct.z - table.z})
				EXPECT_LE(std::fabs(c), 0.01f * table.z + 1e-3f) << r.altitudeKm << " " << r.elevation;
			EXPECT_EQ(direct.w, table.w);
		}
	ASSERT_TRUE(SameCells(inPlace.GetLightPathTable(), PollLightPaths(background)));
	EXPECT_GT(background.GetTablesVersion(), version);
	for (const Ray &r : kRays)
	{
		const float4 a = Sunlight(background, r), b = Sunlight(inPlace, r);
		EXPECT_EQ(0, std::memcmp(&a, &b, sizeof(float4))) << r.altitudeKm << " " << r.elevation;
	}
}

// A settings change never blocks the keyframer's update on the light paths,
// and a generator is handed either no table (and no cells to make) or the whole one.
TEST(SkyTables, ThreadSettingsChangeHandsOutNoHalfMadeLightPathTable)
{
	SkyKeyframer k(nullptr, nullptr, 8, 8, 300.0f);
	k.SetTime(0.3f);
	k.Update();
	k.FinishTables();
	AtmosphericScattering inPlace;
	inPlace.SetAtmosphereThicknessKm(80.0f);
	k.GetAtmosphere().SetAtmosphereThicknessKm(80.0f);
	int withoutTable = 0, frames = 0;
	// Bounded by time, not by frames: under Wine the short sleep returns
	// early, and on a loaded machine 20000 of them ended before the worker.
	const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
	for (bool whole = false; !whole && std::chrono::steady_clock::now() < giveUp; frames++)
	{
		k.Update();
		SkyGeneratorParameters p;
		AtmosphereTables tables;
		InfraredParameters infrared;
		k.GetSubdivisionTableParameters(p, tables, infrared, 0);
		whole = tables.lightPathTable != nullptr;
		if (whole)
			EXPECT_TRUE(SameCells(inPlace.GetLightPathTable(), tables.lightPathTable));
		else
		{
			EXPECT_EQ(0, p.fillLimit);
			withoutTable++;
			std::this_thread::sleep_for(std::chrono::microseconds(500));
		}
	}
	EXPECT_LT(withoutTable, frames);
	// The whole table again after waiting for everything.
	k.FinishTables();
	SkyGeneratorParameters p;
	AtmosphereTables tables;
	InfraredParameters infrared;
	k.GetSubdivisionTableParameters(p, tables, infrared, 1);
	EXPECT_TRUE(SameCells(inPlace.GetLightPathTable(), tables.lightPathTable));
	EXPECT_GT(p.fillLimit, 0);
}

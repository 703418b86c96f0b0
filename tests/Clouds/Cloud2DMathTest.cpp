// The 2D cloud layer's lighting on the CPU: the ice scatters without
// absorbing, so what the sheet sends out to both sides, once and more often
// scattered, adds up to the light it takes from the beam, from above or
// below; the light reaching the sheet is the sky model's at its altitude,
// reddened along grazing paths and gone past the sheet's horizon.
#include "Clouds/Cloud2DDirectLight.h"
#include "Clouds/Cloud2DMath.h"
#include "Sky/SkyKeyframer.h"
#include "support/Pi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>

using namespace vanto;
using vanto::test::kPiF;
using crossplatform::vec3;

TEST(Cloud2DMath, TheSheetSendsOutTheLightItTakesFromTheBeam)
{
	constexpr int kCosines = 240, kAzimuths = 144;
	clouds::Cloud2DLighting l;
	l.sunIrradiance = vec3(1.0f, 1.0f, 1.0f);
	const vec3 up(0.0f, 0.0f, 1.0f);
	double worst = 0.0;
	for (float g : {0.5f, 0.87f})
		for (float tau : {0.1f, 0.6f, 2.0f, 8.0f})
			// A light below the sheet's plane (dusk and dawn, high up) lights it
			// from beneath; near its plane the beam grazes the sheet.
			for (float muLight : {0.3f, 0.7f, 1.0f, 0.05f, -0.05f, 0.1f, -0.3f, -1.0f})
			{
				SCOPED_TRACE(::testing::Message() << "g " << g << ", optical depth " << tau << ", light at cosine " << muLight);
				l.lightAsymmetry = g;
				l.extinction = tau;
				l.directionToLight = vec3(std::sqrt(1.0f - muLight * muLight), 0.0f, muLight);
				const float lightSide = muLight > 0.0f ? 1.0f : -1.0f, mu0 = std::fabs(muLight);
				// Radiance times cosine over each hemisphere: across the sheet and back toward the light.
				double across = 0.0, back = 0.0;
				for (int i = 0; i < kCosines; i++)
				{
					const float mu = (float(i) + 0.5f) / float(kCosines), sine = std::sqrt(1.0f - mu * mu);
					for (int j = 0; j < kAzimuths; j++)
					{
						const float phi = (float(j) + 0.5f) / float(kAzimuths) * 2.0f * kPiF;
						const double weight = double(mu) / kCosines * 2.0 * kPiF / kAzimuths;
						// Looking toward the light's side the light comes through; away from it, back from the sheet.
						const vec3 toward(sine * std::cos(phi), sine * std::sin(phi), lightSide * mu), away(toward.x, toward.y, -toward.z);
						across += clouds::Cloud2DLayerRadiance(l, toward, up, 1.0f, 1.0f).x * weight;
						back += clouds::Cloud2DLayerRadiance(l, away, up, 1.0f, 1.0f).x * weight;
					}
				}
				const double scattered = mu0 * (1.0 - std::exp(-tau / mu0));
				EXPECT_NEAR((across + back) / scattered, 1.0, 0.2) << "across " << across << ", back " << back;
				worst = std::max(worst, std::fabs((across + back) / scattered - 1.0));
				// Thick ice cloud sends a good part back; forward scattering sends most of a thin one's across.
				if (tau >= 8.0f)
				{
					EXPECT_GT(back, 0.25 * scattered);
				}
				if (tau <= 0.6f && mu0 >= 0.3f)
				{
					EXPECT_GT(across, back);
				}
			}
	std::cout << "the sheet sends out the light it takes within " << worst * 100.0 << " %" << std::endl;
}

// The sky model's light at a sheet 8 km up, as the layer's table holds it,
// against the model at sun elevations around and below the ground's horizon
// and at points of the sheet up to some 220 km toward or away from the sun,
// where the sheet's up direction tilts by up to 2 degrees.
TEST(Cloud2DMath, TheLightAtTheSheetIsTheSkyModelsThroughItsGrazingPathAndNoneBeyondItsHorizon)
{
	using vanto::test::kDegrees;
	constexpr float kAltitudeKm = 8.0f;
	sky::SkyKeyframer model{nullptr, nullptr, 8, 8, 300.0f};
	const float horizon = model.GetHorizonElevation(kAltitudeKm);
	EXPECT_NEAR(horizon / kDegrees, -2.87f, 0.01f);
	auto redOverBlue = [](const vec3 &v) { return v.x / v.z; };
	float noonRedOverBlue = 0.0f, noonGreen = 0.0f, worst = 0.0f;
	vec3 previous;
	for (float elevation : {30.0f, 2.0f, 0.0f, -1.0f, -2.0f, -2.6f, -3.2f, -5.0f})
	{
		SCOPED_TRACE(::testing::Message() << "sun " << elevation << " degrees up");
		model.OverrideSunDirection(1.0f, elevation * kDegrees);
		model.OverrideMoonDirection(-2.0f, -0.8f);
		model.Reset();
		model.Update();
		const vec3 sun = model.GetDirectionToSun();
		clouds::Cloud2DDirectLightTable table;
		clouds::MakeCloud2DDirectLightTable(model, kAltitudeKm, table);
		ASSERT_EQ(table.texels.size(), size_t(clouds::Cloud2DDirectLightTable::kTexels));
		EXPECT_LT(table.minElevation, horizon - 0.27f * kDegrees) << "the table starts where no sunlight is left";

		// Above the viewer the sheet's up is the viewer's: the model's own light at the altitude.
		const vec3 overhead = model.GetDirectLight(kAltitudeKm);
		const vec3 up = model.GetDirectLightWithUp(kAltitudeKm, vec3(0.0f, 0.0f, 1.0f));
		EXPECT_TRUE(up.x == overhead.x && up.y == overhead.y && up.z == overhead.z);
		if (elevation == 30.0f)
		{
			noonRedOverBlue = redOverBlue(overhead);
			noonGreen = overhead.y;
		}
		// The sheet's points: the sun's elevation against their own up.
		for (float tilt : {0.0f, -2.0f, -1.0f, -0.3f, 0.3f, 1.0f, 2.0f})
		{
			const float e = clouds::ElevationAgainst(sun, vec3(0.0f, 0.0f, 1.0f)) + tilt * kDegrees;
			const vec3 truth = model.GetDirectLightWithUp(kAltitudeKm, clouds::UpForLightElevation(sun, e));
			const vec3 twin = clouds::Cloud2DDirectLight(table.texels, table.minElevation, e);
			if (e < horizon - 0.27f * kDegrees)
			{
				EXPECT_EQ(truth.x + truth.y + truth.z, 0.0f) << "in the planet's shadow " << tilt << " degrees on";
				EXPECT_EQ(twin.x + twin.y + twin.z, 0.0f) << "in the planet's shadow " << tilt << " degrees on";
				continue;
			}
			for (int c = 0; c < 3; c++)
			{
				// Relative, but for light too faint to matter beside the sky's.
				const float error = std::fabs(twin[c] - truth[c]) / std::max(truth[c], 1e-4f * noonGreen);
				worst = std::max(worst, error);
				EXPECT_LE(error, 0.03f) << "channel " << c << ", " << tilt << " degrees on: twin " << twin[c] << ", model " << truth[c];
			}
		}
		std::cout << "sun " << elevation << " degrees: light at 8 km " << overhead.x << " " << overhead.y << " " << overhead.z << " (red/blue "
				  << redOverBlue(overhead) << ")" << std::endl;
		if (elevation < 30.0f && elevation > -2.6f)
		{
			EXPECT_GT(overhead.x, 0.0f) << "the sheet still sees the sun";
			EXPECT_GT(redOverBlue(overhead), redOverBlue(previous)) << "redder as the path grows";
		}
		if (elevation == -2.0f)
		{
			EXPECT_GT(redOverBlue(overhead), 3.0f * noonRedOverBlue);
		}
		if (elevation <= -3.2f)
		{
			EXPECT_EQ(overhead.x + overhead.y + overhead.z, 0.0f) << "below the sheet's own horizon";
		}
		previous = overhead;
	}
	std::cout << "worst table error against the model " << worst * 100.0f << " %" << std::endl;
}

// The sheet scatters the light from the direction the sky gives it: in
// twilight with the moon up that is still the sun, below the sheet, whose
// light is gone; the moon's light there would light the sheet from beneath
// as if it came from the sun. Once the light is the moon the sheet takes
// the moon's light.
TEST(Cloud2DMath, TheSheetTakesTheMoonsLightOnlyFromTheMoonsDirection)
{
	using vanto::test::kDegrees;
	constexpr float kAltitudeKm = 8.0f;
	sky::SkyKeyframer model{nullptr, nullptr, 8, 8, 300.0f};
	struct Case
	{
		float sun, moon;
		bool lightIsMoon;
	};
	for (const Case &c : {Case{-8.0f, 30.0f, false}, Case{-25.0f, 30.0f, true}, Case{-25.0f, 5.0f, true}})
	{
		SCOPED_TRACE(::testing::Message() << "sun " << c.sun << ", moon " << c.moon << " degrees up");
		model.OverrideSunDirection(1.0f, c.sun * kDegrees);
		model.OverrideMoonDirection(-2.0f, c.moon * kDegrees);
		model.Reset();
		model.Update();
		clouds::Cloud2DDirectLightTable table;
		clouds::MakeCloud2DDirectLightTable(model, kAltitudeKm, table);
		const vec3 light = model.GetDirectionToLight(), moonlight = model.GetDirectLight(kAltitudeKm);
		ASSERT_GT(moonlight.y, 0.0f) << "the moon lights the sky";
		const float elevation = clouds::ElevationAgainst(light, vec3(0.0f, 0.0f, 1.0f));
		const vec3 twin = clouds::Cloud2DDirectLight(table.texels, table.minElevation, elevation);
		if (!c.lightIsMoon)
		{
			// Anywhere within some 330 km of the point overhead.
			for (float tilt = -3.0f; tilt <= 3.0f; tilt += 0.5f)
			{
				const vec3 t = clouds::Cloud2DDirectLight(table.texels, table.minElevation, elevation + tilt * kDegrees);
				EXPECT_EQ(t.x + t.y + t.z, 0.0f) << "no moonlight from the sun's direction, " << tilt << " degrees on";
			}
			continue;
		}
		for (int ch = 0; ch < 3; ch++)
			EXPECT_NEAR(twin[ch] / moonlight[ch], 1.0f, 0.03f) << "channel " << ch;
	}
}

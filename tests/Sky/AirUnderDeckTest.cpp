// The air under a cloud deck lit by the sun, against the reference on the
// sky model's own coefficients (AirUnderDeck.h), for the ways the scattering
// volume can shade it: the fades' overcast alone, the fades times the
// deck's shadow, the shadow on air whose overcast is taken out, that with
// the shadow floored by the deck's diffuse light, and that with the diffuse
// light scattered as light of its own. Each variant marches the fades'
// inscatter (the model's, with the deck's overcast) as the volume does:
// 32 slices to the end of the fades, four sub-segments a slice, the deck's
// shadow known below the cloud top over the whole ray, or (as the volume
// has it with the cloud layer's default shadow range) over the god-ray
// square of 100 km a side from the camera.
#include "support/AirUnderDeck.h"
#include "support/AtmosphereFixture.h"

#include "Sky/AtmosphereModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace vanto;
using crossplatform::vec3;
using sky::float4;

namespace
{
	constexpr float kMaxKm = 300.0f, kAltitudeKm = 0.1f, kStrength = 0.5f, kTwoPi = 6.2831853f;
	constexpr int kSlices = 32, kSubsteps = 4;

	enum Variant
	{
		Fades,
		FadesTimesShadow,
		ShadowOnClearAir,
		ShadowFlooredByDiffuse,
		ShadowAndDiffuse,
		kVariants
	};
	const char *const kNames[kVariants] = {"fades alone", "fades x shadow", "shadow, overcast taken out", "shadow floored by diffuse",
										   "shadow + diffuse light"};

	class AirUnderDeck : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			air.model = &model;
			air.haze = test::DefaultAir();
		}

		// The variant's sunlit radiance along a ray to kMaxKm, the deck's
		// light known within rangeKm of the camera.
		vec3 Shade(Variant v, const test::CloudDeck &deck, const vec3 &direction, const vec3 &toSun, float rangeKm)
		{
			const vec3 overcast = test::DeckOvercastLayer(deck, kStrength);
			auto table = [&](float d) { return air.Inscatter(kAltitudeKm, direction, toSun, 0.0f, d, overcast, 0); };
			const float cosine = dot(direction, toSun);
			if (v == Fades)
				return air.Radiance(table(kMaxKm), cosine);
			const float across = std::max(std::fabs(direction.x), std::fabs(direction.y));
			if (v == ShadowAndDiffuse)
			{
				// The volume's own march (its CPU twin), the deck's light given per point.
				auto light = [&](float km) {
					const float h = air.SampleAltitudeKm(kAltitudeKm, direction, km);
					const test::DeckLight l = test::LightThroughDeck(deck, h, toSun.z);
					const bool known = km * across <= rangeKm && h < deck.baseKm + deck.thicknessKm;
					return known ? sky::SegmentLight{vec3(l.direct, l.diffuse, 1.0f), 1.0f} : sky::SegmentLight{};
				};
				auto shade = [&](float sampleKm, float tableKm) {
					return sky::FadesOvercastShade(overcast, kAltitudeKm, direction.z, sampleKm, tableKm, air.model->GetPlanetRadiusKm());
				};
				const sky::GodraysInscatter g = sky::GodraysInscatterColumn(kSlices, kMaxKm, table, light, shade).back();
				return air.Radiance(g.direct, cosine) + g.diffuse * (1.0f / kTwoPi);
			}
			float4 direct(0.0f, 0.0f, 0.0f, 0.0f);
			float4 previous = table(0.0f);
			float previousKm = 0.0f;
			for (int k = 1; k < kSlices; k++)
			{
				const float endKm = sky::ScatteringVolumeDistanceKm(k, kSlices, kMaxKm);
				for (int j = 1; j <= kSubsteps; j++)
				{
					const float a = previousKm + (endKm - previousKm) * float(j - 1) / kSubsteps;
					const float b = previousKm + (endKm - previousKm) * float(j) / kSubsteps;
					const float4 next = table(b), step = next - previous;
					previous = next;
					const float mid = 0.5f * (a + b), h = air.SampleAltitudeKm(kAltitudeKm, direction, mid);
					const bool known = mid * across <= rangeKm && h < deck.baseKm + deck.thicknessKm;
					if (v == FadesTimesShadow || !known)
					{
						direct += step * (known ? test::LightThroughDeck(deck, h, toSun.z).unscattered : 1.0f);
						continue;
					}
					const test::DeckLight light = test::LightThroughDeck(deck, h, toSun.z);
					const float clear = 1.0f / std::max(1.0f - sky::AtmosphereModel::GetLayerAverage(overcast, air.SampleAltitudeKm(kAltitudeKm, direction, a),
																									air.SampleAltitudeKm(kAltitudeKm, direction, b)),
														  0.01f);
					direct += step * ((v == ShadowOnClearAir ? light.unscattered : std::max(light.unscattered, light.diffuse)) * clear);
				}
				previousKm = endKm;
			}
			return air.Radiance(direct, cosine);
		}

		sky::AtmosphericScattering model;
		test::SunlitAir air;
	};

	vec3 DirectionDegrees(float azimuthDegrees, float elevationDegrees)
	{
		return test::Direction(double(azimuthDegrees) * test::kPi / 180.0, double(elevationDegrees) * test::kPi / 180.0);
	}

	float Green(const vec3 &c)
	{
		return c.y;
	}
}

TEST_F(AirUnderDeck, WithoutADeckTheReferenceIsTheSkyModelsClearAir)
{
	const vec3 toSun = DirectionDegrees(0.0f, 30.0f);
	for (float elevation : {-2.0f, 3.0f, 20.0f, 70.0f})
		for (float azimuth : {0.0f, 120.0f})
		{
			const vec3 d = DirectionDegrees(azimuth, elevation);
			const vec3 reference = test::AirUnderDeckRadiance(air, test::CloudDeck(), kAltitudeKm, d, toSun, kMaxKm);
			const vec3 modelled = air.Radiance(air.Inscatter(kAltitudeKm, d, toSun, 0.0f, kMaxKm, vec3(0.0f, 0.0f, 1.0f), 0), dot(d, toSun));
			// The view down runs 300 km through air at sea-level density: the
			// model's 16 steps gather its far light more coarsely than 400 segments.
			const float tolerance = elevation < 0.0f ? 0.04f : 0.02f;
			EXPECT_NEAR(Green(reference), Green(modelled), tolerance * Green(modelled)) << "elevation " << elevation << " azimuth " << azimuth;
		}
}

// The figures, printed: the worst and the mean relative error (green) over
// views from 1 degree down to 60 up, toward the sun, across and away.
TEST_F(AirUnderDeck, TheVolumesShadowAndDiffuseLightComeClosestToTheReference)
{
	struct Case
	{
		const char *name;
		test::CloudDeck deck;
	};
	const Case decks[] = {
		{"thin broken", {1.0f, 1.0f, 0.5f, 4.0f}},
		{"broken", {1.0f, 1.0f, 0.8f, 15.0f}},
		{"thick overcast", {1.0f, 2.0f, 1.0f, 60.0f}},
	};
	float worstOf[kVariants] = {}, worstMean = 0.0f;
	for (const Case &c : decks)
		for (float sunElevation : {60.0f, 12.0f})
		{
			const vec3 toSun = DirectionDegrees(0.0f, sunElevation);
			for (float rangeKm : {1e6f, 100.0f})
			{
				float worst[kVariants] = {}, mean[kVariants] = {};
				int n = 0;
				for (float elevation : {-1.0f, 2.0f, 8.0f, 25.0f, 60.0f})
					for (float azimuth : {0.0f, 90.0f, 180.0f})
					{
						const vec3 d = DirectionDegrees(azimuth, elevation);
						const float reference = Green(test::AirUnderDeckRadiance(air, c.deck, kAltitudeKm, d, toSun, kMaxKm));
						for (int v = 0; v < kVariants; v++)
						{
							const float e = (Green(Shade(Variant(v), c.deck, d, toSun, rangeKm)) - reference) / reference;
							worst[v] = std::fabs(e) > std::fabs(worst[v]) ? e : worst[v];
							mean[v] += std::fabs(e);
						}
						n++;
					}
				std::printf("%s deck, sun %.0f deg, %s:\n", c.name, sunElevation, rangeKm > kMaxKm ? "known along the whole ray" : "known over 100 km");
				for (int v = 0; v < kVariants; v++)
				{
					std::printf("  %-28s worst %+7.3f  mean |error| %6.3f\n", kNames[v], worst[v], mean[v] / float(n));
					if (rangeKm > kMaxKm)
						worstOf[v] = std::max(worstOf[v], std::fabs(worst[v]));
					if (rangeKm > kMaxKm && v == ShadowAndDiffuse)
						worstMean = std::max(worstMean, mean[v] / float(n));
				}
			}
		}
	// Where the deck's light is known along the whole ray: within 26 % at
	// worst (one view of the broken deck under the high sun), 6 % on average.
	EXPECT_LT(worstOf[ShadowAndDiffuse], 0.3f);
	EXPECT_LT(worstMean, 0.07f);
	for (int v = 0; v < kVariants; v++)
	{
		if (v != ShadowAndDiffuse)
		{
			EXPECT_LT(worstOf[ShadowAndDiffuse], worstOf[v]) << kNames[v];
		}
	}
}

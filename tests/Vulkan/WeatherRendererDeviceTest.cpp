// The weather renderer draws one whole view on lavapipe: the sky composited
// from the sky model's fades at the camera, in radiance times the exposure.
// The composite's zenith equals its CPU twin on the keyframer's own lookups,
// and the pictures of four skies (noon, the sun 3 degrees high, night under
// the moon and the stars, overcast, whose deck shades the air below it, and
// a grey day's unbroken deck) are
// physically plausible; clouds switched off leave no stale clouds; the
// planet hides the stars below the horizon; a saved cubemap holds the sky
// model's radiance. The pictures are 160 x 90 to keep the device time low.
// PNGs are written beside the test program.
#include "HalfCloudLayer.h"
#include "WeatherDeviceFixture.h"
#include "VulkanTestHost.h"

#include "Clouds/CloudKeyframe.h"
#include "Clouds/CloudKeyframer.h"
#include "Clouds/DepthFootprint.h"
#include "Clouds/Environment.h"
#include "Platform/Vulkan/TextureFile.h"
#include "Sky/AtmosphereInterface.h"
#include "Sky/AtmosphericsMaths.h"
#include "Sky/AtmosphericsRenderer.h"
#include "Sky/BaseSkyRenderer.h"
#include "Sky/GroundCloudShadow.h"
#include "Sky/GroundLight.h"
#include "Sky/SkyKeyframe.h"
#include "Sky/SkyKeyframer.h"
#include "Weather/AtmosphericsComposite.h"
#include "Weather/BaseWeatherRenderer.h"
#include "support/Pi.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <memory>
#include <utility>
#include <vector>

using namespace vanto;
using crossplatform::vec3;
using crossplatform::vec4;

namespace
{
	constexpr int kWeatherRendererWidth = 160, kWeatherRendererHeight = 90;
	using vanto::test::kDegrees;
	constexpr float kWeatherRendererCameraAltitudeMetres = 100.0f;
	// The camera looks 45 degrees up with a 90-degree vertical field: the
	// bottom row is the horizon, the top row the zenith.
	constexpr float kWeatherRendererPitch = 45.0f * kDegrees, kWeatherRendererVerticalFov = 90.0f * kDegrees;

	struct Sky
	{
		const char *name;
		float sunElevationDegrees, moonElevationDegrees;
		bool overcast;
		// The host's exposure: about one over the sky's radiance, as an eye adapts.
		float exposure = 1.0f;
		// How much the cloud deck shades the air below it.
		float overcastEffect = 1.0f;
		// An unbroken deck 2 km deep of this extinction per metre at full
		// density, as a grey overcast day has; otherwise broken cloud of
		// 0.01 per metre.
		float deckExtinction = 0.0f;
		float sunAzimuthDegrees = 180.0f;
	};

	using Picture = test::WeatherPicture;
	using test::Luminance;

	float Saturation(const vec3 &c)
	{
		const float hi = std::max({c.x, c.y, c.z}), lo = std::min({c.x, c.y, c.z});
		return hi > 0.0f ? (hi - lo) / hi : 0.0f;
	}

	// Points of light: pixels of the rows (the upper sky unless given) more
	// than twice as bright as the ring of pixels two away from them.
	int CountStars(const Picture &p, int firstRow = 2, int endRow = kWeatherRendererHeight / 2)
	{
		int stars = 0;
		for (int y = std::max(firstRow, 2); y < std::min(endRow, kWeatherRendererHeight - 2); y++)
			for (int x = 2; x < kWeatherRendererWidth - 2; x++)
			{
				vec3 ring(0.0f, 0.0f, 0.0f);
				for (int d = -2; d < 2; d++)
					ring = ring + p.At(x + d, y - 2) + p.At(x + 2, y + d) + p.At(x - d, y + 2) + p.At(x - 2, y - d);
				stars += Luminance(p.At(x, y)) > 2.0f * Luminance(ring / 16.0f) ? 1 : 0;
			}
		return stars;
	}

	// The view row whose centre looks at the elevation.
	int RowAt(float elevation)
	{
		const float t = std::tan(elevation - kWeatherRendererPitch) / std::tan(kWeatherRendererVerticalFov / 2.0f);
		return std::clamp(int((1.0f - t) * 0.5f * float(kWeatherRendererHeight)), 0, kWeatherRendererHeight - 1);
	}

	class WeatherRendererDevice : public test::WeatherViewTest<kWeatherRendererWidth, kWeatherRendererHeight>
	{
	protected:
		// The Vulkan back end's own objects: the suite runs on the Vulkan row alone.
		vulkan::RenderPlatform &vulkanPlatform = test::AsVulkan(device).GetVulkanPlatform();

		// The keyframers' state for the sky, its tables made. The keyframes
		// change by name, as a host changes them; the sky starts its tables
		// again and the cloud renderer generates its volumes again, each
		// through its own invalidation.
		void SetSky(const Sky &s)
		{
			sky->OverrideSunDirection(s.sunAzimuthDegrees * kDegrees, s.sunElevationDegrees * kDegrees);
			sky->OverrideMoonDirection(200.0f * kDegrees, s.moonElevationDegrees * kDegrees);
			// Overcast: a cloud layer that shades the air below it, and haze.
			for (int i = 0; i < sky->GetNumKeyframes(); i++)
				sky->GetSkyKeyframe(i)->SetFloat("Haze", s.overcast ? 4.0f : 1.0f);
			sky->SetOvercastEffectStrength(s.overcastEffect);
			// Clear skies have no cloud layer at all: the composite then shows the air alone.
			environment.cloudKeyframer->SetVisible(s.overcast);
			// The overcast is low cloud, broken or a deck.
			const float cloudiness = !s.overcast ? 0.0f : s.deckExtinction > 0.0f ? 1.0f : 0.6f;
			SetCloudKeyframes(cloudiness, s.deckExtinction);
			sky->Reset();
			environment.Update();
			sky->FinishTables();
			environment.Update();
			ASSERT_NO_FATAL_FAILURE(WaitForCloudiness(cloudiness));
		}

		// The CPU twin of the composite on the keyframer's own lookups: the
		// clear sky's radiance at an altitude toward a direction, the air's
		// over the tables' length or up to a distance (km).
		vec3 CpuRadiance(float altitudeKm, vec3 view, float distanceKm = -1.0f) const
		{
			view = view / std::sqrt(view.x * view.x + view.y * view.y + view.z * view.z);
			const float maxKm = distanceKm < 0.0f ? sky->GetMaxDistanceKm() : distanceKm, elevation = std::asin(view.z);
			const vec3 toSun = sky->GetDirectionToSun();
			const sky::float4 ratio = sky->GetMieRayleighRatio();
			const crossplatform::vec2 mieRatioOverRed(ratio.y / ratio.x, ratio.z / ratio.x);
			const float cosine = view.x * toSun.x + view.y * toSun.y + view.z * toSun.z;
			const sky::float4 skyl = sky->LookupSkylight(altitudeKm, elevation, maxKm);
			const vec3 insc = clouds::PhaseWeightedInscatter(sky->LookupInscatter(true, altitudeKm, elevation, maxKm), skyl.w, cosine,
															 mieRatioOverRed, sky->GetHazeEccentricity());
			const vec4 c =
				clouds::CompositeOver(vec4(0.0f, 0.0f, 0.0f, 1.0f), vec3(1.0f, 1.0f, 1.0f), insc + vec3(skyl.x, skyl.y, skyl.z), false, 1.0f);
			return vec3(c.x, c.y, c.z);
		}
		// Below the horizon the air up to the planet's ground and the ground,
		// seen through the air's loss to where the view meets it, the share of the sun's beam
		// at the ground's offset from the camera (metres) reaching it.
		vec3 CpuRadianceWithGround(float altitudeKm, vec3 view, const std::function<float(crossplatform::vec2)> &sunVisibility = {}) const
		{
			view = view / std::sqrt(view.x * view.x + view.y * view.y + view.z * view.z);
			const float planetRadiusKm = sky->GetAtmosphereInterface()->GetPlanetRadiusKm();
			const float distanceKm = sky::DistanceToGround(view, altitudeKm, planetRadiusKm);
			const vec3 air = CpuRadiance(altitudeKm, view, distanceKm);
			if (distanceKm < 0.0f)
				return air;
			const sky::float4 loss = sky->LookupLoss(altitudeKm, std::asin(view.z), distanceKm);
			const float visible = sunVisibility ? sunVisibility(crossplatform::vec2(view.x * distanceKm * 1000.0f, view.y * distanceKm * 1000.0f)) : 1.0f;
			const vec3 ground = sky::GroundRadiance(sky::GetGroundLight(*sky), view, distanceKm, altitudeKm, planetRadiusKm, visible);
			return air + vec3(ground.x * loss.x, ground.y * loss.y, ground.z * loss.z);
		}
		// Toward an elevation in the sun's azimuth.
		vec3 CpuRadiance(float altitudeKm, float elevation) const
		{
			const vec3 toSun = sky->GetDirectionToSun();
			const float across = std::cos(elevation) / std::hypot(toSun.x, toSun.y);
			return CpuRadiance(altitudeKm, vec3(toSun.x * across, toSun.y * across, std::sin(elevation)));
		}

		// The picture's middle column at the elevations against the CPU twin
		// toward the pixels' centres, within half a per cent; the worst
		// relative difference of a channel.
		float WorstAgainstCpuTwin(const Picture &p, std::initializer_list<float> elevationsDegrees) const
		{
			float worst = 0.0f;
			for (float elevationDegrees : elevationsDegrees)
			{
				const int row = RowAt(elevationDegrees * kDegrees);
				const vec3 gpu = p.At(kWeatherRendererWidth / 2, row);
				const vec3 cpu = CpuRadiance(kWeatherRendererCameraAltitudeMetres / 1000.0f, PixelDirection(kWeatherRendererWidth / 2, row));
				for (int c = 0; c < 3; c++)
				{
					EXPECT_NEAR(gpu[c], cpu[c], 0.005f * cpu[c]) << "elevation " << elevationDegrees << " channel " << c;
					worst = std::max(worst, std::fabs(gpu[c] / cpu[c] - 1.0f));
				}
			}
			return worst;
		}

		// The camera looks toward the sun's azimuth, pitched up by the angle.
		Picture Draw(const Sky &s, float pitch = kWeatherRendererPitch, clouds::RenderFlags flags = clouds::kStandardRenderFlags)
		{
			SetSky(s);

			const vec3 toSun = sky->GetDirectionToSun();
			const float az = std::atan2(toSun.x, toSun.y);
			const float look[3] = {std::sin(az) * std::cos(pitch), std::cos(az) * std::cos(pitch), std::sin(pitch)};
			LookAlong(look, kWeatherRendererCameraAltitudeMetres, kWeatherRendererVerticalFov);
			// Under a deck the air takes the clouds' own shadow and diffuse
			// light in place of the sky model's overcast where the god rays know them.
			DrawFrame(float(context.frameNumber), flags, s.exposure);
			return ReadPicture(std::string("weather-") + s.name + ".png", s.exposure);
		}

	};

	// The composite with the host's depth, and without it, where the air
	// comes from its table by view.
	const clouds::RenderFlags kDepthModes[2] = {clouds::kStandardRenderFlags, clouds::kStandardRenderFlags & ~clouds::DepthBlending};
}

TEST_P(WeatherRendererDevice, TheCompositedSkyIsTheSkyModelsRadiance)
{
	// Drawn with the exposure a host gives it, which scales the radiance;
	// within half a percent of its twin, near the horizon and 10 degrees
	// from the sun too: the fades are read where the tables' cells lie
	// (0.07 % measured).
	for (const clouds::RenderFlags flags : kDepthModes)
	{
		SCOPED_TRACE(clouds::Has(flags, clouds::DepthBlending) ? "with depth" : "without depth");
		const Picture p = Draw({"zenith", 40.0f, -30.0f, false, 2.5f}, kWeatherRendererPitch, flags);
		// The CPU twin toward the pixel's centre, straight up from the camera and toward the horizon.
		const float worst = WorstAgainstCpuTwin(p, {89.0f, 30.0f, 6.0f});
		std::cout << "composited sky: worst " << worst << " of its CPU twin" << std::endl;
	}
}

// At the end of civil twilight under a high moon the air's single
// scattering is still the sun's, hundreds of times the moon's: the sky takes
// the sun's phase functions, its glow over the horizon below the sun, not the
// moon's behind the camera (the CPU twin weights the tables by the sun's).
TEST_P(WeatherRendererDevice, TheTwilightSkyUnderAHighMoonTakesThePhaseOfTheSun)
{
	for (const clouds::RenderFlags flags : kDepthModes)
	{
		SCOPED_TRACE(clouds::Has(flags, clouds::DepthBlending) ? "with depth" : "without depth");
		Sky twilight{"twilight-moon", -5.0f, 40.0f, false};
		twilight.sunAzimuthDegrees = 20.0f;
		const Picture p = Draw(twilight, kWeatherRendererPitch, flags);
		ASSERT_GT(sky->GetDirectionToMoon().z, 0.6f);
		const float worst = WorstAgainstCpuTwin(p, {60.0f, 20.0f, 6.0f});
		std::cout << "twilight sky under a high moon: worst " << worst << " of its CPU twin" << std::endl;
	}
}

TEST_P(WeatherRendererDevice, SkiesOfTheDayArePhysicallyPlausible)
{
	const Picture noon = Draw({"noon", 60.0f, -30.0f, false});
	const Picture low = Draw({"low-sun", 3.0f, -30.0f, false});
	// The moonlit sky is some millionths of the day's: the host exposes for it.
	const Picture night = Draw({"night", -30.0f, 40.0f, false, 5.0e4f});
	const Picture overcast = Draw({"overcast", 60.0f, -30.0f, true});
	ASSERT_GT(sky->GetOvercast().x, 0.5f);
	const Picture unshaded = Draw({"overcast-unshaded", 60.0f, -30.0f, true, 1.0f, 0.0f});
	// A grey day's unbroken deck: optical depth about 100 straight through.
	const Picture deck = Draw({"overcast-deck", 60.0f, -30.0f, true, 1.0f, 1.0f, 0.05f});

	const int mid = kWeatherRendererWidth / 2, horizonRow = RowAt(3.0f * kDegrees);
	const vec3 zenith = noon.Mean(mid - 8, mid + 8, 0, 8);
	EXPECT_GT(zenith.z, zenith.y);
	EXPECT_GT(zenith.y, zenith.x);
	const vec3 noonHorizon = noon.Mean(mid - 8, mid + 8, horizonRow - 4, horizonRow + 4);
	EXPECT_GT(Luminance(noonHorizon), Luminance(zenith));
	EXPECT_LT(Saturation(noonHorizon), Saturation(zenith));

	const vec3 lowHorizon = low.Mean(mid - 8, mid + 8, horizonRow - 4, horizonRow + 4);
	EXPECT_GT(lowHorizon.x / lowHorizon.z, 2.0f * noonHorizon.x / noonHorizon.z);

	auto meanLuminance = [](const Picture &p) { return Luminance(p.Mean(0, kWeatherRendererWidth, 0, kWeatherRendererHeight)); };
	// Per pixel, so that the few pixels of the sun's disc do not decide it.
	auto meanSaturation = [](const Picture &p) {
		double sum = 0.0;
		for (int y = 0; y < kWeatherRendererHeight; y++)
			for (int x = 0; x < kWeatherRendererWidth; x++)
				sum += Saturation(p.At(x, y));
		return float(sum / double(kWeatherRendererWidth * kWeatherRendererHeight));
	};
	EXPECT_GT(meanLuminance(night), 0.0f);
	EXPECT_LT(meanLuminance(night), 0.01f * meanLuminance(noon));
	// Under the night's exposure the stars stand out of the moonlit sky; the day has none.
	EXPECT_GE(CountStars(night), 20);
	EXPECT_EQ(CountStars(noon), 0);
	// Haze and cloud grey the sky, and the deck darkens it: beside the sun's
	// disc as well, which the clear noon picture shows.
	const int sunRow = RowAt(60.0f * kDegrees);
	auto awayFromSun = [&](const Picture &p) {
		double sum = 0.0;
		int n = 0;
		for (int y = 0; y < kWeatherRendererHeight; y++)
			for (int x = 0; x < kWeatherRendererWidth; x++)
				if (std::abs(x - mid) > 8 || std::abs(y - sunRow) > 8)
				{
					sum += Luminance(p.At(x, y));
					n++;
				}
		return float(sum / n);
	};
	EXPECT_LT(meanSaturation(overcast), meanSaturation(noon));
	EXPECT_LT(meanSaturation(deck), meanSaturation(noon));
	EXPECT_LT(awayFromSun(deck), awayFromSun(noon));
	// Yet the light diffuses through the deck: its base is a grey of the
	// clear sky's order, not black.
	EXPECT_GT(awayFromSun(deck), 0.1f * awayFromSun(noon));
	std::cout << "overcast deck: sky luminance away from the sun " << awayFromSun(deck) / awayFromSun(noon) << " of clear noon's, saturation "
			  << meanSaturation(deck) << " against noon's " << meanSaturation(noon) << std::endl;
	// The deck shades the air below it: the air seen between the clouds, and
	// the whole picture, are darker than under the same deck casting no shade.
	double shadedAir = 0.0, unshadedAir = 0.0;
	for (int y = 0; y < kWeatherRendererHeight; y++)
		for (int x = 0; x < kWeatherRendererWidth; x++)
			if (Saturation(overcast.At(x, y)) > 0.6f)
			{
				shadedAir += Luminance(overcast.At(x, y));
				unshadedAir += Luminance(unshaded.At(x, y));
			}
	// The open air is shaded by about a sixth: only part of the path to
	// the horizon lies under the deck.
	EXPECT_LT(shadedAir, 0.9 * unshadedAir);
	EXPECT_LT(meanLuminance(overcast), meanLuminance(unshaded));
}

// Clouds switched off leave nothing of theirs behind: the frame after
// composites the air alone, as a view that never had clouds does.
TEST_P(WeatherRendererDevice, CloudsSwitchedOffLeaveNoStaleCloudsInThePicture)
{
	const Sky clear{"clear", 60.0f, -30.0f, false};
	const Picture never = Draw(clear);
	const Picture clouded = Draw({"clouded", 60.0f, -30.0f, true});
	const Picture after = Draw(clear);
	float brightest = 0.0f, cloudsLeft = 0.0f, cloudsShown = 0.0f;
	for (int y = 0; y < kWeatherRendererHeight; y++)
		for (int x = 0; x < kWeatherRendererWidth; x++)
		{
			const float reference = Luminance(never.At(x, y));
			brightest = std::max(brightest, reference);
			cloudsShown = std::max(cloudsShown, std::fabs(Luminance(clouded.At(x, y)) - reference));
			cloudsLeft = std::max(cloudsLeft, std::fabs(Luminance(after.At(x, y)) - reference));
		}
	ASSERT_GT(cloudsShown, 0.1f * brightest) << "the clouds were in the picture";
	EXPECT_LE(cloudsLeft, 0.001f * brightest) << "the largest difference from the sky that never had clouds";
}

TEST_P(WeatherRendererDevice, ThePlanetHidesTheStarsBelowTheHorizon)
{
	// A level camera 100 m up: its horizon is a third of a degree below the
	// middle row; the rows above hold the night sky, those below the planet.
	const Picture p = Draw({"night-level", -30.0f, 40.0f, false, 5.0e4f}, 0.0f);
	EXPECT_GE(CountStars(p, 0, kWeatherRendererHeight / 2 - 2), 10);
	EXPECT_EQ(CountStars(p, kWeatherRendererHeight / 2 + 2, kWeatherRendererHeight), 0);
}

// With no host geometry the view below the horizon meets the planet's
// ground: lit by the sun on its own tilt and by the sky, and seen through
// the air in front of it, as its CPU twin has it. Under the high sun the
// ground is most of the light seen below the horizon; under a low sun it is
// a fraction as bright.
TEST_P(WeatherRendererDevice, BelowTheHorizonLiesTheGroundUnderTheSunAndTheSky)
{
	const float pitch = -30.0f * kDegrees, tanHalf = std::tan(kWeatherRendererVerticalFov / 2.0f);
	const float aspect = float(kWeatherRendererWidth) / float(kWeatherRendererHeight), altitudeKm = kWeatherRendererCameraAltitudeMetres / 1000.0f;
	const float planetRadiusKm = sky->GetAtmosphereInterface()->GetPlanetRadiusKm();
	float groundShare[2] = {0.0f, 0.0f}, meanGround[2] = {0.0f, 0.0f};
	const Sky skies[2] = {{"ground-noon", 60.0f, -30.0f, false}, {"ground-low-sun", 4.0f, -30.0f, false, 4.0f}};
	for (int i = 0; i < 2; i++)
		for (const clouds::RenderFlags flags : kDepthModes)
		{
			SCOPED_TRACE(skies[i].name);
			SCOPED_TRACE(clouds::Has(flags, clouds::DepthBlending) ? "with depth" : "without depth");
			const Picture p = Draw(skies[i], pitch, flags);
			const vec3 toSun = sky->GetDirectionToSun();
			const float az = std::atan2(toSun.x, toSun.y);
			// The camera's axes: it looks along the sun's azimuth, so the picture
			// is symmetric left to right and the sign of the right axis does not matter.
			const vec3 forward(std::sin(az) * std::cos(pitch), std::cos(az) * std::cos(pitch), std::sin(pitch));
			const vec3 right(std::cos(az), -std::sin(az), 0.0f);
			const vec3 up(-std::sin(az) * std::sin(pitch), -std::cos(az) * std::sin(pitch), std::cos(pitch));
			float worst = 0.0f, ground = 0.0f, seen = 0.0f;
			int compared = 0;
			for (int y = 0; y < kWeatherRendererHeight; y += 2)
				for (int x = 0; x < kWeatherRendererWidth; x += 2)
				{
					const float sx = (2.0f * (float(x) + 0.5f) / float(kWeatherRendererWidth) - 1.0f) * tanHalf * aspect;
					const float sy = (1.0f - 2.0f * (float(y) + 0.5f) / float(kWeatherRendererHeight)) * tanHalf;
					vec3 d = forward + right * sx + up * sy;
					d = d / std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
					if (d.z > -std::sin(2.0f * kDegrees))
						continue;
					const vec3 gpu = p.At(x, y), cpu = CpuRadianceWithGround(altitudeKm, d);
					worst = std::max(worst, std::max({std::fabs(gpu.x - cpu.x), std::fabs(gpu.y - cpu.y), std::fabs(gpu.z - cpu.z)}) /
												std::max({cpu.x, cpu.y, cpu.z}));
					seen += Luminance(gpu);
					ground += Luminance(cpu) - Luminance(CpuRadiance(altitudeKm, d, sky::DistanceToGround(d, altitudeKm, planetRadiusKm)));
					compared++;
				}
			groundShare[i] = ground / seen;
			meanGround[i] = ground / float(compared);
			std::cout << skies[i].name << ": within " << worst << " of the CPU twin over " << compared << " pixels below the horizon, "
					  << groundShare[i] << " of their light from the ground" << std::endl;
			EXPECT_GT(compared, kWeatherRendererWidth * kWeatherRendererHeight / 8);
			EXPECT_LT(worst, 0.005f);
		}
	// The air in front ends at the ground: 30 degrees down from 100 m it is
	// a few hundred metres of it (the tables' whole length gave 45 % of the light).
	EXPECT_GT(groundShare[0], 0.95f);
	// The sun's beam falls on level ground at 60 and at 4 degrees.
	EXPECT_LT(meanGround[1], 0.5f * meanGround[0]);
}

// Under a cloud layer the ground's sunlight passes the layer's shadow: where
// the sun's beam toward a ground point crosses the cloud base inside the
// layer's square, the shadow map's transmittance takes its share, and
// outside the square the beam is whole. A 2 km layer of cloud over its
// southern half, its western edge 3 km west of the camera, under a sun 45
// degrees up in the east; the camera 1 km up looks west and down, so the
// picture holds the ground under cloud, in the sun beside it and beyond
// the layer's edge.
TEST_P(WeatherRendererDevice, TheGroundUnderACloudLayerLiesInItsShadow)
{
	constexpr float kExtinctionPerMetre = 3.0e-4f, kAltitudeMetres = 1000.0f, kWestEdgeMetres = -3000.0f;
	using Layer = test::HalfCloudLayer;
	SetSky({"ground-cloud-shadow", 45.0f, -30.0f, false, 1.0f, 1.0f, 0.0f, 90.0f});
	const vec3 toSun = sky->GetDirectionToSun();
	ASSERT_GT(toSun.x, 0.99f * std::cos(45.0f * kDegrees)) << "the sun stands in the east";
	const float pitch = -30.0f * kDegrees;
	const float look[3] = {-std::cos(pitch), 0.0f, std::sin(pitch)};
	LookAlong(look, kAltitudeMetres, kWeatherRendererVerticalFov);
	Layer layer;
	DrawFrame(float(context.frameNumber), clouds::kStandardRenderFlags, 1.0f, [&] {
		weather->GetAtmosphericsRenderer()->SetCloudShadow(clouds::CloudShadowStruct());
		layer.Make(platform, context, toSun, kExtinctionPerMetre);
		// The layer moved east so that its western edge lies near the camera.
		layer.record.shadowMatrix.m[12] = -kWestEdgeMetres / Layer::kWidthMetres;
		weather->GetSkyRenderer()->SetCloudShadow(layer.record);
	});
	const Picture p = ReadPicture("weather-ground-cloud-shadow.png");
	layer.Invalidate();

	const sky::GroundShadowConstants shadow = sky::MakeGroundShadowConstants(layer.record, vec3(0.0f, 0.0f, kAltitudeMetres), toSun);
	auto visibility = [&](crossplatform::vec2 offset) { return sky::GroundSunVisibility(shadow, offset, layer.cpuCloudShadow); };
	// Through the whole depth of cloud along the beam.
	const float expected = std::exp(-kExtinctionPerMetre * (Layer::kTopKm - Layer::kBaseKm) * 1000.0f / std::sin(45.0f * kDegrees));
	const float altitudeKm = kAltitudeMetres / 1000.0f, planetRadiusKm = sky->GetAtmosphereInterface()->GetPlanetRadiusKm();
	const sky::GroundLight light = sky::GetGroundLight(*sky);
	float worst = 0.0f;
	// The share of the beam the picture shows, by where the beam meets the cloud base.
	struct Share
	{
		const char *where;
		float sum = 0.0f;
		int count = 0;
	} under{"under the cloud"}, beside{"beside the cloud"}, beyond{"beyond the layer's edge"};
	for (int y = 0; y < kWeatherRendererHeight; y++)
		for (int x = 0; x < kWeatherRendererWidth; x++)
		{
			const vec3 d = PixelDirection(x, y);
			if (d.z > -std::sin(2.0f * kDegrees))
				continue;
			const float distanceKm = sky::DistanceToGround(d, altitudeKm, planetRadiusKm);
			const crossplatform::vec2 ground(d.x * distanceKm * 1000.0f, d.y * distanceKm * 1000.0f);
			// Where the beam crosses the cloud base: 2 km east of the ground point.
			const float baseX = ground.x + Layer::kBaseKm * 1000.0f * toSun.x / toSun.z, baseY = ground.y;
			const vec3 gpu = p.At(x, y);
			// The square's edge is a step: a pixel whose beam grazes it is left out.
			if (std::fabs(baseX - kWestEdgeMetres) > 100.0f)
			{
				const vec3 cpu = CpuRadianceWithGround(altitudeKm, d, visibility);
				worst = std::max(worst, std::max({std::fabs(gpu.x - cpu.x), std::fabs(gpu.y - cpu.y), std::fabs(gpu.z - cpu.z)}) /
											std::max({cpu.x, cpu.y, cpu.z}));
			}
			// The beam's share from the green channel: the picture less the
			// air, the sky's and the moon's light on the ground, over the
			// beam's unshaded light.
			const float loss = sky->LookupLoss(altitudeKm, std::asin(d.z), distanceKm).y;
			const float air = CpuRadiance(altitudeKm, d, distanceKm).y;
			const float unlit = sky::GroundRadiance(light, d, distanceKm, altitudeKm, planetRadiusKm, 0.0f).y;
			const float lit = sky::GroundRadiance(light, d, distanceKm, altitudeKm, planetRadiusKm, 1.0f).y;
			const float share = (gpu.y - air - loss * unlit) / (loss * (lit - unlit));
			// Cloud is dense a texel of the cloud volume (3.1 km) south of its middle.
			Share *s = baseX < kWestEdgeMetres - 1000.0f && baseY < -2500.0f ? &beyond
					   : baseX > kWestEdgeMetres + 1000.0f && baseY < -2500.0f ? &under
					   : baseY > 2500.0f ? &beside
										 : nullptr;
			if (s)
			{
				s->sum += share;
				s->count++;
			}
		}
	std::cout << "ground under a cloud layer: within " << worst << " of the CPU twin; the beam's share " << under.sum / float(under.count)
			  << " under the cloud over " << under.count << " pixels (" << expected << " expected), " << beside.sum / float(beside.count)
			  << " beside it over " << beside.count << ", " << beyond.sum / float(beyond.count) << " beyond the layer's edge over "
			  << beyond.count << std::endl;
	EXPECT_LT(worst, 0.005f);
	for (const Share *s : {&under, &beside, &beyond})
	{
		SCOPED_TRACE(s->where);
		ASSERT_GT(s->count, 50);
		EXPECT_NEAR(s->sum / float(s->count), s == &under ? expected : 1.0f, 0.03f);
	}
}

TEST_P(WeatherRendererDevice, ASavedCubemapHoldsTheSkyModelsRadiance)
{
	// A frame of the view first, as a host draws before it saves; the
	// cubemap is drawn through the platform's immediate context in the next
	// frame, after work of that frame that used the cloud effects.
	Draw({"cube", 40.0f, -30.0f, false});
	crossplatform::DeviceContext &immediate = platform.GetImmediateContext();
	immediate.platform_context = context.platform_context;
	immediate.renderPlatform = &platform;
	immediate.frameNumber = context.frameNumber;
	const std::string path = ::testing::TempDir() + "weather-cube.hdr";
	std::filesystem::remove(path);
	constexpr int kFace = 64;
	constexpr float kExposure = 2.0f;
	weather->SetSavedCubemapFaceSize(kFace);
	device.Begin();
	weather->PreRenderUpdate(immediate, 1.0f);
	weather->SaveCubemap(&platform, path.c_str(), kExposure, 1.0f);
	ASSERT_TRUE(device.SubmitAndWait());
	vulkanPlatform.WriteSavedTextures();

	vulkan::FloatTextureFileImage image;
	std::string problem;
	ASSERT_TRUE(vulkan::DecodeFloatTextureFile(path, image, &problem)) << problem;
	std::filesystem::remove(path);
	ASSERT_EQ(image.width, kFace);
	ASSERT_EQ(image.height, 6 * kFace);
	// The six faces one below the other in the order +x, -x, +y, -y, +z (up),
	// -z; each texel is the radiance toward its direction times the
	// exposure: the sky model's at the cube's centre on the ground, and
	// below the horizon the ground under the sun and the sky. Compared away
	// from the horizon and the sun's disc, as a fraction of the texel's
	// brightest channel (the file's channels share one exponent, which
	// rounds by up to 0.8 %). The band from 2 to 10 degrees, where the light
	// rises steeply toward the horizon, is reported apart: it shows first
	// where the fades are read off the tables' cells.
	const vec3 toSun = sky->GetDirectionToSun();
	std::vector<unsigned char> rgba;
	float worstHigh = 0.0f, worstLow = 0.0f, worstGround = 0.0f;
	int compared = 0;
	for (int f = 0; f < 6; f++)
		for (int y = 0; y < kFace; y++)
			for (int x = 0; x < kFace; x++)
			{
				const float *t = &image.texels[(size_t(f * kFace + y) * kFace + size_t(x)) * 4];
				for (int c = 0; c < 3; c++)
					rgba.push_back((unsigned char)(255.0f * std::pow(std::clamp(t[c] * 0.3f, 0.0f, 1.0f), 1.0f / 2.2f)));
				rgba.push_back(255);
				vec3 d = clouds::CubeFaceTexelDirection(f, x, y, kFace);
				d = d / std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
				if (std::fabs(d.z) < std::sin(2.0f * kDegrees) ||
					d.x * toSun.x + d.y * toSun.y + d.z * toSun.z > std::cos(10.0f * kDegrees))
					continue;
				const vec3 gpu = vec3(t[0], t[1], t[2]) / kExposure, cpu = CpuRadianceWithGround(0.0f, d);
				const float error = std::max({std::fabs(gpu.x - cpu.x), std::fabs(gpu.y - cpu.y), std::fabs(gpu.z - cpu.z)}) /
									std::max({cpu.x, cpu.y, cpu.z});
				float &worst = d.z < 0.0f ? worstGround : d.z < std::sin(10.0f * kDegrees) ? worstLow : worstHigh;
				worst = std::max(worst, error);
				compared++;
			}
	std::cout << "saved cube: worst " << worstHigh << " above 10 degrees, " << worstLow << " from 2 to 10, " << worstGround
			  << " on the ground" << std::endl;
	EXPECT_TRUE(test::WritePng("weather-saved-cube.png", kFace, 6 * kFace, rgba));
	EXPECT_GT(compared, 6 * kFace * kFace * 3 / 4);
	EXPECT_LT(worstHigh, 0.015f);
	EXPECT_LT(worstLow, 0.015f);
	EXPECT_LT(worstGround, 0.015f);
}

VANTO_DEVICE_SUITE(WeatherRendererDevice, test::kDrawing | test::Needs::VulkanObjects);

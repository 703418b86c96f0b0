// The weather composite takes the air in front of the host's surfaces and the
// sky from the view's scattering volume, which the atmospherics renderer fills
// each frame: without clouds each pixel holds the sky model's radiance along
// its ray, to its surface or to the end of the fades; under a cloud layer's
// shadow the rays through the shadow bring less light, as the CPU twin of the
// volume's shadowed integral says; under an unbroken deck the air is lit by
// what the deck lets through, as the reference on the sky model's own
// coefficients has it. 128 x 64 pixels on lavapipe, only the composite
// drawn (no celestial background); PNGs beside the test program.
#include "HalfCloudLayer.h"
#include "ScatteringVolumeTwin.h"
#include "WeatherDeviceFixture.h"
#include "support/AirUnderDeck.h"

#include "Clouds/CloudKeyframe.h"
#include "Clouds/CloudKeyframer.h"
#include "Platform/CrossPlatform/ProjectionAnalysis.h"
#include "Sky/AtmosphericsRenderer.h"
#include "Sky/GroundLight.h"
#include "Sky/CloudOvercastInterface.h"
#include "support/Pi.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <numbers>
#include <string>
#include <vector>

using namespace vanto;
using crossplatform::vec3;

namespace
{
	using vanto::test::kDegrees;
	// 128 x 64 pixels, 50 degrees high.
	constexpr int kGodraysWidth = 128, kGodraysHeight = 64;
	constexpr float kVerticalFov = 50.0f * kDegrees;
	// Only the composite: the sky's air over a black target.
	const clouds::RenderFlags kGodraysCompositeOnly = clouds::SkyAndClouds | clouds::DepthBlending;

	class GodraysDevice : public test::WeatherViewTest<kGodraysWidth, kGodraysHeight>
	{
	protected:
		void TearDown() override
		{
			layer.Invalidate();
			if (sky)
				sky->SetCloudKeyframer(environment.cloudKeyframer);
			WeatherDeviceTest::TearDown();
		}

		// The camera at an altitude looking toward an azimuth, pitched up.
		void Look(float altitudeMetres, float azimuthDegrees, float pitchDegrees)
		{
			LookToward(altitudeMetres, azimuthDegrees, pitchDegrees, kVerticalFov / kDegrees);
		}

		// One frame through the weather renderer over the surfaces placed,
		// with the layer's shadow in place of the (hidden) cloud renderer's
		// when it has cloud; the radiance drawn, rgba a pixel.
		std::vector<float> Draw(const std::string &name)
		{
			DrawFrame(float(context.frameNumber), kGodraysCompositeOnly, 1.0f, [this] {
				if (layerExtinction >= 0.0f)
				{
					layer.Make(platform, context, sky->GetDirectionToSun(), layerExtinction, deckLayer);
					weather->GetAtmosphericsRenderer()->SetCloudShadow(layer.record);
				}
			});
			return ReadPicture(name).rgba;
		}

		// Not negative: the frame's atmospherics take the shadow of a layer of
		// cloud this dense, and so their god rays (with visibility 1 where it is 0).
		float layerExtinction = -1.0f;
		// The layer as an unbroken deck, repeating.
		bool deckLayer = false;
		test::HalfCloudLayer layer;
	};

	// The overcast a cloud deck reports to the sky, without a cloud layer to draw.
	class DeckOvercast : public sky::CloudOvercastInterface
	{
	public:
		explicit DeckOvercast(const vec3 &deck) : overcast(deck) {}
		vec3 GetOvercast(double) const override { return overcast; }

	private:
		vec3 overcast;
	};

	// The worst error of a channel relative to the pixel's brightest channel model value.
	struct GodraysWorstError
	{
		float worst = 0.0f;
		std::string where;
		void Add(const float *gpu, const vec3 &model, const std::string &at)
		{
			const float scale = std::max({model.x, model.y, model.z, 1e-30f});
			const float m[3] = {model.x, model.y, model.z};
			for (int c = 0; c < 3; c++)
			{
				const float e = std::fabs(gpu[c] - m[c]) / scale;
				if (!(e <= worst))
				{
					worst = std::isfinite(e) ? e : 1e30f;
					where = at + " channel " + std::to_string(c) + ": gpu " + std::to_string(gpu[c]) + " model " + std::to_string(m[c]);
				}
			}
		}
	};
}

TEST_P(GodraysDevice, TheAirComesFromTheScatteringVolumeAsTheSkyModelHasIt)
{
	// The sun in the south-west, the camera at 500 m looking south-east and
	// a little up; surfaces in the lower half at 2 to 40 km along the axis,
	// the sky above them. The cloud layer is hidden: the cloud renderer's
	// textures, which hold no clouds that are drawn, cast no shadow into
	// the air (they did, and took half its light). The volume is read when
	// it has god rays: here those of a layer without cloud, which shades nothing.
	constexpr float kAltitudeMetres = 500.0f;
	layerExtinction = 0.0f;
	SetClearSky(230.0f, 25.0f);
	Look(kAltitudeMetres, 150.0f, 8.0f);
	for (int y = kGodraysHeight / 2; y < kGodraysHeight; y++)
		for (int x = 0; x < kGodraysWidth; x++)
			PlaceSurface(x, y, 2000.0f + 38000.0f * float(x) / float(kGodraysWidth - 1));
	const std::vector<float> picture = Draw("godrays-clear-air.png");
	const sky::ScatteringVolume *volume = weather->GetAtmosphericsRenderer()->FindScatteringVolume(1);
	ASSERT_TRUE(volume && volume->godrays);
	ASSERT_EQ(volume->filledFrame, context.frameNumber - 1) << "the composite reads the volume only in the frame that filled it";

	// Every pixel against the model along its ray. The volume's texels lie
	// 2.8 degrees apart in azimuth and 1.8 in elevation and hold 11- and
	// 10-bit floats (within a 64th and a 32nd of the value); its columns
	// come from the sky's fade textures, which the composite's own fades
	// path reads within 2 % of the model in the sky and 4 % in front of
	// surfaces (their distances are coarser than the tables'). Errors are
	// of the pixel's brightest channel.
	GodraysWorstError inSky, surfaces, horizon;
	for (int y = 0; y < kGodraysHeight; y++)
		for (int x = 0; x < kGodraysWidth; x++)
		{
			const vec3 direction = PixelDirection(x, y);
			const float distanceKm = PixelDistanceKm(x, y);
			const vec3 model = test::ModelAirRadiance(*this->sky, kAltitudeMetres * 0.001f, direction, distanceKm);
			const std::string at = "pixel " + std::to_string(x) + ", " + std::to_string(y);
			const float *gpu = &picture[size_t(y * kGodraysWidth + x) * 4];
			if (std::fabs(direction.z) < std::sin(3.0f * kDegrees))
				horizon.Add(gpu, model, at);
			else if (depths[size_t(y * kGodraysWidth + x)] > 0.0f)
				surfaces.Add(gpu, model, at);
			else
				inSky.Add(gpu, model, at);
		}
	std::cout << "composite from the scattering volume against the sky model: sky " << inSky.worst << " at " << inSky.where << "; surfaces "
			  << surfaces.worst << " at " << surfaces.where << "; near the horizon " << horizon.worst << " at " << horizon.where << std::endl;
	EXPECT_LE(inSky.worst, 0.035f) << inSky.where;
	EXPECT_LE(surfaces.worst, 0.05f) << surfaces.where;
	EXPECT_LE(horizon.worst, 0.05f) << horizon.where;
}

TEST_P(GodraysDevice, ACloudLayersShadowDimsTheAirBelowItAsTheVolumesTwinSays)
{
	// The camera 100 m below the base of a layer over the southern half,
	// looking east and a little down: the left of the picture looks
	// north-east under clear sky, the right south-east under the cloud. The
	// sun low in the west, so the shadow falls on the air east of the cloud,
	// in view. The cloud is thick: an optical depth of 5 straight up.
	const float altitudeKm = test::HalfCloudLayer::kBaseKm - 0.1f;
	SetClearSky(270.0f, 20.0f);
	Look(altitudeKm * 1000.0f, 90.0f, -3.0f);
	layerExtinction = 0.0f;
	const std::vector<float> clear = Draw("godrays-unshadowed.png");
	layerExtinction = 5.0f / ((test::HalfCloudLayer::kTopKm - test::HalfCloudLayer::kBaseKm) * 1000.0f);
	const std::vector<float> shadowed = Draw("godrays-shadowed.png");
	sky::AtmosphericsRenderer *atmospherics = weather->GetAtmosphericsRenderer();
	const sky::ScatteringVolume *volume = atmospherics->FindScatteringVolume(1);
	ASSERT_TRUE(volume && volume->godrays) << "the volume is made with the layer's god rays";

	// The twin: the volume's columns around each pixel's direction, with the
	// shadow and without, read where the pixel's air ends (the ground, for
	// the rays below the horizon) and blended as the composite's sampler
	// blends them.
	const sky::AtmosphericsUniforms &u = atmospherics->GetUniforms();
	const sky::GodraysInputs in = layer.TwinInputs(u, context.viewStruct.cam_pos);
	const sky::SampledTexture3D godrays = test::TwinGodraysVolume(atmospherics->godraysGridSize, in);
	const crossplatform::int3 g = atmospherics->scatteringGridSize;
	const float maxKm = sky->GetMaxDistanceKm(), planetRadiusKm = sky->GetAtmosphereInterface()->GetPlanetRadiusKm();
	struct Column
	{
		std::vector<vec3> shadowed, clear;
	};
	std::map<int, Column> columns;
	auto column = [&](int i, int j) -> const Column & {
		auto it = columns.find(j * g.x + i);
		if (it == columns.end())
		{
			const vec3 direction = sky::ScatteringVolumeDirection(i, j, g);
			Column c{test::TwinGodraysColumn(*sky, altitudeKm, direction, g.z, godrays, in, u), {}};
			for (int k = 0; k < g.z; k++)
				c.clear.push_back(test::ModelAirRadiance(*sky, altitudeKm, direction, sky::ScatteringVolumeDistanceKm(k, g.z, maxKm)));
			it = columns.emplace(j * g.x + i, std::move(c)).first;
		}
		return it->second;
	};
	struct Air
	{
		vec3 shadowed, clear;
	};
	auto twin = [&](const vec3 &direction) {
		const float groundKm = sky::DistanceToGround(direction, altitudeKm, planetRadiusKm);
		const float airKm = groundKm < 0.0f ? maxKm : std::min(groundKm, maxKm);
		const vec3 uvw = sky::ScatteringVolumeTexCoord(direction, airKm, maxKm, g);
		const float x = uvw.x * float(g.x) - 0.5f, y = std::clamp(uvw.y * float(g.y) - 0.5f, 0.0f, float(g.y - 1)),
					z = std::clamp(uvw.z * float(g.z) - 0.5f, 0.0f, float(g.z - 1));
		const int i0 = int(std::floor(x)), j0 = int(std::floor(y)), j1 = std::min(j0 + 1, g.y - 1);
		const int k0 = int(std::floor(z)), k1 = std::min(k0 + 1, g.z - 1);
		const float fx = x - float(i0), fy = y - float(j0), fz = z - float(k0);
		const int a = ((i0 % g.x) + g.x) % g.x, b = (a + 1) % g.x;
		const float w[4] = {(1.0f - fx) * (1.0f - fy), fx * (1.0f - fy), (1.0f - fx) * fy, fx * fy};
		const Column *c[4] = {&column(a, j0), &column(b, j0), &column(a, j1), &column(b, j1)};
		Air sum{vec3(0.0f, 0.0f, 0.0f), vec3(0.0f, 0.0f, 0.0f)};
		for (int n = 0; n < 4; n++)
		{
			sum.shadowed = sum.shadowed + (c[n]->shadowed[size_t(k0)] * (1.0f - fz) + c[n]->shadowed[size_t(k1)] * fz) * w[n];
			sum.clear = sum.clear + (c[n]->clear[size_t(k0)] * (1.0f - fz) + c[n]->clear[size_t(k1)] * fz) * w[n];
		}
		return sum;
	};

	// The rays that run under the layer's base for the first tens of
	// kilometres: from 8 degrees down to 1 up, every eighth column. The
	// shade (shadowed over clear, green) of each pixel against the twin's.
	// The shadowed radiance against the twin's as well, within what the
	// fades the volume is made from stray from the tables at the horizon,
	// along which these rays run.
	GodraysWorstError againstTwin;
	float worstShade = 0.0f, northShade = 0.0f, southShade = 0.0f, southTwinShade = 0.0f;
	std::string worstShadeAt;
	int north = 0, south = 0;
	for (int y = 0; y < kGodraysHeight; y++)
		for (int x = 0; x < kGodraysWidth; x += 8)
		{
			const vec3 direction = PixelDirection(x, y);
			if (direction.z < std::sin(-8.0f * kDegrees) || direction.z > std::sin(1.0f * kDegrees))
				continue;
			const size_t n = size_t(y * kGodraysWidth + x) * 4;
			const std::string at = "pixel " + std::to_string(x) + ", " + std::to_string(y);
			const Air expected = twin(direction);
			againstTwin.Add(&shadowed[n], expected.shadowed, at);
			const float shade = shadowed[n + 1] / clear[n + 1], twinShade = expected.shadowed.y / expected.clear.y;
			if (!(std::fabs(shade - twinShade) <= worstShade))
			{
				worstShade = std::fabs(shade - twinShade);
				worstShadeAt = at + ": shade " + std::to_string(shade) + ", the twin's " + std::to_string(twinShade);
			}
			if (direction.y > 0.3f)
			{
				northShade += shade;
				north++;
			}
			else if (direction.y < -0.3f)
			{
				southShade += shade;
				southTwinShade += twinShade;
				south++;
			}
		}
	ASSERT_GT(north, 0);
	ASSERT_GT(south, 0);
	northShade /= float(north);
	southShade /= float(south);
	southTwinShade /= float(south);
	std::cout << "under the layer the air keeps of its clear light: north-east " << northShade << ", south-east " << southShade << " (the twin "
			  << southTwinShade << "); worst shade against the twin's " << worstShade << " at " << worstShadeAt
			  << "; shadowed radiance against the twin worst " << againstTwin.worst << " at " << againstTwin.where << std::endl;
	EXPECT_LE(worstShade, 0.02f) << worstShadeAt;
	EXPECT_LE(againstTwin.worst, 0.10f) << againstTwin.where;
	EXPECT_LT(southShade, 0.8f) << "the shadow must reach the picture";
	// Its rays start at the blurred edge of the shadow above the camera.
	EXPECT_GT(northShade, 0.95f) << "the clear half keeps its light";
}

TEST_P(GodraysDevice, UnderADeckTheAirIsLitByWhatTheDeckLetsThroughAsTheReferenceHasIt)
{
	// An unbroken deck 2 to 4 km up of optical depth 10 straight up, whose
	// overcast the sky's fades hold. The camera 100 m up looks toward the
	// sun, a degree up; every pixel has a surface at most 25 km away and
	// below 1.2 km, so each ray, and the volume's next slice beyond its
	// end, runs in the air under the deck, inside the god rays' square.
	// Against the reference:
	// the deck's beam and diffuse light on the sky model's coefficients
	// (irradiance taken from the fades' zenith), plus the fades' skylight.
	const test::CloudDeck deck{test::HalfCloudLayer::kBaseKm, test::HalfCloudLayer::kTopKm - test::HalfCloudLayer::kBaseKm, 1.0f, 10.0f};
	DeckOvercast overcast(test::DeckOvercastLayer(deck, 1.0f));
	sky->SetCloudKeyframer(&overcast);
	constexpr float kAltitudeKm = 0.1f;
	layerExtinction = deck.opticalDepth / (deck.thicknessKm * 1000.0f);
	deckLayer = true;
	struct Case
	{
		float sunElevation, lookAzimuth;
		const char *png;
	} cases[] = {{60.0f, 180.0f, "godrays-deck-high-sun.png"}, {15.0f, 90.0f, "godrays-deck-low-sun.png"}};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.png);
		SetClearSky(c.lookAzimuth, c.sunElevation);
		ASSERT_GT(sky->GetOvercast().x, 0.3f) << "the fades hold the deck's overcast";
		Look(kAltitudeKm * 1000.0f, c.lookAzimuth, 1.0f);
		const vec3 forward = PixelDirection(kGodraysWidth / 2, kGodraysHeight / 2);
		for (int y = 0; y < kGodraysHeight; y++)
			for (int x = 0; x < kGodraysWidth; x++)
			{
				const vec3 d = PixelDirection(x, y);
				const float distanceKm = d.z > 0.0f ? std::min(25.0f, (1.2f - kAltitudeKm) / d.z) : 25.0f;
				PlaceSurface(x, y, distanceKm * 1000.0f * dot(d, forward));
			}
		const std::vector<float> picture = Draw(c.png);
		const sky::ScatteringVolume *volume = weather->GetAtmosphericsRenderer()->FindScatteringVolume(1);
		ASSERT_TRUE(volume && volume->godrays);

		// The reference's sun: the fades' zenith inscatter over the model's at unit irradiance.
		test::SunlitAir air;
		air.model = sky->GetAtmosphereInterface();
		air.haze = sky->MakeHazeStruct(sky->GetInterpolatedSkyKeyframe());
		const vec3 toSun = sky->GetDirectionToSun(), up(0.0f, 0.0f, 1.0f);
		air.irradiance = sky::float4(1.0f, 1.0f, 1.0f, 0.0f);
		const sky::float4 unit = air.Inscatter(kAltitudeKm, up, toSun, 0.0f, sky->GetMaxDistanceKm(), sky->GetOvercast(), 0);
		const sky::float4 fades = sky->LookupInscatter(true, kAltitudeKm, 0.5f * std::numbers::pi_v<float>, sky->GetMaxDistanceKm());
		air.irradiance = sky::float4(fades.x / unit.x, fades.y / unit.y, fades.z / unit.z, 0.0f);

		GodraysWorstError deckAir, fadesAlone;
		double sum = 0.0;
		int n = 0;
		for (int y = 1; y < kGodraysHeight; y += 4)
			for (int x = 1; x < kGodraysWidth; x += 4)
			{
				const vec3 d = PixelDirection(x, y);
				const float distanceKm = PixelDistanceKm(x, y), elevation = std::asin(d.z);
				const sky::float4 skyl = sky->LookupSkylight(kAltitudeKm, elevation, distanceKm);
				const vec3 expected = test::AirUnderDeckRadiance(air, deck, kAltitudeKm, d, toSun, distanceKm, 200) + vec3(skyl.x, skyl.y, skyl.z);
				const float *gpu = &picture[size_t(y * kGodraysWidth + x) * 4];
				const std::string at = "pixel " + std::to_string(x) + ", " + std::to_string(y);
				deckAir.Add(gpu, expected, at);
				const vec3 f = test::ModelAirRadiance(*sky, kAltitudeKm, d, distanceKm);
				const float fadesRgb[3] = {f.x, f.y, f.z};
				fadesAlone.Add(fadesRgb, expected, at);
				sum += std::fabs(gpu[1] - expected.y) / expected.y;
				n++;
			}
		std::cout << "sun " << c.sunElevation << " degrees: the air under the deck against the reference: worst " << deckAir.worst << " at "
				  << deckAir.where << ", mean (green) " << sum / n << "; the fades' overcast alone: worst " << fadesAlone.worst << std::endl;
		EXPECT_LE(deckAir.worst, 0.1f) << deckAir.where;
		EXPECT_LT(deckAir.worst, fadesAlone.worst);
	}
}

VANTO_DEVICE_SUITE(GodraysDevice, test::kDrawing);

// The composite reads the view's fades where the sky keyframer reads its own
// tables: between any two table cells, not only on the fade's texels, the
// air it draws is the keyframer's lookup. Checked on lavapipe over the whole
// sky from the horizon to the zenith and in front of surfaces from 2 to 40 km,
// as the radiance scattered in (fp16 fades) and the loss (R11G11B10 fades,
// whose own step is a 64th); only the composite is drawn. PNGs beside the
// test program.
#include "ScatteringVolumeTwin.h"
#include "WeatherDeviceFixture.h"

#include "Sky/AtmosphericsRenderer.h"
#include "support/Pi.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

using namespace vanto;
using crossplatform::vec3;

namespace
{
	using vanto::test::kDegrees;
	constexpr int kFadeLookupWidth = 128, kFadeLookupHeight = 64;
	constexpr float kAltitudeMetres = 500.0f;
	const clouds::RenderFlags kCompositeOnly = clouds::SkyAndClouds | clouds::DepthBlending;

	// The worst error of a band of pixels, of the brightest channel.
	struct Band
	{
		float worst = 0.0f;
		std::string where;
		void Add(float error, const std::string &at)
		{
			if (!(error <= worst))
			{
				worst = std::isfinite(error) ? error : 1e30f;
				where = at;
			}
		}
	};

	class FadeLookupDevice : public test::WeatherViewTest<kFadeLookupWidth, kFadeLookupHeight>
	{
	protected:
		void SetUp() override
		{
			ASSERT_NO_FATAL_FAILURE(WeatherViewTest::SetUp());
			// No cloud layer: no cloud shadow and no god rays, so the composite reads the fades.
			SetClearSky(230.0f, 25.0f);
		}

		// The composite over a target of the given radiance: what it adds,
		// and with a second frame over a brighter target what it keeps of it.
		void Draw(const std::string &name, std::vector<float> &added, std::vector<float> &kept)
		{
			auto frame = [this](float background) {
				DrawFrame(
					float(context.frameNumber), kCompositeOnly, 1.0f,
					[this] { weather->GetAtmosphericsRenderer()->SetCloudShadow(clouds::CloudShadowStruct()); }, background);
				const sky::ScatteringVolume *volume = weather->GetAtmosphericsRenderer()->FindScatteringVolume(1);
				EXPECT_TRUE(!volume || !volume->godrays) << "the composite reads the fades";
			};
			frame(0.0f);
			added = ReadPicture(name).rgba;
			frame(1.0f);
			kept = ReadPicture("kept-" + name).rgba;
			for (size_t i = 0; i < kept.size(); i++)
				kept[i] -= added[i];
		}

		// Every pixel's air against the keyframer's lookups along its ray, in
		// its band (none: not compared): the inscatter of the brightest
		// channel and, in front of surfaces, the loss as the composite's mean.
		void Compare(const std::vector<float> &added, const std::vector<float> &kept, const std::function<Band *(float, float, bool)> &bandOf,
					 Band *lossBand = nullptr)
		{
			const float altitudeKm = kAltitudeMetres * 0.001f;
			for (int y = 0; y < kFadeLookupHeight; y++)
				for (int x = 0; x < kFadeLookupWidth; x++)
				{
					const vec3 direction = PixelDirection(x, y);
					const float distanceKm = PixelDistanceKm(x, y), elevation = std::asin(direction.z);
					const bool surface = depths[size_t(y * kFadeLookupWidth + x)] > 0.0f;
					Band *band = bandOf(elevation / kDegrees, distanceKm, surface);
					if (!band)
						continue;
					const std::string at = "pixel " + std::to_string(x) + ", " + std::to_string(y) + " (" +
										   std::to_string(elevation / kDegrees) + " degrees, " + std::to_string(distanceKm) + " km)";
					const vec3 model = test::ModelCompositeAirRadiance(*sky, altitudeKm, direction, distanceKm);
					const float *gpu = &added[size_t(y * kFadeLookupWidth + x) * 4];
					const float scale = std::max({model.x, model.y, model.z, 1e-30f});
					band->Add(std::max({std::fabs(gpu[0] - model.x), std::fabs(gpu[1] - model.y), std::fabs(gpu[2] - model.z)}) / scale, at);
					if (!surface || !lossBand)
						continue;
					const sky::float4 l = sky->LookupLoss(altitudeKm, elevation, distanceKm);
					const float loss = (l.x + l.y + l.z) / 3.0f;
					lossBand->Add(std::fabs(kept[size_t(y * kFadeLookupWidth + x) * 4] - loss) / loss, at);
				}
		}
	};
}

// Read off the tables' cells, half a texel on, the fades strayed from the
// lookups by 1.4 % between 2 and 10 degrees up, where the light rises
// steeply toward the horizon, and by 3.8 % in front of surfaces 2.7 km
// away, where the inscatter grows fastest along the fades' square-root
// distances. Read where the cells lie they keep within a few of the fp16
// texels' steps (0.07 % measured).
TEST_P(FadeLookupDevice, TheSkyIsTheKeyframersLookupFromTheHorizonToTheZenith)
{
	// Looking away from the sun, 45 degrees up with a 90-degree field: the
	// bottom row is the horizon, the top the zenith.
	LookToward(kAltitudeMetres, 50.0f, 45.0f, 90.0f);
	std::vector<float> added, kept;
	Draw("fade-lookup-sky.png", added, kept);
	Band horizon, low, high;
	Compare(added, kept, [&](float e, float, bool) { return e < 0.5f ? nullptr : e < 2.0f ? &horizon : e < 10.0f ? &low : &high; });
	std::cout << "sky against the keyframer's lookups: 0.5 to 2 degrees " << horizon.worst << " at " << horizon.where << "; 2 to 10 "
			  << low.worst << " at " << low.where << "; above 10 " << high.worst << " at " << high.where << std::endl;
	for (const Band *b : {&horizon, &low, &high})
		EXPECT_LE(b->worst, 0.003f) << b->where;
}

TEST_P(FadeLookupDevice, TheAirInFrontOfSurfacesIsTheKeyframersLookup)
{
	// Looking across the sun, 8 degrees up: surfaces in the lower half at 2
	// to 40 km along the axis, from left to right.
	LookToward(kAltitudeMetres, 150.0f, 8.0f, 50.0f);
	for (int y = kFadeLookupHeight / 2; y < kFadeLookupHeight; y++)
		for (int x = 0; x < kFadeLookupWidth; x++)
			PlaceSurface(x, y, 2000.0f + 38000.0f * float(x) / float(kFadeLookupWidth - 1));
	std::vector<float> added, kept;
	Draw("fade-lookup-surfaces.png", added, kept);
	Band nearby, far, loss;
	Compare(
		added, kept, [&](float, float d, bool surface) { return !surface ? nullptr : d < 10.0f ? &nearby : &far; }, &loss);
	std::cout << "surfaces' inscatter against the keyframer's lookups: 2 to 10 km " << nearby.worst << " at " << nearby.where << "; beyond "
			  << far.worst << " at " << far.where << "; their loss " << loss.worst << " at " << loss.where << std::endl;
	EXPECT_LE(nearby.worst, 0.003f) << nearby.where;
	EXPECT_LE(far.worst, 0.003f) << far.where;
	// The loss fade's texels round to a 64th (red, green) and a 32nd (blue).
	EXPECT_LE(loss.worst, 0.025f) << loss.where;
}

VANTO_DEVICE_SUITE(FadeLookupDevice, test::kDrawing);

// A skylight on lavapipe: a clear noon sky drawn into its cubemap by the
// weather renderer, lit after the first update; its spherical-harmonic
// coefficients and probe texels read back three frames later; the
// irradiance its coefficients give an upward surface against the sky
// model's own skylight; and its lower half, the planet's ground, against
// the ground's CPU twin, also in the irradiance of a downward surface, of
// the albedo the host's ground colour gives; under a cloud deck, the cube's
// clouds against the same clouds drawn in a view. The six faces are written
// beside the test program.
#include "WeatherDeviceFixture.h"

#include "Clouds/BaseCloudRenderer.h"
#include "Clouds/CloudKeyframer.h"
#include "Clouds/Environment.h"
#include "Frame/Skylight.h"
#include "Platform/CrossPlatform/CubeFaceMatrices.h"
#include "Platform/CrossPlatform/SphericalHarmonics.h"
#include "Sky/AtmosphereInterface.h"
#include "Sky/GroundLight.h"
#include "Sky/SkyKeyframer.h"
#include "Weather/AtmosphericsComposite.h"
#include "Weather/BaseWeatherRenderer.h"
#include "support/Pi.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace vanto;
using vanto::test::kPiF;
using crossplatform::vec3;
using crossplatform::vec4;

namespace
{
	constexpr int kFaceSize = 32;
	constexpr int kBands = 4;
	// The faces looking up and down, and the margin round a face's middle.
	constexpr int kUp = 4, kDown = 5, kMiddle = kFaceSize / 4;
	using vanto::test::kDegrees;

	using test::Luminance;

	class SkylightDevice : public test::WeatherDeviceTest
	{
	protected:
		void SetUp() override
		{
			ASSERT_NO_FATAL_FAILURE(WeatherDeviceTest::SetUp());
			sky->OverrideSunDirection(180.0f * kDegrees, 65.0f * kDegrees);
			sky->OverrideMoonDirection(0.0f, -40.0f * kDegrees);
			environment.cloudKeyframer->SetVisible(false);
			sky->Reset();
			environment.Update();
			sky->FinishTables();
			environment.Update();
			RestoreWeather();
			skylight = std::make_unique<clouds::Skylight>();
			skylight->cubeSize = kFaceSize;
			skylight->shOrder = kBands;
			skylight->updatePeriod = 1;
			skylight->SetRandomSource([] { return 100001; });
			skylight->RestoreDeviceObjects(&platform);
			groundLight = sky::GetGroundLight(*sky);
		}
		void TearDown() override
		{
			skylight.reset();
			WeatherDeviceTest::TearDown();
		}

		// Frame 1: the first update draws the whole cube and encodes it.
		void DrawCube(int frame = 1)
		{
			context.frameNumber = frame;
			device.Begin();
			weather->PreRenderUpdate(context, 1.0f);
			skylight->Render(context, weather.get());
		}

		// The frame the results of frame 1 arrive with: frame 4 on Vulkan, when
		// the three frames in flight are done.
		int FirstAnswerFrame() const { return 1 + GetParam()->bufferReadBackFrames; }

		// The coefficients of the cube drawn on the frame, once they arrive.
		std::vector<vec4> ReadCoefficients(int drawnFrame = 1)
		{
			std::vector<float> c(3 * kBands * kBands, -1.0f);
			for (int frame = drawnFrame + 1; frame <= drawnFrame - 1 + FirstAnswerFrame(); frame++)
			{
				context.frameNumber = frame;
				device.Begin();
				EXPECT_EQ(skylight->ReadCoefficients(context, c.data(), c.size()), frame == drawnFrame - 1 + FirstAnswerFrame()) << "frame " << frame;
				EXPECT_TRUE(device.SubmitAndWait());
			}
			std::vector<vec4> sh(kBands * kBands);
			for (int i = 0; i < kBands * kBands; i++)
				sh[size_t(i)] = vec4(c[size_t(3 * i)], c[size_t(3 * i + 1)], c[size_t(3 * i + 2)], 0.0f);
			return sh;
		}

		// The sky model's radiance toward a direction from the ground, as the
		// composite shows it: its skylight and phase-weighted inscatter (the
		// composite's CPU twin) and, below the horizon, the ground under the
		// sun and the sky (the ground's).
		vec3 ModelRadiance(const vec3 &d) const
		{
			const vec3 toSun = sky->GetDirectionToSun();
			const sky::float4 ratio = sky->GetMieRayleighRatio();
			const crossplatform::vec2 mieRatioOverRed(ratio.y / ratio.x, ratio.z / ratio.x);
			const float e = std::asin(std::clamp(d.z, -1.0f, 1.0f));
			// The air ends at the ground: from the ground itself, at once.
			const float km = d.z < 0.0f ? 0.0f : sky->GetMaxDistanceKm();
			const sky::float4 skyl = sky->LookupSkylight(0.0f, e, km);
			const sky::float4 insc = sky->LookupInscatter(true, 0.0f, e, km);
			const float cosine = d.x * toSun.x + d.y * toSun.y + d.z * toSun.z;
			const vec3 air = clouds::PhaseWeightedInscatter(insc, skyl.w, cosine, mieRatioOverRed, sky->GetHazeEccentricity()) + vec3(skyl.x, skyl.y, skyl.z);
			if (!(d.z < 0.0f))
				return air;
			// From the ground itself the ground lies at no distance: no loss.
			return air + sky::GroundRadiance(groundLight, d, 0.0f, 0.0f, sky->GetAtmosphereInterface()->GetPlanetRadiusKm());
		}

		// The model's radiance at every texel of the cube, face by face and row by row.
		std::vector<vec4> ModelTexels() const
		{
			std::vector<vec4> texels;
			for (int f = 0; f < 6; f++)
				for (int y = 0; y < kFaceSize; y++)
					for (int x = 0; x < kFaceSize; x++)
					{
						const vec3 c = ModelRadiance(crossplatform::CubeTexelDirection(f, x, y, kFaceSize));
						texels.emplace_back(c.x, c.y, c.z, 0.0f);
					}
			return texels;
		}

		// Mip 0 of one face, rows from the top.
		std::vector<vec3> Face(int face)
		{
			const std::vector<unsigned char> bytes = Read(skylight->GetCubemapTexture(), 8, face);
			std::vector<vec3> texels;
			for (size_t i = 0; i + 8 <= bytes.size(); i += 8)
			{
				uint16_t h[4];
				std::memcpy(h, &bytes[i], 8);
				texels.emplace_back(test::HalfBitsToFloat(h[0]), test::HalfBitsToFloat(h[1]), test::HalfBitsToFloat(h[2]));
			}
			return texels;
		}

		// The faces side by side (+x, -x, +y, -y, +z, -z), exposed for their
		// mean and drawn kZoom times larger.
		void WriteFaces(const std::vector<std::vector<vec3>> &faces, const char *name)
		{
			constexpr int kZoom = 4;
			double sum = 0.0;
			for (const auto &f : faces)
				for (const vec3 &c : f)
					sum += Luminance(c);
			const float exposure = 0.4f / std::max(float(sum / double(6 * kFaceSize * kFaceSize)), 1e-12f);
			std::vector<unsigned char> rgba;
			for (int y = 0; y < kZoom * kFaceSize; y++)
				for (int f = 0; f < 6; f++)
					for (int x = 0; x < kZoom * kFaceSize; x++)
					{
						const vec3 &c = faces[size_t(f)][size_t((y / kZoom) * kFaceSize + x / kZoom)];
						for (float v : {c.x, c.y, c.z})
							rgba.push_back((unsigned char)(255.0f * std::pow(std::clamp(v * exposure, 0.0f, 1.0f), 1.0f / 2.2f)));
						rgba.push_back(255);
					}
			EXPECT_TRUE(test::WritePng(name, 6 * kZoom * kFaceSize, kZoom * kFaceSize, rgba));
		}

		// A grey day's unbroken deck overhead: optical depth about 40 straight through.
		void SetDeck()
		{
			environment.cloudKeyframer->SetVisible(true);
			SetCloudKeyframes(1.0f, 0.02f);
			sky->Reset();
			environment.Update();
			sky->FinishTables();
			environment.Update();
			ASSERT_NO_FATAL_FAILURE(WaitForCloudiness(1.0f));
		}

		// The cube drawn whole on the next frame with the ground colour, its faces written to the PNG.
		std::vector<std::vector<vec3>> DrawDeckCube(const vec3 &groundColour, const char *png)
		{
			skylight->colour = groundColour;
			DrawCube(context.frameNumber + 1);
			EXPECT_TRUE(device.SubmitAndWait());
			std::vector<std::vector<vec3>> faces;
			for (int f = 0; f < 6; f++)
				faces.push_back(Face(f));
			WriteFaces(faces, png);
			return faces;
		}

		// The mean of a face's middle: the same texels whichever way the face's rows and columns run.
		static vec3 Middle(const std::vector<vec3> &texels)
		{
			vec3 s(0.0f, 0.0f, 0.0f);
			for (int y = kMiddle; y < kFaceSize - kMiddle; y++)
				for (int x = kMiddle; x < kFaceSize - kMiddle; x++)
					s = s + texels[size_t(y * kFaceSize + x)];
			return s / float((kFaceSize - 2 * kMiddle) * (kFaceSize - 2 * kMiddle));
		}

		std::unique_ptr<clouds::Skylight> skylight;
		sky::GroundLight groundLight;
	};
}

TEST_P(SkylightDevice, ANoonSkylightIsLitAndItsIrradianceIsTheSkyModelsSkylight)
{
	DrawCube();
	const crossplatform::int2 probeOrigin(3, 5), probeGrid(2, 2);
	std::vector<vec4> probes(4, vec4(-1.0f, -1.0f, -1.0f, -1.0f));
	EXPECT_FALSE(skylight->Probe(context, 0, 4, probeOrigin, probeGrid, probes.data()));
	ASSERT_TRUE(device.SubmitAndWait());
	EXPECT_EQ(skylight->viewId, 100001);

	std::vector<std::vector<vec3>> faces;
	for (int f = 0; f < 6; f++)
		faces.push_back(Face(f));
	WriteFaces(faces, "skylight-noon.png");
	// Every face holds finite light; the sky above is brighter than the ground below.
	auto mean = [&](int f) {
		vec3 s(0.0f, 0.0f, 0.0f);
		for (const vec3 &c : faces[size_t(f)])
		{
			EXPECT_TRUE(std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z)) << "face " << f;
			s = s + c;
		}
		return s / float(kFaceSize * kFaceSize);
	};
	for (int f = 0; f < 6; f++)
		EXPECT_GT(Luminance(mean(f)), 0.0f) << "face " << f;
	const vec3 zenith = mean(4);
	EXPECT_GT(zenith.z, zenith.x) << "a clear sky is blue";
	// The +z face looks up: the sun's glow is where the sun is in it.
	const vec3 toSun = sky->GetDirectionToSun();
	int brightest = 0;
	for (int i = 1; i < kFaceSize * kFaceSize; i++)
		if (Luminance(faces[4][size_t(i)]) > Luminance(faces[4][size_t(brightest)]))
			brightest = i;
	const float sunS = toSun.x / toSun.z, sunT = -toSun.y / toSun.z;
	EXPECT_NEAR(float(brightest % kFaceSize) + 0.5f, (sunS + 1.0f) * 0.5f * kFaceSize, 2.0f);
	EXPECT_NEAR(float(brightest / kFaceSize) + 0.5f, (sunT + 1.0f) * 0.5f * kFaceSize, 2.0f);

	// The coefficients and probes of frame 1 arrive together.
	std::vector<float> coefficients(3 * kBands * kBands, -1.0f);
	for (int frame = 2; frame <= FirstAnswerFrame(); frame++)
	{
		context.frameNumber = frame;
		device.Begin();
		const bool read = skylight->ReadCoefficients(context, coefficients.data(), coefficients.size());
		EXPECT_EQ(read, frame == FirstAnswerFrame()) << "frame " << frame;
		const bool probed = skylight->Probe(context, 0, 4, probeOrigin, probeGrid, probes.data());
		EXPECT_EQ(probed, frame == FirstAnswerFrame()) << "frame " << frame;
		ASSERT_TRUE(device.SubmitAndWait());
	}
	// Probes are the texels of the +z face as frame 1 left them.
	for (int j = 0; j < probeGrid.y; j++)
		for (int i = 0; i < probeGrid.x; i++)
		{
			const vec3 &want = faces[4][size_t((probeOrigin.y + j) * kFaceSize + probeOrigin.x + i)];
			const vec4 &got = probes[size_t(j * probeGrid.x + i)];
			EXPECT_FLOAT_EQ(got.x, want.x);
			EXPECT_FLOAT_EQ(got.z, want.z);
		}

	// The irradiance of an upward surface from the coefficients, against the
	// sky model's own sky (ModelRadiance).
	std::vector<vec4> sh(kBands * kBands);
	for (int i = 0; i < kBands * kBands; i++)
		sh[size_t(i)] = vec4(coefficients[size_t(3 * i)], coefficients[size_t(3 * i + 1)], coefficients[size_t(3 * i + 2)], 0.0f);
	const vec3 up(0.0f, 0.0f, 1.0f);
	const vec3 irradiance = crossplatform::ShIrradiance(sh, up);
	// The model's irradiance: its radiance times the cosine over the upper
	// hemisphere, in bands of equal width in the sine of the elevation (each
	// holds the same solid angle).
	constexpr int kElevations = 45, kAzimuths = 72;
	vec3 model(0.0f, 0.0f, 0.0f);
	for (int i = 0; i < kElevations; i++)
	{
		const float sine = (float(i) + 0.5f) / float(kElevations), cosine = std::sqrt(1.0f - sine * sine);
		for (int j = 0; j < kAzimuths; j++)
		{
			const float a = 2.0f * kPiF * (float(j) + 0.5f) / float(kAzimuths);
			model =
				model + ModelRadiance(vec3(cosine * std::cos(a), cosine * std::sin(a), sine)) * (2.0f * kPiF * sine / float(kElevations * kAzimuths));
		}
	}
	// The same integral over the cubemap's texels.
	vec3 texels(0.0f, 0.0f, 0.0f);
	for (int f = 0; f < 6; f++)
		for (int y = 0; y < kFaceSize; y++)
			for (int x = 0; x < kFaceSize; x++)
			{
				const vec3 d = crossplatform::CubeTexelDirection(f, x, y, kFaceSize);
				if (d.z > 0.0f)
					texels = texels + faces[size_t(f)][size_t(y * kFaceSize + x)] * float(crossplatform::CubeTexelSolidAngle(x, y, kFaceSize) * d.z);
			}
	// The model's sky through a number of bands on the CPU: through the
	// probe's four, what its coefficients can hold of it.
	const std::vector<vec4> modelTexels = ModelTexels();
	auto modelThrough = [&](int bands) {
		return crossplatform::ShIrradiance(crossplatform::ProjectCubemapOntoSh(bands, kFaceSize, [&](int f, int x, int y) {
			return modelTexels[size_t((f * kFaceSize + y) * kFaceSize + x)];
		}), up);
	};
	const vec3 modelBands = modelThrough(kBands), modelFiveBands = modelThrough(5);
	std::printf("irradiance up: skylight coefficients (%g %g %g), cubemap texels (%g %g %g), sky model (%g %g %g), sky model in four "
				"bands (%g %g %g), in five bands (%g %g %g)\n",
				irradiance.x, irradiance.y, irradiance.z, texels.x, texels.y, texels.z, model.x, model.y, model.z, modelBands.x, modelBands.y,
				modelBands.z, modelFiveBands.x, modelFiveBands.y, modelFiveBands.z);
	auto channel = [](const vec3 &v, int c) { return c == 0 ? v.x : c == 1 ? v.y : v.z; };
	for (int c = 0; c < 3; c++)
	{
		SCOPED_TRACE(c);
		// The drawn cube is the sky model's sky, and its coefficients are the model's own in four bands.
		EXPECT_NEAR(channel(texels, c), channel(model, c), 0.02f * channel(model, c));
		EXPECT_NEAR(channel(irradiance, c), channel(modelBands, c), 0.02f * channel(modelBands, c));
		// Four bands give irradiance what three give (the clamped cosine has
		// no band 3), and their cosine lobe weighs the light within a few
		// degrees of the horizon by about a tenth where the true cosine gives
		// nothing: a sky six times brighter at the horizon than at the zenith
		// in red comes out 6.3 % brighter there (4.4 % in green, 2.2 % in
		// blue; 4.9 % of the red from the sky above the horizon, 1.1 % from
		// the air below it). Windowing the bands only widens the lobe (Hann:
		// +54 % in red). Five bands, whose band 4 (-pi / 24) narrows the lobe,
		// bring the model's sky within 2.3 % in every channel; the probe
		// encodes four.
		EXPECT_NEAR(channel(irradiance, c), channel(model, c), 0.07f * channel(model, c));
		EXPECT_NEAR(channel(modelFiveBands, c), channel(model, c), 0.05f * channel(model, c));
	}
	EXPECT_NEAR(Luminance(irradiance), Luminance(model), 0.05f * Luminance(model));
	skylight->InvalidateDeviceObjects();
	weather->InvalidateDeviceObjects();
}

// A cube under 256 texels a side draws no celestials, but the planet's
// ground fills its lower half all the same: it lights every downward
// surface and the probes. Its texels are the ground's CPU twin under the
// air in front, of the mean land's albedo when the host gives a black
// ground colour (or none) and of the host's colour otherwise, and a
// downward surface's irradiance is that of the twin's cube through the
// probe's bands.
TEST_P(SkylightDevice, ASmallSkylightsLowerHalfIsTheGroundUnderTheSunAndTheSky)
{
	ASSERT_LT(kFaceSize, 256);
	struct Case
	{
		const char *what, *png;
		vec3 groundColour, albedo;
		int frame;
	};
	const Case cases[] = {{"black: the land's", "skylight-ground.png", vec3(0.0f, 0.0f, 0.0f), vec3(0.2f, 0.2f, 0.2f), 1},
						  {"the host's", "skylight-ground-coloured.png", vec3(0.5f, 0.3f, 0.1f), vec3(0.5f, 0.3f, 0.1f), 13}};
	for (const Case &k : cases)
	{
		SCOPED_TRACE(k.what);
		skylight->colour = k.groundColour;
		groundLight = sky::GetGroundLight(*sky, k.albedo);
		DrawCube(k.frame);
		ASSERT_TRUE(device.SubmitAndWait());
		std::vector<std::vector<vec3>> faces;
		for (int f = 0; f < 6; f++)
			faces.push_back(Face(f));
		WriteFaces(faces, k.png);
		const std::vector<vec4> model = ModelTexels();
		float worst = 0.0f;
		int below = 0;
		for (int f = 0; f < 6; f++)
			for (int y = 0; y < kFaceSize; y++)
				for (int x = 0; x < kFaceSize; x++)
				{
					if (crossplatform::CubeTexelDirection(f, x, y, kFaceSize).z > -std::sin(2.0f * kDegrees))
						continue;
					const vec3 &gpu = faces[size_t(f)][size_t(y * kFaceSize + x)];
					const vec4 &cpu = model[size_t((f * kFaceSize + y) * kFaceSize + x)];
					worst = std::max(worst, std::max({std::fabs(gpu.x - cpu.x), std::fabs(gpu.y - cpu.y), std::fabs(gpu.z - cpu.z)}) /
												std::max({cpu.x, cpu.y, cpu.z}));
					below++;
				}
		const vec3 down(0.0f, 0.0f, -1.0f);
		const vec3 irradiance = crossplatform::ShIrradiance(ReadCoefficients(k.frame), down);
		const vec3 twin = crossplatform::ShIrradiance(
			crossplatform::ProjectCubemapOntoSh(kBands, kFaceSize, [&](int f, int x, int y) { return model[size_t((f * kFaceSize + y) * kFaceSize + x)]; }),
			down);
		// Level ground under the camera: pi times its radiance.
		const vec3 ground = sky::GroundRadiance(groundLight, down, 0.0f, 0.0f, sky->GetAtmosphereInterface()->GetPlanetRadiusKm()) * kPiF;
		std::printf("skylight ground: texels within %g of the twin over %d below the horizon; irradiance down (%g %g %g), the twin's in four "
					"bands (%g %g %g), the ground's alone (%g %g %g)\n",
					worst, below, irradiance.x, irradiance.y, irradiance.z, twin.x, twin.y, twin.z, ground.x, ground.y, ground.z);
		EXPECT_GT(below, 6 * kFaceSize * kFaceSize * 2 / 5);
		EXPECT_LT(worst, 0.005f);
		auto channel = [](const vec3 &v, int c) { return c == 0 ? v.x : c == 1 ? v.y : v.z; };
		for (int c = 0; c < 3; c++)
		{
			SCOPED_TRACE(c);
			EXPECT_NEAR(channel(irradiance, c), channel(twin, c), 0.02f * channel(twin, c));
			// Most of it is the ground's.
			EXPECT_GT(channel(irradiance, c), 0.8f * channel(ground, c));
		}
	}
	skylight->InvalidateDeviceObjects();
	weather->InvalidateDeviceObjects();
}

// A deck overhead at noon: the cube's upward face shows the deck's base as
// a view drawn along the same axis does, the deck's own light whatever the
// host's ground colour.
TEST_P(SkylightDevice, ACubesCloudsAreLitAsAViewsWhateverItsGroundColour)
{
	ASSERT_NO_FATAL_FAILURE(SetDeck());
	// The view: the cube's upward face as a view of its own, its clouds
	// traced as the cube's, every texel each frame and with as many slices.
	MakeTargets(kFaceSize, kFaceSize);
	crossplatform::ViewStruct &view = context.viewStruct;
	view.view_id = 1;
	const float quarterTurn = kPiF / 2.0f, origin[3] = {0.0f, 0.0f, 0.0f};
	view.proj = math::Matrix4x4(crossplatform::MakeDepthReversedProjectionMatrix(quarterTurn, quarterTurn, 1.0f, 200000.0f));
	crossplatform::GetCubeMatrixAtPosition(view.view, kUp, origin, false, true);
	crossplatform::ViewStruct::Init(view);
	weather->GetTwoResFramebuffer(1)->SetAmortization(1);
	weather->GetCloudRenderer()->SetNumSlices(1, 50);
	context.frameNumber = 1;
	DrawFrame(1.0f, clouds::SkyAndClouds | clouds::CloudRendererFlag, 1.0f);
	const test::WeatherPicture seen = ReadPicture("skylight-deck-view.png");
	const vec3 deck = seen.Mean(kMiddle, kFaceSize - kMiddle, kMiddle, kFaceSize - kMiddle);
	for (const vec3 &groundColour : {vec3(0.0f, 0.0f, 0.0f), vec3(0.5f, 0.3f, 0.1f)})
	{
		SCOPED_TRACE(groundColour.x);
		const vec3 up = Middle(DrawDeckCube(groundColour, groundColour.x > 0.0f ? "skylight-deck-coloured.png" : "skylight-deck.png")[kUp]);
		std::printf("the deck straight up: the view's (%g %g %g), the cube's (%g %g %g) with the ground colour (%g %g %g)\n", deck.x, deck.y,
					deck.z, up.x, up.y, up.z, groundColour.x, groundColour.y, groundColour.z);
		for (int c = 0; c < 3; c++)
			EXPECT_NEAR(up[c], deck[c], 0.03f * deck[c]) << "channel " << c;
	}
	skylight->InvalidateDeviceObjects();
	weather->InvalidateDeviceObjects();
}

// Under the deck the ground straight below the camera, where no air stands
// in front, is lit by the sky alone and scales with the albedo the ground
// colour gives: the land's for black, the host's colour else.
TEST_P(SkylightDevice, UnderADeckACubesGroundTakesTheAlbedoOfTheHostsColour)
{
	ASSERT_NO_FATAL_FAILURE(SetDeck());
	const vec3 land = Middle(DrawDeckCube(vec3(0.0f, 0.0f, 0.0f), "skylight-deck-ground.png")[kDown]);
	const vec3 albedo(0.5f, 0.3f, 0.1f);
	const vec3 coloured = Middle(DrawDeckCube(albedo, "skylight-deck-ground-coloured.png")[kDown]);
	std::printf("the ground under the deck: the land's (%g %g %g), of albedo (%g %g %g) (%g %g %g)\n", land.x, land.y, land.z, albedo.x, albedo.y,
				albedo.z, coloured.x, coloured.y, coloured.z);
	for (int c = 0; c < 3; c++)
	{
		EXPECT_GT(land[c], 0.0f) << "channel " << c << ": the sky lights the ground";
		EXPECT_NEAR(coloured[c], land[c] * albedo[c] / sky::kGroundAlbedo, 0.01f * land[c] * albedo[c] / sky::kGroundAlbedo) << "channel " << c;
	}
	skylight->InvalidateDeviceObjects();
	weather->InvalidateDeviceObjects();
}

VANTO_DEVICE_SUITE(SkylightDevice, test::kDrawing);

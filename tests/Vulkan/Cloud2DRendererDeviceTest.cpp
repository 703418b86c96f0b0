// The 2D cloud layer on lavapipe: a uniform sheet over a clear sky passes
// exp(-optical depth / cosine) of the light behind it and its radiance, the
// air in front with its phase functions and skylight included, is the CPU
// twin's; under the sky model's noon a thin sheet is a few times the zenith
// and white; the coverage map covers the keyframe's cloudiness; the detail
// passes stop while the sky is clear; a layer without keyframes clears its
// target. Writes cloud-2d-*.png beside the test program.
#include "PackedTexels.h"
#include "RendererDeviceFixture.h"

#include "Clouds/Base2DCloudRenderer.h"
#include "Clouds/Cloud2DMath.h"
#include "Clouds/CloudKeyframer.h"
#include "Clouds/CloudRaytrace.h"
#include "Clouds/TwoResFramebuffer.h"
#include "Platform/CrossPlatform/SphericalHarmonics.h"
#include "Sky/AtmosphericsMaths.h"
#include "Sky/BaseSkyRenderer.h"
#include "Sky/ScatteringVolume.h"
#include "Sky/SkyFade.h"
#include "Sky/SkyKeyframer.h"
#include "support/Cloud2DLayerSetUp.h"
#include "support/Pi.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <iostream>

using namespace vanto;
using crossplatform::PixelFormat;
using crossplatform::vec2;
using crossplatform::vec3;
using crossplatform::vec4;

namespace
{
	constexpr int kFace = 64;
	// Uniform fades: the loss, the inscatter before its phase functions
	// (the Mie part of red in w) and the skylight.
	const vec4 kLoss(0.9f, 0.8f, 0.7f, 1.0f), kInscatter(0.02f, 0.03f, 0.05f, 0.008f), kSkylight(0.004f, 0.006f, 0.012f, 0.0f);

	class Cloud2DRendererDevice : public test::RendererDeviceTest, protected test::Cloud2DLayerSetUp
	{
	protected:
		void SetUp() override
		{
			ASSERT_NO_FATAL_FAILURE(RendererDeviceTest::SetUp());
			sky.sun = vec3(0.3f, 0.2f, 0.93f);
			RestoreLayer(&platform, kFace);
			for (int f = 0; f < 6; f++)
				framebuffer.SetFaceViewRegion(f, vec4(0.0f, 0.0f, 1.0f, 1.0f));
			fade.RestoreDeviceObjects(&platform);
			FillFade(fade.lossTexture, kLoss);
			FillFade(fade.inscatterTexture, kInscatter);
			FillFade(fade.skylightTexture, kSkylight);
			context.viewStruct.cam_pos = vec3(0.0f, 0.0f, 200.0f);
		}

		void TearDown() override
		{
			renderer.SetSkyInterface(&sky);
			if (skyRenderer)
				skyRenderer->InvalidateDeviceObjects();
			fade.InvalidateDeviceObjects();
			InvalidateLayer();
			RendererDeviceTest::TearDown();
		}

		void FillFade(crossplatform::Texture *t, vec4 value)
		{
			t->ensureTexture2DSizeAndFormat(&platform, 4, 4, PixelFormat::RGBA_32_FLOAT);
			std::vector<vec4> texels(16, value);
			device.Begin();
			t->setTexels(context, texels.data(), 0, 16);
			ASSERT_TRUE(device.SubmitAndWait());
		}

		// The air between the camera and the layer at distance t (m) in direction d.
		using AirLookup = std::function<void(const vec3 &d, float t, clouds::Cloud2DLighting &)>;
		struct Comparison
		{
			int hits = 0;
			float worstTransmittance = 0.0f, worstRadiance = 0.0f;
		};

		// The layer's light as the renderer gave it to the shader.
		clouds::Cloud2DLighting Lighting()
		{
			const clouds::Cloud2DConstants &c = renderer.GetCloud2DConstants();
			clouds::Cloud2DLighting l;
			l.extinction = c.extinction;
			l.lightAsymmetry = c.lightAsymmetry;
			l.directFactor = Keyframe().directLight;
			l.indirectFactor = Keyframe().indirectLight;
			l.directionToLight = c.directionToLight;
			l.sunIrradiance = c.sunIrradiance;
			l.ambientRadiance = c.ambientRadiance;
			l.irRadiance = c.irRadiance;
			l.irIntegrationFactors = c.irIntegrationFactors;
			l.exposure = c.exposure;
			l.directLightTable = renderer.GetDirectLightTable().texels;
			l.directLightMinElevation = c.directLightMinElevation;
			return l;
		}

		// The radiance of the air toward d from the fades' inscatter (before
		// its phase functions) and skylight, as the composite takes it.
		vec3 AirRadiance(const vec3 &d, const vec4 &inscatter, const vec4 &skylight)
		{
			const clouds::Cloud2DConstants &c = renderer.GetCloud2DConstants();
			const vec2 mieRatioOverRed(c.mieRayleighRatio.y / c.mieRayleighRatio.x, c.mieRayleighRatio.z / c.mieRayleighRatio.x);
			return clouds::PhaseWeightedInscatter(sky::float4(inscatter.x, inscatter.y, inscatter.z, inscatter.w), skylight.w,
												  dot(d, c.directionToLight) / length(c.directionToLight), mieRatioOverRed, c.hazeEccentricity) +
				   vec3(skylight.x, skylight.y, skylight.z);
		}

		// A uniform sheet of density 1, drawn on three faces, against exp(-tau / mu) and the CPU twin.
		Comparison CompareUniformSheet(const AirLookup &air, const char *png)
		{
			const clouds::Cloud2DConstants &c = renderer.GetCloud2DConstants();
			clouds::Cloud2DLighting lighting = Lighting();
			Comparison r;
			for (int face : {0, 2, 4})
			{
				const std::vector<vec4> texels = ReadFace(face);
				EXPECT_EQ(texels.size(), size_t(kFace * kFace));
				if (face == 4)
					WriteFacePng(png, texels, 20.0f);
				for (int y = 0; y < kFace; y++)
					for (int x = 0; x < kFace && size_t(y * kFace + x) < texels.size(); x++)
					{
						const vec3 d = crossplatform::CubeTexelDirection(face, x, y, kFace);
						float t;
						vec3 up;
						const vec4 &gpu = texels[size_t(y * kFace + x)];
						if (!clouds::Cloud2DLayerHit(c.cameraPositionMetres, d, c.cloudBaseKm * 1000.0f, c.planetRadiusMetres, t, up) ||
							t > c.maxCloudDistanceMetres)
						{
							EXPECT_EQ(gpu.w, 1.0f) << "clear where the ray misses the layer";
							continue;
						}
						r.hits++;
						// exp(-tau / mu) of the light behind the sheet.
						const float mu = d.x * up.x + d.y * up.y + d.z * up.z;
						const float expected = std::exp(-c.extinction / mu);
						r.worstTransmittance = std::max(r.worstTransmittance, std::fabs(gpu.w / expected - 1.0f));
						air(d, t, lighting);
						const vec4 cpu = clouds::Cloud2DLayerRadiance(lighting, d, up, 1.0f, 1.0f);
						for (const float *g = &gpu.x, *e = &cpu.x; g != &gpu.w; g++, e++)
							r.worstRadiance = std::max(r.worstRadiance, std::fabs(*g - *e) / (std::fabs(*e) + 1e-3f));
					}
			}
			return r;
		}

		// The layer the renderer draws: the interpolated keyframe, set after each update.
		clouds::CloudKeyframe &Keyframe() { return layer; }

		bool RunFrame(int flags = 0, sky::ScatteringVolume *volume = nullptr, sky::LocalFadeTextures *fades = nullptr)
		{
			keyframer.Update(0.0f);
			*keyframer.GetInterpolatedKeyframe() = layer;
			device.Begin();
			renderer.PreRenderUpdate(context, 1.0f);
			const bool drawn = renderer.Render(context, 1.0f, flags, 2, nullptr, volume, false, nullptr, nullptr, &framebuffer, fades ? fades : &fade);
			EXPECT_TRUE(device.SubmitAndWait());
			context.frameNumber++;
			return drawn;
		}

		// Layer face of framebuffer 3 as (radiance, transmittance) texels.
		std::vector<vec4> ReadFace(int face)
		{
			const std::vector<unsigned char> bytes = Read(framebuffer.GetFramebuffer(3), 8, face);
			return test::HalfTexels(bytes);
		}

		void WriteFacePng(const std::string &name, const std::vector<vec4> &texels, float scale)
		{
			std::vector<unsigned char> rgba;
			for (const vec4 &t : texels)
			{
				const float *c = &t.x;
				for (int k = 0; k < 3; k++)
					rgba.push_back((unsigned char)(255.0f * std::clamp(c[k] * scale + t.w * 0.5f, 0.0f, 1.0f)));
				rgba.push_back(255);
			}
			test::WritePng(name, kFace, kFace, rgba);
		}

		// The sky model with the sun at (azimuth, elevation) lights the
		// layer, and its fades for the view, read back, give the air in
		// front of it as the composite reads them.
		void LightWithTheSkyModel(float sunAzimuth, float sunElevation)
		{
			model = std::make_unique<sky::SkyKeyframer>(nullptr, nullptr, 16, 32, 300.0f);
			model->SetNumAltitudes(4);
			model->OverrideSunDirection(sunAzimuth, sunElevation);
			// The moon well down: the sun alone.
			model->OverrideMoonDirection(sunAzimuth + 3.14159265f, -1.0f);
			errno = 0; // the device's threads leave it set; the sky model reports it
			model->Update();
			model->FinishTables();
			model->Update();
			skyRenderer = std::make_unique<sky::BaseSkyRenderer>(model.get(), nullptr);
			skyRenderer->RestoreDeviceObjects(&platform);
			device.Begin();
			skyRenderer->PreRenderUpdate(context);
			ASSERT_TRUE(skyRenderer->Render2DFades(context, 0, 0));
			ASSERT_TRUE(device.SubmitAndWait());
			modelFades = skyRenderer->GetFadeTextures(context.viewStruct.view_id);
			ASSERT_NE(modelFades, nullptr);
			renderer.SetSkyInterface(model.get());
			renderer.maxFadeDistanceMetres = model->GetMaxDistanceKm() * 1000.0f;
			crossplatform::Texture *textures[3] = {modelFades->lossTexture, modelFades->inscatterTexture, modelFades->skylightTexture};
			for (int i = 0; i < 3; i++)
			{
				fadeTexels[i] = test::DecodeFloatTexels(Read(textures[i], 16));
				fadeViews[i] = {fadeTexels[i].data(), clouds::TexelView::Format::Float32, textures[i]->GetWidth(), textures[i]->GetLength(), 1, false, false};
			}
		}

		// The sky model's air toward d as far as distance t (m): its radiance, and its loss.
		vec3 ModelAir(const vec3 &d, float t, vec3 &loss)
		{
			const clouds::Cloud2DConstants &c = renderer.GetCloud2DConstants();
			const crossplatform::vec2 texel = sky::FadeTexelCoordinates(sky::FadeCoordinates(t, c.maxFadeDistance, d.z), fadeViews[0].width, fadeViews[0].length);
			const vec3 uv(texel.x, texel.y, 0.5f);
			const vec4 l = fadeViews[0].Sample(uv);
			loss = vec3(l.x, l.y, l.z);
			return AirRadiance(d, fadeViews[1].Sample(uv), fadeViews[2].Sample(uv));
		}

		// The worst relative difference per channel between a face of the
		// layer and its CPU twin under the sky model, every step-th texel the
		// layer is drawn on.
		float WorstAgainstTheTwin(int face, const std::vector<vec4> &texels, int step)
		{
			const clouds::Cloud2DConstants &c = renderer.GetCloud2DConstants();
			clouds::Cloud2DLighting lighting = Lighting();
			// Differences far below the sky's own light do not count.
			const float floor = 1e-3f * c.exposure * std::max(c.ambientRadiance.y, 1e-9f);
			float worst = 0.0f;
			for (int y = 0; y < kFace; y += step)
				for (int x = 0; x < kFace; x += step)
				{
					const vec3 d = crossplatform::CubeTexelDirection(face, x, y, kFace);
					float t;
					vec3 normal;
					if (!clouds::Cloud2DLayerHit(c.cameraPositionMetres, d, c.cloudBaseKm * 1000.0f, c.planetRadiusMetres, t, normal) ||
						t > c.maxCloudDistanceMetres)
						continue;
					lighting.inscatter = ModelAir(d, t, lighting.loss);
					const vec4 cpu = clouds::Cloud2DLayerRadiance(lighting, d, normal, 1.0f, 1.0f);
					const vec4 &gpu = texels[size_t(y * kFace + x)];
					for (int ch = 0; ch < 4; ch++)
						worst = std::max(worst, std::fabs(gpu[ch] - cpu[ch]) / std::max(std::fabs(cpu[ch]), floor));
				}
			return worst;
		}

		// The face as a viewer sees it: the layer in front of the sky model's
		// clear sky, exposed so that the brightest texel is nearly white.
		void WriteCompositedPng(const std::string &name, int face, const std::vector<vec4> &texels)
		{
			const float far = renderer.GetCloud2DConstants().maxFadeDistance;
			std::vector<vec3> seen;
			float brightest = 1e-12f;
			for (int i = 0; i < kFace * kFace; i++)
			{
				const vec3 d = crossplatform::CubeTexelDirection(face, i % kFace, i / kFace, kFace);
				const vec4 &t = texels[size_t(i)];
				vec3 loss;
				seen.push_back(vec3(t.x, t.y, t.z) + ModelAir(d, far, loss) * t.w);
				brightest = std::max(brightest, 0.2126f * seen.back().x + 0.7152f * seen.back().y + 0.0722f * seen.back().z);
			}
			std::vector<unsigned char> rgba;
			for (const vec3 &v : seen)
			{
				for (const float c : {v.x, v.y, v.z})
					rgba.push_back((unsigned char)(255.0f * std::pow(1.0f - std::exp(-2.0f * c / brightest), 1.0f / 2.2f)));
				rgba.push_back(255);
			}
			test::WritePng(name, kFace, kFace, rgba);
		}

		std::unique_ptr<sky::SkyKeyframer> model;
		std::unique_ptr<sky::BaseSkyRenderer> skyRenderer;
		sky::LocalFadeTextures *modelFades = nullptr;
		std::vector<sky::float4> fadeTexels[3];
		clouds::TexelView fadeViews[3];
		sky::LocalFadeTextures fade;
		clouds::CloudKeyframe layer = keyframer.GetDefaultKeyframe();
	};
}

TEST_P(Cloud2DRendererDevice, AUniformSheetPassesExpOfItsSlantOpticalDepthAndScattersAsTheCpuTwin)
{
	Keyframe().cloudiness = 1.0f;
	Keyframe().fractalAmplitude = 0.0f;
	ASSERT_TRUE(RunFrame());
	const float extinction = renderer.GetCloud2DConstants().extinction;
	ASSERT_GT(extinction, 0.0f);
	const Comparison r = CompareUniformSheet(
		[this](const vec3 &d, float, clouds::Cloud2DLighting &l) {
			l.loss = vec3(kLoss.x, kLoss.y, kLoss.z);
			l.inscatter = AirRadiance(d, kInscatter, kSkylight);
		},
		"cloud-2d-uniform-up.png");
	EXPECT_GT(r.hits, kFace * kFace);
	EXPECT_LE(r.worstTransmittance, 0.03f) << "relative error of the transmittance";
	EXPECT_LE(r.worstRadiance, 0.01f) << "radiance against the CPU twin";
	std::cout << "uniform sheet, vertical optical depth " << extinction << ": worst transmittance error " << r.worstTransmittance
			  << ", worst radiance error " << r.worstRadiance << std::endl;
}

TEST_P(Cloud2DRendererDevice, TheAirInFrontOfTheLayerComesFromTheViewsScatteringVolumeAsTheCpuTwinReadsIt)
{
	Keyframe().cloudiness = 1.0f;
	Keyframe().fractalAmplitude = 0.0f;
	// An 8 x 8 x 8 volume whose loss falls and inscatter grows with distance
	// and elevation: nothing like the fades, so reading them would show.
	constexpr int kG = 8;
	sky::SampledTexture3D loss, inscatter;
	for (sky::SampledTexture3D *v : {&loss, &inscatter})
		v->width = v->height = v->depth = kG;
	for (int k = 0; k < kG; k++)
		for (int j = 0; j < kG; j++)
			for (int i = 0; i < kG; i++)
			{
				const float w = float(k) / float(kG - 1), e = float(j) / float(kG - 1);
				loss.texels.emplace_back(1.0f - 0.5f * w, 1.0f - 0.6f * w - 0.1f * e, 1.0f - 0.7f * w, 1.0f);
				inscatter.texels.emplace_back(0.02f + 0.05f * w * (1.0f + e), 0.03f + 0.06f * w, 0.05f + 0.08f * w * (1.0f - 0.5f * e), 0.0f);
			}
	sky::ScatteringVolume volume;
	volume.RestoreDeviceObjects(&platform);
	device.Begin();
	for (const auto &[texture, data] : {std::pair{volume.worldspaceLossTexture, &loss}, std::pair{volume.worldspaceInscatterTexture, &inscatter}})
	{
		texture->ensureTexture3DSizeAndFormat(&platform, kG, kG, kG, PixelFormat::RGBA_32_FLOAT, false, 1, false);
		texture->setTexels(context, data->texels.data(), 0, kG * kG * kG);
	}
	ASSERT_TRUE(device.SubmitAndWait());
	volume.valid = true;
	ASSERT_TRUE(RunFrame(0, &volume));
	EXPECT_EQ(renderer.GetCloud2DConstants().useScatteringVolume, 1.0f);

	const float maxKm = renderer.GetCloud2DConstants().maxFadeDistance / 1000.0f;
	const Comparison r = CompareUniformSheet(
		[&](const vec3 &d, float t, clouds::Cloud2DLighting &l) {
			// Every column alike, so the volume's repeat in azimuth cannot matter here.
			const vec3 uvw = sky::ScatteringVolumeTexCoord(d, t / 1000.0f, maxKm, crossplatform::int3(kG, kG, kG));
			const sky::float4 a = loss.Sample(uvw.x, uvw.y, uvw.z, false), b = inscatter.Sample(uvw.x, uvw.y, uvw.z, false);
			l.loss = vec3(a.x, a.y, a.z);
			l.inscatter = vec3(b.x, b.y, b.z);
		},
		"cloud-2d-volume-up.png");
	EXPECT_GT(r.hits, kFace * kFace);
	EXPECT_LE(r.worstRadiance, 0.02f) << "radiance against the CPU twin through the volume";
	std::cout << "through the scattering volume: worst radiance error " << r.worstRadiance << std::endl;

	// A volume still being made is not read: the fades are.
	volume.valid = false;
	ASSERT_TRUE(RunFrame(0, &volume));
	EXPECT_EQ(renderer.GetCloud2DConstants().useScatteringVolume, 0.0f);
	volume.InvalidateDeviceObjects();
}

TEST_P(Cloud2DRendererDevice, TheCoverageMapCoversTheKeyframesCloudiness)
{
	// Each cloudiness after the first makes its map from the field's rank kept from the first.
	std::vector<unsigned char> kept;
	for (float cloudiness : {0.2f, 0.5f, 0.8f})
	{
		SCOPED_TRACE(cloudiness);
		Keyframe().cloudiness = cloudiness;
		ASSERT_TRUE(RunFrame());
		crossplatform::Texture *coverage = renderer.GetCoverageTexture();
		const std::vector<unsigned char> texels = Read(coverage, 1);
		ASSERT_EQ(texels.size(), size_t(coverage->GetWidth() * coverage->GetLength()));
		const auto covered = std::count_if(texels.begin(), texels.end(), [](unsigned char v) { return v > 127; });
		const float fraction = float(covered) / float(texels.size());
		EXPECT_NEAR(fraction, cloudiness, 0.05f);
		std::cout << "cloudiness " << cloudiness << ": covered fraction " << fraction << std::endl;
		if (cloudiness == 0.5f)
		{
			std::vector<unsigned char> rgba;
			for (unsigned char v : texels)
				rgba.insert(rgba.end(), {v, v, v, 255});
			test::WritePng("cloud-2d-coverage.png", coverage->GetWidth(), coverage->GetLength(), rgba);
			WriteFacePng("cloud-2d-layer-up.png", ReadFace(4), 20.0f);
		}
		kept = texels;
	}
	// Drawn anew, rank and all, the map is the same.
	renderer.ReloadShaders();
	ASSERT_TRUE(RunFrame());
	EXPECT_TRUE(Read(renderer.GetCoverageTexture(), 1) == kept) << "the map from a kept rank differs from the map drawn anew";
}

TEST_P(Cloud2DRendererDevice, DetailPassesStopOnceTheSkyIsClearAndALayerWithoutKeyframesIsClearedToNoCloud)
{
	Keyframe().cloudiness = -0.5f;
	ASSERT_TRUE(RunFrame());
	EXPECT_FALSE(renderer.IsDetailRenderedEmpty()) << "a negative cloudiness keeps the passes running";
	Keyframe().cloudiness = 0.0f;
	ASSERT_TRUE(RunFrame());
	EXPECT_TRUE(renderer.IsDetailRenderedEmpty());
	Keyframe().cloudiness = 0.4f;
	ASSERT_TRUE(RunFrame());
	EXPECT_FALSE(renderer.IsDetailRenderedEmpty());

	keyframer.DeleteKeyframe(0);
	EXPECT_FALSE(RunFrame());
	for (const vec4 &t : ReadFace(4))
		ASSERT_TRUE(t.x == 0.0f && t.y == 0.0f && t.z == 0.0f && t.w == 1.0f);
}

// Under the sky model's own noon the thin sheet overhead (the sun 60 degrees
// up) is lit by the sun through the air above it and by the
// sky: a few times as bright as the clear zenith and no bluer, as a thin
// white cloud is. The GPU matches the CPU twin on the sky's fades, read back.
TEST_P(Cloud2DRendererDevice, UnderTheNoonSkyASheetOverheadIsAFewTimesTheZenithAndNoBluer)
{
	using vanto::test::kDegrees;
	ASSERT_NO_FATAL_FAILURE(LightWithTheSkyModel(150.0f * kDegrees, 60.0f * kDegrees));
	// Thin cirrus: optical depth 0.3 straight through.
	Keyframe().cloudiness = 1.0f;
	Keyframe().fractalAmplitude = 0.0f;
	Keyframe().extinction = 0.25f;
	ASSERT_TRUE(RunFrame(0, nullptr, modelFades));
	const clouds::Cloud2DConstants &c = renderer.GetCloud2DConstants();

	const std::vector<vec4> up = ReadFace(4);
	WriteFacePng("cloud-2d-noon-up.png", up, 1.0f / std::max(c.sunIrradiance.y, 1e-6f) * 5.0f);
	const float worst = WorstAgainstTheTwin(4, up, 3);
	EXPECT_LE(worst, 0.02f) << "the sheet against its CPU twin, per channel";

	// Straight up: the clear sky, and the sheet in front of the sky beyond it.
	const int mid = kFace / 2;
	const vec3 zenith = crossplatform::CubeTexelDirection(4, mid, mid, kFace);
	vec3 loss;
	const vec3 clear = ModelAir(zenith, c.maxFadeDistance, loss);
	const vec4 &sheet = up[size_t(mid * kFace + mid)];
	const vec3 clouded = vec3(sheet.x, sheet.y, sheet.z) + clear * sheet.w;
	auto luminance = [](const vec3 &v) { return 0.2126f * v.x + 0.7152f * v.y + 0.0722f * v.z; };
	const float brightness = luminance(clouded) / luminance(clear);
	std::cout << "noon zenith: clear sky " << clear.x << " " << clear.y << " " << clear.z << " (red/blue " << clear.x / clear.z << "), under the sheet "
			  << clouded.x << " " << clouded.y << " " << clouded.z << " (red/blue " << clouded.x / clouded.z << "), " << brightness
			  << " times as bright; the sheet passes " << sheet.w << "; worst " << worst * 100.0f << " % off the CPU twin" << std::endl;
	EXPECT_GT(brightness, 1.5f);
	EXPECT_LT(brightness, 8.0f);
	EXPECT_GE(clouded.x / clouded.z, clear.x / clear.z) << "no bluer than the clear sky";
}

// After sunset, the sun 1.5 degrees below the ground's horizon, a sheet
// 8 km up still sees it (its own horizon is 2.9 degrees down) through a
// long, reddened path of air, lit from beneath: toward the sunset the sheet
// is brighter than the clear sky beside it and redder. The GPU matches the
// CPU twin with the sky model's light at each point of the sheet.
TEST_P(Cloud2DRendererDevice, AfterSunsetASheetHighUpStillLitGlowsRedderAndBrighterThanTheSkyBesideIt)
{
	using vanto::test::kDegrees;
	// Due east, along +x: the cube's face 0 looks toward it.
	ASSERT_NO_FATAL_FAILURE(LightWithTheSkyModel(90.0f * kDegrees, -1.5f * kDegrees));
	Keyframe().cloudiness = 1.0f;
	Keyframe().fractalAmplitude = 0.0f;
	Keyframe().extinction = 0.25f;
	Keyframe().cloudBase = 8.0f;
	ASSERT_TRUE(RunFrame(0, nullptr, modelFades));
	const clouds::Cloud2DConstants &c = renderer.GetCloud2DConstants();
	ASSERT_GT(c.directionToLight.x, 0.9f);
	ASSERT_LT(c.directionToLight.z, 0.0f);

	const std::vector<vec4> toward = ReadFace(0), up = ReadFace(4);
	WriteCompositedPng("cloud-2d-dusk-toward-sun.png", 0, toward);
	WriteCompositedPng("cloud-2d-dusk-up.png", 4, up);
	const float worst = std::max(WorstAgainstTheTwin(0, toward, 2), WorstAgainstTheTwin(4, up, 2));
	EXPECT_LE(worst, 0.03f) << "the sheet against its CPU twin, per channel";

	// Toward the sun, 6 degrees up: the clear sky there, and the sheet in front of it.
	auto luminance = [](const vec3 &v) { return 0.2126f * v.x + 0.7152f * v.y + 0.0722f * v.z; };
	struct Look
	{
		float elevation, brighterBy, redderBy;
	};
	for (const auto &[elevation, brighterBy, redderBy] : {Look{6.0f, 3.0f, 5.0f}, Look{20.0f, 1.1f, 1.5f}, Look{90.0f, 1.1f, 1.2f}})
	{
		SCOPED_TRACE(::testing::Message() << elevation << " degrees up toward the sun");
		const float e = elevation * kDegrees;
		const vec3 d(std::cos(e), 0.0f, std::sin(e));
		const int face = elevation > 45.0f ? 4 : 0;
		// The texel nearest d on its face.
		int best = 0;
		float bestDot = -2.0f;
		for (int i = 0; i < kFace * kFace; i++)
		{
			const vec3 t = crossplatform::CubeTexelDirection(face, i % kFace, i / kFace, kFace);
			if (dot(t, d) > bestDot)
			{
				bestDot = dot(t, d);
				best = i;
			}
		}
		const vec3 seen = crossplatform::CubeTexelDirection(face, best % kFace, best / kFace, kFace);
		vec3 loss;
		const vec3 clear = ModelAir(seen, c.maxFadeDistance, loss);
		const vec4 &sheet = (face == 4 ? up : toward)[size_t(best)];
		const vec3 clouded = vec3(sheet.x, sheet.y, sheet.z) + clear * sheet.w;
		std::cout << "dusk, " << elevation << " degrees up toward the sun: clear sky " << clear.x << " " << clear.y << " " << clear.z << " (red/blue "
				  << clear.x / clear.z << "), with the sheet " << clouded.x << " " << clouded.y << " " << clouded.z << " (red/blue " << clouded.x / clouded.z
				  << "), " << luminance(clouded) / luminance(clear) << " times as bright" << std::endl;
		EXPECT_GT(luminance(clouded), brighterBy * luminance(clear)) << "brighter than the clear sky beside it";
		EXPECT_GT(clouded.x / clouded.z, redderBy * clear.x / clear.z) << "redder than the clear sky";
	}
	std::cout << "dusk: worst " << worst * 100.0f << " % off the CPU twin" << std::endl;
}

VANTO_DEVICE_SUITE(Cloud2DRendererDevice, test::kDrawing);

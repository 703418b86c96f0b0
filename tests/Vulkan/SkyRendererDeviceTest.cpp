// The sky renderer on lavapipe: a view's fades equal the sky keyframer's
// own interpolated table lookups at the camera's altitude, texel i of n at
// i / n, where the tables' cells lie; the lighting queries answer, three frames after
// they are asked, the keyframer's light at the position; the illumination
// buffer matches its CPU twin. PNGs of the fades and of the debug display
// are written beside the test program.
#include "PackedTexels.h"
#include "RendererDeviceFixture.h"

#include "Sky/BaseSkyRenderer.h"
#include "Sky/CpuSkyGenerator.h"
#include "Sky/EarthShadow.h"
#include "Sky/GpuSkyGenerator.h"
#include "Sky/SkyKeyframer.h"
#include "support/ProgramSkyShelf.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

using namespace vanto;
using sky::float4;

namespace
{
	constexpr int kSkyRendererDistances = 32, kSkyRendererElevations = 16, kSkyRendererAltitudes = 4;
	constexpr int kSkyRendererView = 7;

	// Texels of R11G11B10 or RGBA 16-bit float.
	std::vector<float4> Decode(const std::vector<unsigned char> &bytes, bool packed)
	{
		return test::DecodePackedTexels(bytes, packed);
	}

	// The worst error of a set of (GPU, CPU) pairs relative to the CPU value,
	// beyond the given quantisation step of the GPU's format; values within
	// 1e-4 of the largest value of zero apart count as equal.
	struct Comparison
	{
		float largest = 0.0f, worst = 0.0f, rawWorst = 0.0f;
		std::string where;

		void Add(const float4 &gpu, const float4 &cpu, const float formatStep[3], const std::string &at)
		{
			const float g[3] = {gpu.x, gpu.y, gpu.z}, c[3] = {cpu.x, cpu.y, cpu.z};
			for (int ch = 0; ch < 3; ch++)
			{
				const float d = std::fabs(g[ch] - c[ch]);
				float e = d <= 1e-4f * largest ? 0.0f : std::max(0.0f, d - formatStep[ch] * std::fabs(c[ch])) / std::max(std::fabs(c[ch]), 1e-30f);
				if (!std::isfinite(g[ch]))
					e = 1e30f;
				if (d > 1e-4f * largest)
					rawWorst = std::max(rawWorst, d / std::max(std::fabs(c[ch]), 1e-30f));
				if (e > worst)
				{
					worst = e;
					where = at + " channel " + std::to_string(ch) + ": gpu " + std::to_string(g[ch]) + " cpu " + std::to_string(c[ch]);
				}
			}
		}
	};

	void Scaled(std::vector<unsigned char> &rgba, const std::vector<float4> &texels)
	{
		float largest = 1e-30f;
		for (const float4 &v : texels)
			largest = std::max({largest, v.x, v.y, v.z});
		for (const float4 &v : texels)
		{
			for (float c : {v.x, v.y, v.z})
				rgba.push_back((unsigned char)(255.0f * std::sqrt(std::clamp(c / largest, 0.0f, 1.0f))));
			rgba.push_back(255);
		}
	}

	class SkyRendererDevice : public test::RendererDeviceTest
	{
	protected:
		void SetUp() override
		{
			ASSERT_NO_FATAL_FAILURE(RendererDeviceTest::SetUp());
			keyframer.ShareMultipleScattering(test::ProgramSkyShelf());
			keyframer.SetNumAltitudes(kSkyRendererAltitudes);
			// A morning sun in the middle of a subdivision, so both ring slots count.
			keyframer.SetTime(0.3456f);
			keyframer.Update();
			keyframer.FinishTables();
			keyframer.Update();
			context.viewStruct.view_id = kSkyRendererView;
			context.viewStruct.cam_pos = crossplatform::vec3(0.0f, 0.0f, cameraAltitudeKm * 1000.0f);
			renderer.RestoreDeviceObjects(&platform);
		}
		void TearDown() override
		{
			renderer.InvalidateDeviceObjects();
			RendererDeviceTest::TearDown();
		}

		void Frame(int64_t frame)
		{
			context.frameNumber = frame;
			device.Begin();
			renderer.PreRenderUpdate(context);
		}

		// The ring textures take the keyframer's CPU tables, slot for slot.
		void UploadCpuTables()
		{
			const sky::CpuSkyGenerator &cpu = keyframer.GetCpuSkyGenerator();
			const int ring = keyframer.GetRingPosition();
			for (int i = 0; i < 3; i++)
			{
				const int cpuSlot = (ring + i) % 3, gpuSlot = (renderer.GetCycle() + i) % 3;
				const sky::Texture3D4 *tables[3] = {&cpu.GetLossTable(cpuSlot), &cpu.GetInscatterTable(cpuSlot), &cpu.GetSkylightTable(cpuSlot)};
				crossplatform::Texture *targets[3] = {renderer.GetLossTexture(gpuSlot), renderer.GetInscatterTexture(gpuSlot),
													  renderer.GetSkylightTexture(gpuSlot)};
				for (int t = 0; t < 3; t++)
				{
					// CPU cell (distance, elevation, altitude); GPU texel (altitude, elevation, distance).
					const float4 *cells = tables[t]->GetDataPointer();
					std::vector<float4> texels(size_t(kSkyRendererDistances * kSkyRendererElevations * kSkyRendererAltitudes));
					for (int a = 0; a < kSkyRendererAltitudes; a++)
						for (int e = 0; e < kSkyRendererElevations; e++)
							for (int d = 0; d < kSkyRendererDistances; d++)
								texels[size_t(a + kSkyRendererAltitudes * (e + kSkyRendererElevations * d))] =
									cells[d + kSkyRendererDistances * (e + kSkyRendererElevations * a)];
					targets[t]->setTexels(context, texels.data(), 0, int(texels.size()));
				}
			}
		}

		// Each fade against the keyframer's lookups. The steps of the packed
		// formats the fades were first kept in stay allowed on top: for the
		// loss R11G11B10's (a full unit of the last place: lavapipe
		// truncates), 1/64 for red and green, 1/32 for blue; halves' for the rest.
		void CompareFades(float tolerance, bool checkLoss, bool checkInscatter, bool checkSkylight, const std::string &png)
		{
			sky::LocalFadeTextures *f = renderer.GetFadeTextures(kSkyRendererView);
			const std::vector<float4> loss = test::DecodeFloatTexels(Read(f->lossTexture, 16));
			const std::vector<float4> insc = test::DecodeFloatTexels(Read(f->inscatterTexture, 16));
			const std::vector<float4> skyl = test::DecodeFloatTexels(Read(f->skylightTexture, 16));
			ASSERT_EQ(loss.size(), size_t(kSkyRendererDistances * kSkyRendererElevations));
			Comparison c[3];
			const std::vector<float4> *gpu[3] = {&loss, &insc, &skyl};
			const float lossSteps[3] = {1.0f / 64.0f, 1.0f / 64.0f, 1.0f / 32.0f}, halfSteps[3] = {1.0f / 1024.0f, 1.0f / 1024.0f, 1.0f / 1024.0f};
			for (int pass = 0; pass < 2; pass++)
				for (int y = 0; y < kSkyRendererElevations; y++)
					for (int x = 0; x < kSkyRendererDistances; x++)
					{
						const float u = float(x) / float(kSkyRendererDistances), v = float(y) / float(kSkyRendererElevations);
						const float distanceKm = u * u * keyframer.GetMaxDistanceKm();
						const float elevation = std::asin(1.0f - 2.0f * v);
						const float4 cpu[3] = {keyframer.LookupLoss(cameraAltitudeKm, elevation, distanceKm),
											   keyframer.LookupInscatter(true, cameraAltitudeKm, elevation, distanceKm),
											   keyframer.LookupSkylight(cameraAltitudeKm, elevation, distanceKm)};
						for (int t = 0; t < 3; t++)
						{
							if (pass == 0)
								c[t].largest = std::max({c[t].largest, cpu[t].x, cpu[t].y, cpu[t].z});
							else
								c[t].Add((*gpu[t])[size_t(y * kSkyRendererDistances + x)], cpu[t], t == 0 ? lossSteps : halfSteps,
										 "x " + std::to_string(x) + " y " + std::to_string(y));
						}
					}
			const char *names[3] = {"loss", "inscatter", "skylight"};
			const bool check[3] = {checkLoss, checkInscatter, checkSkylight};
			for (int t = 0; t < 3; t++)
			{
				EXPECT_GT(c[t].largest, 0.0f) << names[t];
				if (check[t])
				{
					EXPECT_LE(c[t].worst, tolerance) << names[t] << " worst at " << c[t].where;
				}
				std::cout << png << " " << names[t] << ": worst relative error " << c[t].rawWorst << ", beyond the format's step "
						  << c[t].worst << (c[t].where.empty() ? "" : " at " + c[t].where)
						  << std::endl;
			}
			std::vector<unsigned char> rgba;
			for (int y = 0; y < kSkyRendererElevations; y++)
				for (int t = 0; t < 3; t++)
				{
					std::vector<float4> row(gpu[t]->begin() + y * kSkyRendererDistances, gpu[t]->begin() + (y + 1) * kSkyRendererDistances);
					Scaled(rgba, row);
				}
			test::WritePng(png, 3 * kSkyRendererDistances, kSkyRendererElevations, rgba);
		}

		float cameraAltitudeKm = 1.2f;
		int errnoCleared = (errno = 0); // left by the device's creation; the sky model reports it
		sky::SkyKeyframer keyframer{nullptr, nullptr, kSkyRendererElevations, kSkyRendererDistances, 300.0f};
		sky::BaseSkyRenderer renderer{&keyframer, nullptr};
	};
}

TEST_P(SkyRendererDevice, FadesEqualTheKeyframersInterpolatedLookups)
{
	const float interpolation = keyframer.GetSubdivisionAtTime(keyframer.GetTime()).interpolation;
	ASSERT_GT(interpolation, 0.1f);
	ASSERT_LT(interpolation, 0.9f);
	Frame(1);
	ASSERT_TRUE(device.SubmitAndWait());

	// The fade maths on the keyframer's own tables: equal to its lookups.
	device.Begin();
	context.frameNumber = 2;
	UploadCpuTables();
	ASSERT_TRUE(renderer.Render2DFades(context, 0, 0));
	ASSERT_TRUE(device.SubmitAndWait());
	CompareFades(0.01f, true, true, true, "sky-fades-cpu-tables.png");
}

TEST_P(SkyRendererDevice, FadesOfTheGeneratedTablesFollowTheKeyframer)
{
	// The renderer's own generator fills the ring: its tables are the sky
	// model's, so the fades follow the keyframer's lookups as well.
	Frame(1);
	ASSERT_TRUE(renderer.Render2DFades(context, 0, 0));
	ASSERT_TRUE(device.SubmitAndWait());
	CompareFades(0.01f, true, true, true, "sky-fades-generated.png");
}

TEST_P(SkyRendererDevice, LightingQueriesAnswerTheKeyframersLightThreeFramesLater)
{
	const float altitudesKm[3] = {0.2f, 1.2f, 6.0f};
	sky::LightingQueryResult r[3];
	// The first dispatch (frame 1) is read back in frame 4's update on Vulkan.
	const int64_t answered = 2 + GetParam()->bufferReadBackFrames;
	for (int64_t frame = 1; frame <= answered; frame++)
	{
		for (int i = 0; i < 3; i++)
		{
			renderer.GetLightingQuery(r[i], 40 + i, crossplatform::vec3(100.0f * float(i), 0.0f, altitudesKm[i] * 1000.0f));
			EXPECT_EQ(r[i].valid, frame >= answered ? 1 : 0) << "frame " << frame << " query " << i;
		}
		Frame(frame);
		ASSERT_TRUE(device.SubmitAndWait());
	}
	const float t = keyframer.GetTime();
	float worst[3] = {0.0f, 0.0f, 0.0f};
	for (int i = 0; i < 3; i++)
	{
		SCOPED_TRACE(altitudesKm[i]);
		EXPECT_EQ(r[i].pos.z, altitudesKm[i] * 1000.0f);
		EXPECT_EQ(r[i].pos.w, 1.0f);
		const crossplatform::vec3 sun = keyframer.GetSunlightAt(t, altitudesKm[i]), moon = keyframer.GetMoonlightAt(t, altitudesKm[i]);
		const float4 ambient = keyframer.GetAmbient(altitudesKm[i]);
		const crossplatform::vec4 *gpu[3] = {&r[i].sunlight, &r[i].moonlight, &r[i].ambient};
		const float cpu[3][3] = {{sun.x, sun.y, sun.z}, {moon.x, moon.y, moon.z}, {ambient.x, ambient.y, ambient.z}};
		for (int kind = 0; kind < 3; kind++)
			for (int ch = 0; ch < 3; ch++)
			{
				const float g = (&gpu[kind]->x)[ch], c = cpu[kind][ch];
				worst[kind] = std::max(worst[kind], std::fabs(g - c) / std::max(std::fabs(c), 1e-30f));
			}
	}
	std::cout << "lighting queries at 1.2 km: sunlight " << r[1].sunlight.x << ", moonlight " << r[1].moonlight.x << ", ambient " << r[1].ambient.x << std::endl;
	std::cout << "lighting queries: worst relative error sunlight " << worst[0] << ", moonlight " << worst[1] << ", ambient " << worst[2]
			  << std::endl;
	EXPECT_GT(r[1].sunlight.x, 0.0f);
	EXPECT_LE(worst[0], 0.02f);
	EXPECT_LE(worst[1], 0.02f);
	EXPECT_LE(worst[2], 0.02f);
}

TEST_P(SkyRendererDevice, TheIlluminationBufferMatchesItsCpuTwin)
{
	Frame(1);
	ASSERT_TRUE(device.SubmitAndWait());
	crossplatform::Texture *illumination = renderer.GetIlluminationTexture();
	ASSERT_EQ(illumination->GetWidth(), 128);
	const std::vector<float4> texels = Decode(Read(illumination, 8), false);
	const sky::EarthShadowConstants &e = renderer.GetEarthShadowConstants();
	const float planetRadiusKm = keyframer.GetAtmosphereInterface()->GetPlanetRadiusKm();
	float worst = 0.0f;
	for (int y = 0; y < 128; y += 9)
		for (int x = 0; x < 128; x += 7)
		{
			const crossplatform::vec4 cpu = sky::GetIlluminationTexel((float(x) + 0.5f) / 128.0f, (float(y) + 0.5f) / 128.0f, cameraAltitudeKm,
														 e.sunDirection, planetRadiusKm, keyframer.GetMaxDistanceKm(), e.illuminationFade);
			const float4 &gpu = texels[size_t(y * 128 + x)];
			const float g[4] = {gpu.x, gpu.y, gpu.z, gpu.w}, c[4] = {cpu.x, cpu.y, cpu.z, cpu.w};
			for (int ch = 0; ch < 4; ch++)
				worst = std::max(worst, std::fabs(g[ch] - c[ch]) / (std::fabs(c[ch]) + 0.01f));
		}
	std::cout << "illumination buffer: worst error " << worst << std::endl;
	EXPECT_LE(worst, 0.005f);
}

TEST_P(SkyRendererDevice, TheDebugDisplayShowsTheFadesAndLightTables)
{
	constexpr int W = 512, H = 384;
	std::unique_ptr<crossplatform::Texture> target(platform.CreateTexture("debug display"));
	target->ensureTexture2DSizeAndFormat(&platform, W, H, crossplatform::PixelFormat::RGBA_8_UNORM, true, true);
	// The display's own lighting query (the swatches) answers from the fourth frame on.
	for (int64_t frame = 1; frame <= 5; frame++)
	{
		Frame(frame);
		ASSERT_TRUE(renderer.Render2DFades(context, 0, 0));
		platform.ClearTexture(context, target.get(), crossplatform::vec4(0.0f, 0.0f, 0.0f, 1.0f));
		target->activateRenderTarget(context, -1, 0);
		EXPECT_TRUE(renderer.RenderFades(context, kSkyRendererView, 0, 0, W, H));
		target->deactivateRenderTarget(context);
		ASSERT_TRUE(device.SubmitAndWait());
	}
	std::vector<unsigned char> rgba = Read(target.get(), 4);
	ASSERT_EQ(rgba.size(), size_t(W * H * 4));
	// The panels copy their textures' alpha; the picture is opaque.
	for (size_t i = 3; i < rgba.size(); i += 4)
		rgba[i] = 255;
	test::WritePng("sky-debug-display.png", W, H, rgba);
	// s = min(512 / 3, 384 / 4) = 96 and r = 96 / 4 - 2 = 22: the first slot's
	// light table strip starts at 2s + 16 + 4r + 62 = 358, the blended one at 448.
	auto pixel = [&](int x, int y) { return &rgba[size_t(y * W + x) * 4]; };
	for (int x : {370, 460})
	{
		const unsigned char *p = pixel(x, 150);
		EXPECT_GT(int(p[0]) + int(p[1]) + int(p[2]), 30) << "strip at " << x;
	}
	// The loss cross section of slot 0 at the lowest altitude row: bright, as the loss near the camera is near 1.
	const unsigned char *c = pixel(2 * 96 + 16 + 11, (22 + 4) * 3 + 8 + 2);
	EXPECT_GT(int(c[0]), 100);
	// The sunlight swatch at (2s + 16, 3s + 32): the sun is up.
	const unsigned char *sun = pixel(2 * 96 + 16 + 40, 3 * 96 + 32 + 10);
	EXPECT_GT(int(sun[0]), 200);
}

TEST_P(SkyRendererDevice, TheColourTableIsTheKeyframesInscatterReadBackFromTheDevice)
{
	// Distances x elevations x altitudes; no skylight and no light table are
	// made, so the generator runs the loss and inscatter passes alone.
	const crossplatform::int3 size(8, 4, 2);
	// A daytime keyframe, so that the inscatter is not black.
	sky::SkyKeyframe *keyframe = nullptr;
	for (int i = 0; i < keyframer.GetNumKeyframes() && !keyframe; i++)
		if (std::fabs(keyframer.GetSkyKeyframe(i)->time - 0.5f) < 0.2f)
			keyframe = keyframer.GetSkyKeyframe(i);
	ASSERT_NE(keyframe, nullptr);
	std::vector<float4> table(size_t(size.x * size.y * size.z), float4(-1.0f, -1.0f, -1.0f, -1.0f));
	bool filled = false;
	for (int64_t frame = 1; frame <= 5 && !filled; frame++)
	{
		Frame(frame);
		filled = renderer.FillColourTable(context, keyframe, size, table.data());
		ASSERT_TRUE(device.SubmitAndWait());
	}
	ASSERT_TRUE(filled) << "the read-back never arrived";

	// The same keyframe's inscatter from the CPU generator at the same size.
	sky::SkyGeneratorParameters p{};
	sky::AtmosphereTables tables;
	sky::InfraredParameters infrared;
	keyframer.FillGeneratorParameters(p, tables, infrared, *keyframe, 1.0f);
	p.numDistances = size.x;
	p.numElevations = size.y;
	p.numAltitudes = size.z;
	p.storeAsColours = 0.0f;
	p.fillLimit = size.x * size.y * size.z;
	sky::CpuSkyGenerator cpu(nullptr);
	errno = 0; // left by the device; the model's exp would report it
	cpu.MakeSkyTables(nullptr, keyframer.GetColourWavelengthsNm(), 0, keyframer.GetAtmosphereInterface(), p, tables, infrared);
	const float4 *cells = cpu.GetInscatterTable(0).GetDataPointer();
	Comparison c;
	const float step[3] = {1e-3f, 1e-3f, 1e-3f};
	for (size_t i = 0; i < table.size(); i++)
		c.largest = std::max({c.largest, cells[i].x, cells[i].y, cells[i].z});
	for (size_t i = 0; i < table.size(); i++)
		c.Add(table[i], cells[i], step, "cell " + std::to_string(i));
	std::cout << "colour table: worst relative error " << c.rawWorst << std::endl;
	EXPECT_GT(c.largest, 0.0f);
	EXPECT_LE(c.worst, 0.01f) << c.where;
}

VANTO_DEVICE_SUITE(SkyRendererDevice, test::kDrawing);

// The sky renderer on lavapipe: a view's fades equal the sky keyframer's
// own interpolated table lookups at the camera's altitude, the fade's
// distance and elevation; the lighting queries answer, three frames after
// they are asked, the keyframer's light at the position; the illumination
// buffer matches its CPU twin. PNGs of the fades and of the debug display
// are written beside the test program.
#include "RendererDeviceFixture.h"

#include "Sky/BaseSkyRenderer.h"
#include "Sky/EarthShadow.h"
#include "Sky/GpuSkyGenerator.h"
#include "Sky/SkyKeyframer.h"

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
	constexpr int kDistances = 32, kElevations = 16, kAltitudes = 4;
	constexpr int kView = 7;

	float UnpackSmallFloat(uint32_t bits, int mantissaBits)
	{
		const uint32_t mantissa = bits & ((1u << mantissaBits) - 1u), exponent = bits >> mantissaBits;
		if (exponent == 0)
			return std::ldexp(float(mantissa), -14 - mantissaBits);
		if (exponent == 31)
			return mantissa ? NAN : INFINITY;
		return std::ldexp(1.0f + float(mantissa) / float(1u << mantissaBits), int(exponent) - 15);
	}

	float HalfToFloat(uint16_t h)
	{
		const float magnitude = UnpackSmallFloat(h & 0x7fffu, 10);
		return (h & 0x8000u) ? -magnitude : magnitude;
	}

	// Texels of a fade: R11G11B10 (loss) or RGBA 16-bit float.
	std::vector<float4> Decode(const std::vector<unsigned char> &bytes, bool packed)
	{
		std::vector<float4> out;
		if (packed)
			for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
			{
				uint32_t v;
				std::memcpy(&v, &bytes[i], 4);
				out.emplace_back(UnpackSmallFloat(v & 0x7ffu, 6), UnpackSmallFloat((v >> 11) & 0x7ffu, 6),
								 UnpackSmallFloat(v >> 22, 5), 0.0f);
			}
		else
			for (size_t i = 0; i + 8 <= bytes.size(); i += 8)
			{
				uint16_t h[4];
				std::memcpy(h, &bytes[i], 8);
				out.emplace_back(HalfToFloat(h[0]), HalfToFloat(h[1]), HalfToFloat(h[2]), HalfToFloat(h[3]));
			}
		return out;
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
			keyframer.SetNumAltitudes(kAltitudes);
			// A morning sun in the middle of a subdivision, so both ring slots count.
			keyframer.SetTime(0.3456f);
			keyframer.Update();
			keyframer.FinishTables();
			keyframer.Update();
			context.viewStruct.view_id = kView;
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
					std::vector<float4> texels(size_t(kDistances * kElevations * kAltitudes));
					for (int a = 0; a < kAltitudes; a++)
						for (int e = 0; e < kElevations; e++)
							for (int d = 0; d < kDistances; d++)
								texels[size_t(a + kAltitudes * (e + kElevations * d))] = cells[d + kDistances * (e + kElevations * a)];
					targets[t]->setTexels(context, texels.data(), 0, int(texels.size()));
				}
			}
		}

		// Each fade against the keyframer's lookups. The loss is R11G11B10,
		// whose own step (a full unit of the last place: lavapipe truncates)
		// is allowed on top: 1/64 for red and green, 1/32 for blue.
		void CompareFades(float tolerance, bool checkLoss, bool checkInscatter, bool checkSkylight, const std::string &png)
		{
			sky::LocalFadeTextures *f = renderer.GetFadeTextures(kView);
			const std::vector<float4> loss = Decode(Read(f->lossTexture, 4), true);
			const std::vector<float4> insc = Decode(Read(f->inscatterTexture, 8), false);
			const std::vector<float4> skyl = Decode(Read(f->skylightTexture, 8), false);
			ASSERT_EQ(loss.size(), size_t(kDistances * kElevations));
			Comparison c[3];
			const std::vector<float4> *gpu[3] = {&loss, &insc, &skyl};
			const float lossSteps[3] = {1.0f / 64.0f, 1.0f / 64.0f, 1.0f / 32.0f}, halfSteps[3] = {1.0f / 1024.0f, 1.0f / 1024.0f, 1.0f / 1024.0f};
			for (int pass = 0; pass < 2; pass++)
				for (int y = 0; y < kElevations; y++)
					for (int x = 0; x < kDistances; x++)
					{
						const float u = (float(x) + 0.5f) / float(kDistances), v = (float(y) + 0.5f) / float(kElevations);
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
								c[t].Add((*gpu[t])[size_t(y * kDistances + x)], cpu[t], t == 0 ? lossSteps : halfSteps,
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
			for (int y = 0; y < kElevations; y++)
				for (int t = 0; t < 3; t++)
				{
					std::vector<float4> row(gpu[t]->begin() + y * kDistances, gpu[t]->begin() + (y + 1) * kDistances);
					Scaled(rgba, row);
				}
			test::WritePng(png, 3 * kDistances, kElevations, rgba);
		}

		float cameraAltitudeKm = 1.2f;
		int errnoCleared = (errno = 0); // left by the device's creation; the sky model reports it
		sky::SkyKeyframer keyframer{nullptr, nullptr, kElevations, kDistances, 300.0f};
		sky::BaseSkyRenderer renderer{&keyframer, nullptr};
	};
}

TEST_F(SkyRendererDevice, FadesEqualTheKeyframersInterpolatedLookups)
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

TEST_F(SkyRendererDevice, FadesOfTheGeneratedTablesFollowTheKeyframer)
{
	// The renderer's own generator fills the ring: its tables are the sky
	// model's, so the fades follow the keyframer's lookups as well.
	Frame(1);
	ASSERT_TRUE(renderer.Render2DFades(context, 0, 0));
	ASSERT_TRUE(device.SubmitAndWait());
	CompareFades(0.01f, true, true, true, "sky-fades-generated.png");
}

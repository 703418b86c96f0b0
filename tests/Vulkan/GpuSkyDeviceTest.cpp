// The GPU sky generator on lavapipe: for a noon sky at sea level under a
// cloud deck, a sun two degrees above the horizon and a moonlit night, the
// loss, inscatter and skylight tables and the light table that the
// "vanto_gpu_sky" effect computes match, texel for texel, what the sky
// model's CPU generator and light-table twin compute from the same
// parameters. VANTO_PRINT_SKY set prints each table's figures.
#include "RendererDeviceFixture.h"

#include "Sky/CpuSkyGenerator.h"
#include "Sky/SkyLightTable.h"
#include "support/BytesAs.h"
#include "support/GpuSkySetUp.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>

using namespace vanto;
using sky::float4;

namespace
{
	constexpr int kGpuSkyAltitudes = 4, kGpuSkyElevations = 16, kGpuSkyDistances = 16;

	const test::GpuSkyKeyframe kCases[3] = {
		// The deck shades the air below 2.5 km: wholly below its base, partly within it.
		{"noon at sea level, overcast", 70.0f, -20.0f, 1.0f, {0.8f, 1.0f, 1.5f}},
		{"sun 2 degrees up", 2.0f, -40.0f, 2.0f},
		{"night, moon up", -30.0f, 40.0f, 1.0f},
	};

	// A GPU table against its CPU twin, channel by channel (all four: the
	// inscatter's w is the Mie part of red, the transmittance's the visible
	// part of the sun). An error counts relative to the CPU value, except
	// where the two lie within 1e-4 of the table's largest value of each
	// other (texels near zero). Also kept for the record: the plain relative
	// error of the texels above a thousandth of the largest value.
	class TableComparison
	{
	public:
		TableComparison(std::string table, const std::vector<float4> &gpu, const std::vector<float4> &cpu,
						const std::vector<std::string> &where)
			: name(std::move(table))
		{
			for (const float4 &v : cpu)
				largest = std::max({largest, std::fabs(v.x), std::fabs(v.y), std::fabs(v.z), std::fabs(v.w)});
			for (size_t t = 0; t < cpu.size(); t++)
				for (int ch = 0; ch < 4; ch++)
					Add(static_cast<const float *>(gpu[t])[ch], static_cast<const float *>(cpu[t])[ch], where[t], ch);
		}

		// 1 % at the 99th percentile, the worst texel printed when it fails.
		void Check() const
		{
			EXPECT_LE(Percentile99(errors), 0.01f) << name << ", worst: " << worstText;
		}

		float Largest() const { return largest; }

		std::string Summary() const
		{
			std::ostringstream s;
			s << name << ": p99 " << Percentile99(errors) << ", p99 relative above 1e-3 of the largest " << Percentile99(relative)
			  << ", worst " << worstText;
			return s.str();
		}

	private:
		void Add(float g, float c, const std::string &where, int ch)
		{
			const float difference = std::fabs(g - c);
			float e = difference <= 1e-4f * largest ? 0.0f : difference / std::max(std::fabs(c), 1e-30f);
			if (!std::isfinite(g))
				e = 1e30f;
			errors.push_back(e);
			if (std::fabs(c) > 1e-3f * largest)
				relative.push_back(std::isfinite(g) ? difference / std::fabs(c) : 1e30f);
			if (e > worst || worstText.empty())
			{
				worst = e;
				std::ostringstream s;
				s << where << " channel " << ch << ": gpu " << g << " cpu " << c << " (largest " << largest << ")";
				worstText = s.str();
			}
		}

		static float Percentile99(std::vector<float> e)
		{
			if (e.empty())
				return 0.0f;
			const size_t k = size_t(0.99 * double(e.size() - 1));
			std::nth_element(e.begin(), e.begin() + std::ptrdiff_t(k), e.end());
			return e[k];
		}

		std::string name;
		float largest = 0.0f, worst = 0.0f;
		std::vector<float> errors, relative;
		std::string worstText;
	};

	class GpuSkyDevice : public test::GpuSkyFixture<test::RendererDeviceTest>
	{
	protected:
		// Inscatter at the lowest altitude, elevation down the rows and
		// distance across, scaled to its largest value.
		void WriteInscatterPng(const std::string &name, const std::vector<float4> &gpu)
		{
			float largest = 1e-30f;
			for (const float4 &v : gpu)
				largest = std::max({largest, v.x, v.y, v.z});
			std::vector<unsigned char> rgba;
			for (int j = 0; j < kGpuSkyElevations; j++)
				for (int i = 0; i < kGpuSkyDistances; i++)
				{
					const float4 &v = gpu[size_t((i * kGpuSkyElevations + j) * kGpuSkyAltitudes)];
					for (float c : {v.x, v.y, v.z})
						rgba.push_back((unsigned char)(255.0f * std::sqrt(std::clamp(c / largest, 0.0f, 1.0f))));
					rgba.push_back(255);
				}
			test::WritePng(name, kGpuSkyDistances, kGpuSkyElevations, rgba);
		}

	};
}

TEST_P(GpuSkyDevice, TablesMatchTheCpuGeneratorTexelForTexel)
{
	test::GpuSkyInputs in(kGpuSkyAltitudes, kGpuSkyElevations, kGpuSkyDistances);
	targets.Restore(platform, generator);

	sky::SkyGeneratorParameters parameters[3];
	sky::CpuSkyGenerator cpu(nullptr);
	errno = 0; // left by the device's creation; the model's exp would report it
	device.Begin();
	for (int s = 0; s < 3; s++)
	{
		sky::SkyGeneratorParameters &p = parameters[s];
		p = in.Parameters(kCases[s], 100 + s, s == 1 ? 0.5f : 0.0f);
		ASSERT_EQ(p.fillLimit, kGpuSkyAltitudes * kGpuSkyElevations * kGpuSkyDistances);
		generator.MakeSkyTables(&context, in.wavelengths, s, &in.Atmosphere(), p, in.tables, in.infrared);
		cpu.SetOvercast(p.overcast);
		cpu.MakeSkyTables(nullptr, in.wavelengths, s, &in.Atmosphere(), p, in.tables, in.infrared);
		ASSERT_EQ(generator.GetProgress(s), p.fillLimit);
	}
	ASSERT_TRUE(device.SubmitAndWait());
	const std::vector<float4> light = ReadTable(targets.lightTable.get());
	const int width = targets.lightTable->GetWidth();
	ASSERT_EQ(width, sky::GpuSkyGenerator::LightTableWidth(kGpuSkyAltitudes));
	ASSERT_EQ(light.size(), size_t(width * 3 * sky::kLightTableRows));

	for (int s = 0; s < 3; s++)
	{
		SCOPED_TRACE(kCases[s].name);
		std::vector<TableComparison> comparisons;
		// GPU texel (altitude, elevation, distance); CPU cell (distance, elevation, altitude).
		const sky::Texture3D4 *cpuTables[3] = {&cpu.GetLossTable(s), &cpu.GetInscatterTable(s), &cpu.GetSkylightTable(s)};
		crossplatform::Texture *gpuTables[3] = {targets.loss[s].get(), targets.insc[s].get(), targets.skyl[s].get()};
		const char *names[3] = {"loss", "inscatter", "skylight"};
		for (int t = 0; t < 3; t++)
		{
			const std::vector<float4> gpu = ReadTable(gpuTables[t]);
			ASSERT_EQ(gpu.size(), size_t(kGpuSkyAltitudes * kGpuSkyElevations * kGpuSkyDistances));
			const float4 *cells = cpuTables[t]->GetDataPointer();
			std::vector<float4> gpuTexels, cpuTexels;
			std::vector<std::string> where;
			for (int a = 0; a < kGpuSkyAltitudes; a++)
				for (int e = 0; e < kGpuSkyElevations; e++)
					for (int d = 0; d < kGpuSkyDistances; d++)
					{
						gpuTexels.push_back(gpu[size_t((d * kGpuSkyElevations + e) * kGpuSkyAltitudes + a)]);
						cpuTexels.push_back(cells[size_t((a * kGpuSkyElevations + e) * kGpuSkyDistances + d)]);
						where.push_back("altitude " + std::to_string(a) + " elevation " + std::to_string(e) + " distance " +
										std::to_string(d));
					}
			comparisons.emplace_back(names[t], gpuTexels, cpuTexels, where);
			EXPECT_GT(comparisons.back().Largest(), 0.0f) << names[t];
			if (t == 1)
				WriteInscatterPng("gpu-sky-inscatter-" + std::to_string(s) + ".png", gpu);
		}

		// The light table: this slot's slice, one comparison per row.
		const char *rowNames[sky::kLightTableRows] = {"sunlight", "moonlight", "ambient light", "transmittance to the sun"};
		std::vector<float4> cpuRows[sky::kLightTableRows], gpuRows[sky::kLightTableRows];
		std::vector<std::string> where;
		errno = 0; // left by the read-backs
		for (int x = 0; x < width; x++)
		{
			float4 rows[sky::kLightTableRows];
			sky::GetLightTableTexel(in.Atmosphere(), parameters[s], in.wavelengths, x, width, rows);
			for (int r = 0; r < sky::kLightTableRows; r++)
			{
				cpuRows[r].push_back(rows[r]);
				gpuRows[r].push_back(light[size_t((r * 3 + s) * width + x)]);
			}
			where.push_back("texel " + std::to_string(x));
		}
		for (int r = 0; r < sky::kLightTableRows; r++)
			comparisons.emplace_back(std::string("light table ") + rowNames[r], gpuRows[r], cpuRows[r], where);

		for (const TableComparison &c : comparisons)
		{
			c.Check();
			if (std::getenv("VANTO_PRINT_SKY"))
				std::cout << kCases[s].name << ", " << c.Summary() << std::endl;
		}
	}
}

VANTO_DEVICE_SUITE(GpuSkyDevice, test::kDrawing);

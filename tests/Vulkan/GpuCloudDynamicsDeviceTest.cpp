// The GPU cloud dynamics on lavapipe, on a 16-cubed wrapping layer with a
// blob of cloud: a step with still air and no forces changes nothing; the
// pressure projection leaves at most a tenth of the divergence that an
// affector pushing outward makes; and a uniform wind carries the blob by
// wind times time, to within half a cell.
#include "RendererDeviceFixture.h"

#include "Clouds/BaseGpuCloudGenerator.h"
#include "support/BytesAs.h"

#include <cmath>
#include <cstring>
#include <memory>

using namespace vanto;
using clouds::BaseGpuCloudGenerator;
using crossplatform::vec4;

namespace
{
	constexpr int N = 16;
	constexpr float kCellMetres = 1000.0f; // 16 km across
	constexpr float kDepthMetres = 250.0f; // 4 km deep

	class GpuCloudDynamicsDevice : public test::RendererDeviceTest
	{
	protected:
		// Sides of the grid: 16 cubed, or what a derived fixture sets first.
		int nx = N, ny = N, nz = N;

		void SetUp() override
		{
			ASSERT_NO_FATAL_FAILURE(RendererDeviceTest::SetUp());
			generator.RestoreDeviceObjects(&platform);
			ASSERT_NE(generator.GetEffect(), nullptr);
			target.reset(platform.CreateTexture("combined cloud volume"));
			target->ensureTexture3DSizeAndFormat(&platform, nx, ny, nz, crossplatform::PixelFormat::RGBA_8_UNORM, true, 1, false);
			record.densityGridSize[0] = nx;
			record.densityGridSize[1] = ny;
			record.densityGridSize[2] = nz;
			record.extentMetres[0] = nx * kCellMetres;
			record.extentMetres[1] = ny * kCellMetres;
			record.extentMetres[2] = nz * kDepthMetres;
			record.cornerMetres[0] = -0.5f * nx * kCellMetres;
			record.cornerMetres[1] = -0.5f * ny * kCellMetres;
			record.cornerMetres[2] = 2000.0f;
			record.extinctions[0] = record.extinctions[2] = 0.002f;
			record.extinctions[1] = record.extinctions[3] = 0.002f / 12.566371f;
			record.lightDirection[2] = 1.0f;
			record.temperatureK = 288.15f;
			record.wrap = record.wrapCopy = true;
			settings.viscosity = 1.0f;
			settings.vorticityConfinement = 0.2f;

			// A blob of cloud around cell (5, 8, 8).
			std::vector<unsigned char> texels(size_t(nx * ny * nz * 4), 0);
			for (int z = 0; z < nz; z++)
				for (int y = 0; y < ny; y++)
					for (int x = 0; x < nx; x++)
					{
						const float r2 = float((x - 5) * (x - 5) + (y - 8) * (y - 8) + (z - 8) * (z - 8));
						// A faint floor of cloud, so that every cell holds some.
						texels[size_t(((z * ny + y) * nx + x) * 4)] = (unsigned char)std::lround(10.0f + 220.0f * std::exp(-r2 / 4.0f));
					}
			device.Begin();
			target->setTexels(context, texels.data(), 0, nx * ny * nz);
			ASSERT_TRUE(device.SubmitAndWait());
		}

		void TearDown() override
		{
			generator.InvalidateDeviceObjects();
			target->InvalidateDeviceObjects();
			RendererDeviceTest::TearDown();
		}

		void Step(float seconds, bool reset, std::map<int, clouds::CloudAffector> affectors = {})
		{
			device.Begin();
			generator.StepDynamics(context, record, target.get(), seconds / 86400.0f, reset, settings, affectors);
			ASSERT_TRUE(device.SubmitAndWait());
			context.frameNumber++;
		}

		std::vector<unsigned char> ReadTarget()
		{
			return device.ReadTexture(target.get());
		}

		std::vector<vec4> Read(BaseGpuCloudGenerator::DynamicsTexture which)
		{
			return test::BytesAs<vec4>(device.ReadTexture(generator.GetDynamicsTexture(which)));
		}

		static size_t At(int x, int y, int z)
		{
			return size_t(((z + N) % N * N + (y + N) % N) * N + (x + N) % N);
		}

		// The divergence the dynamics measure, on the CPU: forward differences of
		// the face velocities, wrapping across x and y, walls below and above.
		static std::vector<float> Divergence(const std::vector<vec4> &v)
		{
			std::vector<float> d(size_t(N * N * N));
			for (int z = 0; z < N; z++)
				for (int y = 0; y < N; y++)
					for (int x = 0; x < N; x++)
					{
						const vec4 &c = v[At(x, y, z)];
						float sum = (v[At(x + 1, y, z)].x - c.x) / kCellMetres + (v[At(x, y + 1, z)].y - c.y) / kCellMetres;
						const float up = z + 1 < N ? v[At(x, y, z + 1)].z : 0.0f, down = z > 0 ? c.z : 0.0f;
						d[At(x, y, z)] = sum + (up - down) / kDepthMetres;
					}
			return d;
		}

		static double Norm(const std::vector<float> &values)
		{
			double s = 0;
			for (float v : values)
				s += double(v) * double(v);
			return std::sqrt(s);
		}

		// Centre of the cloud along x, on the ring of the wrapping layer, in cells.
		static double CloudCentreX(const std::vector<vec4> &properties)
		{
			double sx = 0, cx = 0;
			for (int z = 0; z < N; z++)
				for (int y = 0; y < N; y++)
					for (int x = 0; x < N; x++)
					{
						const double a = 2.0 * 3.141592653589793 * (x + 0.5) / N, m = properties[At(x, y, z)].x;
						sx += m * std::sin(a);
						cx += m * std::cos(a);
					}
			double a = std::atan2(sx, cx);
			if (a < 0)
				a += 2.0 * 3.141592653589793;
			return a / (2.0 * 3.141592653589793) * N - 0.5;
		}

		BaseGpuCloudGenerator generator;
		std::unique_ptr<crossplatform::Texture> target;
		clouds::CloudGeneratorParameters record;
		clouds::CloudDynamicsSettings settings;
	};
}

TEST_P(GpuCloudDynamicsDevice, StillAirWithoutForcesChangesNothing)
{
	const std::vector<unsigned char> uploaded = ReadTarget();
	Step(0.0f, true);
	const std::vector<unsigned char> afterReset = ReadTarget();
	const std::vector<vec4> properties = Read(BaseGpuCloudGenerator::Properties);
	for (size_t i = 0; i < uploaded.size(); i += 4)
		ASSERT_EQ(afterReset[i], uploaded[i]) << "the reset keeps the target's cloud, texel " << i / 4;
	Step(120.0f, false);
	EXPECT_EQ(ReadTarget(), afterReset);
	const std::vector<vec4> after = Read(BaseGpuCloudGenerator::Properties);
	ASSERT_EQ(after.size(), properties.size());
	for (size_t i = 0; i < after.size(); i++)
		ASSERT_EQ(after[i], properties[i]) << "properties of cell " << i;
	for (const vec4 &v : Read(BaseGpuCloudGenerator::VelocityDensityNext))
		ASSERT_EQ(v, vec4(0, 0, 0, 0));
	test::WritePng("gpu-clouds-dynamics-still.png", N, N, [&] {
		std::vector<unsigned char> rgba;
		for (int y = 0; y < N; y++)
			for (int x = 0; x < N; x++)
			{
				const unsigned char *t = &afterReset[At(x, y, 8) * 4];
				rgba.insert(rgba.end(), {t[0], t[1], t[2], 255});
			}
		return rgba;
	}());
}

// Sides that are not whole groups of 8: every pass still reaches the last
// cell, so the reset keeps the whole target and a still step changes nothing.
class GpuCloudDynamicsOddGrid : public GpuCloudDynamicsDevice
{
protected:
	GpuCloudDynamicsOddGrid()
	{
		nx = 12;
		ny = 20;
		nz = 10;
	}
};

TEST_P(GpuCloudDynamicsOddGrid, StillAirReachesEveryCell)
{
	const std::vector<unsigned char> uploaded = ReadTarget();
	Step(0.0f, true);
	const std::vector<unsigned char> afterReset = ReadTarget();
	for (size_t i = 0; i < uploaded.size(); i += 4)
		ASSERT_EQ(afterReset[i], uploaded[i]) << "cell " << i / 4 % size_t(nx) << "," << i / 4 / size_t(nx) % size_t(ny) << "," << i / 4 / size_t(nx * ny);
	Step(120.0f, false);
	EXPECT_EQ(ReadTarget(), afterReset);
}

TEST_P(GpuCloudDynamicsDevice, ProjectionRemovesNineTenthsOfTheDivergence)
{
	Step(0.0f, true);
	std::map<int, clouds::CloudAffector> affectors;
	clouds::CloudAffector push;
	push.type = 1;
	push.position = crossplatform::vec3(0.3f, -0.6f, 4.1f); // km, near the layer's middle
	push.radius = 3.0f;
	push.strength = 0.05f; // m/s^2
	affectors[1] = push;
	Step(60.0f, false, affectors);
	const double before = Norm([&] {
		std::vector<float> d;
		for (const vec4 &v : Read(BaseGpuCloudGenerator::Divergence))
			d.push_back(v.x);
		return d;
	}());
	const double after = Norm(Divergence(Read(BaseGpuCloudGenerator::VelocityDensityNext)));
	std::cout << "divergence before projection " << before << ", after " << after << " (ratio " << after / before << ")" << std::endl;
	EXPECT_GT(before, 0.0);
	EXPECT_LE(after, 0.1 * before);
}

TEST_P(GpuCloudDynamicsDevice, UniformWindCarriesTheBlob)
{
	Step(0.0f, true);
	const double start = CloudCentreX(Read(BaseGpuCloudGenerator::Properties));
	EXPECT_NEAR(start, 5.0, 0.05);
	std::map<int, clouds::CloudAffector> affectors;
	clouds::CloudAffector wind;
	wind.type = 0;
	wind.velocity = crossplatform::vec3(10.0f, 0.0f, 0.0f); // m/s
	wind.radius = 1e6f;
	wind.strength = 1e6f; // the air takes the wind's speed at once
	affectors[1] = wind;
	const float seconds = 250.0f; // 2.5 km: two and a half cells
	Step(seconds, false, affectors);
	const double moved = CloudCentreX(Read(BaseGpuCloudGenerator::Properties)) - start;
	std::cout << "blob moved " << moved << " cells, wind times time " << 10.0f * seconds / kCellMetres << std::endl;
	EXPECT_NEAR(moved, 10.0 * seconds / kCellMetres, 0.5);
}

VANTO_DEVICE_SUITE(GpuCloudDynamicsDevice, test::kDrawing);
VANTO_DEVICE_SUITE(GpuCloudDynamicsOddGrid, test::kDrawing);

// The GPU cloud generator on lavapipe. A wrapping layer without masks or
// erosion: every cell's density is the clouds model's own (the cloud grid's
// GetCellDensity with the same noise table, humidity profile, cloudiness and
// diffusivity). A layer that does not wrap, with masks, Worley erosion from
// the noise volumes and a cloud volume: every cell is the generator's CPU
// twin's. In both the keyframe volume's texels are the twin's transform of
// that density (density, light and sky transmittance) to 8-bit precision.
#include "RendererDeviceFixture.h"

#include "Clouds/CloudNoiseVolumes.h"
#include "Clouds/CloudOpticalDepth.h"
#include "Clouds/GpuCloudDensity.h"
#include "support/BytesAs.h"
#include "support/CloudGeneratorSetUp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>

using namespace vanto;
using crossplatform::int3;
using crossplatform::vec3;

namespace
{
	class GpuCloudGeneratorDevice : public test::RendererDeviceTest
	{
	protected:
		void SetUp() override
		{
			ASSERT_NO_FATAL_FAILURE(RendererDeviceTest::SetUp());
			test::RestoreWithTargets(generator, &platform, targets);

			// The model keeps power-of-two sides and fits the octaves to them.
			grid.SetWrap(true);
			grid.SetGridSize(32, 16, 16);
			grid.SetNoiseResolution(4);
			grid.SetNoiseOctaves(3);
			grid.SetNoisePersistence(0.6f);
			test::SetHumidityProfile(profile, record, 0.4f, 0.25f, 0.6f);
			grid.AddHumidityCallback(&profile);
			SetGrid(grid.GetGridWidth(), grid.GetGridLength(), grid.GetGridHeight());
			ASSERT_EQ(X, 32);
			ASSERT_EQ(Z, 16);
			ASSERT_EQ(grid.GetNoiseOctaves(), 3);
			ASSERT_NE(grid.GetCloudNoise()->GetValues(), nullptr);

			record.lightGridSize[0] = record.lightGridSize[1] = record.lightGridSize[2] = 8;
			record.cloudiness = 0.62f;
			record.diffusivity = 0.7f;
			record.noisePhase = 0.3f;
			test::TakeGridNoise(record, grid);
			record.cornerMetres[0] = -10000.0f;
			record.cornerMetres[1] = -8000.0f;
			record.cornerMetres[2] = 1500.0f;
			record.extentMetres[0] = 20000.0f;
			record.extentMetres[1] = 16000.0f;
			record.extentMetres[2] = 3000.0f;
			const float e = 0.0008f; // per metre
			record.extinctions[0] = record.extinctions[2] = e;
			record.extinctions[1] = record.extinctions[3] = e / 12.566371f;
			record.generationTarget = 1.0f;
			const float l[3] = {0.35f, -0.25f, 0.9f};
			const float n = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
			for (int a = 0; a < 3; a++)
				record.lightDirection[a] = l[a] / n;
		}

		void SetGrid(int x, int y, int z)
		{
			X = x;
			Y = y;
			Z = z;
			record.densityGridSize[0] = X;
			record.densityGridSize[1] = Y;
			record.densityGridSize[2] = Z;
		}

		void TearDown() override
		{
			generator.InvalidateDeviceObjects();
			noiseVolumes.InvalidateDeviceObjects();
			for (auto &t : targets)
				t->InvalidateDeviceObjects();
			RendererDeviceTest::TearDown();
		}

		std::vector<unsigned char> ReadVolume(crossplatform::Texture *t) { return device.ReadTexture(t); }

		// The record's work for the target, submitted and waited for.
		void Generate(int target)
		{
			device.Begin();
			generator.Update(context, target, record);
			ASSERT_TRUE(device.SubmitAndWait());
		}

		std::vector<float> ReadDensity()
		{
			return test::BytesAs<float>(ReadVolume(generator.GetDensityTexture()));
		}

		// The GPU density against an oracle at every cell: 1 % of the density's range.
		void ExpectDensity(const std::vector<float> &gpu, const std::function<float(int, int, int)> &oracle, const char *what)
		{
			ASSERT_EQ(gpu.size(), size_t(X * Y * Z));
			float worst = 0.0f, largest = 0.0f;
			std::string where;
			for (int k = 0; k < Z; k++)
				for (int j = 0; j < Y; j++)
					for (int i = 0; i < X; i++)
					{
						const float cpu = oracle(i, j, k), g = gpu[size_t((k * Y + j) * X + i)];
						largest = std::max(largest, cpu);
						if (std::fabs(g - cpu) > worst || !std::isfinite(g))
						{
							worst = std::isfinite(g) ? std::fabs(g - cpu) : 1e30f;
							std::ostringstream s;
							s << i << "," << j << "," << k << ": gpu " << g << " cpu " << cpu;
							where = s.str();
						}
					}
			EXPECT_GT(largest, 0.5f) << what << ": the case should hold dense cloud";
			EXPECT_LE(worst, 0.01f) << what << ", worst at " << where;
			std::cout << what << ": largest density difference " << worst << std::endl;
		}

		// The keyframe volume of a slot against the twin's transform of a density grid.
		void ExpectVolume(int slot, const std::vector<float> &density, const char *what)
		{
			std::vector<unsigned char> texels = ReadVolume(targets[slot].get());
			ASSERT_EQ(texels.size(), size_t(X * Y * Z * 4));
			const vec3 extentKm(record.extentMetres[0] * 0.001f, record.extentMetres[1] * 0.001f, record.extentMetres[2] * 0.001f);
			const vec3 light(record.lightDirection);
			int worst = 0;
			for (int k = 0; k < Z; k++)
				for (int j = 0; j < Y; j++)
					for (int i = 0; i < X; i++)
					{
						const crossplatform::vec4 cpu = clouds::GpuCloudDensity::TransformTexel(density, int3(X, Y, Z), extentKm, light,
																							   record.extinctions[0] * 1000.0f, record.wrap, i, j, k);
						const unsigned char *g = &texels[size_t(((k * Y + j) * X + i) * 4)];
						const float c[4] = {cpu.x, cpu.y, cpu.z, cpu.w};
						for (int ch = 0; ch < 4; ch++)
							worst = std::max(worst, std::abs(int(g[ch]) - int(std::lround(c[ch] * 255.0f))));
					}
			EXPECT_LE(worst, 1) << what << ": keyframe volume texels, in steps of 1/255";
		}

		// Slice k of the density (grey) beside the same slice's transmittance toward the light.
		void WritePng(const std::string &name, const std::vector<float> &density, int slot, int k)
		{
			std::vector<unsigned char> texels = ReadVolume(targets[slot].get());
			std::vector<unsigned char> rgba;
			for (int j = 0; j < Y; j++)
				for (int i = 0; i < 2 * X; i++)
				{
					const unsigned char v = i < X ? (unsigned char)std::lround(255.0f * std::clamp(density[size_t((k * Y + j) * X + i)], 0.0f, 1.0f))
												  : (unsigned char)std::lround(255.0f * std::exp(-clouds::DecodeOpticalDepth(
																								  texels[size_t(((k * Y + j) * X + (i - X)) * 4 + 1)] / 255.0f)));
					rgba.insert(rgba.end(), {v, v, v, 255});
				}
			test::WritePng(name, 2 * X, Y, rgba);
		}

		int X = 0, Y = 0, Z = 0;
		clouds::BaseGpuCloudGenerator generator;
		clouds::CloudNoiseVolumes noiseVolumes;
		std::unique_ptr<crossplatform::Texture> targets[3];
		clouds::HumidityCloudNode grid;
		clouds::DefaultHumidityCallback profile;
		clouds::CloudGeneratorParameters record;
	};
}

TEST_P(GpuCloudGeneratorDevice, WrappingLayerMatchesTheCloudModel)
{
	record.wrap = record.wrapCopy = true;
	record.stamp = 41;
	ASSERT_NO_FATAL_FAILURE(Generate(0));
	const std::vector<float> gpu = ReadDensity();
	ExpectDensity(gpu, [&](int i, int j, int k) { return grid.GetCellDensity(i, j, k, record.noisePhase, record.cloudiness, 0.0f, record.diffusivity); },
				  "wrapping layer against the cloud grid");
	ExpectVolume(0, gpu, "wrapping layer");
	WritePng("gpu-clouds-wrap.png", gpu, 0, Z / 2);
}

TEST_P(GpuCloudGeneratorDevice, MasksErosionAndVolumesMatchTheTwin)
{
	// The Perlin-Worley volume the erosion reads.
	clouds::CloudNoiseSettings noise;
	noise.worleySize = 16;
	noise.edgeNoiseTextureSize = 16;
	noise.gridNoiseResolution = 2;
	noiseVolumes.RestoreDeviceObjects(&platform);
	device.Begin();
	noiseVolumes.RenderNoiseVolumes(context, noise);
	ASSERT_TRUE(device.SubmitAndWait());
	const std::vector<unsigned char> worley = ReadVolume(noiseVolumes.GetWorleyTexture());
	generator.SetNoiseTexture(noiseVolumes.GetWorleyTexture());

	std::map<int, clouds::Mask> masks;
	masks[2] = {3.0f, 2.0f, 4.0f, 1.0f};
	masks[7] = {-6.0f, -4.0f, 2.5f, 0.6f};
	std::map<int, clouds::CloudVolume> volumes;
	clouds::CloudVolume box;
	box.type = 0;
	// Layer coordinates to the box's own: centred at (0.25, 0.5, 0.5).
	const float transform[16] = {1, 0, 0, -0.25f, 0, 1, 0, -0.5f, 0, 0, 1, -0.5f, 0, 0, 0, 1};
	std::memcpy(box.transform, transform, sizeof(transform));
	box.extents[0] = box.extents[1] = 0.1f;
	box.extents[2] = 0.2f;
	box.value[0] = 0.9f;
	volumes[1] = box;
	// Sides that are not whole groups: threads past the grid do nothing.
	SetGrid(20, 12, 10);
	record.masks = &masks;
	record.cloudVolumes = &volumes;
	record.WorleyNoise = 0.4f;
	record.WorleyScale = 2.0f;
	record.wrap = record.wrapCopy = false;
	record.stamp = 42;
	ASSERT_NO_FATAL_FAILURE(Generate(1));
	const std::vector<float> gpu = ReadDensity();
	clouds::GpuCloudDensity twin(record);
	twin.SetWorleyVolume(worley.data(), noise.worleySize);
	ExpectDensity(gpu, [&](int i, int j, int k) { return twin.CellDensity(i, j, k); }, "masked, eroded layer against the twin");
	EXPECT_GT(twin.MaskRemoval(X / 2 + 3, Y / 2 + 2), 0.9f) << "a mask must take cloud away";
	ExpectVolume(1, gpu, "masked, eroded layer");
	WritePng("gpu-clouds-masked.png", gpu, 1, Z / 2);
}

TEST_P(GpuCloudGeneratorDevice, TheLightChannelIsTheCloudModelsTransmittanceTowardTheLight)
{
	// The model's layer is square: width by width, cells of its own grid.
	const float width = 16000.0f, height = 3000.0f, base = 1500.0f;
	record.cornerMetres[0] = record.cornerMetres[1] = -width / 2.0f;
	record.cornerMetres[2] = base;
	record.extentMetres[0] = record.extentMetres[1] = width;
	record.extentMetres[2] = height;
	record.wrap = record.wrapCopy = true;
	record.stamp = 43;
	ASSERT_NO_FATAL_FAILURE(Generate(2));
	const std::vector<unsigned char> texels = ReadVolume(targets[2].get());
	ASSERT_EQ(texels.size(), size_t(X * Y * Z * 4));
	// The model: exp(-extinction per metre x the density integral in metres),
	// from each cell's centre toward the light (CloudKeyframer::GetTransmittance).
	const math::Vector3 light(record.lightDirection[0], record.lightDirection[1], record.lightDirection[2]);
	double sum = 0.0, cells = 0.0, ratioSum = 0.0, ratioCount = 0.0;
	float darkest = 1.0f;
	for (int k = 1; k < Z - 1; k++)
		for (int j = 0; j < Y; j++)
			for (int i = 0; i < X; i++)
			{
				const math::Vector3 centre(-width / 2.0f + (i + 0.5f) * width / float(X), -width / 2.0f + (j + 0.5f) * width / float(Y),
										   base + (k + 0.5f) * height / float(Z));
				const float depth = grid.GetOpticalDepthToLight(base, width, height, centre, light, record.noisePhase, record.cloudiness, 0.0f,
																 record.diffusivity);
				const float model = std::exp(-record.extinctions[0] * depth);
				const float gpu = std::exp(-clouds::DecodeOpticalDepth(texels[size_t(((k * Y + j) * X + i) * 4 + 1)] / 255.0f));
				sum += std::fabs(gpu - model);
				cells += 1.0;
				if (gpu > 0.05f && model > 0.05f && model < 0.95f)
				{
					ratioSum += std::log(gpu) / std::log(model);
					ratioCount += 1.0;
				}
				darkest = std::min(darkest, model);
			}
	EXPECT_LT(darkest, 0.5f) << "the case should shade some cells deeply";
	// The two march the path differently (the model in eight long steps from
	// the point, a left sum that runs past the cell's own half; the generator
	// a texel at a time from the centre): they agree on the transmittance on
	// average, and on the optical depth to within the model's step, where an
	// extinction taken per km on one side would put them a thousand times apart.
	EXPECT_LE(sum / cells, 0.04) << "mean difference of the transmittance toward the light";
	const double ratio = ratioSum / ratioCount;
	EXPECT_GT(ratio, 0.6) << "optical depth of the generator over the model's";
	EXPECT_LT(ratio, 1.25) << "optical depth of the generator over the model's";
	std::cout << "light channel against the model: mean difference " << sum / cells << ", optical depth ratio " << ratioSum / ratioCount << std::endl;
}

VANTO_DEVICE_SUITE(GpuCloudGeneratorDevice, test::kDrawing);

// The GPU cloud generator on the headless device (lavapipe here): one whole
// keyframe volume (density and transform phases, as one ring slot's record
// at completion 1) and one cloud-dynamics step, each at the cloud keyframer's
// default grid of 128 x 128 x 16 beside a grid of a quarter of the cells
// (64 x 64 x 16), in one run. Times include recording, submitting and
// waiting for the queue.
#include "Platform/CrossPlatform/DeviceContext.h"
#include "Platform/Vulkan/RenderPlatform.h"
#include "SideBySide.h"
#include "support/CloudGeneratorSetUp.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

using namespace vanto;

namespace
{
	struct CloudRig : test::HeadlessPlatform
	{
		CloudRig(int width, int height)
		{
			if (!device.IsValid())
				return;
			test::RestoreWithTargets(generator, &platform, targets);
			combined.reset(platform.CreateTexture("combined volume"));
			combined->ensureTexture3DSizeAndFormat(&platform, width, width, height, crossplatform::PixelFormat::RGBA_8_UNORM, true, 1, false);

			// The keyframer's defaults: wrapping, noise of 8 with 3 octaves and persistence 0.55.
			grid.SetWrap(true);
			grid.SetGridSize(width, width, height);
			grid.SetNoiseResolution(8);
			grid.SetNoiseOctaves(3);
			grid.SetNoisePersistence(0.55f);
			grid.AddHumidityCallback(&profile);
			record.densityGridSize[0] = record.densityGridSize[1] = width;
			record.densityGridSize[2] = height;
			record.lightGridSize[0] = record.lightGridSize[1] = record.lightGridSize[2] = 32;
			record.cloudiness = 0.6f;
			test::SetHumidityProfile(profile, record, 0.46f, 0.2f, 0.7f);
			record.diffusivity = 0.5f;
			record.noisePhase = 0.25f;
			test::TakeGridNoise(record, grid);
			record.extentMetres[0] = record.extentMetres[1] = 40000.0f;
			record.extentMetres[2] = 4000.0f;
			record.cornerMetres[0] = record.cornerMetres[1] = -20000.0f;
			record.cornerMetres[2] = 2000.0f;
			record.extinctions[0] = record.extinctions[2] = 0.003f;
			record.lightDirection[0] = 0.6f;
			record.lightDirection[2] = 0.8f;
			record.temperatureK = 288.15f;
			record.wrap = record.wrapCopy = true;
			record.generationTarget = 1.0f;
		}
		~CloudRig()
		{
			generator.InvalidateDeviceObjects();
			for (auto &t : targets)
				if (t)
					t->InvalidateDeviceObjects();
			if (combined)
				combined->InvalidateDeviceObjects();
		}

		template <class Work>
		double Seconds(Work work)
		{
			const auto start = std::chrono::steady_clock::now();
			device.Begin();
			work();
			device.SubmitAndWait();
			context.frameNumber++;
			return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
		}

		// A whole keyframe volume for a new record.
		double KeyframeVolume()
		{
			record.stamp++;
			return Seconds([&] { generator.Update(context, 0, record); });
		}

		double DynamicsStep(bool reset)
		{
			std::map<int, clouds::CloudAffector> affectors;
			affectors[1].type = 0;
			affectors[1].velocity = crossplatform::vec3(8.0f, 2.0f, 0.0f);
			affectors[1].radius = 1e6f;
			affectors[1].strength = 0.01f;
			clouds::CloudDynamicsSettings settings;
			settings.vorticityConfinement = 0.3f;
			settings.viscosity = 1.0f;
			return Seconds([&] { generator.StepDynamics(context, record, combined.get(), 1.0f / 86400.0f, reset, settings, affectors); });
		}

		clouds::BaseGpuCloudGenerator generator;
		std::unique_ptr<crossplatform::Texture> targets[3], combined;
		clouds::HumidityCloudNode grid;
		clouds::DefaultHumidityCallback profile;
		clouds::CloudGeneratorParameters record;
	};

	void BM_GpuKeyframeVolume(benchmark::State &state)
	{
		CloudRig rig(int(state.range(0)), int(state.range(1)));
		if (test::SkipWithoutDevice(state, rig))
			return;
		rig.KeyframeVolume(); // first use: pipelines and the noise upload
		for (auto _ : state)
			state.SetIterationTime(rig.KeyframeVolume());
		state.counters["cells"] = double(state.range(0) * state.range(0) * state.range(1));
	}
	BENCHMARK(BM_GpuKeyframeVolume)->Args({128, 16})->Args({64, 16})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);

	void BM_GpuDynamicsStep(benchmark::State &state)
	{
		CloudRig rig(int(state.range(0)), int(state.range(1)));
		if (test::SkipWithoutDevice(state, rig))
			return;
		rig.KeyframeVolume();
		rig.DynamicsStep(true); // the reset step, and first use of the pipelines
		for (auto _ : state)
			state.SetIterationTime(rig.DynamicsStep(false));
		state.counters["cells"] = double(state.range(0) * state.range(0) * state.range(1));
	}
	BENCHMARK(BM_GpuDynamicsStep)->Args({128, 16})->Args({64, 16})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);
}

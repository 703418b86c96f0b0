// One full ring slot of sky tables (loss, inscatter, skylight and the
// slot's light-table slice) at the keyframer's default table size of 64
// distances x 128 elevations x 4 altitudes: the GPU generator on the headless
// device (lavapipe here) beside the CPU generator, in the same run. The
// GPU figure includes recording, submitting and waiting for the queue.
#include "Platform/Vulkan/RenderPlatform.h"
#include "Platform/CrossPlatform/DeviceContext.h"
#include "Platform/CrossPlatform/Texture.h"
#include "Sky/AtmosphericFormulas.h"
#include "Sky/CpuSkyGenerator.h"
#include "Sky/GpuSkyGenerator.h"
#include "Sky/SkyKeyframer.h"
#include "tools/HeadlessHost/HeadlessDevice.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

using namespace vanto;

namespace
{
	constexpr int kAltitudes = 4, kElevations = 128, kDistances = 64;

	// A keyframer at the default size and a hazy afternoon keyframe's parameters.
	struct SlotInputs
	{
		SlotInputs()
		{
			keyframer.SetNumAltitudes(kAltitudes);
			wavelengths = keyframer.GetColourWavelengthsNm();
			sky::SkyKeyframe keyframe;
			keyframe.SunAzimuth = 0.5f;
			keyframe.SunElevation = 0.4f;
			keyframe.MoonAzimuth = 2.5f;
			keyframe.MoonElevation = 0.3f;
			keyframe.Haze = 2.0f;
			keyframe.Mie = sky::MieCoefficientsFromHaze(wavelengths, keyframe.Haze);
			keyframer.FillGeneratorParameters(parameters, tables, infrared, keyframe, 1.0f);
			parameters.shadowAltitudeKm = 0.0f;
		}
		sky::SkyKeyframer keyframer{nullptr, nullptr, kElevations, kDistances, 300.0f};
		sky::float4 wavelengths;
		sky::SkyGeneratorParameters parameters;
		sky::AtmosphereTables tables;
		sky::InfraredParameters infrared;
	};

	double CpuSlotSeconds(SlotInputs &in, sky::CpuSkyGenerator &cpu, int checksum)
	{
		in.parameters.keyframeChecksum = checksum;
		const auto start = std::chrono::steady_clock::now();
		cpu.MakeSkyTables(nullptr, in.wavelengths, 0, &in.keyframer.GetAtmosphere(), in.parameters, in.tables, in.infrared);
		return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	}

	// The device, platform and ring textures for the GPU generator.
	struct GpuRig
	{
		GpuRig()
		{
			if (!device.IsValid())
				return;
			platform.SetShaderBinaryPath(VANTO_SHADER_BINARY_DIR);
			platform.PushTexturePath(VANTO_DATA_DIR "/Textures");
			platform.RestoreDeviceObjects(device.GetDeviceRecord());
			context.platform_context = device.GetCommandBufferPointer();
			context.renderPlatform = &platform;
			for (int s = 0; s < 3; s++)
			{
				loss[s].reset(platform.CreateTexture("loss"));
				insc[s].reset(platform.CreateTexture("insc"));
				skyl[s].reset(platform.CreateTexture("skyl"));
			}
			lightTable.reset(platform.CreateTexture("light table"));
			crossplatform::Texture *l[3] = {loss[0].get(), loss[1].get(), loss[2].get()};
			crossplatform::Texture *i[3] = {insc[0].get(), insc[1].get(), insc[2].get()};
			crossplatform::Texture *k[3] = {skyl[0].get(), skyl[1].get(), skyl[2].get()};
			generator.RestoreDeviceObjects(&platform);
			generator.SetTargetTables(l, i, k, lightTable.get());
		}
		~GpuRig()
		{
			generator.InvalidateDeviceObjects();
			for (auto *set : {&loss, &insc, &skyl})
				for (auto &t : *set)
					if (t)
						t->InvalidateDeviceObjects();
			if (lightTable)
				lightTable->InvalidateDeviceObjects();
			if (device.IsValid())
				platform.InvalidateDeviceObjects();
		}

		double SlotSeconds(SlotInputs &in, int checksum)
		{
			in.parameters.keyframeChecksum = checksum;
			context.frameNumber++;
			const auto start = std::chrono::steady_clock::now();
			device.Begin();
			generator.MakeSkyTables(&context, in.wavelengths, 0, &in.keyframer.GetAtmosphere(), in.parameters, in.tables, in.infrared);
			device.SubmitAndWait();
			return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
		}

		vulkan::HeadlessDevice device{false};
		vulkan::RenderPlatform platform;
		crossplatform::DeviceContext context;
		sky::GpuSkyGenerator generator;
		std::unique_ptr<crossplatform::Texture> loss[3], insc[3], skyl[3], lightTable;
	};

	void BM_CpuSkySlot(benchmark::State &state)
	{
		SlotInputs in;
		sky::CpuSkyGenerator cpu(nullptr);
		int checksum = 1;
		for (auto _ : state)
			state.SetIterationTime(CpuSlotSeconds(in, cpu, checksum++));
	}
	BENCHMARK(BM_CpuSkySlot)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);

	void BM_GpuSkySlot(benchmark::State &state)
	{
		SlotInputs in;
		GpuRig rig;
		if (!rig.device.IsValid())
		{
			state.SkipWithError("no Vulkan device");
			return;
		}
		int checksum = 1;
		rig.SlotSeconds(in, checksum++); // first use: pipelines and uploads
		for (auto _ : state)
			state.SetIterationTime(rig.SlotSeconds(in, checksum++));
	}
	BENCHMARK(BM_GpuSkySlot)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);

	// Both in turn, so that one run gives their ratio on the same machine state.
	void BM_CpuOverGpuSkySlot(benchmark::State &state)
	{
		SlotInputs in;
		GpuRig rig;
		if (!rig.device.IsValid())
		{
			state.SkipWithError("no Vulkan device");
			return;
		}
		sky::CpuSkyGenerator cpu(nullptr);
		int checksum = 1;
		rig.SlotSeconds(in, checksum++);
		double cpuSeconds = 0.0, gpuSeconds = 0.0;
		for (auto _ : state)
		{
			cpuSeconds += CpuSlotSeconds(in, cpu, checksum);
			const double gpu = rig.SlotSeconds(in, checksum++);
			gpuSeconds += gpu;
			state.SetIterationTime(gpu);
		}
		state.counters["cpu_ms"] = 1000.0 * cpuSeconds / double(state.iterations());
		state.counters["gpu_ms"] = 1000.0 * gpuSeconds / double(state.iterations());
		state.counters["cpu_over_gpu"] = gpuSeconds > 0.0 ? cpuSeconds / gpuSeconds : 0.0;
	}
	BENCHMARK(BM_CpuOverGpuSkySlot)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);
}

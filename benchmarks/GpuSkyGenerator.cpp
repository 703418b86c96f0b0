// One full ring slot of sky tables (loss, inscatter, skylight and the
// slot's light-table slice) at the keyframer's default table size of 64
// distances x 128 elevations x 4 altitudes: the GPU generator on the headless
// device (lavapipe here) beside the CPU generator, in the same run. The
// GPU figure includes recording, submitting and waiting for the queue; both
// include the table of light scattered more than once, which each new
// keyframe's haze needs.
#include "Platform/Vulkan/RenderPlatform.h"
#include "Platform/CrossPlatform/DeviceContext.h"
#include "Sky/CpuSkyGenerator.h"
#include "support/GpuSkySetUp.h"
#include "SideBySide.h"

#include <benchmark/benchmark.h>

#include <chrono>

using namespace vanto;

namespace
{
	constexpr int kAltitudes = 4, kElevations = 128, kDistances = 64;

	// A hazy afternoon: the sun and the moon up.
	struct SlotInputs
	{
		SlotInputs() : parameters(in.Parameters({"afternoon", 22.918312f, 17.188734f, 2.0f}, 1, 0.0f)) {}

		// A new keyframe, its haze a little different, as the next
		// subdivision's would be: both generators make the table of light
		// scattered more than once again.
		void Restart(int checksum)
		{
			parameters.keyframeChecksum = checksum;
			parameters.hazeStruct.haze = 2.0f * (1.0f + 1e-4f * float(checksum));
		}

		test::GpuSkyInputs in{kAltitudes, kElevations, kDistances};
		sky::SkyGeneratorParameters parameters;
	};

	double CpuSlotSeconds(SlotInputs &s, sky::CpuSkyGenerator &cpu, int checksum)
	{
		s.Restart(checksum);
		const auto start = std::chrono::steady_clock::now();
		cpu.MakeSkyTables(nullptr, s.in.wavelengths, 0, &s.in.Atmosphere(), s.parameters, s.in.tables, s.in.infrared);
		return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	}

	// The device, platform and ring textures for the GPU generator.
	struct GpuRig : test::HeadlessPlatform
	{
		GpuRig() : HeadlessPlatform(false, VANTO_DATA_DIR "/Textures")
		{
			if (!device.IsValid())
				return;
			targets.Restore(platform, generator);
		}
		~GpuRig()
		{
			targets.Release(generator);
		}

		double SlotSeconds(SlotInputs &s, int checksum)
		{
			s.Restart(checksum);
			context.frameNumber++;
			const auto start = std::chrono::steady_clock::now();
			device.Begin();
			generator.MakeSkyTables(&context, s.in.wavelengths, 0, &s.in.Atmosphere(), s.parameters, s.in.tables, s.in.infrared);
			device.SubmitAndWait();
			return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
		}

		sky::GpuSkyGenerator generator;
		test::GpuSkyTargets targets;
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
		if (test::SkipWithoutDevice(state, rig))
			return;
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
		if (test::SkipWithoutDevice(state, rig))
			return;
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
		test::ReportSideBySide(state, "gpu_ms", gpuSeconds, "cpu_ms", cpuSeconds, "cpu_over_gpu", 1000.0);
	}
	BENCHMARK(BM_CpuOverGpuSkySlot)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);
}

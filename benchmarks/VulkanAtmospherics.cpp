// The atmospherics renderer's frame on the headless device (lavapipe here):
// one view's scattering volume at the default grids (128 x 64 x 32, god rays
// 64 x 32 x 32) with god rays under a cloud layer, updated whole every frame
// (amortization 1) beside its amortized steady state (nothing moves, so each
// frame updates one cell of the amortization grid), in the same run. Each
// figure includes recording, submitting and waiting.
#include "Clouds/CloudShadowStruct.h"
#include "Platform/CrossPlatform/DeviceContext.h"
#include "Platform/CrossPlatform/Texture.h"
#include "Platform/Vulkan/RenderPlatform.h"
#include "Sky/AtmosphericsRenderer.h"
#include "Sky/BaseSkyRenderer.h"
#include "Sky/SkyKeyframer.h"
#include "SideBySide.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

using namespace vanto;

namespace
{
	constexpr int kView = 1;

	struct Rig : test::HeadlessPlatform
	{
		Rig()
		{
			if (!device.IsValid())
				return;
			context.viewStruct.view_id = kView;
			context.viewStruct.cam_pos = crossplatform::vec3(0.0f, 0.0f, 1000.0f);
			keyframer.SetNumAltitudes(4);
			keyframer.SetTime(0.3f);
			keyframer.Update();
			keyframer.FinishTables();
			keyframer.Update();
			sky.RestoreDeviceObjects(&platform);
			atmospherics.RestoreDeviceObjects(&platform);
			atmospherics.SetSkyKeyframer(&keyframer);
			atmospherics.SetMaxDistanceKm(keyframer.GetMaxDistanceKm());

			// A cloud layer 50 km across, 2 to 4 km up, a volume of random cloud and its shadow.
			cloudVolume.reset(platform.CreateTexture("bench cloud volume"));
			cloudShadow.reset(platform.CreateTexture("bench cloud shadow"));
			cloudVolume->ensureTexture3DSizeAndFormat(&platform, 64, 64, 16, crossplatform::PixelFormat::RGBA_8_UNORM, true, 1, false);
			cloudShadow->ensureTexture2DSizeAndFormat(&platform, 128, 128, crossplatform::PixelFormat::RGBA_32_FLOAT, true);
			std::vector<uint8_t> volume(size_t(64 * 64 * 16) * 4);
			for (size_t i = 0; i < volume.size(); i++)
				volume[i] = uint8_t((i * 2654435761u) >> 24);
			std::vector<sky::float4> shadow(size_t(128 * 128));
			for (size_t i = 0; i < shadow.size(); i++)
				shadow[i] = sky::float4(float((i * 2654435761u) >> 24) / 255.0f, 1.0f, 0.0f, 1.0f);
			device.Begin();
			cloudVolume->setTexels(context, volume.data(), 0, 64 * 64 * 16);
			cloudShadow->setTexels(context, shadow.data(), 0, int(shadow.size()));
			sky.PreRenderUpdate(context);
			sky.Render2DFades(context, 128, 64);
			device.SubmitAndWait();
			clouds::CloudShadowStruct record;
			record.cloudTexture = cloudVolume.get();
			record.cloudShadowTexture = cloudShadow.get();
			record.baseKm = 2.0f;
			record.topKm = 4.0f;
			record.shadowRangeMetres = 30000.0f;
			record.shadowMatrix.m[0] = record.shadowMatrix.m[5] = 1.0f / 50000.0f;
			record.shadowMatrix.m[10] = 1.0f / 2000.0f;
			record.shadowMatrix.m[12] = record.shadowMatrix.m[13] = 0.5f;
			record.shadowMatrix.m[14] = -1.0f;
			record.shadowMatrix.m[15] = 1.0f;
			atmospherics.SetCloudShadow(record);
		}
		~Rig()
		{
			atmospherics.InvalidateDeviceObjects();
			sky.InvalidateDeviceObjects();
			for (auto *t : {&cloudVolume, &cloudShadow})
				if (*t)
					(*t)->InvalidateDeviceObjects();
		}

		double FrameSeconds()
		{
			context.frameNumber++;
			const auto start = std::chrono::steady_clock::now();
			device.Begin();
			atmospherics.PurgeUnusedScatteringVolumes(context);
			atmospherics.Render(context, false, sky.GetFadeTextures(kView), nullptr, nullptr, true);
			device.SubmitAndWait();
			return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
		}

		sky::SkyKeyframer keyframer{nullptr, nullptr, 16, 32, 300.0f};
		sky::BaseSkyRenderer sky{&keyframer, nullptr};
		sky::AtmosphericsRenderer atmospherics{nullptr};
		std::unique_ptr<crossplatform::Texture> cloudVolume, cloudShadow;
	};

	// A whole update every frame beside the amortized steady state.
	void BM_AtmosphericsAmortizedOverWhole(benchmark::State &state)
	{
		Rig rig;
		if (test::SkipWithoutDevice(state, rig))
			return;
		rig.FrameSeconds(); // makes the volume and leaves it valid
		sky::ScatteringVolume *volume = rig.atmospherics.GetScatteringVolume(kView);
		double whole = 0.0, amortized = 0.0;
		int amortizedFrames = 0;
		for (auto _ : state)
		{
			volume->amortize = false;
			const double a = rig.FrameSeconds();
			whole += a;
			// The steady state: a full round of the amortization grid's cells.
			volume->amortize = true;
			rig.FrameSeconds();
			const int cells = volume->amortization.GetPatternLength();
			for (int i = 0; i < cells; i++)
			{
				amortized += rig.FrameSeconds();
				amortizedFrames++;
			}
			state.SetIterationTime(a);
		}
		const double n = double(state.iterations());
		const double perAmortizedFrame = amortizedFrames > 0 ? amortized / amortizedFrames : 0.0;
		state.counters["whole_ms"] = 1000.0 * whole / n;
		state.counters["amortized_ms"] = 1000.0 * perAmortizedFrame;
		state.counters["amortization"] = double(volume->amortization.GetAmortization());
		state.counters["whole_over_amortized"] = perAmortizedFrame > 0.0 ? (whole / n) / perAmortizedFrame : 0.0;
	}
	BENCHMARK(BM_AtmosphericsAmortizedOverWhole)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);
}

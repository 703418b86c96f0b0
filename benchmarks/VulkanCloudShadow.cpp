// The cloud renderer's once-a-frame GPU work on the headless device
// (lavapipe here): the cloud shadow and rain map of the default 128 x 128 x 16
// layer, at the default shadow size (16) and at 128 texels a side, in the
// same run; and the combined-volume mix, which runs only when the keyframe
// volumes change. Each figure includes recording, submitting and waiting.
#include "Clouds/BaseCloudRenderer.h"
#include "Clouds/CloudKeyframer.h"
#include "Platform/CrossPlatform/DeviceContext.h"
#include "Platform/CrossPlatform/Texture.h"
#include "Platform/Vulkan/RenderPlatform.h"
#include "support/FixedSkyInterface.h"
#include "SideBySide.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

using namespace vanto;

namespace
{
	test::FixedSkyInterface SunAt40Degrees()
	{
		test::FixedSkyInterface sky;
		sky.sun = sky.moon = crossplatform::vec3(0.41f, 0.46f, 0.77f);
		sky.tableScaleOffset = crossplatform::vec2(1.0f, 0.0f);
		return sky;
	}

	// Its keyframe volumes are uploaded, not generated.
	class UploadedVolumesRenderer : public clouds::BaseCloudRenderer
	{
	public:
		using BaseCloudRenderer::BaseCloudRenderer;
		clouds::KeyframeVolumeGenerator *CreateGpuCloudGenerator(base::MemoryInterface *) override { return nullptr; }
	};

	struct Rig : test::HeadlessPlatform
	{
		Rig()
		{
			if (!device.IsValid())
				return;
			renderer.SetSkyInterface(&sky);
			renderer.RestoreDeviceObjects(&platform);
			keyframer.GetInterpolatedKeyframe()->precipitation = 0.5f;
			unsigned w, l, h;
			keyframer.GetGridSize(w, l, h);
			std::vector<uint8_t> texels(size_t(w) * l * h * 4);
			std::mt19937 random(3);
			for (uint8_t &t : texels)
				t = uint8_t(random() & 0x3f);
			device.Begin();
			for (int i = 0; i < 3; i++)
			{
				crossplatform::Texture *t = renderer.GetRingTexture(i);
				t->ensureTexture3DSizeAndFormat(&platform, int(w), int(l), int(h), crossplatform::PixelFormat::RGBA_8_UNORM, true, 1, false);
				t->setTexels(context, texels.data(), 0, int(w * l * h));
			}
			renderer.PreRenderUpdate(context, 1.0f);
			renderer.RenderCloudShadow(context);
			device.SubmitAndWait();
		}
		~Rig()
		{
			renderer.InvalidateDeviceObjects();
		}

		// One frame; with remix the keyframer's change stamp moves, so the
		// combined volume is mixed again.
		double FrameSeconds(bool remix)
		{
			if (remix)
				keyframer.GetInterpolatedKeyframe()->time += 0.001f;
			context.frameNumber++;
			const auto start = std::chrono::steady_clock::now();
			device.Begin();
			renderer.PreRenderUpdate(context, float(context.frameNumber));
			renderer.RenderCloudShadow(context);
			device.SubmitAndWait();
			return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
		}

		// The sun at 40 degrees from the zenith; nothing else is asked.
		test::FixedSkyInterface sky = SunAt40Degrees();
		clouds::CloudKeyframer keyframer{nullptr, false};
		UploadedVolumesRenderer renderer{&keyframer, nullptr};
	};

	// The shadow and rain map at shadow size 16 and 128 in turn; the mix does not run.
	void BM_CloudShadowSmallOverLarge(benchmark::State &state)
	{
		Rig rig;
		if (test::SkipWithoutDevice(state, rig))
			return;
		double seconds[2] = {0.0, 0.0};
		const int sizes[2] = {16, 128};
		for (int s : sizes)
		{
			rig.keyframer.SetShadowTextureSize(s);
			rig.FrameSeconds(false); // sizes the texture
		}
		for (auto _ : state)
		{
			double last = 0.0;
			for (int i = 0; i < 2; i++)
			{
				rig.keyframer.SetShadowTextureSize(sizes[i]);
				rig.FrameSeconds(false); // the rain map's frame after a size change
				last = rig.FrameSeconds(false);
				seconds[i] += last;
			}
			state.SetIterationTime(last);
		}
		test::ReportSideBySide(state, "shadow16_ms", seconds[0], "shadow128_ms", seconds[1], "large_over_small", 1000.0);
	}
	BENCHMARK(BM_CloudShadowSmallOverLarge)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

	// A frame with the mix beside one without, at the default shadow size.
	void BM_CloudFrameWithMixOverWithout(benchmark::State &state)
	{
		Rig rig;
		if (test::SkipWithoutDevice(state, rig))
			return;
		double with = 0.0, without = 0.0;
		const auto withMix = [&] {
			const double seconds = rig.FrameSeconds(true);
			rig.FrameSeconds(false); // the second mix of the change
			return seconds;
		};
		test::MeasureInTurn(state, withMix, [&] { return rig.FrameSeconds(false); }, with, without);
		test::ReportSideBySide(state, "without_mix_ms", without, "with_mix_ms", with, "with_over_without", 1000.0);
	}
	BENCHMARK(BM_CloudFrameWithMixOverWithout)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);
}

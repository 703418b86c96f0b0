// The cloud raytrace of one view on the headless device (lavapipe here): 128
// texels a cube face, all six faces in view, the default slices, a layer of
// lumpy cloud. The GPU time of the renderer's Render scope (main and edge
// passes) comes from the GPU profiler's timestamp queries, smoothed over the
// frames of a run, at amortization 1 and at amortization 4 in the same run.
#include "Clouds/BaseCloudRenderer.h"
#include "Clouds/CloudKeyframer.h"
#include "Clouds/GridSizeInterface.h"
#include "Clouds/TwoResFramebuffer.h"
#include "Platform/CrossPlatform/DeviceContext.h"
#include "Platform/CrossPlatform/GpuProfiler.h"
#include "Platform/CrossPlatform/Texture.h"
#include "Platform/Vulkan/RenderPlatform.h"
#include "Sky/BaseSkyRenderer.h"
#include "support/CloudViewSetUp.h"
#include "support/FixedSkyInterface.h"
#include "SideBySide.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace vanto;
using crossplatform::PixelFormat;

namespace
{
	constexpr int kFace = 128;

	struct Rig : test::HeadlessPlatform
	{
		Rig()
		{
			if (!device.IsValid())
				return;
			context.viewStruct.cam_pos = crossplatform::vec3(0.0f, 0.0f, 1000.0f);
			sky.sun = crossplatform::vec3(0.41f, 0.46f, 0.77f);
			keyframer.GetCloudGridSizeInterface()->SetGridSize(64, 64, 16);
			clouds::CloudKeyframe &kf = *keyframer.GetInterpolatedKeyframe();
			kf.cloudWidth = 30.0f;
			kf.cloudHeight = 3.0f;
			kf.cloudBase = 1.5f;
			renderer.SetSkyInterface(&sky);
			renderer.RestoreDeviceObjects(&platform);
			crossplatform::SetGpuProfilingInterface(&context, platform.GetGpuProfiler());
			platform.GetGpuProfiler()->SetMaxLevel(4);

			view.Restore(&platform, kFace);
			view.SetLight(crossplatform::vec3(20.0f, 20.0f, 20.0f), crossplatform::vec3(2.0f, 2.0f, 2.0f));
			view.SetFades(crossplatform::vec3(1.0f, 1.0f, 1.0f), crossplatform::vec3(), crossplatform::vec3());
			renderer.SetLightTableTexture(view.lightTable);
			unsigned w, l, h;
			keyframer.GetGridSize(w, l, h);
			std::vector<uint8_t> texels(size_t(w) * l * h * 4);
			for (unsigned z = 0; z < h; z++)
				for (unsigned y = 0; y < l; y++)
					for (unsigned x = 0; x < w; x++)
					{
						uint8_t *t = &texels[4 * ((size_t(z) * l + y) * w + x)];
						const float lumps = std::sin(0.4f * float(x)) * std::cos(0.5f * float(y)) + std::sin(0.9f * float(z));
						t[0] = uint8_t(std::fmax(0.0f, 120.0f * lumps));
						t[1] = uint8_t(255 - 12 * z);
						t[2] = uint8_t(80 + 10 * z);
						t[3] = 255;
					}
			device.Begin();
			for (int i = 0; i < 3; i++)
			{
				crossplatform::Texture *t = renderer.GetRingTexture(i);
				t->ensureTexture3DSizeAndFormat(&platform, int(w), int(l), int(h), PixelFormat::RGBA_8_UNORM, true, 1, false);
				t->setTexels(context, texels.data(), 0, int(w * l * h));
			}
			view.Upload(context);
			renderer.PreRenderUpdate(context, 1.0f);
			device.SubmitAndWait();
		}
		~Rig()
		{
			renderer.InvalidateDeviceObjects();
			view.Invalidate();
			crossplatform::ReleaseGpuProfilers();
		}

		// The smoothed GPU milliseconds of the raytrace after enough frames at the factor.
		double RaytraceMilliseconds(int factor, int frames)
		{
			view.framebuffer.SetAmortization(factor);
			crossplatform::GpuProfiler *profiler = platform.GetGpuProfiler();
			for (int i = 0; i < frames; i++)
			{
				context.frameNumber++;
				device.Begin();
				profiler->StartFrame(context);
				renderer.PreRenderUpdate(context, float(context.frameNumber));
				renderer.Render(context, 1.0f, 0, 2, nullptr, nullptr, true, nullptr, &view.framebuffer.GetAmortizationStruct(), &view.framebuffer, &view.fades);
				device.SubmitAndWait();
				// The timestamps of this frame are on the host now; the back end
				// hands out only those of frames no longer in flight, so the
				// frame count moves past them first.
				context.frameNumber += vulkan::RenderPlatform::kFramesInFlight;
				profiler->EndFrame(context);
				view.framebuffer.CompleteFrame(int(context.frameNumber));
			}
			for (int i = 0; profiler->GetChild(nullptr, i); i++)
			{
				base::ProfileData *node = profiler->GetChild(nullptr, i);
				if (node->name == "BaseCloudRenderer::Render")
					return node->time;
			}
			return 0.0;
		}

		test::FixedSkyInterface sky;
		clouds::CloudKeyframer keyframer{nullptr, false};
		test::UploadedVolumesRenderer renderer{&keyframer, nullptr};
		test::CloudViewTargets view;
	};

	// Amortization 4 beside amortization 1: the GPU time of each and their ratio.
	void BM_CloudRaytraceAmortization4Over1(benchmark::State &state)
	{
		Rig rig;
		if (test::SkipWithoutDevice(state, rig))
			return;
		double one = 0.0, four = 0.0;
		test::MeasureInTurn(
			state, [&] { return rig.RaytraceMilliseconds(1, 12); }, [&] { return rig.RaytraceMilliseconds(4, 12); }, one, four, 0.001);
		test::ReportSideBySide(state, "amortization1_gpu_ms", one, "amortization4_gpu_ms", four, "four_over_one");
	}
	BENCHMARK(BM_CloudRaytraceAmortization4Over1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
}

// The atmospherics renderer's frame on the headless device (lavapipe here):
// one view's scattering volume at the default grids (128 x 64 x 32, god rays
// 64 x 32 x 32) with god rays under a cloud layer, updated whole every frame
// (amortization 1) beside its amortized steady state (nothing moves, so each
// frame updates one cell of the amortization grid), in the same run. Each
// figure includes recording, submitting and waiting.
//
// Then the same volume in the weather renderer's frame of one 320 x 180 view
// (the composite alone, clouds hidden): the GPU time of the atmospherics pass
// and of the composite from the GPU profiler's timestamp queries, with the
// volume (the composite reads its air and god rays) beside without it (the
// atmospherics renderer off, the composite reads the sky's fades).
#include "Clouds/CloudKeyframer.h"
#include "Sky/CloudShadowStruct.h"
#include "Clouds/Environment.h"
#include "Platform/CrossPlatform/DeviceContext.h"
#include "Platform/CrossPlatform/GpuProfiler.h"
#include "Platform/CrossPlatform/ProjectionMatrices.h"
#include "Platform/CrossPlatform/ViewMatrices.h"
#include "Platform/CrossPlatform/Texture.h"
#include "Platform/Vulkan/Framebuffer.h"
#include "Platform/Vulkan/RenderPlatform.h"
#include "Sky/AtmosphericsRenderer.h"
#include "Sky/BaseSkyRenderer.h"
#include "Sky/SkyKeyframer.h"
#include "Weather/BaseWeatherRenderer.h"
#include "SideBySide.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace vanto;

namespace
{
	constexpr int kView = 1;

	// A cloud layer 50 km across, 2 to 4 km up: a volume of random cloud, its
	// shadow, and the record that hands them to the atmospherics renderer.
	struct RandomCloudLayer
	{
		clouds::CloudShadowStruct Make(crossplatform::RenderPlatform &platform, crossplatform::DeviceContext &context)
		{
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
			cloudVolume->setTexels(context, volume.data(), 0, 64 * 64 * 16);
			cloudShadow->setTexels(context, shadow.data(), 0, int(shadow.size()));
			clouds::CloudShadowStruct record;
			record.cloudTexture = cloudVolume.get();
			record.cloudShadowTexture = cloudShadow.get();
			record.baseKm = 2.0f;
			record.topKm = 4.0f;
			record.shadowRangeMetres = 30000.0f;
			record.godrayStrength = 1.0f;
			record.shadowMatrix.m[0] = record.shadowMatrix.m[5] = 1.0f / 50000.0f;
			record.shadowMatrix.m[10] = 1.0f / 2000.0f;
			record.shadowMatrix.m[12] = record.shadowMatrix.m[13] = 0.5f;
			record.shadowMatrix.m[14] = -1.0f;
			record.shadowMatrix.m[15] = 1.0f;
			return record;
		}
		void Invalidate()
		{
			for (auto *t : {&cloudVolume, &cloudShadow})
				if (*t)
					(*t)->InvalidateDeviceObjects();
		}
		std::unique_ptr<crossplatform::Texture> cloudVolume, cloudShadow;
	};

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

			device.Begin();
			const clouds::CloudShadowStruct record = cloudLayer.Make(platform, context);
			sky.PreRenderUpdate(context);
			sky.Render2DFades(context, 128, 64);
			device.SubmitAndWait();
			atmospherics.SetCloudShadow(record);
		}
		~Rig()
		{
			atmospherics.InvalidateDeviceObjects();
			sky.InvalidateDeviceObjects();
			cloudLayer.Invalidate();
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
		RandomCloudLayer cloudLayer;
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

namespace
{
	// The smoothed GPU milliseconds of the first scope of that name in the
	// profiler's tree under a node (the root for null), or 0.
	double ScopeMilliseconds(crossplatform::GpuProfiler *profiler, base::ProfileData *parent, const std::string &name)
	{
		for (int i = 0; base::ProfileData *node = profiler->GetChild(parent, i); i++)
		{
			if (node->name == name)
				return node->time;
			if (const double t = ScopeMilliseconds(profiler, node, name); t > 0.0)
				return t;
		}
		return 0.0;
	}

	// One view drawn by the weather renderer over a clear sky at 9 in the
	// morning, the clouds hidden, the atmospherics handed a cloud layer's shadow.
	struct WeatherRig : test::HeadlessPlatform
	{
		static constexpr int kWidth = 320, kHeight = 180;

		WeatherRig()
		{
			if (!device.IsValid())
				return;
			sky::SkyKeyframer *keyframer = environment.skyKeyframer;
			keyframer->SetNumAltitudes(4);
			keyframer->SetTime(0.375f);
			clouds::CloudKeyframer *c = environment.cloudKeyframer;
			c->SetVisible(false);
			for (float t : {0.0f, 1.0f})
				c->CreateKeyframe(t);
			keyframer->Reset();
			environment.Update();
			keyframer->FinishTables();
			environment.Update();
			weather = std::make_unique<clouds::BaseWeatherRenderer>(&environment, nullptr);
			weather->RestoreDeviceObjects(&platform);
			crossplatform::SetGpuProfilingInterface(&context, platform.GetGpuProfiler());
			platform.GetGpuProfiler()->SetMaxLevel(8);

			target.reset(static_cast<vulkan::Framebuffer *>(platform.CreateFramebuffer("bench weather")));
			target->SetFormat(crossplatform::PixelFormat::RGBA_16_FLOAT);
			target->SetWidthAndHeight(kWidth, kHeight, 1);
			target->RestoreDeviceObjects(&platform);
			depth.reset(platform.CreateTexture("bench depth"));
			depth->ensureTexture2DSizeAndFormat(&platform, kWidth, kHeight, crossplatform::PixelFormat::R_32_FLOAT);
			const float look[3] = {0.0f, 1.0f, 0.2f}, up[3] = {0.0f, 0.0f, 1.0f}, position[3] = {0.0f, 0.0f, 1500.0f};
			crossplatform::ViewStruct &view = context.viewStruct;
			view.view_id = kView;
			crossplatform::MakeViewMatrixFromDirection(view.view, look, up, position);
			const float vertical = 1.0f, horizontal = 2.0f * std::atan(std::tan(0.5f) * float(kWidth) / float(kHeight));
			view.proj = math::Matrix4x4(crossplatform::MakeDepthReversedProjectionMatrix(horizontal, vertical, 1.0f, 0.0f));
			crossplatform::ViewStruct::Init(view);

			device.Begin();
			const std::vector<float> farDepth(size_t(kWidth * kHeight), 0.0f);
			depth->setTexels(context, farDepth.data(), 0, kWidth * kHeight);
			record = cloudLayer.Make(platform, context);
			device.SubmitAndWait();
		}
		~WeatherRig()
		{
			weather.reset();
			target.reset();
			depth.reset();
			cloudLayer.Invalidate();
			crossplatform::ReleaseGpuProfilers();
		}

		// Frames drawn with the atmospherics renderer on or off; the smoothed
		// GPU times of its pass and of the composite after them.
		void Frames(bool atmospherics, int frames, double &atmosphericsMs, double &compositeMs)
		{
			crossplatform::GpuProfiler *profiler = platform.GetGpuProfiler();
			weather->GetAtmosphericsRenderer()->SetEnabled(atmospherics);
			for (int i = 0; i < frames; i++)
			{
				context.frameNumber++;
				device.Begin();
				profiler->StartFrame(context);
				weather->PreRenderUpdate(context, float(context.frameNumber));
				weather->GetAtmosphericsRenderer()->SetCloudShadow(record);
				target->Activate(context);
				target->Clear(context, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
				const crossplatform::int4 viewports[3] = {crossplatform::int4(0, 0, kWidth, kHeight), {}, {}};
				crossplatform::vec3 colour(1.0f, 1.0f, 1.0f);
				weather->Render(context, &context.viewStruct, clouds::RenderFlags(clouds::SkyAndClouds | clouds::DepthBlending), 1.0f, 1.0f,
								depth.get(), nullptr, viewports, nullptr, &colour, 0);
				target->Deactivate(context);
				device.SubmitAndWait();
				// The timestamps of this frame are on the host: move the frame
				// count past the frames in flight so the back end hands them out.
				context.frameNumber += vulkan::RenderPlatform::kFramesInFlight;
				profiler->EndFrame(context);
			}
			atmosphericsMs = atmospherics ? ScopeMilliseconds(profiler, nullptr, "LightspaceScatteringVolume") : 0.0;
			compositeMs = ScopeMilliseconds(profiler, nullptr, "Composite");
		}

		clouds::Environment environment;
		std::unique_ptr<clouds::BaseWeatherRenderer> weather;
		std::unique_ptr<vulkan::Framebuffer> target;
		std::unique_ptr<crossplatform::Texture> depth;
		RandomCloudLayer cloudLayer;
		clouds::CloudShadowStruct record;
	};

	// The composite from the scattering volume (with its atmospherics pass)
	// beside the composite from the fades, in GPU milliseconds.
	void BM_WeatherCompositeWithVolumeOverFades(benchmark::State &state)
	{
		WeatherRig rig;
		if (test::SkipWithoutDevice(state, rig))
			return;
		double fades = 0.0, volume = 0.0, atmospheres = 0.0, volumeComposites = 0.0;
		for (auto _ : state)
		{
			double atmospherics = 0.0, composite = 0.0, unused = 0.0, fadesComposite = 0.0;
			rig.Frames(true, 12, atmospherics, composite);
			rig.Frames(false, 12, unused, fadesComposite);
			atmospheres += atmospherics;
			volumeComposites += composite;
			volume += atmospherics + composite;
			fades += fadesComposite;
			state.SetIterationTime(0.001 * (atmospherics + composite));
		}
		test::ReportSideBySide(state, "fades_composite_gpu_ms", fades, "volume_and_composite_gpu_ms", volume, "volume_over_fades");
		state.counters["atmospherics_gpu_ms"] = atmospheres / double(state.iterations());
		state.counters["volume_composite_gpu_ms"] = volumeComposites / double(state.iterations());
	}
	BENCHMARK(BM_WeatherCompositeWithVolumeOverFades)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
}

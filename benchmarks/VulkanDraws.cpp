// Recording cost of draws on the Vulkan back end (lavapipe, headless, no
// validation): 1000 quads into one target, the technique changing every draw,
// as renderers that step through many effects do. Submitting and waiting is
// left out of the time.
#include "Platform/Vulkan/RenderPlatform.h"
#include "Platform/Vulkan/Texture.h"
#include "tools/HeadlessHost/HeadlessDevice.h"

#include "Platform/CrossPlatform/ConstantBuffer.h"
#include "Platform/CrossPlatform/DebugConstants.h"
#include "Platform/CrossPlatform/DeviceContext.h"
#include "Platform/CrossPlatform/Effect.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace vanto;

// Sets up a device, platform, effect and small colour target once, then times batches of 1000
// quads recorded into one command buffer. Each iteration begins the commands, binds the target,
// draws and unbinds it, then submits with the clock stopped. GPU objects are released before the
// platform that made them.
static void BM_ThousandDrawsChangingTechnique(benchmark::State &state)
{
	vulkan::HeadlessDevice device(false);
	if (!device.IsValid())
	{
		state.SkipWithError(device.GetFailure().c_str());
		return;
	}
	vulkan::RenderPlatform platform;
	platform.SetShaderBinaryPath(VANTO_SHADER_BINARY_DIR);
	platform.RestoreDeviceObjects(device.GetDeviceRecord());
	crossplatform::DeviceContext context;
	context.platform_context = device.GetCommandBufferPointer();
	context.renderPlatform = &platform;
	// Starts at 1 and rises once per submitted batch, so no two batches share a frame number.
	context.frameNumber = 1;
	{
		std::unique_ptr<crossplatform::Effect> debug(platform.CreateEffect("debug"));
		crossplatform::ConstantBuffer<crossplatform::DebugConstants> constants;
		constants.RestoreDeviceObjects(&platform);
		constants.LinkToEffect(debug.get(), "DebugConstants");
		constants.rect = {-1.0f, -1.0f, 2.0f, 2.0f};
		constants.multiplier = {1.0f, 1.0f, 1.0f, 1.0f};
		std::unique_ptr<vulkan::Texture> target(static_cast<vulkan::Texture *>(platform.CreateTexture("target")));
		target->ensureTexture2DSizeAndFormat(&platform, 64, 64, crossplatform::PixelFormat::RGBA_8_UNORM, false, true);
		const std::pair<const char *, const char *> draws[] = {
			{"clear", "p0"}, {"untextured", "noblend"}, {"textured", "noblend"}, {"untextured", "blend"}};
		for (auto _ : state)
		{
			device.Begin();
			target->activateRenderTarget(context);
			for (int i = 0; i < 1000; ++i)
			{
				// The index wraps round the four entries, so draws 3 and 4 go from untextured to
				// clear: neighbours differ even at the wrap, and each entry is drawn 250 times.
				const auto &[technique, pass] = draws[i % 4];
				debug->SetConstantBuffer(context, &constants);
				debug->Apply(context, technique, pass);
				platform.DrawQuad(context);
				debug->Unapply(context);
			}
			target->deactivateRenderTarget(context);
			state.PauseTiming();
			// Waiting here means the next Begin never meets a batch still running.
			device.SubmitAndWait();
			context.frameNumber++;
			state.ResumeTiming();
		}
		state.SetItemsProcessed(state.iterations() * 1000);
		// The target must go while the platform is still alive, as must the constants; the effect
		// follows at the closing brace.
		target.reset();
		constants.InvalidateDeviceObjects();
	}
	platform.InvalidateDeviceObjects();
}
BENCHMARK(BM_ThousandDrawsChangingTechnique)->Unit(benchmark::kMillisecond);

/*
 * Runs the render plug-in on a headless Vulkan device and turns each frame into an 8-bit picture.
 * Start builds library, device, targets and session in that order, each needing the ones before
 * it, and stops at the first failure. TakeSequence and SetTime change the plug-in's state, which
 * shows in the picture only after the next Draw.
 */
#include "tools/CelvaneEditor/PluginSky.h"

#include "Plugins/UE4/PluginRenderInterface/InterfaceCodes.h"
#include "tools/CelvaneHost/HostMemoryTracker.h"
#include "tools/CelvaneHost/HostTargets.h"
#include "tools/CelvaneHost/PluginLibrary.h"
#include "tools/CelvaneHost/PluginSession.h"
#include "tools/HeadlessHost/HeadlessDevice.h"
#include "tools/HeadlessHost/ImageFiles.h"

namespace vanto::host
{
	namespace
	{
		constexpr float kDegrees = 3.14159265f / 180.0f;
	}

	// Declared in the order they are made; destroyed the other way round, so
	// the session stops before its targets and device go.
	struct PluginSky::Parts
	{
		PluginLibrary library;
		HostMemoryTracker memory;
		std::unique_ptr<vulkan::HeadlessDevice> device;
		std::unique_ptr<HostTargets> targets;
		std::unique_ptr<PluginSession> session;
	};

	PluginSky::PluginSky() : parts(std::make_unique<Parts>())
	{
	}

	PluginSky::~PluginSky()
	{
		// The session works through the library's exports and draws into the targets, so it stops
		// and goes before either. The device outlives them, going with parts.
		if (parts->session)
			parts->session->Stop();
		parts->session.reset();
		parts->targets.reset();
		parts->library.Close();
	}

	bool PluginSky::Start(const PluginSkyOptions &options, std::string &error)
	{
		if (!parts->library.Open(options.library, error))
		{
			error = "cannot use the render plug-in " + options.library + ": " + error;
			return false;
		}
		// Checked once here because TakeSequence and SetTime call these two without a test.
		if (!parts->library.Exports().SetSequenceTxt || !parts->library.Exports().SetRenderFloat)
		{
			error = "the render plug-in " + options.library + " takes no sequence text or time (StaticSetSequenceTxt, StaticSetRenderFloat)";
			return false;
		}
		parts->device = std::make_unique<vulkan::HeadlessDevice>(options.validation);
		if (!parts->device->IsValid())
		{
			error = "no Vulkan device: " + parts->device->GetFailure();
			return false;
		}
		parts->targets = std::make_unique<HostTargets>(*parts->device, options.width, options.height);
		if (!parts->targets->IsValid())
		{
			error = "cannot make the " + std::to_string(options.width) + "x" + std::to_string(options.height) +
					" targets: " + parts->targets->GetFailure();
			return false;
		}
		parts->session = std::make_unique<PluginSession>(parts->library.Exports(), *parts->device, *parts->targets, parts->memory);
		if (!parts->session->Start(options.shaderFolder, options.textureFolder, error))
			return false;
		// Kept beyond Start because TakeSequence has to apply it again after each sequence.
		clouds = options.clouds;
		parts->session->SetCloudsEnabled(clouds);
		// Looking south-west, a little above the horizon, where the sun goes down.
		view = MakeHostViewMatrix(200.0f, 225.0f * kDegrees, 8.0f * kDegrees);
		// The aspect ratio follows the picture's size: 256x128 gives 2.
		projection = MakeHostProjection(60.0f * kDegrees, float(options.width) / float(options.height), 0.1f);
		return true;
	}

	int PluginSky::TakeSequence(const char *text)
	{
		// Before there is a session the text is not passed on, and the caller gets a code instead
		// of a crash.
		if (!parts->session)
			return RESULT_NOT_READY;
		const int answer = parts->library.Exports().SetSequenceTxt(text);
		// A sequence brings its own cloud layers; the host's choice stays.
		parts->session->SetCloudsEnabled(clouds);
		return answer;
	}

	void PluginSky::SetTime(float days)
	{
		// A time set before there is a session is dropped, not remembered.
		if (parts->session)
			parts->library.Exports().SetRenderFloat("time", days);
	}

	bool PluginSky::Draw(std::string &error)
	{
		if (!parts->session)
		{
			error = "the plug-in is not started";
			return false;
		}
		FrameTiming timing;
		const int result = parts->session->DrawFrame(view, projection, timing);
		// On failure the picture of the last good frame stays as it was.
		if (result != RESULT_DONE)
		{
			error = "StaticRenderFrame2 answered " + std::to_string(result);
			return false;
		}
		const std::vector<float> radiance = parts->targets->ReadColour();
		// The exposure is chosen afresh from each frame's own radiance, so equal bytes in two
		// pictures need not mean equal radiance.
		picture = vulkan::ToneMap(radiance, vulkan::ChooseExposure(radiance));
		return true;
	}

	int PluginSky::Width() const
	{
		// Zero until Start has made the targets, so a caller that divides by the size must guard
		// against it.
		return parts->targets ? parts->targets->GetWidth() : 0;
	}

	int PluginSky::Height() const
	{
		return parts->targets ? parts->targets->GetHeight() : 0;
	}

	std::vector<std::string> PluginSky::ValidationMessages() const
	{
		// Empty also when no device was made, so an empty list alone does not show that validation
		// ran.
		return parts->device ? parts->device->GetValidationMessages() : std::vector<std::string>();
	}
}

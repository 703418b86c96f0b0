/*
 * Drives the plug-in through its exported functions, from handing over the device to withdrawing
 * it. Start must come before the drawing calls, since it obtains the view id that DrawFrame puts
 * into each frame record; Stop undoes it and also runs from the destructor. The host's graphics
 * object brackets each frame export with BeginFrame and EndFrame, and yields GPU times that go to
 * the caller's timing or, with several frames in flight, to a list collected later. Setters that
 * rest on optional exports test the pointer and answer false without it.
 */
#include "tools/CelvaneHost/PluginSession.h"

#include "Plugins/UE4/PluginRenderInterface/InterfaceCodes.h"
#include "tools/CelvaneHost/HostMemoryTracker.h"
// The Windows build has no Vulkan.
#ifndef _WIN32
#include "tools/CelvaneHost/VulkanHostGraphics.h"
#endif

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

namespace vanto::host
{
	namespace
	{
		constexpr int kDeviceInitialise = 0;
		constexpr int kDeviceShutdown = 1;

		double ThreadCpuMilliseconds()
		{
			// Counts only the calling thread's running time, so sleeping and worker threads add
			// nothing. 2 s and 500000 ns give 2000.5 ms.
			timespec t{};
			clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
			return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
		}
	}

#ifndef _WIN32
	RenderFrameStruct DescribeFrame(vulkan::HeadlessDevice &device, HostTargets &targets, int viewId, const Matrix &view, const Matrix &projection,
									int frameNumber)
	{
		VulkanHostGraphics graphics(device, targets);
		return DescribeFrame(graphics, viewId, view, projection, frameNumber);
	}
#endif

	RenderFrameStruct DescribeFrame(HostGraphics &graphics, int viewId, const Matrix &view, const Matrix &projection, int frameNumber)
	{
		RenderFrameStruct frame;
		frame.version = RenderFrameStruct::kResourceStateVersion;
		frame.device = graphics.GetDeviceRecord();
		frame.context = graphics.GetContextRecord();
		frame.viewId = viewId;
		// The record borrows the matrices' storage: view and projection must outlive its use.
		frame.viewMatrices = view.data();
		frame.projectionMatrices = projection.data();
		frame.colourTexture = graphics.DescribeColour();
		frame.depthTexture = graphics.DescribeDepth();
		frame.nativeDepthTexture = frame.depthTexture.texture;
		frame.unused = nullptr;
		frame.colourTarget = graphics.GetColourTarget();
		frame.nativeColourFormat = frame.colourTexture.pixelFormat;
		frame.nativeColourTexture = frame.colourTexture.texture;
		frame.hasOverlayColour = false;
		const HostViewport whole{0, 0, graphics.GetWidth(), graphics.GetHeight()};
		for (int eye = 0; eye < 3; ++eye)
			frame.depthViewports[eye] = frame.targetViewports[eye] = whole;
		frame.frameFlags = 0;
		frame.exposure = 1.0f;
		frame.gamma = 1.0f;
		frame.frameNumber = frameNumber;
		frame.lastArgument = 0;
		frame.padding = 0;
		return frame;
	}

	PluginSession::PluginSession(const PluginExports &e, HostGraphics &g, HostMemoryTracker &m) : exports(e), graphics(g), memory(m) {}

#ifndef _WIN32
	// ownGraphics is declared before graphics in the class, so it is already built when the
	// reference binds to it.
	PluginSession::PluginSession(const PluginExports &e, vulkan::HeadlessDevice &d, HostTargets &t, HostMemoryTracker &m)
		: exports(e), ownGraphics(std::make_unique<VulkanHostGraphics>(d, t)), graphics(*ownGraphics), memory(m)
	{
	}
#endif

	// Runs while ownGraphics is still alive. The export table is held by reference, so the library
	// must stay open until this is done.
	PluginSession::~PluginSession()
	{
		Stop();
	}

	bool PluginSession::Start(const std::string &shaderFolder, const std::string &textureFolder, std::string &error)
	{
		// The allocator and both search paths are handed over before the device and the
		// initialisation.
		exports.SetMemoryInterface(&memory);
		exports.PushPath("ShaderBinaryPath", shaderFolder.c_str());
		exports.PushPath("TexturePath", textureFolder.c_str());
		exports.SetGraphicsDeviceAndContext(graphics.GetDeviceRecord(), graphics.GetContextRecord(), graphics.GetRendererType(), kDeviceInitialise);
		// Set before the initialisation is known to have worked, so that Stop still shuts down and
		// withdraws the device after a failed Start.
		started = true;
		const int result = exports.InitInterface();
		if (result != RESULT_DONE)
		{
			error = "the plug-in could not make its renderer (StaticInitInterface answered " + std::to_string(result) + ")";
			return false;
		}
		// The member's address serves as the key, so it stays the same and unique for the
		// session's lifetime; copying is deleted.
		viewId = exports.GetOrAddView(&viewKey);
		if (viewId < 0)
		{
			error = "the plug-in gave no view (StaticGetOrAddView answered " + std::to_string(viewId) + ")";
			return false;
		}
		return true;
	}

	bool PluginSession::LoadSequence(const std::string &text, std::string &error)
	{
		if (!exports.SetSequenceTxt)
		{
			error = "the plug-in takes no sequence text (it does not export StaticSetSequenceTxt)";
			return false;
		}
		const int result = exports.SetSequenceTxt(text.c_str());
		if (result == RESULT_DONE)
			return true;
		error = "the plug-in did not take it as a sequence (StaticSetSequenceTxt answered " + std::to_string(result) + ")";
		return false;
	}

	bool PluginSession::SetTimeOfDay(float hours)
	{
		if (!exports.SetRenderFloat)
			return false;
		// The property is a fraction of a day: 18 hours becomes 0.75. Values outside 0 to 24 are
		// passed on unwrapped.
		exports.SetRenderFloat("time", hours / 24.0f);
		return true;
	}

	bool PluginSession::SetWaitForBackgroundWork(bool wait)
	{
		if (!exports.SetRenderBool)
			return false;
		exports.SetRenderBool("waitforbackgroundwork", wait);
		return true;
	}

	bool PluginSession::SetCloudsEnabled(bool enabled)
	{
		// Both exports are needed before either is called, so the two cloud layers never end up
		// half switched.
		if (!exports.SetRenderBool || !exports.SetRenderInt)
			return false;
		exports.SetRenderBool("clouds:Visible", enabled);
		exports.SetRenderInt("2dclouds:Visible", enabled ? 1 : 0);
		return true;
	}

	bool PluginSession::SetProfiling(bool on, bool barriers)
	{
		if (!exports.SetRenderBool)
			return false;
		exports.SetRenderBool("profiling", on);
		exports.SetRenderBool("profilingbarriers", barriers);
		return true;
	}

	bool PluginSession::ResetProfiling()
	{
		return exports.TriggerAction && exports.TriggerAction("resetprofiling");
	}

	int PluginSession::DrawFrame(const Matrix &view, const Matrix &projection, FrameTiming &timing)
	{
		const auto start = std::chrono::steady_clock::now();
		// Sent again before each frame; 0 or less sends nothing.
		if (amortization > 0 && exports.SetRenderInt)
			exports.SetRenderInt("amortization", amortization);
		// Incremented first, so the session's first frame is number 1, and a frame that fails
		// still uses up its number.
		RenderFrameStruct frame = DescribeFrame(graphics, viewId, view, projection, ++frameNumber);
		graphics.BeginFrame();
		const auto callStart = std::chrono::steady_clock::now();
		// Read right around the export, so the CPU time leaves out BeginFrame and EndFrame.
		const double cpuStart = ThreadCpuMilliseconds();
		const int result = exports.RenderFrame2(&frame);
		timing.cpuMilliseconds = ThreadCpuMilliseconds() - cpuStart;
		const auto callEnd = std::chrono::steady_clock::now();
		// Called whatever the export answered, so each BeginFrame has its EndFrame.
		const bool ended = graphics.EndFrame();
		const auto end = std::chrono::steady_clock::now();
		timing.milliseconds = std::chrono::duration<double, std::milli>(end - start).count();
		timing.beginMilliseconds = std::chrono::duration<double, std::milli>(callStart - start).count();
		timing.callMilliseconds = std::chrono::duration<double, std::milli>(callEnd - callStart).count();
		std::vector<double> finished = graphics.TakeFinishedGpuMilliseconds();
		// With several frames in flight, the times that come back may belong to earlier frames, so
		// they are queued and this timing's GPU value is left alone. Otherwise the newest one is
		// this frame's.
		if (framesInFlight > 1)
			finishedGpuMilliseconds.insert(finishedGpuMilliseconds.end(), finished.begin(), finished.end());
		else if (!finished.empty())
			timing.gpuMilliseconds = finished.back();
		// A failed submission turns success into failure, but the export's own error code is kept
		// when there is one.
		if (!ended && result == RESULT_DONE)
			return RESULT_FAILED;
		return result;
	}

	int PluginSession::SetFramesInFlight(int count)
	{
		// Finishes the running frames while the old count still holds, so their times are filed
		// under the old mode. The count kept is the one the graphics object answers, which may
		// differ from the request.
		FinishFrames();
		framesInFlight = graphics.SetFramesInFlight(count);
		return framesInFlight;
	}

	bool PluginSession::FinishFrames()
	{
		const bool finished = graphics.FinishFrames();
		// Taken even with one frame in flight, where they are dropped, so that a later DrawFrame
		// does not report them as its own.
		std::vector<double> times = graphics.TakeFinishedGpuMilliseconds();
		if (framesInFlight > 1)
			finishedGpuMilliseconds.insert(finishedGpuMilliseconds.end(), times.begin(), times.end());
		return finished;
	}

	std::string PluginSession::GetProfilingText() const
	{
		if (!exports.GetRenderString)
			return {};
		// A null buffer of size 0 asks for the length alone; the second call fills a buffer with
		// one more byte for the terminator.
		const int length = exports.GetRenderString("profiling", nullptr, 0);
		if (length <= 0)
			return {};
		std::string text(size_t(length) + 1, '\0');
		const int written = exports.GetRenderString("profiling", text.data(), length + 1);
		// The text may change between the two calls. With a length of 12, an answer of 20 is cut
		// to 12 and a negative one gives an empty string.
		text.resize(std::clamp(size_t(std::max(written, 0)), size_t(0), size_t(length)));
		return text;
	}

	int PluginSession::Stop()
	{
		// Makes a second Stop, or one without Start, harmless: it answers RESULT_DONE and calls
		// nothing.
		if (!started)
			return RESULT_DONE;
		started = false;
		// The plug-in releases what the frames still running use.
		FinishFrames();
		// The id is still negative when Start failed before a view was given.
		if (viewId >= 0)
			exports.RemoveView(viewId);
		viewId = -1;
		// The order matters: the graphics object submits before the shut-down and drops after it,
		// and the device is withdrawn last, once the plug-in has finished with it.
		graphics.SubmitBeforeShutDown();
		const int result = exports.ShutDownInterface();
		graphics.DropAfterShutDown();
		exports.SetGraphicsDeviceAndContext(nullptr, nullptr, graphics.GetRendererType(), kDeviceShutdown);
		return result;
	}
}

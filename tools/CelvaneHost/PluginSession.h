#pragma once
// One run of the render plug-in as a game engine drives it: the device
// handed over, the renderer initialised, a view obtained, frames recorded
// into the host's command buffer and submitted by the host, and everything
// released again.
#include "tools/CelvaneHost/HostCamera.h"
#include "tools/CelvaneHost/HostGraphics.h"
#include "tools/CelvaneHost/PluginLibrary.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vanto::vulkan
{
	class HeadlessDevice;
}

namespace vanto::host
{
	class HostTargets;
	class HostMemoryTracker;

	// The record of one frame of a view into the host's targets: version 5,
	// whole-target viewports, the targets' states, the device's command list.
	RenderFrameStruct DescribeFrame(HostGraphics &graphics, int viewId, const Matrix &view, const Matrix &projection, int frameNumber);
	// The same on a Vulkan device and its targets.
	RenderFrameStruct DescribeFrame(vulkan::HeadlessDevice &device, HostTargets &targets, int viewId, const Matrix &view, const Matrix &projection,
									int frameNumber);

	struct FrameTiming
	{
		// Recording and submitting, and waiting for the frame (or, with
		// frames in flight, for the one whose place it takes): the frame's wall time.
		double milliseconds = 0.0;
		// Of it: up to the frame export (with frames in flight, the wait for
		// the device is here), and inside the export.
		double beginMilliseconds = 0.0, callMilliseconds = 0.0;
		double cpuMilliseconds = 0.0; // the calling thread's CPU time inside the frame export
		// The device's time for what the export recorded; negative when
		// unknown, and with frames in flight (TakeFinishedGpuMilliseconds has it).
		double gpuMilliseconds = -1.0;
	};

	class PluginSession
	{
	public:
		PluginSession(const PluginExports &exports, HostGraphics &graphics, HostMemoryTracker &memory);
		// On a Vulkan device and its targets.
		PluginSession(const PluginExports &exports, vulkan::HeadlessDevice &device, HostTargets &targets, HostMemoryTracker &memory);
		// Shuts the plug-in down if Stop was not called.
		~PluginSession();
		PluginSession(const PluginSession &) = delete;
		PluginSession &operator=(const PluginSession &) = delete;

		// Lends the allocator, gives the search paths, hands the device over
		// and initialises; false with the reason.
		bool Start(const std::string &shaderFolder, const std::string &textureFolder, std::string &error);
		// Replaces the default sequence; false with the plug-in's answer.
		bool LoadSequence(const std::string &text, std::string &error);
		// Each false when the plug-in has no property export to take it.
		bool SetTimeOfDay(float hours);
		// Every frame waits for the work the plug-in hands to worker threads.
		bool SetWaitForBackgroundWork(bool wait);
		// The 3D and the 2D cloud layers together.
		bool SetCloudsEnabled(bool enabled);
		// The plug-in's profilers on or off; on, with barriers, each GPU
		// timestamp waits for the work before it (the plug-in's
		// "profilingbarriers"). False when it has no property export.
		bool SetProfiling(bool on, bool barriers);
		// The profilers' times start again from the next frame; false when
		// the plug-in has no actions.
		bool ResetProfiling();
		// The clouds' amortization factor, set before every frame (the
		// plug-in sets it only on views it already draws); 0: the plug-in's own.
		void SetAmortization(int factor) { amortization = factor; }
		// Clears the targets, records one frame of the view, submits and
		// waits (or not, with frames in flight). Answers the frame export's
		// code, and its times.
		int DrawFrame(const Matrix &view, const Matrix &projection, FrameTiming &timing);
		// How many frames may be in flight (see HostGraphics); the count taken.
		int SetFramesInFlight(int count);
		// Waits for every frame drawn; false when the device failed.
		bool FinishFrames();
		// With frames in flight, the device's time of each frame finished
		// since the last call, oldest first (negative where unknown).
		std::vector<double> TakeFinishedGpuMilliseconds() { return std::exchange(finishedGpuMilliseconds, {}); }
		// The plug-in's profiling text (reading it switches profiling on),
		// empty when there is none.
		std::string GetProfilingText() const;
		// Removes the view, shuts down and withdraws the device; the shut-down's answer.
		int Stop();

	private:
		const PluginExports &exports;
		std::unique_ptr<HostGraphics> ownGraphics; // the Vulkan constructor's
		HostGraphics &graphics;
		HostMemoryTracker &memory;
		int viewKey = 0; // its address is the host's view key
		int viewId = -1;
		int frameNumber = 0;
		int amortization = 0;
		int framesInFlight = 1;
		std::vector<double> finishedGpuMilliseconds;
		bool started = false;
	};
}

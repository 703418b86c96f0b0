#pragma once
// The graphics API a host runs the plug-in on: its device and the record a
// frame draws into, the host's colour and depth targets, the host's own
// clears, timestamps and submission around each frame, and the read-back of
// the colour target. celvane-host has one for Vulkan, one for Direct3D 12 and
// one for Direct3D 11. What the host hands over is fixed once the device and
// the targets are made, so each back end's constructor sets it here and only
// the work of a frame is the back end's own.
#include "tools/CelvaneHost/HostTextureRecord.h"

#include <string>
#include <utility>
#include <vector>

namespace vanto::host
{
	class HostGraphics
	{
	public:
		virtual ~HostGraphics() = default;
		HostGraphics(const HostGraphics &) = delete;
		HostGraphics &operator=(const HostGraphics &) = delete;

		// Whether the device and the targets were made; the failure says why not.
		bool IsValid() const { return failure.empty(); }
		const std::string &GetFailure() const { return failure; }
		const std::string &GetDeviceName() const { return deviceName; }
		// The renderer type of the hand-over.
		int GetRendererType() const { return rendererType; }
		// The hand-over's device record and the frame record's context.
		void *GetDeviceRecord() const { return deviceRecord; }
		void *GetContextRecord() const { return contextRecord; }
		// The frame record's colourTarget.
		void *GetColourTarget() const { return colourTarget; }

		// Opens the frame's recording: the host's clears (colour black, depth
		// to the far plane: 0, the engine's projections reverse depth) and the
		// timestamp before the plug-in's commands. With frames in flight it
		// first waits for the device to finish the frame whose place it takes.
		virtual void BeginFrame() = 0;
		// The timestamp after them; submits, and waits unless frames may be in
		// flight. False when the device failed.
		virtual bool EndFrame() = 0;
		// How many frames may be in flight at once, as a game engine keeps
		// them: recording one while the device runs those before. Waits for
		// every frame first; answers the count taken (the back ends that only
		// wait for each frame take 1).
		virtual int SetFramesInFlight(int) { return 1; }
		// Waits for every frame submitted; false when the device failed.
		virtual bool FinishFrames() { return true; }
		// Milliseconds between the two timestamps of each frame finished since
		// the last call, oldest first; negative where unknown.
		std::vector<double> TakeFinishedGpuMilliseconds() { return std::exchange(finishedGpuMilliseconds, {}); }

		const ExternalTexture &DescribeColour() const { return colour; }
		const ExternalTexture &DescribeDepth() const { return depth; }
		int GetWidth() const { return width; }
		int GetHeight() const { return height; }
		// The colour target as RGBA float texels (submits and waits).
		virtual std::vector<float> ReadColour() = 0;
		// What the API's checking layer reported, warnings and errors.
		virtual std::vector<std::string> GetValidationMessages() const = 0;

		// Around the plug-in's shut-down, where the host records into a list it
		// submits itself: before it, what is recorded is submitted and waited
		// for, for the plug-in releases its objects at once; after it, what the
		// plug-in recorded meanwhile is dropped unsubmitted, for it refers to
		// those released objects.
		virtual void SubmitBeforeShutDown() {}
		virtual void DropAfterShutDown() {}

	protected:
		HostGraphics(int type, int w, int h) : rendererType(type), width(w), height(h) {}

		// Set by the back end's constructor.
		std::string failure;
		std::string deviceName;
		void *deviceRecord = nullptr;
		void *contextRecord = nullptr;
		void *colourTarget = nullptr;
		ExternalTexture colour = DescribeHostTexture(nullptr, 0, 0, 0, 0);
		ExternalTexture depth = DescribeHostTexture(nullptr, 0, 0, 0, 0);
		// Each finished frame's, from its timestamps.
		std::vector<double> finishedGpuMilliseconds;

	private:
		int rendererType, width, height;
	};
}

#pragma once
// The graphics API a host runs the plug-in on: its device and the record a
// frame draws into, the host's colour and depth targets, the host's own
// clears, timestamps and submission around each frame, and the read-back of
// the colour target. celvane-host has one for Vulkan and one for Direct3D 12.
#include "Plugins/UE4/PluginRenderInterface/ExternalTexture.h"

#include <string>
#include <vector>

namespace vanto::host
{
	class HostGraphics
	{
	public:
		virtual ~HostGraphics() = default;

		virtual bool IsValid() const = 0;
		virtual const std::string &GetFailure() const = 0;
		virtual std::string GetDeviceName() const = 0;
		// The renderer type of the hand-over.
		virtual int GetRendererType() const = 0;
		// The hand-over's device record and the frame record's context.
		virtual void *GetDeviceRecord() = 0;
		virtual void *GetContextRecord() = 0;
		// The frame record's colourTarget.
		virtual void *GetColourTarget() = 0;

		// Opens the frame's recording: the host's clears (colour black, depth
		// to the far plane: 0, the engine's projections reverse depth) and the
		// timestamp before the plug-in's commands.
		virtual void BeginFrame() = 0;
		// The timestamp after them; submits and waits. False when the device failed.
		virtual bool EndFrame() = 0;
		// Milliseconds between the two timestamps of the last frame; negative when unknown.
		double GetFrameGpuMilliseconds() const { return lastGpuMilliseconds; }

		virtual ExternalTexture DescribeColour() const = 0;
		virtual ExternalTexture DescribeDepth() const = 0;
		virtual int GetWidth() const = 0;
		virtual int GetHeight() const = 0;
		// The colour target as RGBA float texels (submits and waits).
		virtual std::vector<float> ReadColour() = 0;
		// What the API's checking layer reported, warnings and errors.
		virtual std::vector<std::string> GetValidationMessages() const = 0;

	protected:
		// EndFrame sets it from the frame's timestamps.
		double lastGpuMilliseconds = -1.0;
	};
}

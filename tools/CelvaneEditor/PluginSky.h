#pragma once
// The host's live sky: the render plug-in opened through its C interface on
// a headless Vulkan device of the host's own (lavapipe where there is no
// GPU), drawing one view into RGBA16F targets that the host reads back and
// tone-maps into a picture.
#include "tools/CelvaneHost/HostCamera.h"

#include <memory>
#include <string>
#include <vector>

namespace vanto::host
{
	struct PluginSkyOptions
	{
		std::string library;		// the render plug-in
		std::string shaderFolder;	// its compiled effects
		std::string textureFolder;
		int width = 256, height = 128;
		bool validation = false;
		// Off draws the sky alone: much quicker on a software device.
		bool clouds = true;
	};

	class PluginSky
	{
	public:
		PluginSky();
		// Shuts the plug-in down and closes it.
		~PluginSky();
		PluginSky(const PluginSky &) = delete;
		PluginSky &operator=(const PluginSky &) = delete;

		// Opens the plug-in, makes the device and targets, hands the device
		// over and initialises; false with the reason.
		bool Start(const PluginSkyOptions &options, std::string &error);
		// Passes sequence text to StaticSetSequenceTxt; its answer (0 when the
		// text replaced the sequence).
		int TakeSequence(const char *text);
		// The plug-in's time of day, in days.
		void SetTime(float days);
		// Draws one frame of the host's camera and tone-maps it; false with the reason.
		bool Draw(std::string &error);

		// The last picture drawn: width x height RGBA8, sRGB.
		const std::vector<unsigned char> &Picture() const { return picture; }
		int Width() const;
		int Height() const;
		const Matrix &ViewMatrix() const { return view; }
		// What the validation layer said, when it is on.
		std::vector<std::string> ValidationMessages() const;

	private:
		struct Parts;
		std::unique_ptr<Parts> parts;
		Matrix view{}, projection{};
		std::vector<unsigned char> picture;
		bool clouds = true;
	};
}

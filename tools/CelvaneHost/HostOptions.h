#pragma once
// The command line of celvane-host.
#include <string>
#include <vector>

namespace vanto::host
{
	struct HostOptions
	{
		int width = 256;
		int height = 144;
		int frames = 8;
		// Times of day in hours (0 to 24); one picture is written for each.
		std::vector<float> hours = {5.85f, 12.0f, 18.25f, 23.0f};
		std::vector<std::string> hourNames = {"dawn", "noon", "dusk", "night"};
		std::string sequenceFile; // empty: the plug-in's default sequence
		std::string outputFolder = "celvane-pictures";
		std::string library;	  // empty: libCelvanePluginRender.so beside the program
		bool validation = true;
		// The graphics API the plug-in draws on: "vulkan", "d3d12" or "d3d11".
		std::string api = "vulkan";
		// Direct3D 11 only: false hands the device over as renderer type 1002,
		// the host's device-context state neither saved nor restored around views.
		bool saveState = true;
		// The clouds' amortization factor set on every frame's view (1 to
		// 64); 0 leaves the plug-in's own.
		int amortization = 0;
		// Each frame waits for the plug-in's work on worker threads, so that
		// a picture shows the same on a slow or busy machine as on a fast one.
		bool settle = false;
		// Timed frames at one time of day, with and without clouds, instead of pictures.
		bool benchmark = false;
		// The benchmark's frames that may be in flight at once.
		int framesInFlight = 2;
		// Minutes of the day the benchmark's time moves on each frame, as a
		// game's does; 0 holds it.
		float minutesPerFrame = 0.0f;
		// Direct3D 12: how long a frame may run on the GPU before it fails.
		int waitSeconds = 120;
		bool help = false;
	};

	// Fills options from argv; false with one line saying what is wrong.
	bool ParseHostOptions(int argc, const char *const *argv, HostOptions &options, std::string &error);
	// The usage text.
	const char *HostUsage();
	// "dawn", "noon", "dusk", "night" or a number of hours in [0, 24];
	// false for anything else.
	bool ParseHourOfDay(const std::string &text, float &hours);
}

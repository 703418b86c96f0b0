/*
 * Turns the command line into a HostOptions in three steps. Tables first pair each option with the
 * code or the setting that takes its value, and ReadCommandLine runs argv through them.
 * Combinations that make no sense together are refused next, once the whole line is known. Last,
 * the benchmark's own defaults replace the ordinary ones for options the user did not give. A
 * refusal leaves its reason in the caller's error string, and options may by then be partly
 * filled.
 */
#include "tools/CelvaneHost/HostOptions.h"
#include "tools/CommandLine/CommandLine.h"

#include <algorithm>
#include <sstream>

namespace vanto::host
{
	namespace
	{
		// The named times of the day, in hours. In the default sequence (the
		// equator on the first of January) dawn and dusk mirror each other
		// about noon: the sun a few degrees below the horizon, in twilight.
		struct NamedHour
		{
			const char *name;
			float hours;
		};
		// HostOptions starts with these same four hours and names, written out again there, so a
		// change here needs the same change in its defaults.
		constexpr NamedHour kNamedHours[] = {{"dawn", 5.85f}, {"noon", 12.0f}, {"dusk", 18.25f}, {"night", 23.0f}};
	}

	// Names are matched exactly and before numbers. A number outside the range, such as 25, fails
	// only after hours has been passed to ParseNumber, so callers should use hours only when the
	// answer is true.
	bool ParseHourOfDay(const std::string &text, float &hours)
	{
		for (const NamedHour &n : kNamedHours)
			if (text == n.name)
			{
				hours = n.hours;
				return true;
			}
		return ParseNumber(text, hours) && hours >= 0.0f && hours <= 24.0f;
	}

	const char *HostUsage()
	{
		// The ranges and defaults are plain text here: the ranges are enforced in
		// ParseHostOptions, the ordinary defaults sit in HostOptions and the benchmark's are set
		// at the end of ParseHostOptions. A change to one of them has to be made in both places.
		return "usage: celvane-host [options]\n"
			   "  --size WxH         picture size in pixels (8 to 4096 a side; default 256x144)\n"
			   "  --frames N         frames drawn for each time of day (1 to 10000; default 8)\n"
			   "  --times LIST       times of day, comma-separated: dawn, noon, dusk, night or hours 0-24\n"
			   "                     (default dawn,noon,dusk,night)\n"
			   "  --sequence FILE    sequence text to load (default: the built-in sequence)\n"
			   "  --output FOLDER    folder for the pictures (default celvane-pictures)\n"
			   "  --library FILE     the render plug-in (default libCelvanePluginRender.so beside this program)\n"
			   "  --api API          the graphics API: vulkan (default) or d3d12 (Direct3D 12 through vkd3d);\n"
			   "                     vulkan,d3d12 with --benchmark measures both, alternately, side by side;\n"
			   "                     d3d11 (Direct3D 11, renderer type 2) in the Windows build\n"
			   "  --no-state-save    with --api d3d11: renderer type 1002, the host's state not saved around views\n"
			   "  --no-validation    without the Vulkan validation layer (the Direct3D 11 debug layer)\n"
			   "  --amortization N   the clouds' amortization factor (1 to 64): each frame traces one cell of a\n"
			   "                     grid of N or more texels (default: the plug-in's own, 4)\n"
			   "  --settle           each frame waits for the plug-in's background work (the sky's tables), so that\n"
			   "                     the pictures do not depend on the machine's speed or load\n"
			   "  --benchmark        time frames at noon (or the first --times) with and without clouds and report\n"
			   "                     the median frame time, the frame call's CPU time and each pass's GPU time\n"
			   "                     (default 640x360, 60 frames)\n"
			   "  --frames-in-flight N  with --benchmark on Vulkan: frames the device may run while the host\n"
			   "                     records the next (1 to 3; default 2; 1 waits for each frame)\n"
			   "  --time-step M      with --benchmark: the time of day moves on M minutes each frame (0 to 60, fractions\n"
			   "                     allowed; default 0 holds it), from the same time for each configuration\n"
			   "  --wait-limit S     with --api d3d12: seconds a frame may run on the GPU before it fails\n"
			   "                     (0 to 3600; default 120)\n";
	}

	bool ParseHostOptions(int argc, const char *const *argv, HostOptions &options, std::string &error)
	{
		auto refuse = Refuser(error);
		auto setTimes = [&](const std::string &text) {
			// The list replaces the default times instead of adding to them.
			options.hours.clear();
			options.hourNames.clear();
			std::stringstream list(text);
			std::string item;
			// A comma at the very end yields no further item, so "dawn," is the same as "dawn"; an
			// empty item between two commas does reach ParseHourOfDay.
			while (std::getline(list, item, ','))
			{
				float hours = 0.0f;
				if (!ParseHourOfDay(item, hours))
					return refuse("--times: '" + item + "' is not dawn, noon, dusk, night or an hour from 0 to 24");
				// The two lists run in parallel: hourNames[i] is the text typed for hours[i] and
				// becomes the picture's file name, so "dawn,6.5" gives 5.85 and 6.5 hours, and
				// dawn.png and 6.5.png.
				options.hours.push_back(hours);
				options.hourNames.push_back(item);
			}
			// An empty value gives the loop no items and would leave nothing to draw; callers take
			// hours.front() without checking, so the list must hold at least one time.
			return !options.hours.empty() || refuse("--times lists no time of day");
		};
		// The options that take a value, each with what it does with it.
		const ValuedOption valued[] = {
			SizeOption("--size", options.width, options.height, error),
			{"--frames", [&](const std::string &v)
			 { return ParseCount(v, 1, 10000, options.frames) || refuse("--frames wants a count from 1 to 10000, not '" + v + "'"); }},
			{"--times", setTimes},
			{"--frames-in-flight", [&](const std::string &v)
			 { return ParseCount(v, 1, 3, options.framesInFlight) || refuse("--frames-in-flight wants a count from 1 to 3, not '" + v + "'"); }},
			{"--time-step", [&](const std::string &v)
			 {
				 // Written as what must hold, so that a NaN fails the comparisons and is refused
				 // too.
				 return (ParseNumber(v, options.minutesPerFrame) && options.minutesPerFrame >= 0.0f && options.minutesPerFrame <= 60.0f) ||
						refuse("--time-step wants minutes from 0 to 60, not '" + v + "'");
			 }},
			{"--wait-limit", [&](const std::string &v)
			 { return ParseCount(v, 0, 3600, options.waitSeconds) || refuse("--wait-limit wants seconds from 0 to 3600, not '" + v + "'"); }},
			{"--amortization", [&](const std::string &v)
			 { return ParseCount(v, 1, 64, options.amortization) || refuse("--amortization wants a factor from 1 to 64, not '" + v + "'"); }},
			FileOption("--sequence", options.sequenceFile, error),
			FileOption("--output", options.outputFolder, error, "folder"),
			FileOption("--library", options.library, error),
			{"--api",
			 [&](const std::string &v)
			 {
				 const bool known = v == "vulkan" || v == "d3d12" || v == "d3d11" || v == "vulkan,d3d12" || v == "d3d12,vulkan";
				 // The assignment happens only for a known value. None of those is empty, so the
				 // emptiness test always passes and serves just to store the value within the
				 // expression.
				 return (known && !(options.api = v).empty()) ||
						refuse("--api wants vulkan, d3d12, d3d11 or (with --benchmark) vulkan,d3d12, not '" + v + "'");
			 }},
		};
		// The options that take none, each with the setting it gives.
		const FlagOption flags[] = {{"--help", &options.help, true},
									{"-h", &options.help, true},
									{"--no-validation", &options.validation, false},
									{"--no-state-save", &options.saveState, false},
									{"--settle", &options.settle, true},
									{"--benchmark", &options.benchmark, true}};
		// Collects the options the command line named. The values alone cannot show this: --frames
		// 8 looks the same as the untouched default.
		std::vector<std::string> given;
		if (!ReadCommandLine(argc, argv, flags, valued, error, &given))
			return false;
		// These checks wait until the whole line is read because options may come in any order:
		// --api vulkan,d3d12 may stand before --benchmark.
		if (!options.benchmark && options.api.find(',') != std::string::npos)
			return refuse("--api " + options.api + ": two APIs are for --benchmark, which measures them alternately");
		// Only a step other than 0 is refused: --time-step 0 asks for what happens anyway.
		if (!options.benchmark && options.minutesPerFrame != 0.0f)
			return refuse("--time-step is for --benchmark, whose frames it moves through the day");
		if (!options.saveState && options.api != "d3d11")
			return refuse("--no-state-save is for --api d3d11 (renderer type 1002)");
		// The benchmark's own defaults, where the command line left them.
		auto isGiven = [&](const char *option) { return std::find(given.begin(), given.end(), option) != given.end(); };
		// Each default is tested on its own, so --benchmark --size 800x600 keeps that size and
		// still gets 60 frames at noon.
		if (options.benchmark && !isGiven("--size"))
		{
			options.width = 640;
			options.height = 360;
		}
		if (options.benchmark && !isGiven("--frames"))
			options.frames = 60;
		// The benchmark times only the first hour of the list, which would be dawn if the ordinary
		// defaults stayed.
		if (options.benchmark && !isGiven("--times"))
		{
			options.hours = {12.0f};
			options.hourNames = {"noon"};
		}
		return true;
	}
}

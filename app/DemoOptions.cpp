/*
 * Turns argv into a DemoOptions. ParseDemoOptions hands host::ReadCommandLine tables of flags and
 * valued options plus a handler for the bare argument, and these write straight into options as
 * the arguments are read. What depends on more than one option, such as the default times, waits
 * until that call has succeeded, because options may come in any order.
 */
#include "app/DemoOptions.h"
#include "tools/CommandLine/CommandLine.h"

#include <sstream>

namespace vanto::demo
{
	namespace
	{
		// For sunrise and sunset only the kind is set, and hours keeps its default of 12: the real
		// hour depends on the sequence and is found later.
		bool ParseTime(const std::string &text, DemoTime &time)
		{
			time.name = text;
			if (text == "sunrise" || text == "sunset")
			{
				time.kind = text == "sunrise" ? DemoTime::Kind::Sunrise : DemoTime::Kind::Sunset;
				return true;
			}
			// The range takes in both ends, so 0 and 24 are accepted. The character test also bars
			// signs and exponents: 1e1 is refused even if it reads as a number.
			time.kind = DemoTime::Kind::Hours;
			if (text == "noon" || text == "midnight")
			{
				time.hours = text == "noon" ? 12.0f : 0.0f;
				return true;
			}
			// A number of hours names its pictures too: keep it to digits and one point.
			return host::ParseNumber(text, time.hours) && time.hours >= 0.0f && time.hours <= 24.0f &&
				   text.find_first_not_of("0123456789.") == std::string::npos;
		}
	}

	const char *DemoUsage()
	{
		return "usage: celvane-demo [SEQUENCE] [options]\n"
			   "  SEQUENCE            a sequence file, text or binary (default: the built-in sequence)\n"
			   "  Without --screenshots the sun and moon are printed through the day.\n"
			   "  --screenshots DIR   draw the sequence on a headless Vulkan device and save, for each\n"
			   "                      time, DIR/NAME.hdr (the screenshot) and DIR/NAME.png (tone-mapped)\n"
			   "  --times LIST        comma-separated times: noon, midnight, sunrise, sunset (the sun 2\n"
			   "                      degrees above the horizon) or hours from 0 to 24 (default noon,sunset)\n"
			   "  --size WxH          screenshot size, 8 to 4096 pixels a side (default 256x128)\n"
			   "  --validation        with the Vulkan validation layer; any message it sends fails the run\n";
	}

	bool ParseDemoOptions(int argc, const char *const *argv, DemoOptions &options, std::string &error)
	{
		auto refuse = host::Refuser(error);
		options.times.clear();
		// The defaults below fill options.times, so after them the list can no longer tell whether
		// the user gave one.
		bool timesGiven = false;
		auto setTimes = [&](const std::string &text) {
			timesGiven = true;
			std::stringstream list(text);
			std::string item;
			// An empty list yields no item and falls through to the refusal after the loop. A
			// trailing comma adds nothing: "noon," gives noon alone.
			while (std::getline(list, item, ','))
			{
				DemoTime time;
				if (!ParseTime(item, time))
					return refuse("--times: '" + item + "' is not noon, midnight, sunrise, sunset or hours from 0 to 24");
				options.times.push_back(time);
			}
			return !options.times.empty() || refuse("--times lists no time of day");
		};
		const host::ValuedOption valued[] = {
			host::FileOption("--screenshots", options.screenshotFolder, error, "folder"),
			host::SizeOption("--size", options.width, options.height, error),
			{"--times", setTimes},
		};
		const host::FlagOption flags[] = {{"--help", &options.help, true}, {"-h", &options.help, true}, {"--validation", &options.validation, true}};
		// The one sequence file; an empty argument would silently leave the built-in sequence.
		auto setSequence = [&](const std::string &v) {
			// An empty sequenceFile means none was given yet, which holds because an empty
			// argument is itself refused.
			if (!options.sequenceFile.empty())
				return refuse("more than one sequence file: '" + v + "'");
			return !(options.sequenceFile = v).empty() || refuse("SEQUENCE names no file");
		};
		if (!host::ReadCommandLine(argc, argv, flags, valued, error, nullptr, setSequence))
			return false;
		// Both words are known to parse, so the results are not checked.
		if (!timesGiven)
		{
			DemoTime noon, sunset;
			ParseTime("noon", noon);
			ParseTime("sunset", sunset);
			options.times = {noon, sunset};
		}
		return !options.screenshotFolder.empty() || !timesGiven || refuse("--times goes with --screenshots");
	}
}

#include "app/DemoOptions.h"

#include <charconv>
#include <cmath>
#include <sstream>

namespace vanto::demo
{
	namespace
	{
		template <typename T>
		bool ParseWhole(const std::string &text, T &value)
		{
			const char *end = text.data() + text.size();
			auto [ptr, ec] = std::from_chars(text.data(), end, value);
			return !text.empty() && ec == std::errc() && ptr == end;
		}

		bool ParseTime(const std::string &text, DemoTime &time)
		{
			time.name = text;
			if (text == "sunrise" || text == "sunset")
			{
				time.kind = text == "sunrise" ? DemoTime::Kind::Sunrise : DemoTime::Kind::Sunset;
				return true;
			}
			time.kind = DemoTime::Kind::Hours;
			if (text == "noon" || text == "midnight")
			{
				time.hours = text == "noon" ? 12.0f : 0.0f;
				return true;
			}
			// A number of hours names its pictures too: keep it to digits and one point.
			return ParseWhole(text, time.hours) && std::isfinite(time.hours) && time.hours >= 0.0f && time.hours <= 24.0f &&
				   text.find_first_not_of("0123456789.") == std::string::npos;
		}

		// "WxH", each side from 8 to 4096 pixels.
		bool ParseSize(const std::string &text, int &width, int &height)
		{
			const size_t x = text.find('x');
			int w = 0, h = 0;
			if (x == std::string::npos || !ParseWhole(text.substr(0, x), w) || !ParseWhole(text.substr(x + 1), h))
				return false;
			if (w < 8 || h < 8 || w > 4096 || h > 4096)
				return false;
			width = w;
			height = h;
			return true;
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
		options.times.clear();
		bool timesGiven = false;
		for (int i = 1; i < argc; ++i)
		{
			const std::string option = argv[i];
			const bool valued = option == "--screenshots" || option == "--times" || option == "--size";
			if (valued && i + 1 >= argc)
			{
				error = option + " needs a value";
				return false;
			}
			if (option == "--help" || option == "-h")
				options.help = true;
			else if (option == "--validation")
				options.validation = true;
			else if (option == "--screenshots")
			{
				options.screenshotFolder = argv[++i];
				if (options.screenshotFolder.empty())
				{
					error = "--screenshots names no folder";
					return false;
				}
			}
			else if (option == "--size")
			{
				if (!ParseSize(argv[++i], options.width, options.height))
				{
					error = "--size wants WxH with sides from 8 to 4096, not '" + std::string(argv[i]) + "'";
					return false;
				}
			}
			else if (option == "--times")
			{
				timesGiven = true;
				std::stringstream list(argv[++i]);
				std::string item;
				while (std::getline(list, item, ','))
				{
					DemoTime time;
					if (!ParseTime(item, time))
					{
						error = "--times: '" + item + "' is not noon, midnight, sunrise, sunset or hours from 0 to 24";
						return false;
					}
					options.times.push_back(time);
				}
				if (options.times.empty())
				{
					error = "--times lists no time of day";
					return false;
				}
			}
			else if (option.rfind("--", 0) == 0)
			{
				error = "unknown option '" + option + "'";
				return false;
			}
			else if (options.sequenceFile.empty())
				options.sequenceFile = option;
			else
			{
				error = "more than one sequence file: '" + option + "'";
				return false;
			}
		}
		if (!timesGiven)
		{
			DemoTime noon, sunset;
			ParseTime("noon", noon);
			ParseTime("sunset", sunset);
			options.times = {noon, sunset};
		}
		if (!options.screenshotFolder.empty() || !timesGiven)
			return true;
		error = "--times goes with --screenshots";
		return false;
	}
}

#pragma once
// The command line of celvane-demo.
#include <string>
#include <vector>

namespace vanto::demo
{
	// A time of day to draw: hours from midnight, or the moment the sun
	// stands a few degrees above the horizon in the morning or the evening,
	// which depends on the sequence's place and date.
	struct DemoTime
	{
		enum class Kind
		{
			Hours,
			Sunrise,
			Sunset
		};
		Kind kind = Kind::Hours;
		float hours = 12.0f;
		// The name the pictures of this time get: the word as given, or the hours.
		std::string name;
	};

	struct DemoOptions
	{
		std::string sequenceFile; // empty: the built-in sequence
		// Where the screenshots go; empty: print the day's sun and moon instead.
		std::string screenshotFolder;
		std::vector<DemoTime> times;
		int width = 256;
		int height = 128;
		bool validation = false;
		bool help = false;
	};

	// Fills options from argv; false with one line saying what is wrong.
	bool ParseDemoOptions(int argc, const char *const *argv, DemoOptions &options, std::string &error);
	const char *DemoUsage();
}

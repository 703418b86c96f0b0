#pragma once
// A command line read against tables of its options: those that take a
// value, each with what it does with it, and those that take none, each with
// the setting it gives. celvane-host and celvane-editor read theirs so.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vanto::host
{
	struct ValuedOption
	{
		const char *name;
		// Takes the value; false, with the error set, when it refuses it.
		std::function<bool(const std::string &)> take;
	};

	struct FlagOption
	{
		const char *name;
		bool *setting;
		bool value;
	};

	// An option naming a file: stores its value in path, and refuses an
	// empty one ("<name> names no file") in error.
	ValuedOption FileOption(const char *name, std::string &path, std::string &error);

	// Reads argv from argv[1]; false with one line in error for an unknown
	// option, a missing value or a value its option refuses. given, if not
	// null, receives the valued options the command line gave, in order.
	bool ReadCommandLine(int argc, const char *const *argv, std::span<const FlagOption> flags, std::span<const ValuedOption> valued,
						 std::string &error, std::vector<std::string> *given = nullptr);

	// A whole number from low to high and nothing else.
	bool ParseCount(const std::string &text, int low, int high, int &value);

	// What a program does once its command line is read: a refusal goes to
	// standard error, prefixed with the program's name and followed by the
	// usage, for exit status 2; with help the usage goes to standard output
	// for 0; otherwise there is no status and the program runs.
	std::optional<int> StatusBeforeRunning(const char *program, bool read, const std::string &error, bool help, const char *usage);
}

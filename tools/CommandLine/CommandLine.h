#pragma once
// A command line read against tables of its options: those that take a
// value, each with what it does with it, and those that take none, each with
// the setting it gives. celvane-host, celvane-editor and celvane-demo read
// theirs so.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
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

	// What a take calls to refuse its value: sets error to the reason it is
	// given, and gives false.
	inline auto Refuser(std::string &error)
	{
		return [&error](std::string why)
		{
			error = std::move(why);
			return false;
		};
	}

	// An option naming a file (or what else it names, such as a folder):
	// stores its value in path, and refuses an empty one ("<name> names no
	// <what>") in error.
	ValuedOption FileOption(const char *name, std::string &path, std::string &error, const char *what = "file");

	// An option giving a picture's size, "WxH" with each side from 8 to 4096
	// pixels; refuses anything else in error.
	ValuedOption SizeOption(const char *name, int &width, int &height, std::string &error);

	// Reads argv from argv[1]; false with one line in error for an unknown
	// option, a missing value or a value its option refuses. given, if not
	// null, receives the valued options the command line gave, in order.
	// An argument that is no option and does not begin with '-' goes to
	// positional, which takes it as a ValuedOption's take does; without
	// positional it is an unknown option too.
	bool ReadCommandLine(int argc, const char *const *argv, std::span<const FlagOption> flags, std::span<const ValuedOption> valued,
						 std::string &error, std::vector<std::string> *given = nullptr,
						 const std::function<bool(const std::string &)> &positional = nullptr);

	// A whole number from low to high and nothing else.
	bool ParseCount(const std::string &text, int low, int high, int &value);

	// A finite number and nothing else.
	bool ParseNumber(const std::string &text, float &value);

	// What a program does once its command line is read: a refusal goes to
	// standard error, prefixed with the program's name and followed by the
	// usage, for exit status 2; with help the usage goes to standard output
	// for 0 (1 if it could not be written); otherwise there is no status and
	// the program runs.
	std::optional<int> StatusBeforeRunning(const char *program, bool read, const std::string &error, bool help, const char *usage);

	// Whether what the program printed has reached its standard output (a
	// full disk or a closed pipe is a failure, not a success); when it has
	// not, one line on standard error says so.
	bool OutputWritten(const char *program);
}

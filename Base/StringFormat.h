#pragma once
// printf-style formatting into strings.
#include <concepts>
#include <string>

namespace vanto::base
{
	// Formats into a new string of any length.
	std::string stringFormat(const char *format, ...) __attribute__((format(printf, 1, 2)));

	// The same with the format in a std::string.
	template <typename Format, typename... Args>
		requires std::same_as<std::remove_cvref_t<Format>, std::string>
	std::string stringFormat(const Format &format, Args... args)
	{
		return stringFormat(format.c_str(), args...);
	}

	// Formats into storage owned by this function (one string per thread):
	// the text stays valid until the calling thread's next QuickFormat.
	const char *QuickFormat(const char *format, ...) __attribute__((format(printf, 1, 2)));

	std::string IntToString(int value);		// "%d"
	std::string FloatToString(float value); // "%g"
	void IntToText(std::string &text, int value);	  // "%d"
	void FloatToText(std::string &text, float value); // "%0.6g"
}

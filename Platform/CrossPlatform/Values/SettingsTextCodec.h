#pragma once
// How single values of the settings text format become text and back: number
// forms that do not depend on the process locale (a Qt application sets the C
// library's locale), the cleaning of names and values, and the escaped form of
// values that the plain quoted form cannot carry.
#include <string>
#include <string_view>

namespace vanto::crossplatform::settingstext
{
	// "%16.16g": at least 16 characters, blank-padded on the left; a double
	// that 16 significant digits would change is written with 17.
	void AppendReal(std::string &out, double value);
	void AppendInteger(std::string &out, int value);

	// The leading number of the text as the C library reads it in the "C"
	// locale: leading white space skipped, 0 when there is no number. A number
	// beyond the double range is reported and clamped to the largest finite value.
	double ReadReal(const char *text);
	// As ReadReal, narrowed to float: out-of-range numbers are reported and clamped.
	float ReadFloat(const char *text);
	// The leading decimal integer, reported and clamped when beyond int.
	int ReadInteger(const char *text);

	// Trims blanks, tabs, CR and LF, then removes one pair of enclosing double
	// quotes and then one pair of single quotes. A piece that is all white
	// space comes back whole.
	std::string_view Clean(std::string_view piece);

	// True when the plain form "value" would not read back as written: a line
	// break or bracket inside, trailing white space or a trailing double quote
	// (lost on lines that end in LF), or a leading single quote.
	bool NeedsEscape(std::string_view value);
	// Appends the value as it stands in a value line: "value" when that reads
	// back, else the escaped form \"...", whose text holds no line break,
	// bracket or bare double quote.
	void AppendQuotedValue(std::string &out, std::string_view value);
	// If the raw text after a value line's colon is in the escaped form,
	// decodes it into value and returns true.
	bool ReadEscapedValue(std::string_view raw, std::string &value);
}

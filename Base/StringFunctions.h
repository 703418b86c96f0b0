#pragma once
// Splitting, tokens, trimming, path parts and simple number parsing on 8-bit
// strings. Positions are byte offsets.
#include <cstddef>
#include <string>
#include <vector>

namespace vanto::base
{
	// Pieces between separators; a trailing separator adds no empty piece.
	std::vector<std::string> SplitString(const std::string &text, char separator);
	// Text from position to the next separator; position moves past it, or
	// becomes 0 when no separator follows (so loops end when it returns to 0).
	std::string ExtractNextToken(const std::string &text, char separator, size_t &position);

	// Splits at the first separator. Without one, first takes second's previous
	// content (callers pass the text as second) and second becomes empty.
	// False only for an empty text.
	bool SplitAtCharacter(const std::string &text, std::string &first, std::string &second, char separator);
	bool SplitAtText(const std::string &text, std::string &first, std::string &second, const std::string &separator);
	// The part before the first separator; the rest stays in text.
	std::string TakeFirstPart(std::string &text, char separator);
	std::string TakeFirstPartText(std::string &text, const std::string &separator);
	// As TakeFirstPartText, stepping over separators inside angle brackets.
	std::string TakeFirstPartOutsideTags(std::string &text, const std::string &separator, bool skipTags);
	std::string TakeFirstPartOutsideTags(std::string &text, const char *separator, bool skipTags);

	void FindAndReplace(std::string &text, const std::string &find, const std::string &replacement);
	// Position just after the n-th carriage return.
	size_t FindLineStart(const std::string &text, int n);

	// Whitespace is exactly tab, line feed, carriage return and blank.
	bool IsWhitespace(char c);
	void TrimWhitespace(std::string &text);

	// Both "/" and "\\" separate folders.
	std::string GetDirectoryFromFilename(const std::string &path);
	void StripFolders(std::string &path);

	// Identifier characters: letters, digits, "_", "-" and ".".
	bool IsIdentifierCharacter(char c);
	std::string NextIdentifier(const std::string &text, size_t &position);
	std::string FirstIdentifier(const std::string &text);
	std::string TakeIdentifier(std::string &text);

	std::string NextNumberText(const std::string &text, size_t &position);
	std::string FirstNumberText(const std::string &text);
	int NextInt(const std::string &text, size_t &position);
	int FirstInt(const std::string &text);
	float NextFloat(const std::string &text, size_t &position);
	float FirstFloat(const std::string &text);

	// "true" anywhere, else not "false" anywhere and a non-zero first integer.
	bool TextToBool(const std::string &text);
	// Three (two) numbers in a row followed by 0, in storage owned by the
	// function (one per thread), valid until the thread's next call.
	const float *TextToVector3(const std::string &text);
	const float *TextToVector2(const std::string &text);
}

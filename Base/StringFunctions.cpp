/*
 * Cuts strings into pieces and reads names and numbers from them. The splitting functions that
 * take a piece off the front shorten the caller's string, while the scanning ones leave the text
 * alone and advance a position the caller keeps between calls. Number reading has two stages: a
 * scanner picks out a run of number-like characters, then the C library converts as much of its
 * beginning as it can. Text without a number therefore reads as 0 and is not reported as an error.
 */
#include "Base/StringFunctions.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace vanto::base
{
	// Empty pieces between separators are kept: "a,,b," gives "a", "" and "b". An empty text gives
	// no pieces.
	std::vector<std::string> SplitString(const std::string &text, char separator)
	{
		std::vector<std::string> pieces;
		size_t start = 0;
		while (start < text.size())
		{
			size_t found = text.find(separator, start);
			if (found == std::string::npos)
			{
				pieces.push_back(text.substr(start));
				break;
			}
			pieces.push_back(text.substr(start, found - start));
			start = found + 1;
		}
		return pieces;
	}

	// For "a,b" the calls return "a" with position 2, then "b" with position 0. After a trailing
	// separator, as in "a,", position stays at the end and one more call returns an empty token
	// before it goes back to 0.
	std::string ExtractNextToken(const std::string &text, char separator, size_t &position)
	{
		if (position >= text.size())
		{
			position = 0;
			return {};
		}
		size_t found = text.find(separator, position);
		if (found == std::string::npos)
		{
			std::string rest = text.substr(position);
			position = 0;
			return rest;
		}
		std::string token = text.substr(position, found - position);
		position = std::min(found + 1, text.size());
		return token;
	}

	bool SplitAtCharacter(const std::string &text, std::string &first, std::string &second, char separator)
	{
		return SplitAtText(text, first, second, std::string(1, separator));
	}

	bool SplitAtText(const std::string &textIn, std::string &first, std::string &second, const std::string &separator)
	{
		// The text may be one of the outputs.
		const std::string text = textIn;
		if (text.empty())
		{
			first.clear();
			second.clear();
			return false;
		}
		size_t found = text.find(separator);
		if (found == std::string::npos)
		{
			// TakeFirstPart and TakeFirstPartText pass their text as second too, so this hands
			// them the whole text when there is no separator.
			first = second;
			second.clear();
			return true;
		}
		first = text.substr(0, found);
		second = text.substr(found + separator.size());
		return true;
	}

	std::string TakeFirstPart(std::string &text, char separator)
	{
		std::string first;
		SplitAtCharacter(text, first, text, separator);
		return first;
	}

	std::string TakeFirstPartText(std::string &text, const std::string &separator)
	{
		std::string first;
		SplitAtText(text, first, text, separator);
		return first;
	}

	// With skipTags, a separator counts only at bracket depth 0. In "a<b,c>,d" the comma at 3 lies
	// behind the "<" at 1, so the search steps past "<" and then past ">" to 6, where the next
	// comma splits the text into "a<b,c>" and "d". If no bracket is left to step past, the whole
	// text is taken.
	std::string TakeFirstPartOutsideTags(std::string &text, const std::string &separator, bool skipTags)
	{
		if (text.empty())
			return {};
		auto takeAll = [&text]() {
			std::string all;
			all.swap(text);
			return all;
		};
		size_t position = 0;
		int depth = 0;
		for (;;)
		{
			size_t found = text.find(separator, position);
			if (found == std::string::npos)
				return takeAll();
			size_t open = text.find('<', position);
			bool separatorInTag = open != std::string::npos && found >= open;
			if (!separatorInTag && !(skipTags && depth > 0))
			{
				std::string first = text.substr(0, found);
				text = text.substr(found + separator.size());
				return first;
			}
			size_t close = text.find('>', position);
			if (open == std::string::npos && close == std::string::npos)
				return takeAll();
			// A bracket that was not found is npos, the largest value, so the one that exists
			// counts as nearer.
			if (open < close)
			{
				depth++;
				position = open + 1;
			}
			else
			{
				depth--;
				position = close + 1;
			}
		}
	}

	std::string TakeFirstPartOutsideTags(std::string &text, const char *separator, bool skipTags)
	{
		return TakeFirstPartOutsideTags(text, std::string(separator ? separator : ""), skipTags);
	}

	// The search resumes one past the last place where find could lie wholly inside the
	// replacement, so inserted text is not replaced again and the loop ends. A shorter replacement
	// can join with what follows: replacing "ab" by "a" turns "aabb" into "aab" and then "aa".
	void FindAndReplace(std::string &text, const std::string &find, const std::string &replacement)
	{
		if (find.empty())
			return;
		size_t position = text.find(find);
		while (position != std::string::npos)
		{
			text.replace(position, find.size(), replacement);
			// Resume just past the replacement's shift; when the replacement is
			// shorter than the found text this would fall before the start of
			// the text, so it is held at the start.
			long long resume = (long long)position + (long long)replacement.size() - (long long)find.size() + 1;
			position = text.find(find, size_t(std::max(resume, 0LL)));
		}
	}

	// Only carriage returns count, so after "\r\n" the result is the position of the line feed. A
	// missing one sets the position back to 0: "a\rb" gives 2 for n = 1 and 0 for n = 2.
	size_t FindLineStart(const std::string &text, int n)
	{
		size_t position = 0;
		for (int i = 0; i < n; i++)
		{
			size_t found = text.find('\r', position);
			position = found == std::string::npos ? 0 : found + 1;
		}
		return position;
	}

	bool IsWhitespace(char c)
	{
		return c == '\t' || c == '\n' || c == '\r' || c == ' ';
	}

	void TrimWhitespace(std::string &text)
	{
		size_t end = text.size();
		while (end > 0 && IsWhitespace(text[end - 1]))
			end--;
		size_t start = 0;
		while (start < end && IsWhitespace(text[start]))
			start++;
		text = text.substr(start, end - start);
	}

	namespace
	{
		size_t LastSeparator(const std::string &path)
		{
			size_t slash = path.rfind('/');
			size_t backslash = path.rfind('\\');
			// npos must be ruled out first, because std::max would prefer it to a real position.
			if (slash == std::string::npos)
				return backslash;
			if (backslash == std::string::npos)
				return slash;
			return std::max(slash, backslash);
		}
	}

	std::string GetDirectoryFromFilename(const std::string &path)
	{
		size_t last = LastSeparator(path);
		return last == std::string::npos ? std::string() : path.substr(0, last);
	}

	// A path without a separator stays as it is; one that ends in a separator becomes empty.
	void StripFolders(std::string &path)
	{
		size_t last = LastSeparator(path);
		if (last != std::string::npos)
			path = path.substr(last + 1);
	}

	bool IsIdentifierCharacter(char c)
	{
		return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
	}

	// Leaves position on the character after the identifier, or at the end of the text when none
	// is left: "  foo=1" from 0 gives "foo" and 5.
	std::string NextIdentifier(const std::string &text, size_t &position)
	{
		if (position >= text.size())
			return {};
		while (position < text.size() && !IsIdentifierCharacter(text[position]))
			position++;
		size_t start = position;
		while (position < text.size() && IsIdentifierCharacter(text[position]))
			position++;
		return text.substr(start, position - start);
	}

	std::string FirstIdentifier(const std::string &text)
	{
		size_t position = 0;
		return NextIdentifier(text, position);
	}

	// Whatever stood before the identifier is dropped as well: "name = 5" returns "name" and
	// leaves "= 5". Without an identifier the text ends up empty.
	std::string TakeIdentifier(std::string &text)
	{
		size_t position = 0;
		std::string identifier = NextIdentifier(text, position);
		text = text.substr(std::min(position, text.size()));
		TrimWhitespace(text);
		return identifier;
	}

	namespace
	{
		bool IsDigit(char c)
		{
			return c >= '0' && c <= '9';
		}

		// The clamp matters where long is wider than int: "3000000000" gives 2147483647 instead of
		// wrapping. errno is left at 0, so callers cannot see a range error there.
		int ToInt(const std::string &number)
		{
			errno = 0;
			long value = strtol(number.c_str(), nullptr, 10);
			errno = 0;
			return int(std::clamp<long>(value, INT_MIN, INT_MAX));
		}

		float ToFloat(const std::string &number)
		{
			errno = 0;
			double value = strtod(number.c_str(), nullptr);
			errno = 0;
			return float(value);
		}
	}

	// Signs do not end a run, so "10-20" is one piece; NextInt reads 10 from it and position is
	// already past the 20.
	std::string NextNumberText(const std::string &text, size_t &position)
	{
		while (position < text.size() && !(IsDigit(text[position]) || text[position] == '.' || text[position] == '-'))
			position++;
		size_t start = position;
		while (position < text.size())
		{
			char c = text[position];
			if (!(IsDigit(c) || c == '.' || c == '-' || c == '+' || c == 'e'))
				break;
			position++;
		}
		return start < text.size() ? text.substr(start, position - start) : std::string();
	}

	// Unlike NextNumberText, this stops searching at a zero byte and does not accept "+": "1e+5"
	// gives "1e".
	std::string FirstNumberText(const std::string &text)
	{
		size_t position = 0;
		while (position < text.size() && text[position] != 0 &&
			   !(IsDigit(text[position]) || text[position] == '.' || text[position] == '-' || text[position] == 'e'))
			position++;
		size_t start = position;
		while (position < text.size())
		{
			char c = text[position];
			if (!(IsDigit(c) || c == '.' || c == '-' || c == 'e'))
				break;
			position++;
		}
		return text.substr(start, position - start);
	}

	int NextInt(const std::string &text, size_t &position)
	{
		return ToInt(NextNumberText(text, position));
	}

	int FirstInt(const std::string &text)
	{
		return ToInt(FirstNumberText(text));
	}

	float NextFloat(const std::string &text, size_t &position)
	{
		return ToFloat(NextNumberText(text, position));
	}

	float FirstFloat(const std::string &text)
	{
		return ToFloat(FirstNumberText(text));
	}

	// The words are case-sensitive, and a fraction is cut to its integer part, so "0.5" is false.
	bool TextToBool(const std::string &text)
	{
		if (text.find("true") != std::string::npos)
			return true;
		if (text.find("false") != std::string::npos)
			return false;
		return FirstInt(text) != 0;
	}

	namespace
	{
		// Writes count + 1 values, so the array needs one more element than the numbers read.
		// Numbers that are missing become 0: "1 2" read as three gives 1, 2, 0 and the closing 0.
		void ReadNumbers(const std::string &text, float *values, int count)
		{
			size_t position = 0;
			for (int i = 0; i < count; i++)
				values[i] = ToFloat(NextNumberText(text, position));
			values[count] = 0.0f;
		}
	}

	const float *TextToVector3(const std::string &text)
	{
		thread_local float values[4];
		ReadNumbers(text, values, 3);
		return values;
	}

	const float *TextToVector2(const std::string &text)
	{
		thread_local float values[3];
		ReadNumbers(text, values, 2);
		return values;
	}
}

/*
 * Converts numbers and strings to and from settings text. Numbers are written with to_chars and
 * read through the C library in the "C" locale, so a decimal point means the same whatever locale
 * the process uses. Out-of-range numbers are clamped rather than refused. Strings have two written
 * forms: plain quotes, which Clean removes, and an escaped form opening with a backslash and a
 * quote, which ReadEscapedValue recognises and decodes.
 */
#include "Platform/CrossPlatform/Values/SettingsTextCodec.h"
#include "Base/Reports.h"

#include <cerrno>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <locale.h>
#include <stdlib.h>

namespace vanto::crossplatform::settingstext
{
	namespace
	{
		// The C library's number readers, pinned to the "C" locale (the
		// Windows runtime spells the same calls with a leading underscore).
#ifdef _WIN32
		using Locale = _locale_t;
		Locale CLocale()
		{
			// Created once, on first use, and kept. If creation fails it is null, and the readers
			// fall back to the process locale.
			static Locale locale = _create_locale(LC_ALL, "C");
			return locale;
		}
		// The word must be lower-case letters, because its upper-case form is computed by offset.
		// A shorter text fails at its terminator, so nothing beyond it is read.
		bool StartsWithNoCase(const char *text, const char *word)
		{
			for (; *word; text++, word++)
				if (*text != *word && *text != *word - 'a' + 'A')
					return false;
			return true;
		}

		// The Windows runtime's reader knows no infinities and NaNs; their C
		// spellings ("inf", "infinity", "nan", any case, signed) are read here.
		double ReadNonFinite(const char *text, char **end)
		{
			const char *c = text;
			while (*c == ' ' || *c == '\t' || *c == '\r' || *c == '\n')
				c++;
			const bool negative = *c == '-';
			if (*c == '-' || *c == '+')
				c++;
			double value = 0.0;
			// The longer spelling is tested first; otherwise "infinity" would match "inf" and
			// leave "inity" unread.
			if (StartsWithNoCase(c, "infinity"))
				value = HUGE_VAL, c += 8;
			else if (StartsWithNoCase(c, "inf"))
				value = HUGE_VAL, c += 3;
			else if (StartsWithNoCase(c, "nan"))
				value = NAN, c += 3;
			else
				c = text;
			*end = const_cast<char *>(c);
			return negative ? -value : value;
		}

		double strtod_l(const char *text, char **end, Locale locale)
		{
			double value = _strtod_l(text, end, locale);
			// An end still at the start means that no number was read, and only then are the
			// special spellings tried.
			return *end == text ? ReadNonFinite(text, end) : value;
		}
		long strtol_l(const char *text, char **end, int base, Locale locale) { return _strtol_l(text, end, base, locale); }
#else
		using Locale = locale_t;
		Locale CLocale()
		{
			static Locale locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
			return locale;
		}
#endif

		bool IsSpace(char c)
		{
			return c == ' ' || c == '\t' || c == '\r' || c == '\n';
		}

		// Values in this form would lose characters or break the structure.
		bool IsStructural(char c)
		{
			return c == '\n' || c == '\r' || c == '{' || c == '}' || c == '[' || c == ']';
		}

		int HexDigit(char c)
		{
			if (c >= '0' && c <= '9')
				return c - '0';
			if (c >= 'a' && c <= 'f')
				return c - 'a' + 10;
			if (c >= 'A' && c <= 'F')
				return c - 'A' + 10;
			return -1;
		}
	}

	// Right-aligns the number in at least 16 characters: 0.5 becomes 13 spaces and "0.5". The sum
	// 0.1 + 0.2 shows the second attempt: 16 digits give "0.3", which reads back as a different
	// double, so 17 digits are written and the result is 19 characters long. Non-finite values
	// skip that test, since a NaN never equals itself.
	void AppendReal(std::string &out, double value)
	{
		char digits[64];
		auto result = std::to_chars(digits, digits + sizeof(digits), value, std::chars_format::general, 16);
		if (std::isfinite(value))
		{
			// Sixteen digits carry every float; a double that they would
			// change takes the seventeenth digit it needs.
			double readBack = 0.0;
			std::from_chars(digits, result.ptr, readBack);
			if (readBack != value)
				result = std::to_chars(digits, digits + sizeof(digits), value, std::chars_format::general, 17);
		}
		size_t count = size_t(result.ptr - digits);
		if (count < 16)
			out.append(16 - count, ' ');
		out.append(digits, count);
	}

	void AppendInteger(std::string &out, int value)
	{
		char digits[16];
		auto result = std::to_chars(digits, digits + sizeof(digits), value);
		out.append(digits, result.ptr);
	}

	double ReadReal(const char *text)
	{
		// The C readers set errno on a range error but do not clear it on success, so it is zeroed
		// first. The caller's value is put back afterwards.
		int savedErrno = errno;
		errno = 0;
		char *end = nullptr;
		double value = CLocale() ? strtod_l(text, &end, CLocale()) : strtod(text, &end);
		// Both conditions are needed: a written "inf" is infinite without a range error and stays
		// infinite, and a number too small for a double may raise the error without being
		// infinite.
		if (errno == ERANGE && std::isinf(value))
		{
			VANTO_WARN << "Number out of range in settings text, clamped: " << text << std::endl;
			value = std::copysign(DBL_MAX, value);
		}
		errno = savedErrno;
		return value;
	}

	float ReadFloat(const char *text)
	{
		double value = ReadReal(text);
		if (std::isfinite(value) && std::fabs(value) > FLT_MAX)
		{
			// Numbers up to half a unit above the largest float round to it;
			// only those that would become infinite are out of range.
			static const double limit = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
			if (std::fabs(value) >= limit)
				VANTO_WARN << "Number out of float range in settings text, clamped: " << text << std::endl;
			return value < 0.0 ? -FLT_MAX : FLT_MAX;
		}
		return float(value);
	}

	int ReadInteger(const char *text)
	{
		int savedErrno = errno;
		errno = 0;
		char *end = nullptr;
		long value = CLocale() ? strtol_l(text, &end, 10, CLocale()) : strtol(text, &end, 10);
		// Where long has 64 bits, 3000000000 is read without error and only the comparison catches
		// it; where it has 32, errno does. Either way the result is INT_MAX.
		bool outOfRange = errno == ERANGE || value > INT_MAX || value < INT_MIN;
		errno = savedErrno;
		if (outOfRange)
		{
			VANTO_WARN << "Integer out of range in settings text, clamped: " << text << std::endl;
			return value < 0 ? INT_MIN : INT_MAX;
		}
		return int(value);
	}

	std::string_view Clean(std::string_view piece)
	{
		size_t begin = 0, end = piece.size();
		while (begin < end && IsSpace(piece[begin]))
			begin++;
		while (end > begin && IsSpace(piece[end - 1]))
			end--;
		// A piece of nothing but white space, which may be the value itself, is returned
		// untrimmed.
		if (begin == end)
			return piece;
		std::string_view text = piece.substr(begin, end - begin);
		// Double quotes go first, then single ones, one layer of each. A closing quote is removed
		// only if its opening one was there; an opening quote without a partner is still dropped.
		for (char quote : {'"', '\''})
		{
			if (!text.empty() && text.front() == quote)
			{
				text.remove_prefix(1);
				if (!text.empty() && text.back() == quote)
					text.remove_suffix(1);
			}
		}
		return text;
	}

	bool NeedsEscape(std::string_view value)
	{
		if (value.empty())
			return false;
		for (char c : value)
			if (IsStructural(c))
				return true;
		char last = value.back();
		// A leading single quote needs the escaped form because Clean would strip it, along with
		// the double quotes around it.
		return last == ' ' || last == '\t' || last == '"' || value.front() == '\'';
	}

	// The plain form begins with a bare quote and the escaped one with a backslash, so a reader
	// can tell them apart even when the value itself contains quotes. Brackets are written as hex
	// codes, so none appear literally in the escaped text: a{b becomes \"a\x7bb".
	void AppendQuotedValue(std::string &out, std::string_view value)
	{
		if (!NeedsEscape(value))
		{
			out += '"';
			out += value;
			out += '"';
			return;
		}
		out += "\\\"";
		for (char c : value)
		{
			switch (c)
			{
			case '\\': out += "\\\\"; break;
			case '"': out += "\\\""; break;
			case '\n': out += "\\n"; break;
			case '\r': out += "\\r"; break;
			case '{': out += "\\x7b"; break;
			case '}': out += "\\x7d"; break;
			case '[': out += "\\x5b"; break;
			case ']': out += "\\x5d"; break;
			default: out += c; break;
			}
		}
		out += '"';
	}

	// False means the text is not in the escaped form, and value is then untouched. Anything after
	// the closing quote is ignored.
	bool ReadEscapedValue(std::string_view raw, std::string &value)
	{
		size_t i = 0;
		while (i < raw.size() && IsSpace(raw[i]))
			i++;
		if (raw.substr(i, 2) != "\\\"")
			return false;
		value.clear();
		for (i += 2; i < raw.size(); i++)
		{
			char c = raw[i];
			if (c == '"')
				return true;
			// A backslash that ends the text has nothing to escape and is kept as it is.
			if (c != '\\' || i + 1 >= raw.size())
			{
				value += c;
				continue;
			}
			c = raw[++i];
			switch (c)
			{
			case 'n': value += '\n'; break;
			case 'r': value += '\r'; break;
			case 't': value += '\t'; break;
			case 'x':
				// Exactly two digits are taken, so in \x7bb the last b is an ordinary character.
				// Without two valid digits the x itself is kept.
				if (i + 2 < raw.size() && HexDigit(raw[i + 1]) >= 0 && HexDigit(raw[i + 2]) >= 0)
				{
					value += char(HexDigit(raw[i + 1]) * 16 + HexDigit(raw[i + 2]));
					i += 2;
				}
				else
					value += c;
				break;
			default: value += c; break;
			}
		}
		// What was decoded so far is still handed back as the value.
		VANTO_WARN << "Escaped value in settings text has no closing quote: " << value << std::endl;
		return true;
	}
}

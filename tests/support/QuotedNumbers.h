#pragma once

#include <cctype>
#include <string>
#include <string_view>

// Sequence texts with their numbers swapped for hostile values, for the
// tests that hand a reader such a text.
namespace vanto::test
{
	// True for a decimal number: an optional minus, digits, an optional
	// fraction and an optional exponent, and nothing else.
	inline bool IsNumber(std::string_view v)
	{
		size_t i = 0;
		const auto digits = [&] {
			const size_t from = i;
			while (i < v.size() && v[i] >= '0' && v[i] <= '9')
				i++;
			return i > from;
		};
		if (i < v.size() && v[i] == '-')
			i++;
		if (!digits())
			return false;
		if (i < v.size() && v[i] == '.' && (i++, !digits()))
			return false;
		if (i < v.size() && (v[i] == 'e' || v[i] == 'E'))
		{
			i++;
			if (i < v.size() && (v[i] == '-' || v[i] == '+'))
				i++;
			if (!digits())
				return false;
		}
		return i == v.size();
	}

	// The text with every quoted number (after optional blanks) replaced by the quoted value.
	inline std::string ReplaceQuotedNumbers(const std::string &text, const std::string &value)
	{
		std::string out;
		size_t at = 0;
		while (at < text.size())
		{
			const size_t open = text.find('"', at);
			const size_t close = open == std::string::npos ? open : text.find('"', open + 1);
			if (close == std::string::npos)
				break;
			std::string_view inside(text.data() + open + 1, close - open - 1);
			while (!inside.empty() && std::isspace(static_cast<unsigned char>(inside.front())))
				inside.remove_prefix(1);
			out.append(text, at, open - at);
			if (IsNumber(inside))
			{
				out += '"' + value + '"';
				at = close + 1;
			}
			else
			{
				out += '"';
				at = open + 1;
			}
		}
		out.append(text, at, std::string::npos);
		return out;
	}
}

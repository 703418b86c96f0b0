/*
 * Turns the words and numbers of effect text into integer codes and bools. Each name converter
 * scans its own constant table through Find, after Lower has normalised the input. Required
 * reports a name its table lacks, while Optional quietly returns a fallback. Bools and integers
 * are parsed directly from their leading characters.
 */
#include "Platform/CrossPlatform/EffectFileValues.h"

#include "Base/Reports.h"
#include "Base/StringFunctions.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <utility>

namespace vanto::crossplatform::effectfile
{
	namespace
	{
		std::string Lower(std::string text)
		{
			base::TrimWhitespace(text);
			// tolower is undefined for negative values other than EOF, so each char goes through
			// unsigned char first.
			for (char &c : text)
				c = char(std::tolower(static_cast<unsigned char>(c)));
			return text;
		}

		struct NamedCode
		{
			const char *name; // lower case
			int code;
		};

		// A miss leaves code as it was, so the callers load their default before the call.
		template <size_t N>
		bool Find(const NamedCode (&table)[N], const std::string &lowerName, int &code)
		{
			for (const NamedCode &entry : table)
			{
				if (lowerName == entry.name)
				{
					code = entry.code;
					return true;
				}
			}
			return false;
		}

		// The code of a name the table must hold; another name breaks with
		// the report followed by the name.
		template <size_t N>
		int Required(const NamedCode (&table)[N], std::string name, const char *report)
		{
			// Lower trims only its own copy; trimming here too keeps outer blanks out of the
			// report, which shows the name in its original case.
			base::TrimWhitespace(name);
			int code = 0;
			if (!Find(table, Lower(name), code))
				VANTO_BREAK(report << name);
			return code;
		}

		// The code of a name, or the fallback for one the table lacks.
		template <size_t N>
		int Optional(const NamedCode (&table)[N], const std::string &name, int fallback)
		{
			int code = fallback;
			Find(table, Lower(name), code);
			return code;
		}
	}

	int ToAddressMode(std::string name)
	{
		static const NamedCode table[] = {{"wrap", 0}, {"clamp", 1}, {"mirror", 2}};
		return Required(table, std::move(name), "Invalid string");
	}

	int ToFiltering(std::string name)
	{
		static const NamedCode table[] = {{"point", 0}, {"linear", 1}, {"anisotropic", 2}};
		return Required(table, std::move(name), "Invalid string: ");
	}

	int ToCullMode(std::string name)
	{
		static const NamedCode table[] = {{"cull_back", 2}, {"cull_front", 1}, {"cull_frontandback", 3}, {"cull_none", 0}};
		return Required(table, std::move(name), "Invalid string");
	}

	int ToTopology(std::string name)
	{
		static const NamedCode table[] = {{"pointlist", 1}, {"linelist", 2}, {"linestrip", 3}, {"trianglelist", 4},
										  {"trianglestrip", 5}, {"linelistadjacency", 6}, {"linestripadjacency", 7},
										  {"trianglelistadjacency", 8}, {"trianglestripadjacency", 9}};
		return Required(table, std::move(name), "Invalid string");
	}

	int ToPolygonMode(std::string name)
	{
		static const NamedCode table[] = {{"fill_solid", 2}, {"fill_wireframe", 1}, {"fill_point", 0}};
		return Optional(table, name, 2);
	}

	bool ToBool(std::string text)
	{
		base::TrimWhitespace(text);
		std::string lower = Lower(text);
		// compare clips its length to the text, so "tru" or an empty text is simply unequal, while
		// "True;" matches on its prefix.
		if (lower.compare(0, 4, "true") == 0 && lower.size() >= 4)
			return true;
		if (lower.size() >= 5 && lower.compare(0, 5, "false") == 0)
			return false;
		VANTO_WARN << "Unknown bool " << text << std::endl;
		return false;
	}

	int ToInt(const std::string &text)
	{
		size_t i = 0;
		while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
			i++;
		bool negative = false;
		if (i < text.size() && (text[i] == '-' || text[i] == '+'))
			negative = text[i++] == '-';
		long long value = 0;
		for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++)
		{
			value = value * 10 + (text[i] - '0');
			// Clamping after each digit keeps the product within long long however many digits
			// follow. The cap is one above INT_MAX so that INT_MIN stays reachable: "-9999999999"
			// stops at 2147483648 and gives -2147483648, and without the sign it is lowered to
			// 2147483647.
			if (value > (long long)INT_MAX + 1)
				value = (long long)INT_MAX + 1;
		}
		if (negative)
			value = -value;
		if (value > INT_MAX)
			value = INT_MAX;
		return int(value);
	}

	int ToPixelOutputFormat(std::string name)
	{
		static const NamedCode table[] = {{"float16abgr", 3}, {"float32abgr", 8}, {"snorm16abgr", 5}, {"unorm16abgr", 4}};
		// 0 is no code in this table, so it marks an unknown format.
		return Optional(table, name, 0);
	}
}

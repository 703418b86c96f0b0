#include "Base/StringToWString.h"
#include "Base/Reports.h"

#include <cstring>
#include <cwchar>
#include <type_traits>

// Wide text is UTF-32 where wchar_t has 32 bits and UTF-16 on Windows.
static_assert(sizeof(wchar_t) == 4 || sizeof(wchar_t) == 2, "wide text is UTF-32 or UTF-16");

namespace vanto::base
{
	namespace
	{
		constexpr char32_t replacement = 0xFFFD;

		bool IsContinuation(unsigned char c)
		{
			return (c & 0xC0) == 0x80;
		}

		// The lead bytes of well-formed UTF-8 and the range each allows for the
		// byte after it (any later one is 80..BF): the narrower ranges leave out
		// overlong forms, surrogates and values above U+10FFFF.
		struct LeadByte
		{
			unsigned char first, last, low, high;
		};
		constexpr LeadByte kLeadBytes[] = {
			{0xC2, 0xDF, 0x80, 0xBF}, // U+0080..U+07FF
			{0xE0, 0xE0, 0xA0, 0xBF}, // U+0800..U+0FFF
			{0xE1, 0xEC, 0x80, 0xBF}, // U+1000..U+CFFF
			{0xED, 0xED, 0x80, 0x9F}, // U+D000..U+D7FF
			{0xEE, 0xEF, 0x80, 0xBF}, // U+E000..U+FFFF
			{0xF0, 0xF0, 0x90, 0xBF}, // U+10000..U+3FFFF
			{0xF1, 0xF3, 0x80, 0xBF}, // U+40000..U+FFFFF
			{0xF4, 0xF4, 0x80, 0x8F}, // U+100000..U+10FFFF
		};

		// Decodes one code point at text[i], moving i past it. An invalid
		// sequence consumes its longest valid-looking prefix (at least one byte).
		char32_t DecodeOne(const unsigned char *text, size_t size, size_t &i)
		{
			unsigned char lead = text[i++];
			if (lead < 0x80)
				return lead;
			const LeadByte *range = nullptr;
			for (const LeadByte &l : kLeadBytes)
				if (lead >= l.first && lead <= l.last)
					range = &l;
			if (!range)
				return replacement;
			const int length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
			char32_t value = lead & (0x7F >> length);
			for (int k = 1; k < length; k++)
			{
				if (i >= size)
					return replacement;
				unsigned char c = text[i];
				if (k == 1 ? (c < range->low || c > range->high) : !IsContinuation(c))
					return replacement;
				value = (value << 6) | (c & 0x3F);
				i++;
			}
			return value;
		}

		void AppendUtf8(std::string &out, char32_t c)
		{
			if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
				c = replacement;
			if (c < 0x80)
				out += char(c);
			else if (c < 0x800)
			{
				out += char(0xC0 | (c >> 6));
				out += char(0x80 | (c & 0x3F));
			}
			else if (c < 0x10000)
			{
				out += char(0xE0 | (c >> 12));
				out += char(0x80 | ((c >> 6) & 0x3F));
				out += char(0x80 | (c & 0x3F));
			}
			else
			{
				out += char(0xF0 | (c >> 18));
				out += char(0x80 | ((c >> 12) & 0x3F));
				out += char(0x80 | ((c >> 6) & 0x3F));
				out += char(0x80 | (c & 0x3F));
			}
		}

		std::wstring Decode(const char *text, size_t size)
		{
			std::wstring out;
			out.reserve(size);
			const unsigned char *bytes = reinterpret_cast<const unsigned char *>(text);
			size_t i = 0;
			while (i < size)
			{
				char32_t c = DecodeOne(bytes, size, i);
				if (sizeof(wchar_t) == 2 && c >= 0x10000)
				{
					out += wchar_t(0xD800 + ((c - 0x10000) >> 10));
					out += wchar_t(0xDC00 + ((c - 0x10000) & 0x3FF));
				}
				else
					out += wchar_t(c);
			}
			return out;
		}

		std::string Encode(const wchar_t *text, size_t size)
		{
			std::string out;
			out.reserve(size);
			for (size_t i = 0; i < size; i++)
			{
				char32_t c = char32_t(std::make_unsigned_t<wchar_t>(text[i]));
				// A UTF-16 pair is one code point; a lone surrogate is replaced.
				if (sizeof(wchar_t) == 2 && c >= 0xD800 && c <= 0xDBFF && i + 1 < size)
				{
					char32_t low = char32_t(std::make_unsigned_t<wchar_t>(text[i + 1]));
					if (low >= 0xDC00 && low <= 0xDFFF)
					{
						c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
						i++;
					}
				}
				AppendUtf8(out, c);
			}
			return out;
		}
	}

	std::wstring Utf8ToWString(const char *text)
	{
		return text ? Decode(text, strlen(text)) : std::wstring();
	}

	std::wstring Utf8ToWString(const std::string &text)
	{
		return Decode(text.data(), text.size());
	}

	std::string WStringToUtf8(const wchar_t *text)
	{
		return text ? Encode(text, wcslen(text)) : std::string();
	}

	std::string WStringToUtf8(const std::wstring &text)
	{
		return Encode(text.data(), text.size());
	}

	const std::wstring &AnsiToWide(const std::string &text)
	{
		thread_local std::wstring shared;
		shared = Utf8ToWString(text);
		return shared;
	}

	const std::string &WideToAnsi(const std::wstring &text)
	{
		thread_local std::string shared;
		shared = WStringToUtf8(text);
		return shared;
	}

	void CopyWideAsAnsi(char *destination, size_t destinationSize, const std::wstring &text)
	{
		if (!destination || destinationSize == 0)
		{
			VANTO_WARN << "CopyWideAsAnsi: no room in the destination" << std::endl;
			return;
		}
		const std::string &narrow = WideToAnsi(text);
		size_t n = narrow.size();
		if (n + 1 > destinationSize)
		{
			VANTO_WARN << "CopyWideAsAnsi: text of " << n << " bytes cut to fit " << destinationSize << " bytes" << std::endl;
			n = destinationSize - 1;
			// Do not leave half a UTF-8 sequence at the end.
			while (n > 0 && IsContinuation((unsigned char)narrow[n]))
				n--;
		}
		memcpy(destination, narrow.data(), n);
		destination[n] = 0;
	}
}

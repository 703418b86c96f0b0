/*
 * Prints through vsnprintf into strings that grow until the text fits. Both variadic functions
 * share one routine: stringFormat gives it a fresh string, QuickFormat a per-thread one that is
 * reused. The number functions use fixed buffers instead, because their output has a small upper
 * bound.
 */
#include "Base/StringFormat.h"
#include "Base/Reports.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace vanto::base
{
	namespace
	{
		// A negative result from vsnprintf means an encoding error that more
		// room will not cure, so the doubling is bounded.
		constexpr int maxNegativeRetries = 8;

		// A null format gives an empty text. No argument may point into out, which is overwritten
		// before the arguments are read, so a QuickFormat result cannot be passed to the next
		// QuickFormat.
		void FormatInto(std::string &out, const char *format, va_list args)
		{
			out.clear();
			if (!format)
				return;
			size_t size = strlen(format) + 100;
			int failures = 0;
			for (;;)
			{
				out.resize(size);
				va_list copy;
				// vsnprintf uses up the list it is given, so each attempt needs its own copy.
				va_copy(copy, args);
				int n = vsnprintf(out.data(), size, format, copy);
				va_end(copy);
				if (n < 0)
				{
					if (++failures > maxNegativeRetries)
					{
						VANTO_WARN << "Could not format text with the format: " << format << std::endl;
						out.clear();
						return;
					}
					size *= 2;
					continue;
				}
				if (size_t(n) >= size)
				{
					// Room for the terminator is included: "%s" starts with 102 bytes, so a text
					// of 102 characters is retried with 103.
					size = size_t(n) + 1;
					continue;
				}
				out.resize(size_t(n));
				return;
			}
		}
	}

	std::string stringFormat(const char *format, ...)
	{
		std::string result;
		va_list args;
		va_start(args, format);
		FormatInto(result, format, args);
		va_end(args);
		return result;
	}


	const char *QuickFormat(const char *format, ...)
	{
		// Reserved once so that short texts keep reusing the same storage.
		thread_local std::string shared = [] {
			std::string s;
			s.reserve(1024);
			return s;
		}();
		va_list args;
		va_start(args, format);
		FormatInto(shared, format, args);
		va_end(args);
		return shared.c_str();
	}

	std::string IntToString(int value)
	{
		char buffer[100];
		snprintf(buffer, sizeof(buffer), "%d", value);
		return buffer;
	}

	std::string FloatToString(float value)
	{
		char buffer[100];
		snprintf(buffer, sizeof(buffer), "%g", double(value));
		return buffer;
	}

	void IntToText(std::string &text, int value)
	{
		text = IntToString(value);
	}

	void FloatToText(std::string &text, float value)
	{
		char buffer[100];
		snprintf(buffer, sizeof(buffer), "%0.6g", double(value));
		text = buffer;
	}
}

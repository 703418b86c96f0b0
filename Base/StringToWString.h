#pragma once
// Conversions between UTF-8 and wide text. Wide text is UTF-32 on Linux and
// UTF-16 on Windows, and the narrow "ANSI" encoding is UTF-8 on both (the
// Windows layer passes wide text to every system call).
#include <cstddef>
#include <string>

namespace vanto::base
{
	// Invalid input becomes U+FFFD, one per maximal invalid subsequence.
	std::wstring Utf8ToWString(const char *text);
	std::wstring Utf8ToWString(const std::string &text);
	// Surrogates and values above U+10FFFF become U+FFFD.
	std::string WStringToUtf8(const wchar_t *text);
	std::string WStringToUtf8(const std::wstring &text);

	// Results live in storage owned by each function (one per thread) and stay
	// valid until the thread's next call of the same function.
	const std::wstring &AnsiToWide(const std::string &text);
	const std::string &WideToAnsi(const std::wstring &text);

	// Copies the converted text with its terminating zero into a buffer of
	// destinationSize bytes; text that does not fit is cut (with a warning).
	void CopyWideAsAnsi(char *destination, size_t destinationSize, const std::wstring &text);
	template <size_t N>
	void CopyWideAsAnsi(char (&destination)[N], const std::wstring &text)
	{
		CopyWideAsAnsi(destination, N, text);
	}
}

#include "Base/StringToWString.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>
#include <string>

using namespace vanto::base;

TEST(StringToWString, RoundTripsOutsideTheBasicPlane)
{
	// ASCII, two-, three- and four-byte sequences.
	const std::string utf8 = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";
	std::wstring wide = Utf8ToWString(utf8);
	EXPECT_EQ(wide, std::wstring(L"a\u00E9\u20AC\U0001F600z"));
	EXPECT_EQ(WStringToUtf8(wide), utf8);
	EXPECT_EQ(WStringToUtf8(wide.c_str()), utf8);
	EXPECT_EQ(Utf8ToWString(utf8.c_str()), wide);
	EXPECT_EQ(AnsiToWide(utf8), wide);
	EXPECT_EQ(WideToAnsi(wide), utf8);
	EXPECT_EQ(Utf8ToWString((const char *)nullptr), L"");
}

TEST(StringToWString, InvalidInputBecomesReplacementCharacters)
{
	struct Case
	{
		std::string utf8;
		std::wstring wide;
	} cases[] = {
		{"\xFF", L"\uFFFD"},
		{"a\xC3", L"a\uFFFD"},				// truncated
		{"\xC0\xAF", L"\uFFFD\uFFFD"},		// overlong
		{"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"}, // encoded surrogate
		{"\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"}, // above U+10FFFF
		{"\xE2\x82z", L"\uFFFDz"},			// cut three-byte sequence
	};
	for (const auto &c : cases)
		EXPECT_EQ(Utf8ToWString(c.utf8), c.wide);
#ifdef _WIN32
	// UTF-16: a lone high or low surrogate is replaced, a pair is one code point.
	std::wstring badWide = {wchar_t(0xD800), L'x', wchar_t(0xDC00)};
	EXPECT_EQ(WStringToUtf8(badWide), "\xEF\xBF\xBDx\xEF\xBF\xBD");
#else
	std::wstring badWide = {wchar_t(0xD800), wchar_t(0x110000), L'x'};
	EXPECT_EQ(WStringToUtf8(badWide), "\xEF\xBF\xBD\xEF\xBF\xBDx");
#endif
}

TEST(StringToWString, CodePointsAboveTheBasicPlaneRoundTrip)
{
	const std::string utf8 = "a\xF0\x9F\x98\x80z"; // U+1F600
	std::wstring wide = Utf8ToWString(utf8);
	EXPECT_EQ(wide.size(), sizeof(wchar_t) == 2 ? 4u : 3u);
	EXPECT_EQ(WStringToUtf8(wide), utf8);
}

TEST(StringToWString, CopyWideAsAnsiNeverOverrunsTheBuffer)
{
	char buffer[8];
	CopyWideAsAnsi(buffer, L"short");
	EXPECT_STREQ(buffer, "short");
	vanto::test::StreamCapture err(std::cerr);
	// Seven bytes fit; the euro sign would straddle the end, so it is dropped whole.
	CopyWideAsAnsi(buffer, L"abcde\u20AC");
	EXPECT_STREQ(buffer, "abcde");
	EXPECT_NE(err.str().find("cut to fit"), std::string::npos);
}

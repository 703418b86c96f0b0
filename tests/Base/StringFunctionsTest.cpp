/*
 * Pins down the exact results of the string helpers: printf-style formatting, splitting,
 * replacing, trimming, path cutting and number reading. Many of them work through reference
 * arguments. A scanning position moves forward with each call, and the "take" functions cut what
 * they return off the caller's string. The order of calls within a test therefore matters, since
 * each step starts from what the last one left behind.
 */
#include "Base/StringFormat.h"
#include "Base/StringFunctions.h"

#include <gtest/gtest.h>
#include <utility>
#include <string>
#include <vector>

using namespace vanto::base;

TEST(StringFormat, GrowsToAnyLengthAndQuickFormatReusesItsStorage)
{
	// 10000 letters, the bar and the 7 make 10002 characters, so the tail from 9998 holds the last
	// two letters, the bar and the digit.
	std::string big = stringFormat("%s|%d", std::string(10000, 'x').c_str(), 7);
	EXPECT_EQ(big.size(), 10002u);
	EXPECT_EQ(big.substr(9998), "xx|7");
	EXPECT_EQ(stringFormat(std::string("%s-%03d"), "a", 5), "a-005");

	const char *first = QuickFormat("%d", 1);
	const char *second = QuickFormat("%d+%d", 2, 3);
	// Both calls return the same pointer, so the second overwrites the text of the first. A caller
	// must copy a result it wants to keep past the next call.
	EXPECT_EQ(first, second);
	EXPECT_STREQ(second, "2+3");

	std::string text;
	FloatToText(text, 1.0f / 3.0f);
	EXPECT_EQ(text, "0.333333");
	IntToText(text, -12);
	EXPECT_EQ(text, "-12");
	EXPECT_EQ(FloatToString(2.5f), "2.5");
	EXPECT_EQ(IntToString(42), "42");
}

TEST(StringFunctions, SplitString)
{
	// A separator ends a piece, and nothing is added for the empty text after the last one:
	// "a,,b," gives three pieces, "," gives one empty piece and "" gives none.
	struct Case
	{
		std::string text;
		std::vector<std::string> pieces;
	} cases[] = {
		{"a,,b,", {"a", "", "b"}},
		{",a", {"", "a"}},
		{"", {}},
		{"abc", {"abc"}},
		{",", {""}},
	};
	for (const auto &c : cases)
		EXPECT_EQ(SplitString(c.text, ','), c.pieces) << c.text;
}

TEST(StringFunctions, ExtractNextTokenWrapsPositionToZeroAtTheEnd)
{
	std::string text = "x,y";
	size_t position = 0;
	EXPECT_EQ(ExtractNextToken(text, ',', position), "x");
	// The position lands just after the separator at index 1. The last token has no separator and
	// sets it to 0, so 0 means both "not started" and "finished", and a loop must test it after
	// the call.
	EXPECT_EQ(position, 2u);
	EXPECT_EQ(ExtractNextToken(text, ',', position), "y");
	EXPECT_EQ(position, 0u);
	// A trailing separator leaves the position at the end, not past it.
	std::string trailing = "ab,";
	position = 0;
	EXPECT_EQ(ExtractNextToken(trailing, ',', position), "ab");
	EXPECT_EQ(position, 3u);
	EXPECT_EQ(ExtractNextToken(trailing, ',', position), "");
	EXPECT_EQ(position, 0u);
	// A position beyond the text is bad input, not a crash.
	position = 99;
	EXPECT_EQ(ExtractNextToken(trailing, ',', position), "");
	EXPECT_EQ(position, 0u);
}

TEST(StringFunctions, SplitAndTakeFirstPart)
{
	// Both outputs are cleared when the text is empty, which is why second starts with something
	// to lose.
	std::string first, second = "keep";
	EXPECT_FALSE(SplitAtCharacter("", first, second, '='));
	EXPECT_EQ(first + second, "");

	second = "previous";
	// Without a separator the call still returns true: first takes over what second held before,
	// and second becomes empty.
	EXPECT_TRUE(SplitAtCharacter("abc", first, second, '='));
	EXPECT_EQ(first, "previous");
	EXPECT_EQ(second, "");

	// Only the first separator splits; later ones stay in the second part.
	EXPECT_TRUE(SplitAtText("k::v::w", first, second, "::"));
	EXPECT_EQ(first, "k");
	EXPECT_EQ(second, "v::w");

	std::string text = "a=b=c";
	EXPECT_EQ(TakeFirstPart(text, '='), "a");
	EXPECT_EQ(text, "b=c");
	text = "whole";
	EXPECT_EQ(TakeFirstPart(text, '='), "whole");
	EXPECT_EQ(text, "");
	text = "one, two, three";
	EXPECT_EQ(TakeFirstPartText(text, ", "), "one");
	EXPECT_EQ(text, "two, three");
}

TEST(StringFunctions, TakeFirstPartOutsideTags)
{
	struct Case
	{
		std::string text;
		bool skipTags;
		std::string part, rest;
	} cases[] = {
		{"a,b", false, "a", "b"},
		{"<x,y>,b", true, "<x,y>", "b"},
		{"<x>,b", false, "<x>", "b"},
		{"<x,y>", true, "<x,y>", ""},
		{"plain", false, "plain", ""},
		{"", false, "", ""},
	};
	// Each case is copied because the call cuts the part and its separator off the text. With
	// skipTags, "<x,y>,b" splits at the comma after the bracket, not at the one inside.
	for (auto c : cases)
	{
		EXPECT_EQ(TakeFirstPartOutsideTags(c.text, ",", c.skipTags), c.part) << c.part;
		EXPECT_EQ(c.text, c.rest) << c.part;
	}
}

TEST(StringFunctions, FindAndReplace)
{
	// "aaa" becomes five letters because two replacements are made, each adding one: the second
	// match includes letters the first one wrote. An empty search text changes nothing.
	struct Case
	{
		std::string text, find, replacement, result;
	} cases[] = {
		{"a\\b\\c", "\\", "/", "a/b/c"},
		{"aaa", "aa", "aaa", "aaaaa"},
		{"abcabc", "abc", "", ""},
		{"xabcyabc", "abc", "-", "x-y-"},
		{"text", "", "z", "text"},
	};
	for (auto c : cases)
	{
		FindAndReplace(c.text, c.find, c.replacement);
		EXPECT_EQ(c.text, c.result) << c.find << " -> " << c.replacement;
	}
}

TEST(StringFunctions, FindLineStart)
{
	std::string text = "a\rbb\rc";
	EXPECT_EQ(FindLineStart(text, 0), 0u);
	EXPECT_EQ(FindLineStart(text, 1), 2u);
	EXPECT_EQ(FindLineStart(text, 2), 5u);
	// The third is missing: counting starts again at 0.
	EXPECT_EQ(FindLineStart(text, 3), 0u);
	EXPECT_EQ(FindLineStart(text, 4), 2u);
}

TEST(StringFunctions, TrimAndPaths)
{
	// (text, trimmed): vertical tab and form feed are not trimmed.
	const std::pair<const char *, const char *> trims[] = {{" \t\r\nmiddle \n", "middle"}, {"\vkeep\f", "\vkeep\f"}, {"   ", ""}};
	for (const auto &[in, out] : trims)
	{
		std::string text = in;
		TrimWhitespace(text);
		EXPECT_EQ(text, out) << in;
	}

	EXPECT_EQ(GetDirectoryFromFilename("file.txt"), "");
	EXPECT_EQ(GetDirectoryFromFilename("a/b\\c.txt"), "a/b");
	EXPECT_EQ(GetDirectoryFromFilename("a\\b/c.txt"), "a\\b");
	for (const auto &[in, out] : {std::pair<const char *, const char *>{"a/b\\c.txt", "c.txt"}, {"bare", "bare"}})
	{
		std::string path = in;
		StripFolders(path);
		EXPECT_EQ(path, out) << in;
	}
}

TEST(StringFunctions, IdentifiersAndNumbers)
{
	size_t position = 0;
	std::string text = "  (name_1.x) other";
	EXPECT_EQ(NextIdentifier(text, position), "name_1.x");
	EXPECT_EQ(NextIdentifier(text, position), "other");
	EXPECT_EQ(NextIdentifier(text, position), "");
	position = 0;
	EXPECT_EQ(NextIdentifier("  ;;", position), "");
	std::string taken = "first   rest of it ";
	EXPECT_EQ(TakeIdentifier(taken), "first");
	EXPECT_EQ(taken, "rest of it");

	position = 0;
	std::string numbers = "x=1.5e+3, y=-2";
	// The sign after the exponent belongs to the number here, while FirstNumberText below stops in
	// front of it and returns "1.5e".
	EXPECT_EQ(NextNumberText(numbers, position), "1.5e+3");
	EXPECT_EQ(NextFloat(numbers, position), -2.0f);
	EXPECT_EQ(NextNumberText(numbers, position), "");
	EXPECT_EQ(FirstNumberText("v 1.5e+3"), "1.5e");
	EXPECT_EQ(FirstInt("1.5"), 1);
	// Too large a number is held at the largest 32-bit int instead of wrapping round.
	EXPECT_EQ(FirstInt("99999999999999"), 2147483647);
	EXPECT_FLOAT_EQ(FirstFloat("at 0.25"), 0.25f);
	position = 0;
	EXPECT_EQ(NextInt("a 12 b", position), 12);

	// Only lower-case "true" or a number other than zero counts as true; a number after another
	// word, as in "false 1", is not looked at.
	struct Case
	{
		const char *text;
		bool value;
	} bools[] = {{"True", false}, {"1", true}, {"  -3", true}, {"true", true}, {"false 1", false}, {"0", false}, {"", false}};
	for (const auto &c : bools)
		EXPECT_EQ(TextToBool(c.text), c.value) << c.text;

	const float *v = TextToVector3("(1, -2.5, 3e2)");
	EXPECT_FLOAT_EQ(v[0], 1.0f);
	EXPECT_FLOAT_EQ(v[1], -2.5f);
	EXPECT_FLOAT_EQ(v[2], 300.0f);
	EXPECT_EQ(v[3], 0.0f);
	const float *w = TextToVector2("4 5");
	EXPECT_FLOAT_EQ(w[0], 4.0f);
	EXPECT_FLOAT_EQ(w[1], 5.0f);
	EXPECT_EQ(w[2], 0.0f);
}

/*
 * Parses settings text into TextFileInput readers and checks what the getters return, from line
 * quirks to clamping, damaged input and file loading. Load treats a std::string as text and a char
 * pointer as a path, so literals holding text have to be wrapped in std::string. One reader can
 * take several loads, and later ones merge into what it already holds. Parsing and typed getters
 * report trouble on std::cerr, which a StreamCapture in scope collects. File loads run through a
 * fake loader, the default loader and no loader at all.
 */
#include "CrossPlatform/SettingsTextFixture.h"
#include "Base/FileLoader.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

using namespace vanto::crossplatform;
using vanto::test::CountingMemoryInterface;
using vanto::test::StreamCapture;

namespace
{
	// A new reader per call keeps one case's values out of the next. The default "(absent)" tells
	// a missing name apart from a name stored with empty text, and the std::string result copies
	// the value before the reader is destroyed.
	std::string ValueAfterLoading(const std::string &text, const char *name)
	{
		TextFileInput in;
		in.Load(text);
		return in.Get(name, "(absent)");
	}
}

// Reading quirks of the format that hosts' hand-written and stored texts rely on.
TEST(TextFileInput, ReadsValueLinesAsTheFormatDefines)
{
	// One text with a name to look up in it; a value of "(absent)" means the lookup must fall back
	// to the default.
	struct Case
	{
		const char *text;
		const char *name;
		const char *value;
	} cases[] = {
		{"\t\"a\": \"1\"\n", "a", "1"},
		{"\t\"a\": \"1\"\r\n", "a", "1"},
		// The first character is never part of a name.
		{"\"a\": \"1\"\n", "a\"", "1"},
		{"\"a\": \"1\"\n", "a", "(absent)"},
		// The last line is dropped without a line feed after it.
		{"\t\"a\": \"1\"", "a", "(absent)"},
		// Trailing blanks inside quotes survive CR LF only.
		{"\t\"a\": \"x  \"\n", "a", "x"},
		{"\t\"a\": \"x  \"\r\n", "a", "x  "},
		{"\t\"a\": \"  x\"\n", "a", "  x"},
		// Unquoted values lose their last character on LF lines.
		{"\ta: hello\n", "a", "hell"},
		{"\ta: hello\r\n", "a", "hello"},
		{"\t'a': 'v'\r\n", "a", "v"},
		{"\t\"a\": \"'v'\"\n", "a", "v"},
		{"\t\"a\": \"in\"side\"\n", "a", "in\"side"},
		{"\t\"a\": \"\"\n", "a", ""},
		{"\t\"a\": \"C:\\new\\path\"\n", "a", "C:\\new\\path"},
		{"\t\"a\": \"colon: inside\"\n", "a", "colon: inside"},
		{"\t\"a\":\n", "a", ""},
		// A plain value with a brace is read as a sub-object.
		{"\t\"a\": \"x{y\"\n\t\"b\": \"2\"\n", "a", "(absent)"},
		{"  \n\t \"a\"  :   \"1\"  \r\n", "a", "1"},
	};
	// Some of these texts are malformed; whatever is reported about them is captured and left
	// unchecked.
	StreamCapture err(std::cerr);
	for (const Case &c : cases)
		EXPECT_EQ(ValueAfterLoading(c.text, c.name), c.value) << "text: " << c.text;
}

// Loads into one reader accumulate: a repeated value is replaced, a sub-object is merged entry by
// entry, and an array grows by the newly read elements.
TEST(TextFileInput, EntriesMayComeInAnyOrderAndParsingAgainMerges)
{
	const std::string text = "{\n"
							 "\t\"list\":\n\t[\n\t\t\"e\": \"1\"\n\t]\n"
							 "\t\"sub\":\n\t{\n\t\t\"x\": \"1\"\n\t\t\"y\": \"2\"\n\t}\n"
							 "\t\"v\": \"1\"\n"
							 "}\n";
	TextFileInput in;
	in.Load(text);
	in.Load(std::string("{\n\t\"v\": \"2\"\n\t\"sub\":\n\t{\n\t\t\"y\": \"3\"\n\t\t\"z\": \"4\"\n\t}\n}\n"));
	// The cut falls before "sub", so this text holds the list alone. "v" therefore stays 2 instead
	// of going back to 1, and the list grows from one element to two.
	in.Load(text.substr(0, text.find("\t\"sub\"")) + "}\n");
	EXPECT_EQ(in.Get("v", 0), 2);
	TextInput *sub = in.GetSubElement("sub");
	EXPECT_EQ(sub->Get("x", 0), 1);
	EXPECT_EQ(sub->Get("y", 0), 3);
	EXPECT_EQ(sub->Get("z", 0), 4);
	ASSERT_TRUE(in.HasArray("list"));
	EXPECT_EQ(in.GetArray("list").size(), 2u);
	// Has answers for plain values; a sub-object or an array of that name does not count.
	EXPECT_FALSE(in.Has("sub"));
	EXPECT_FALSE(in.Has("list"));
}

TEST(TextFileInput, SubObjectNamesComeInByteOrderApartFromValuesAndArrays)
{
	TextFileInput in;
	in.Load(std::string("{\n\t\"b\":\n\t{\n\t}\n\t\"a\": \"1\"\n\t\"list\":\n\t[\n\t]\n"
						"\t\"a\":\n\t{\n\t\t\"x\": \"2\"\n\t}\n}\n"));
	// Asking for an unknown sub-object creates it, so "B" joins the two read from the text. It
	// sorts first because 'B' is 0x42 and 'a' is 0x61.
	in.GetSubElement("B");
	const char *expected[] = {"B", "a", "b", nullptr};
	// Index 3 is one past the last name, where the null result ends a walk by index.
	for (int i = 0; i < 4; i++)
	{
		const char *name = in.GetSubElementNameAt(i);
		if (expected[i])
			EXPECT_STREQ(name, expected[i]) << i;
		else
			EXPECT_EQ(name, nullptr) << i;
	}
	EXPECT_EQ(in.GetSubElementNameAt(-1), nullptr);
	// The value "a" and the sub-object "a" share a name yet are listed separately, which leaves
	// exactly one value name.
	EXPECT_STREQ(in.GetNameAt(0), "a");
	EXPECT_EQ(in.GetNameAt(1), nullptr);
}

// A value line directly inside an array forms an element of its own, while a brace pair groups
// several lines or none into one. The elements here are a=1, then a=2 with b=3, then a=4, then an
// empty one.
TEST(TextFileInput, ArraysMixingValueLinesAndBracedElementsKeepEveryElement)
{
	CountingMemoryInterface memory;
	{
		TextFileInput in(&memory);
		in.Load(std::string("{\n\t\"k\":\n\t[\n\t\t\"a\": \"1\"\n\t{\n\t\t\"a\": \"2\"\n\t\t\"b\": \"3\"\n\t}\n"
							"\t\t\"a\": \"4\"\n\t{\n\t}\n\t]\n}\n"));
		const auto &k = static_cast<const TextFileInput &>(in).GetArray("k");
		ASSERT_EQ(k.size(), 4u);
		EXPECT_EQ(k[0]->Get("a", 0), 1);
		EXPECT_EQ(k[1]->Get("a", 0), 2);
		EXPECT_EQ(k[1]->Get("b", 0), 3);
		EXPECT_EQ(k[2]->Get("a", 0), 4);
		EXPECT_EQ(k[3]->GetNameAt(0), nullptr);
		// One allocation per element: neither the growth of the array nor the values inside an
		// element go through this interface.
		EXPECT_EQ(memory.allocations, 4);
		for (auto &entry : memory.live)
			EXPECT_EQ(entry.second, "operator new");
	}
	// Counted after the inner scope, since the reader gives its elements back when it is
	// destroyed.
	EXPECT_EQ(memory.releases, 4);
}

TEST(TextFileInput, TypedGettersReadTheStoredText)
{
	TextFileInput in;
	in.Load(std::string("{\n"
						"\t\"f\": \"  2.5e1xyz\"\n"
						"\t\"i\": \"-12.7\"\n"
						"\t\"t\": \"true\"\n"
						"\t\"T\": \"TRUE\"\n"
						"\t\"F\": \"False\"\n"
						"\t\"c\": \"True\"\n"
						"\t\"word\": \"abc\"\n"
						"\t\"v4\": \"1,2,3,4,5\"\n"
						"\t\"v2\": \"5\"\n"
						"\t\"lead\": \",5,6\"\n"
						"\t\"i3\": \"7, -8,9\"\n"
						"}\n"));
	// Number parsing skips leading blanks and stops at the first character that does not fit, so "
	// 2.5e1xyz" gives 2.5e1 = 25.
	EXPECT_EQ(in.Get("f", 0.0f), 25.0f);
	EXPECT_EQ(in.Get("f", 0.0), 25.0);
	// The fraction is cut off towards zero: -12.7 gives -12, not -13.
	EXPECT_EQ(in.Get("i", 0), -12);
	// The integer getter accepts "TRUE" and "False" as 1 and 0, whereas the bool getter below
	// reads "True" and "TRUE" as false, even with a default of true.
	EXPECT_EQ(in.Get("T", 0), 1);
	EXPECT_EQ(in.Get("F", 5), 0);
	EXPECT_TRUE(in.Get("t", false));
	EXPECT_FALSE(in.Get("c", true));
	EXPECT_FALSE(in.Get("T", true));
	// The default stands in for a missing name, not for unreadable text: a stored "abc" converts
	// to 0.
	EXPECT_EQ(in.Get("word", 3.0f), 0.0f);
	EXPECT_EQ(in.Get("word", 3), 0);
	EXPECT_EQ(in.Get("missing", 3), 3);
	EXPECT_EQ(in.Get("missing", vec3(1, 2, 3)), vec3(1, 2, 3));
	EXPECT_STREQ(in.Get("missing", "d"), "d");
	EXPECT_EQ(in.Get(nullptr, 4), 4);
	// Surplus components are ignored, so five stored numbers can fill a vector of any smaller
	// size.
	EXPECT_EQ(in.Get("v4", vec3()), vec3(1, 2, 3));
	EXPECT_EQ(in.Get("v4", vec4()), vec4(1, 2, 3, 4));
	EXPECT_EQ(in.Get("v4", vec2()), vec2(1, 2));
	// Components the text does not hold keep the default's.
	EXPECT_EQ(in.Get("v2", vec3(0, 8, 9)), vec3(5, 8, 9));
	// A component's first character is never its separator.
	EXPECT_EQ(in.Get("lead", vec3(1, 1, 1)), vec3(0, 6, 1));
	EXPECT_EQ(in.Get("i3", int3()), int3(7, -8, 9));

	const char *stored = in.Get("word", "");
	EXPECT_STREQ(stored, "abc");
	// EXPECT_EQ on char pointers compares addresses, so a repeated lookup has to return the same
	// stored text, not a new copy.
	EXPECT_EQ(in.Get("word", ""), stored);

	// The eleven names are indexed 0 to 10 in byte order, which puts "F" and "T" ahead of the
	// lower-case names and makes 11 the first index out of range.
	EXPECT_STREQ(in.GetNameAt(0), "F");
	EXPECT_STREQ(in.GetNameAt(1), "T");
	EXPECT_EQ(in.GetNameAt(-1), nullptr);
	EXPECT_EQ(in.GetNameAt(11), nullptr);
	EXPECT_STREQ(in.GetNameAt(10), "word");
	EXPECT_TRUE(in.Good());
}

// Entries read before the damage survive: "a" must be readable in each case, whether a brace is
// left open, a value has no end or a number is out of range.
TEST(TextFileInput, MalformedTextGivesAReportAndWhatCouldBeRead)
{
	struct Case
	{
		std::string text;
		// Text expected somewhere in the captured reports; null leaves them unchecked.
		const char *report;
	} cases[] = {
		{"\t\"a\": \"1\"\n\t\"sub\":\n\t{\n\t\t\"b\": \"2\"\n\t\t\"c\": \"3\"\n", "no closing '}'"},
		{"\t\"a\": \"1\"\n\t\"k\":\n\t[\n\t{\n\t\t\"b\": \"2\"\n", "no closing '}'"},
		{"\t\"a\": \"1\"\n\t\"b\": \"2", "value dropped"},
		{"\t\"a\": \"1\"\n\t\"big\": \"1e999\"\n", nullptr},
	};
	for (const Case &c : cases)
	{
		// One capture per case, so a report about an earlier text cannot satisfy this one.
		StreamCapture err(std::cerr);
		TextFileInput in;
		in.Load(c.text);
		EXPECT_EQ(in.Get("a", 0), 1) << c.text;
		if (c.report)
		{
			EXPECT_NE(err.str().find(c.report), std::string::npos) << c.text;
		}
	}

	StreamCapture err(std::cerr);
	TextFileInput in;
	in.Load(std::string("\t\"sub\":\n\t{\n\t\t\"b\": \"2\"\n\t\t\"c\": \"3\"\n"));
	// An unclosed sub-object keeps its entries too, down to the last complete line.
	EXPECT_EQ(in.GetSubElement("sub")->Get("c", 0), 3);
	// Looking up an absent array through a const reader gives an empty array and a report.
	EXPECT_EQ(static_cast<const TextFileInput &>(in).GetArray("none").size(), 0u);
	EXPECT_NE(err.str().find("has no array none"), std::string::npos);
}

TEST(TextFileInput, HugeNumbersAreReportedAndClamped)
{
	TextFileInput in;
	in.Load(std::string("{\n\t\"d\": \"-1e999\"\n\t\"f\": \"1e39\"\n\t\"i\": \"99999999999\"\n\t\"n\": \"-99999999999\"\n"
						"\t\"v\": \"1,1e40,3\"\n\t\"max\": \"3.402823466385289e+38\"\n\t\"tiny\": \"1e-400\"\n}\n"));
	// Opened after Load, so the reports counted below come from the getters.
	StreamCapture err(std::cerr);
	EXPECT_EQ(in.Get("d", 0.0), -DBL_MAX);
	EXPECT_EQ(in.Get("f", 0.0f), FLT_MAX);
	EXPECT_EQ(in.Get("i", 0), INT_MAX);
	EXPECT_EQ(in.Get("n", 0), INT_MIN);
	EXPECT_EQ(in.Get("v", vec3()), vec3(1, FLT_MAX, 3));
	std::string reports = err.str();
	// One line each for d, f, i, n and the middle component of v; its neighbours 1 and 3 add none.
	EXPECT_EQ(std::count(reports.begin(), reports.end(), '\n'), 5) << reports;
	// The largest float as the writer stores it reads back without a report.
	err.clear();
	// FLT_MAX is about 3.40282346638528860e38, so its sixteen-digit text lies slightly above it,
	// and the range check has to let that much through.
	EXPECT_EQ(in.Get("max", 0.0f), FLT_MAX);
	// Underflow is quiet: 1e-400 is too small for a double and becomes 0.
	EXPECT_EQ(in.Get("tiny", 1.0), 0.0);
	EXPECT_EQ(err.str(), "");
}

TEST(TextFileInput, HostileTextNeitherCrashesNorHangs)
{
	// Loads without an expectation of their own pass by returning at all.
	StreamCapture err(std::cerr);
	// Deep nesting is cut off instead of exhausting the stack.
	std::string deep;
	for (int i = 0; i < 100000; i++)
		deep += "\"a\":{";
	TextFileInput nested;
	nested.Load(deep);
	EXPECT_NE(err.str().find("nested too deeply"), std::string::npos);
	std::string arrays;
	for (int i = 0; i < 100000; i++)
		arrays += "\"a\":[";
	TextFileInput nestedArrays;
	nestedArrays.Load(arrays);

	// Every prefix of a valid text parses to a partial result.
	TextFileOutput out;
	out.Set("a", 1);
	// Braces, brackets and a line feed inside a value look like structure to a parser that starts
	// in the middle of it.
	out.Set("s", "x{y}\n[z]");
	out.GetSubElement("sub")->Set("v", vec3(1, 2, 3));
	out.GetArray("list", 3)[1]->Set("w", 2);
	out.GetArray("list")[2]->GetArray("inner", 2)[0]->Set("q", "r");
	std::string text = out.getText();
	// n runs from the empty prefix to the whole text. The rest then goes into the same reader with
	// CR LF ends, so the second parse can begin inside an entry, on top of content already read.
	for (size_t n = 0; n <= text.size(); n++)
	{
		TextFileInput in;
		in.Load(text.substr(0, n));
		in.Load(vanto::test::ToCrLf(text.substr(n)));
	}
	for (const char *junk : {"", ":", "::::", "{{{{", "}}}}", "[[[[", "]]]]", ":[", ":{", "\n:\n", "\"\\\"", "a:\\\"\\x\n"})
	{
		TextFileInput in;
		in.Load(std::string(junk));
	}
}

namespace
{
	// Serves one text, or nothing, and records how it is used.
	class FakeFileLoader : public vanto::base::FileLoader
	{
	public:
		bool FileExists(const char *) const override { return contents != nullptr; }
		// Hands out contents itself, not a copy, so a test can check by address that the reader
		// gives back the very pointer it got.
		void ReadFileContents(void **pointer, unsigned int *bytes, const char *filename, bool asText) override
		{
			requested = filename;
			askedAsText = asText;
			*pointer = contents ? const_cast<char *>(contents) : nullptr;
			*bytes = contents ? unsigned(std::strlen(contents)) : 0;
		}
		double GetFileModificationTime(const char *) const override { return 0.0; }
		// Records the pointer without releasing it, because contents points at a string literal.
		void FreeFileContents(void *pointer) override
		{
			freed.push_back(pointer);
		}
		bool WriteFileContents(const void *, unsigned int, const char *, bool) override { return false; }

		// Null plays a file that cannot be read.
		const char *contents = nullptr;
		std::string requested;
		bool askedAsText = false;
		std::vector<void *> freed;
	};
}

TEST(TextFileInput, LoadingAFileGoesThroughTheFileLoader)
{
	FakeFileLoader loader;
	loader.contents = "\ta: plain\n\t\"b\": \"2\"\n";
	TextFileInput in;
	in.SetFileLoader(&loader);
	in.Load("settings.txt");
	EXPECT_EQ(loader.requested, "settings.txt");
	EXPECT_TRUE(loader.askedAsText);
	ASSERT_EQ(loader.freed.size(), 1u);
	EXPECT_EQ(loader.freed[0], loader.contents);
	EXPECT_TRUE(in.Good());
	// The text is parsed as the loader gives it: LF lines keep their quirks.
	EXPECT_STREQ(in.Get("a", ""), "plai");
	EXPECT_EQ(in.Get("b", 0), 2);

	loader.contents = nullptr;
	in.Load("missing.txt");
	EXPECT_FALSE(in.Good());
	ASSERT_EQ(loader.freed.size(), 2u);
	EXPECT_EQ(loader.freed[1], nullptr) << "a null result is handed back too";
	EXPECT_EQ(in.Get("b", 0), 2) << "a failed load keeps the content";
	in.Load(std::string("\t\"z\": \"1\"\n"));
	EXPECT_FALSE(in.Good()) << "parsing text does not change Good";
	EXPECT_EQ(in.Get("z", 0), 1);
	// A null path does not reach the loader: the count of freed pointers stays at two.
	in.Load(static_cast<const char *>(nullptr));
	EXPECT_EQ(loader.freed.size(), 2u);

	// Readers start with the process-wide loader.
	vanto::base::SetFileLoader(&loader);
	// Constructed while the fake is installed process-wide; this reader gets no SetFileLoader call
	// of its own.
	TextFileInput fresh;
	fresh.Load("x");
	// The fake is a local variable, so it has to be uninstalled before the test ends, or the
	// process-wide pointer would dangle.
	vanto::base::SetFileLoader(nullptr);
	EXPECT_EQ(loader.requested, "x");
	EXPECT_FALSE(fresh.Good());
}

TEST(TextFileInput, LoadingAFileFromTheFileSystem)
{
	std::string path = vanto::test::TempPath("input.txt");
	{
		// Binary mode writes the mixed line ends unchanged, and the end of this scope closes the
		// file before it is read.
		std::ofstream file(path, std::ios::binary);
		// LF and CR LF lines mixed.
		file << "{\n\t\"a\": \"1\"\r\n\tb: plain\n\t\"c\": \"x  \"\n}";
	}
	{
		// Through the default loader the text is as stored.
		TextFileInput in;
		in.Load(path.c_str());
		EXPECT_TRUE(in.Good());
		EXPECT_EQ(in.Get("a", 0), 1);
		EXPECT_STREQ(in.Get("b", ""), "plai");
	}
	{
		// Without a loader every line is read as ending in CR LF.
		TextFileInput in;
		in.SetFileLoader(nullptr);
		in.Load(path.c_str());
		EXPECT_TRUE(in.Good());
		EXPECT_EQ(in.Get("a", 0), 1);
		// Read as CR LF lines, the unquoted value keeps its last letter and the quoted one below
		// its trailing blanks.
		EXPECT_STREQ(in.Get("b", ""), "plain");
		EXPECT_STREQ(in.Get("c", ""), "x  ");
		std::string missing = path + ".missing";
		in.Load(missing.c_str());
		EXPECT_FALSE(in.Good());
		EXPECT_EQ(in.Get("a", 0), 1);
	}
	std::remove(path.c_str());

	StreamCapture err(std::cerr);
	// Runs once through the default loader and once without any.
	for (vanto::base::FileLoader *loader : {vanto::base::GetFileLoader(), static_cast<vanto::base::FileLoader *>(nullptr)})
	{
		TextFileInput folder;
		folder.SetFileLoader(loader);
		// On some systems a directory opens like a file and fails at the first read, so opening
		// alone must not count as success.
		folder.Load("/tmp");
		EXPECT_FALSE(folder.Good());
	}
}

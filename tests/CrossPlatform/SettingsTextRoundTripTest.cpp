/*
 * Writes a settings tree with TextFileOutput, reads it back with TextFileInput and demands exactly
 * the same values. Fill and Check are a pair: a value added to one needs its counterpart in the
 * other, and the count of top-level values in Check must follow. The same pair runs over LF text,
 * CR LF text, a saved file and a process with a decimal-comma locale.
 */
#include "CrossPlatform/SettingsTextFixture.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>
#include <cfloat>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

using namespace vanto::crossplatform;

namespace
{
	// Appended rather than "n" + std::string, on which GCC 12 reports a false -Wrestrict.
	std::string NamedKey(size_t i)
	{
		std::string key = "n";
		// Starting at 100 keeps the keys equally long: index 0 gives n100, index 25 gives n125.
		key += std::to_string(100 + i);
		return key;
	}

	// Values the plain quoted form cannot carry, and some it can.
	const char *const awkwardTexts[] = {
		"line\nfeed", "cr\r\nlf", "quote\"", "\"", "\"\"", "brace{", "}", "[x]", "a{b}c[d]e", "trail  ", "tab\t",
		"'single'", "'", "x'", "a\\\"b", "\\\"lead", "\\", "\\n", "", "  ", " lead", "colon: here", "\r",
		"C:\\new\\path", "\"quoted\"", "end\\",
	};

	// Every value type, nested objects and arrays; check() verifies what fill() wrote.
	void Fill(TextOutput &out)
	{
		// One third has no finite decimal form, so the exact comparison in Check fails if too few
		// digits are written. The limits and 0.1 + 0.2 below test the same for other ranges and
		// for double.
		out.Set("float", 1.0f / 3.0f);
		out.Set("tiny", FLT_MIN);
		out.Set("big", -FLT_MAX);
		out.Set("double", 0.1 + 0.2);
		out.Set("int", INT_MIN);
		out.Set("bool", true);
		out.Set("text", "plain text");
		out.Set("v2", vec2(0.1f, -7.0f));
		out.Set("v3", vec3(1e-30f, 2.5f, -0.0f));
		out.Set("v4", vec4(1, 2, 3, 1.0f / 7.0f));
		out.Set("i3", int3(INT_MAX, -5, 0));
		TextOutput *sky = out.GetSubElement("sky");
		sky->Set("one", 1);
		sky->GetSubElement("deeper")->Set("only", "value");
		// Creates an object with no values, so the text also has to carry an empty block.
		sky->GetSubElement("empty");
		auto &keyframes = sky->GetArray("keyframes", 3);
		keyframes[0]->Set("time", 0.25);
		keyframes[0]->Set("daytime", 0.5f);
		keyframes[1]->Set("time", 0.75);
		// Gives element 2 an array but no value of its own, and leaves layers[0] empty. Both must
		// still count as elements when read.
		keyframes[2]->GetArray("layers", 2)[1]->Set("density", 0.125f);
		auto &awkward = out.GetArray("awkward", int(std::size(awkwardTexts)));
		auto *named = out.GetSubElement("named");
		for (size_t i = 0; i < std::size(awkwardTexts); i++)
		{
			// Each text is stored twice, in an array element and under a named key, so both places
			// have to carry the awkward characters.
			awkward[i]->Set("t", awkwardTexts[i]);
			named->Set(NamedKey(i).c_str(), awkwardTexts[i]);
		}
	}

	void Check(TextInput &in)
	{
		EXPECT_EQ(in.Get("float", 0.0f), 1.0f / 3.0f);
		EXPECT_EQ(in.Get("tiny", 0.0f), FLT_MIN);
		EXPECT_EQ(in.Get("big", 0.0f), -FLT_MAX);
		EXPECT_EQ(in.Get("double", 0.0), 0.1 + 0.2);
		EXPECT_EQ(in.Get("int", 0), INT_MIN);
		EXPECT_TRUE(in.Get("bool", false));
		EXPECT_STREQ(in.Get("text", ""), "plain text");
		EXPECT_EQ(in.Get("v2", vec2()), vec2(0.1f, -7.0f));
		vec3 v3 = in.Get("v3", vec3());
		EXPECT_EQ(v3, vec3(1e-30f, 2.5f, 0.0f));
		// -0.0 compares equal to 0.0, so the line above cannot see a lost minus sign; signbit can.
		EXPECT_TRUE(std::signbit(v3.z));
		EXPECT_EQ(in.Get("v4", vec4()), vec4(1, 2, 3, 1.0f / 7.0f));
		EXPECT_EQ(in.Get("i3", int3()), int3(INT_MAX, -5, 0));

		TextInput *sky = in.GetSubElement("sky");
		EXPECT_EQ(sky->Get("one", 0), 1);
		EXPECT_STREQ(sky->GetSubElement("deeper")->Get("only", ""), "value");
		EXPECT_EQ(sky->GetNameAt(1), nullptr) << "nested lines must not leak into their parent";
		ASSERT_TRUE(sky->HasArray("keyframes"));
		// The cast selects the const overload of GetArray, so that reading path is covered too.
		const auto &keyframes = static_cast<const TextInput *>(sky)->GetArray("keyframes");
		ASSERT_EQ(keyframes.size(), 3u);
		EXPECT_EQ(keyframes[0]->Get("time", 0.0), 0.25);
		EXPECT_EQ(keyframes[0]->Get("daytime", 0.0f), 0.5f);
		EXPECT_EQ(keyframes[1]->Get("time", 0.0), 0.75);
		EXPECT_EQ(keyframes[1]->GetNameAt(1), nullptr);
		ASSERT_TRUE(keyframes[2]->HasArray("layers"));
		const auto &layers = keyframes[2]->GetArray("layers");
		ASSERT_EQ(layers.size(), 2u);
		// The empty element has to be kept, or density would move from index 1 to index 0.
		EXPECT_EQ(layers[0]->GetNameAt(0), nullptr);
		EXPECT_EQ(layers[1]->Get("density", 0.0f), 0.125f);

		ASSERT_TRUE(in.HasArray("awkward"));
		const auto &awkward = in.GetArray("awkward");
		ASSERT_EQ(awkward.size(), std::size(awkwardTexts));
		TextInput *named = in.GetSubElement("named");
		for (size_t i = 0; i < std::size(awkwardTexts); i++)
		{
			// The default text differs from the empty string, so a missing key cannot pass for the
			// empty entry in the list.
			EXPECT_STREQ(awkward[i]->Get("t", "(absent)"), awkwardTexts[i]) << "element " << i;
			EXPECT_STREQ(named->Get(NamedKey(i).c_str(), "(absent)"), awkwardTexts[i]);
		}
		EXPECT_EQ(in.GetNameAt(11), nullptr) << "top level holds exactly its eleven values";
	}

	void CheckText(const std::string &text)
	{
		// Captures complaints from the reader: well-formed text must load silently as well as
		// correctly.
		vanto::test::StreamCapture err(std::cerr);
		TextFileInput in;
		in.Load(text);
		Check(in);
		EXPECT_EQ(err.str(), "");
	}
}

TEST(SettingsTextRoundTrip, TextAndFilesReadBackAsWritten)
{
	TextFileOutput out;
	Fill(out);
	std::string text = out.getText();
	{
		SCOPED_TRACE("LF text");
		CheckText(text);
	}
	{
		SCOPED_TRACE("CR LF text");
		// The conversion touches each LF in the text, so a value written with a raw line feed
		// would come back with an extra CR. This passes only if line feeds inside values are
		// written in another form.
		CheckText(vanto::test::ToCrLf(text));
	}
	{
		SCOPED_TRACE("saved file");
		std::string path = vanto::test::TempPath("roundtrip.txt");
		ASSERT_TRUE(out.Save(path.c_str()));
		TextFileInput in;
		in.Load(path.c_str());
		EXPECT_TRUE(in.Good());
		Check(in);
		std::remove(path.c_str());
	}
}

TEST(SettingsTextRoundTrip, ATopObjectOfSubObjectsOnlyReadsBack)
{
	TextFileOutput out;
	out.GetSubElement("a")->Set("x", 1);
	out.GetSubElement("b")->Set("y", 2);
	std::string text = out.getText();
	// With no value of its own, the top object starts straight with an indented line. The reader
	// has to cope with a leading tab before it has seen any unindented line.
	ASSERT_EQ(text[0], '\t');
	for (const std::string &t : {text, vanto::test::ToCrLf(text)})
	{
		TextFileInput in;
		in.Load(t);
		EXPECT_EQ(in.GetSubElement("a")->Get("x", 0), 1);
		EXPECT_EQ(in.GetSubElement("b")->Get("y", 0), 2);
		EXPECT_EQ(in.GetNameAt(0), nullptr);
	}
}

// A Qt application sets the C library's locale; numbers must not follow it.
TEST(SettingsTextRoundTrip, NumbersIgnoreTheProcessLocale)
{
#ifdef _WIN32
	// Windows names its locales itself and needs none built.
	if (!std::setlocale(LC_ALL, "de-DE"))
		GTEST_SKIP() << "the German locale could not be selected";
#else
	std::string dir = vanto::test::TempPath("locale");
	std::filesystem::create_directories(dir);
	// Builds the locale in a private directory, so the test does not need it installed on the
	// machine. A failure leads to a skip.
	std::string command = "localedef -i de_DE -f UTF-8 " + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
	if (std::system(command.c_str()) != 0)
	{
		std::filesystem::remove_all(dir);
		GTEST_SKIP() << "localedef could not build a German locale";
	}
	// The C library looks for locales under LOCPATH, so it has to be set before setlocale is
	// called.
	setenv("LOCPATH", dir.c_str(), 1);
	const char *set = std::setlocale(LC_ALL, "de_DE.UTF-8");
	if (!set)
	{
		unsetenv("LOCPATH");
		std::filesystem::remove_all(dir);
		GTEST_SKIP() << "the German locale could not be selected";
	}
#endif
	// Under decimal commas strtod stops at the point and returns 0. Without this proof that the
	// locale is active, the test could pass without testing anything.
	ASSERT_EQ(std::strtod("0.5", nullptr), 0.0) << "the locale reads decimal commas";

	TextFileOutput out;
	Fill(out);
	std::string text = out.getText();
	TextFileInput in;
	in.Load(text);
	Check(in);

	// Goes back to the C locale before the second write, so the comparison at the end sets text
	// written under German rules against text written under C rules.
	std::setlocale(LC_ALL, "C");
#ifndef _WIN32
	unsetenv("LOCPATH");
	std::filesystem::remove_all(dir);
#endif
	TextFileOutput inC;
	Fill(inC);
	EXPECT_EQ(text, inC.getText());
}

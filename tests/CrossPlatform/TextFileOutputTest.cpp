/*
 * Builds settings in TextFileOutput writers and compares their text character for character.
 * Contents can be set in any order; the writer puts values first, then sub-objects, then arrays,
 * with values and sub-objects sorted by name. getText leaves off the top braces for simple
 * contents and ends lines in LF, whereas Save writes braces and CR LF. Array elements are held by
 * pointer and come from the memory interface given to the writer, which the allocation counts
 * follow.
 */
#include "CrossPlatform/SettingsTextFixture.h"
#include "support/FileBytes.h"
#include "support/StreamCapture.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <fstream>
#include <sstream>

using namespace vanto::crossplatform;
using vanto::test::CountingMemoryInterface;
using vanto::test::StreamCapture;

namespace
{
	// Sets "b" before "a" and "q" before "p", so the text shows sorting and not insertion order.
	// The first array element holds one value and becomes a bare line; the second holds two and
	// gets braces.
	void FillSmallFixture(TextOutput &out)
	{
		out.Set("b", "text");
		out.Set("a", 1);
		out.GetSubElement("sub")->Set("x", 0.5f);
		auto &list = out.GetArray("list", 2);
		list[0]->Set("v", 1);
		list[1]->Set("q", "x");
		list[1]->Set("p", true);
	}

	const char *smallFixtureText =
		"{\n"
		"\t\"a\": \"1\"\n"
		"\t\"b\": \"text\"\n"
		"\t\"sub\":\n"
		"\t{\n"
		"\t\t\"x\": \"             0.5\"\n"
		"\t}\n"
		"\t\"list\":\n"
		"\t[\n"
		"\t\t\"v\": \"1\"\n"
		"\t{\n"
		"\t\t\"p\": \"true\"\n"
		"\t\t\"q\": \"x\"\n"
		"\t}\n"
		"\t]\n"
		"}\n";

	// The text a single value is stored as.
	template <typename T>
	std::string StoredText(T value)
	{
		// A writer with one value has no top braces, so its text is the head, the value, a closing
		// quote and a line feed. For -42 that is 7 + 3 + 2 characters, and taking 12 - 7 - 2 = 3
		// from position 7 leaves the value.
		TextFileOutput out;
		out.Set("n", value);
		std::string text = out.getText();
		const std::string head = "\t\"n\": \"";
		EXPECT_EQ(text.substr(0, head.size()), head);
		EXPECT_EQ(text.substr(text.size() - 2), "\"\n");
		return text.substr(head.size(), text.size() - head.size() - 2);
	}
}

TEST(TextFileOutput, WritesTheExactText)
{
	TextFileOutput out;
	FillSmallFixture(out);
	EXPECT_EQ(out.getText(), smallFixtureText);
	EXPECT_EQ(out.getText(), smallFixtureText) << "writing must not change the writer";

	// A file always has braces and CR LF line ends.
	std::string path = vanto::test::TempPath("pinned.txt");
	ASSERT_TRUE(out.Save(path.c_str()));
	EXPECT_EQ(vanto::test::ReadFile(path), vanto::test::ToCrLf(smallFixtureText));
	std::remove(path.c_str());
}

TEST(TextFileOutput, TopObjectIsBracedOnlyForSeveralValuesOrAnArray)
{
	// A whole sequence holds only sub-objects: no top braces, first line starts with a tab.
	TextFileOutput sequence;
	sequence.GetSubElement("sky")->Set("a", 1);
	// The same name returns the same sub-object, so both values end up in one "sky".
	sequence.GetSubElement("sky")->Set("b", 2);
	sequence.Set("version", 3);
	EXPECT_EQ(sequence.getText(),
			  "\t\"version\": \"3\"\n"
			  "\t\"sky\":\n"
			  "\t{\n"
			  "\t\t\"a\": \"1\"\n"
			  "\t\t\"b\": \"2\"\n"
			  "\t}\n");

	TextFileOutput empty;
	EXPECT_EQ(empty.getText(), "");
	std::string path = vanto::test::TempPath("empty.txt");
	ASSERT_TRUE(empty.Save(path.c_str()));
	EXPECT_EQ(vanto::test::ReadFile(path), "{\r\n}\r\n");
	std::remove(path.c_str());

	TextFileOutput withArray;
	// Even an array without elements brings in the top braces.
	withArray.GetArray("k", 0);
	EXPECT_EQ(withArray.getText(), "{\n\t\"k\":\n\t[\n\t]\n}\n");
}

TEST(TextFileOutput, SubObjectsAndNonTrivialArrayElementsAreAlwaysBraced)
{
	// Without braces these would read back as their parent's lines.
	TextFileOutput out;
	out.GetSubElement("one")->Set("v", 1);
	// Asking for a sub-object is enough to create it, and it is written even when empty.
	out.GetSubElement("none");
	out.GetSubElement("outer")->GetSubElement("inner")->Set("w", 2);
	auto &list = out.GetArray("list", 2);
	// One value plus a sub-object needs braces: the bare line is for an element with a single
	// value and nothing else.
	list[1]->GetSubElement("s")->Set("z", 3);
	list[1]->Set("y", 4);
	EXPECT_EQ(out.getText(),
			  "{\n"
			  "\t\"none\":\n"
			  "\t{\n"
			  "\t}\n"
			  "\t\"one\":\n"
			  "\t{\n"
			  "\t\t\"v\": \"1\"\n"
			  "\t}\n"
			  "\t\"outer\":\n"
			  "\t{\n"
			  "\t\t\"inner\":\n"
			  "\t\t{\n"
			  "\t\t\t\"w\": \"2\"\n"
			  "\t\t}\n"
			  "\t}\n"
			  "\t\"list\":\n"
			  "\t[\n"
			  "\t{\n"
			  "\t}\n"
			  "\t{\n"
			  "\t\t\"y\": \"4\"\n"
			  "\t\t\"s\":\n"
			  "\t\t{\n"
			  "\t\t\t\"z\": \"3\"\n"
			  "\t\t}\n"
			  "\t}\n"
			  "\t]\n"
			  "}\n");
}

TEST(TextFileOutput, TypedSettersStoreTheirTextForms)
{
	// Floating-point text is padded on the left to 16 characters, so "0.5" gets 13 blanks. Longer
	// text is kept whole, as in the next line, where a float third shows its digits as a double.
	EXPECT_EQ(StoredText(0.5f), "             0.5");
	EXPECT_EQ(StoredText(1.0f / 3.0f), "0.3333333432674408");
	EXPECT_EQ(StoredText(-2.0), "              -2");
	EXPECT_EQ(StoredText(1e20), "           1e+20");
	EXPECT_EQ(StoredText(0.1), "             0.1");
	// Sixteen digits would read back as 0.3; the seventeenth keeps the value.
	EXPECT_EQ(StoredText(0.1 + 0.2), "0.30000000000000004");
	EXPECT_EQ(StoredText(-42), "-42");
	EXPECT_EQ(StoredText(true), "true");
	EXPECT_EQ(StoredText(false), "false");
	EXPECT_EQ(StoredText("as is"), "as is");
	EXPECT_EQ(StoredText(static_cast<const char *>(nullptr)), "");
	EXPECT_EQ(StoredText(int3(1, -2, 3)), "1,-2,3");
	// Each component is padded by itself before the commas join them.
	EXPECT_EQ(StoredText(vec2(1, 0.5f)), "               1,             0.5");
	EXPECT_EQ(StoredText(vec3(1, 2, 3)), "               1,               2,               3");
	EXPECT_EQ(StoredText(vec4(0, 0, 0, -1)), "               0,               0,               0,              -1");

	TextFileOutput out;
	out.Set("n", 1);
	// A second Set replaces the value even when its type differs.
	out.Set("n", "replaced");
	EXPECT_EQ(out.getText(), "\t\"n\": \"replaced\"\n");
}

TEST(TextFileOutput, ArrayElementsComeFromTheMemoryInterfaceAndResizeExactly)
{
	// Declared outside the scope so that it outlives the writer, which returns its elements on
	// destruction.
	CountingMemoryInterface memory;
	{
		TextFileOutput out(&memory);
		auto &list = out.GetArray("list", 5);
		EXPECT_EQ(memory.allocations, 5);
		for (auto &entry : memory.live)
			EXPECT_EQ(entry.second, "operator new");
		TextOutput *first = list[0];
		TextOutput *second = list[1];
		list[0]->Set("kept", 1);

		// Shrinking from 5 to 2 releases three elements. Growing back allocates three more, 5 + 3
		// = 8 in all, and leaves the first two at their addresses.
		EXPECT_EQ(out.GetArray("list", 2).size(), 2u);
		EXPECT_EQ(memory.releases, 3);
		EXPECT_EQ(out.GetArray("list", 5).size(), 5u);
		EXPECT_EQ(memory.allocations, 8);
		EXPECT_EQ(list[0], first);
		EXPECT_EQ(list[1], second);

		// New elements are empty; the survivors keep their contents.
		EXPECT_EQ(out.getText(),
				  "{\n\t\"list\":\n\t[\n\t\t\"kept\": \"1\"\n\t{\n\t}\n\t{\n\t}\n\t{\n\t}\n\t{\n\t}\n\t]\n}\n");
		// Sub-objects of elements use the general heap.
		list[3]->GetArray("inner", 2);
		EXPECT_EQ(memory.allocations, 8);
		StreamCapture err(std::cerr);
		// A negative size is reported and treated as 0.
		EXPECT_EQ(out.GetArray("list", -1).size(), 0u);
		EXPECT_NE(err.str().find("Negative settings text array size"), std::string::npos);
		// Leaves an element for the destructor to release, which the check after the scope covers.
		out.GetArray("again", 1);
	}
	EXPECT_TRUE(memory.live.empty());
}

TEST(TextFileOutput, SaveReportsAFileItCannotOpen)
{
	TextFileOutput out;
	out.Set("a", 1);
	StreamCapture err(std::cerr);
	// A null path fails without a report, while a path that cannot be opened also gives a warning.
	EXPECT_FALSE(out.Save(nullptr));
	EXPECT_EQ(err.str(), "");
	const char *bad = "/nonexistent-folder/x/settings.txt";
	EXPECT_FALSE(out.Save(bad));
	// The match starts at the closing parenthesis, so whatever is printed before it is not pinned.
	EXPECT_NE(err.str().find(std::string("): warning B0001: Can't open file for saving: ") + bad + "\n"), std::string::npos);
}

/*
 * Checks reading and writing of simple tagged text. Readers walk a string through a position or
 * cut what they have read off its front, and return false when nothing complete is left. Writers
 * share an indent depth kept outside the text, so start and end tags must be paired.
 */
#include "Base/TagText.h"

#include <gtest/gtest.h>
#include <string>

using namespace vanto::base;

TEST(TagText, ReadTagGivesNameAttributesAndContent)
{
	std::string text = "<a x=\"1\">hi</a><b/><?xml v?>";
	size_t position = 0;
	std::string name, attributes, content;
	ASSERT_TRUE(ReadTag(text, position, name, attributes, content));
	EXPECT_EQ(name, "a");
	EXPECT_EQ(attributes, "x=\"1\"");
	EXPECT_EQ(content, "hi");
	// The start tag takes 9 characters, the content 2 and the end tag 4, so reading resumes at 15.
	EXPECT_EQ(position, 15u);
	ASSERT_TRUE(ReadTag(text, position, name, attributes, content));
	EXPECT_EQ(name, "b");
	EXPECT_EQ(content, "");
	ASSERT_TRUE(ReadTag(text, position, name, attributes, content));
	EXPECT_EQ(name, "xml");
	EXPECT_FALSE(ReadTag(text, position, name, attributes, content));

	// Malformed: no closing bracket, no closing tag, no name.
	for (std::string bad : {"<a", "<a>never closed", "<>"})
	{
		position = 0;
		EXPECT_FALSE(ReadTag(bad, position, name, attributes, content)) << bad;
	}
}

TEST(TagText, AttributesAndSkipping)
{
	std::string text = "width=\"10\" height=\"20\"";
	std::string name, value;
	ASSERT_TRUE(ReadAttribute(text, name, value));
	EXPECT_EQ(name, "width");
	EXPECT_EQ(value, "10");
	EXPECT_EQ(text, " height=\"20\"");
	std::string noQuotes = "a=b";
	EXPECT_FALSE(ReadAttribute(noQuotes, name, value));

	FindAttribute("<t height=\"20\" width=\"10\">", value, "width");
	EXPECT_EQ(value, "10");
	// A space before the equals sign prevents the match, and the "10" left from the previous call
	// is cleared.
	FindAttribute("<t width =\"10\">", value, "width");
	EXPECT_EQ(value, "");

	size_t position = 0;
	EXPECT_TRUE(SkipTag("ab<c>d", position));
	EXPECT_EQ(position, 5u);
	EXPECT_FALSE(SkipTag("ab<c>d", position));
}

TEST(TagText, WritersIndentWithTabs)
{
	// The depth outlives any one string, so it is reset before the exact tabs are compared.
	ResetTagIndent();
	std::string text;
	EXPECT_EQ(WriteStartTag(text, "root", "v=\"1\""), 1);
	WriteElement(text, "item", "x");
	WriteEmptyElement(text, "empty");
	WriteEndTag(text, "root");
	EXPECT_EQ(text, "<root v=\"1\">\r\n\t<item>x</item>\r\n\t<empty/>\r\n</root>\r\n");
	EXPECT_EQ(WriteStartTag(text, "again"), 1);
	WriteEndTag(text, "again");

	// Start and end tags are built in statements of their own because they change the shared
	// depth, and the operands of + may be evaluated in either order.
	std::string start = StartTagText("s");
	std::string element = ElementText("n", 3) + ElementText("f", 0.5f);
	std::string end = EndTagText("s");
	EXPECT_EQ(start + element + end, "<s>\r\t<n>3</n>\r\t<f>0.5</f>\r</s>\r");
	text.clear();
	WriteTagIndent(text);
	EXPECT_EQ(text, "");
}

/*
 * Reads and writes angle-bracket tag text by plain string searches, without building a tree. The
 * readers work from a position that the caller keeps and passes back in to walk from one element
 * to the next; nested elements are reached by reading the returned content in turn. The writers
 * share one atomic tab count, which a start tag raises after its own line and an end tag lowers
 * before its own, so the two must be paired for the depth to come back to where it was.
 */
#include "Base/TagText.h"
#include "Base/StringFormat.h"
#include "Base/StringFunctions.h"

#include <atomic>

namespace vanto::base
{
	namespace
	{
		std::atomic<int> tagIndent{0};

		std::string Indent()
		{
			// End tags without a start can take the count below zero; that gives no tabs instead
			// of a huge unsigned length.
			int n = tagIndent.load();
			return n > 0 ? std::string(size_t(n), '\t') : std::string();
		}
	}

	bool ReadAttribute(std::string &text, std::string &name, std::string &value)
	{
		size_t equals = text.find('=');
		size_t open = text.find('"');
		size_t close = open == std::string::npos ? std::string::npos : text.find('"', open + 1);
		if (equals == std::string::npos || close == std::string::npos)
			return false;
		name = text.substr(0, equals);
		value = text.substr(open + 1, close - open - 1);
		// Cut last, because the offsets belong to the old text. a="1" b="2" leaves the second pair
		// with its leading space.
		text = text.substr(close + 1);
		return true;
	}

	void FindAttribute(const std::string &text, std::string &value, const std::string &name)
	{
		// Cleared first, so each early return below leaves an empty value.
		value.clear();
		size_t at = text.find(name);
		if (at == std::string::npos)
			return;
		size_t equals = at + name.size();
		if (equals >= text.size() || text[equals] != '=')
			return;
		size_t open = text.find('"', equals + 1);
		if (open == std::string::npos)
			return;
		size_t close = text.find('"', open + 1);
		if (close == std::string::npos)
			return;
		value = text.substr(open + 1, close - open - 1);
	}

	bool SkipTag(const std::string &text, size_t &position)
	{
		size_t open = text.find('<', position);
		if (open == std::string::npos)
			return false;
		size_t close = text.find('>', open);
		// An unclosed tag moves the position to the end of the text and still counts as skipped;
		// the next call then finds no "<" and returns false.
		position = close == std::string::npos ? text.size() : close + 1;
		return true;
	}

	// The position moves on success alone, while tagName and attributes may already be overwritten
	// when this returns false.
	bool ReadTag(const std::string &text, size_t &position, std::string &tagName, std::string &attributes, std::string &content)
	{
		size_t open = text.find('<', position);
		if (open == std::string::npos)
			return false;
		size_t close = text.find('>', open);
		if (close == std::string::npos)
			return false;
		std::string tagText = text.substr(open + 1, close - open - 1);
		size_t nameEnd = 0;
		tagName = NextIdentifier(tagText, nameEnd);
		attributes = nameEnd + 1 < tagText.size() ? tagText.substr(nameEnd + 1) : std::string();
		if (tagName.empty())
			return false;
		char firstChar = tagText.empty() ? 0 : tagText.front();
		if (firstChar == '\\' || firstChar == '?' || firstChar == '!' || (!tagText.empty() && tagText.back() == '/'))
		{
			// A tag that ends in "/" or begins with "?" or "!" has no closing tag to look for, so
			// reading goes on right after its ">".
			content.clear();
			position = close + 1;
			return true;
		}
		// The closing tag can only follow the opening one.
		std::string closing = "</" + tagName + ">";
		size_t end = text.find(closing, close + 1);
		if (end == std::string::npos)
			return false;
		content = text.substr(close + 1, end - close - 1);
		position = end + closing.size();
		return true;
	}

	int WriteStartTag(std::string &text, const std::string &name, const std::string &attributes)
	{
		text += Indent() + "<" + name;
		if (!attributes.empty())
			text += " " + attributes;
		text += ">\r\n";
		// Raised after the line is written, so the content sits one tab deeper than its tag.
		return ++tagIndent;
	}

	int WriteStartTag(std::string &text, const std::string &name)
	{
		return WriteStartTag(text, name, std::string());
	}

	void WriteEndTag(std::string &text, const std::string &name)
	{
		// Lowered first, so the end tag lines up with its start tag.
		--tagIndent;
		text += Indent() + "</" + name + ">\r\n";
	}

	void WriteElement(std::string &text, const std::string &name, const std::string &content)
	{
		text += Indent() + "<" + name + ">" + content + "</" + name + ">\r\n";
	}

	void WriteEmptyElement(std::string &text, const std::string &name)
	{
		text += Indent() + "<" + name + "/>\r\n";
	}

	void WriteTagIndent(std::string &text)
	{
		text += Indent();
	}

	std::string StartTagText(const std::string &name)
	{
		std::string result = Indent() + "<" + name + ">\r";
		++tagIndent;
		return result;
	}

	std::string EndTagText(const std::string &name)
	{
		--tagIndent;
		return Indent() + "</" + name + ">\r";
	}

	std::string ElementText(const std::string &name, const std::string &content)
	{
		return Indent() + "<" + name + ">" + content + "</" + name + ">\r";
	}

	std::string ElementText(const std::string &name, int content)
	{
		return ElementText(name, stringFormat("%d", content));
	}

	std::string ElementText(const std::string &name, float content)
	{
		// Six significant digits: 0.1 gives "0.1" and 1234567 gives "1.23457e+06".
		return ElementText(name, stringFormat("%0.6g", double(content)));
	}

	void ResetTagIndent()
	{
		tagIndent = 0;
	}
}

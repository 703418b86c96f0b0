#pragma once
// A small reader and writer of angle-bracket tag text. The writers indent
// with one process-wide count of tab characters.
#include <cstddef>
#include <string>

namespace vanto::base
{
	// name="value": name before the first "=", value between the first two
	// double quotes; the text keeps what follows. False without "=" or quotes.
	bool ReadAttribute(std::string &text, std::string &name, std::string &value);
	// The value of name="..." in text, or empty.
	void FindAttribute(const std::string &text, std::string &value, const std::string &name);
	// Moves position past the next tag; false when no "<" follows.
	bool SkipTag(const std::string &text, size_t &position);
	// Reads the next element: its name, its attribute text and its content.
	bool ReadTag(const std::string &text, size_t &position, std::string &tagName, std::string &attributes, std::string &content);

	int WriteStartTag(std::string &text, const std::string &name, const std::string &attributes);
	int WriteStartTag(std::string &text, const std::string &name);
	void WriteEndTag(std::string &text, const std::string &name);
	void WriteElement(std::string &text, const std::string &name, const std::string &content);
	void WriteEmptyElement(std::string &text, const std::string &name);
	void WriteTagIndent(std::string &text);

	// The same as texts ending in a lone carriage return.
	std::string StartTagText(const std::string &name);
	std::string EndTagText(const std::string &name);
	std::string ElementText(const std::string &name, const std::string &content);
	std::string ElementText(const std::string &name, int content);
	std::string ElementText(const std::string &name, float content);

	void ResetTagIndent();
}

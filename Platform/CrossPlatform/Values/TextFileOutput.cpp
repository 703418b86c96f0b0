/*
 * Collects named values, nested objects and arrays in memory and serialises them as settings text
 * that TextFileInput can parse. The typed setters format their argument at once and pass the text
 * to StoreValue, so the maps hold nothing but strings and child writers. Write then walks that
 * tree recursively for both getText and Save; nothing reaches the disk before Save. Output order
 * comes from the sorted maps, not from the order of the calls. Each writer owns the elements in
 * its arrays and releases them through its own memory interface.
 */
#include "Platform/CrossPlatform/Values/TextFileOutput.h"
#include "Platform/CrossPlatform/Values/SettingsTextCodec.h"
#include "Base/MemoryInterface.h"
#include "Base/Reports.h"

#include <fstream>

namespace vanto::crossplatform
{
	using namespace settingstext;

	namespace
	{
		// A name holding any of these does not read back; names are chosen by
		// code, so this is reported rather than escaped.
		void CheckName(const std::string &name)
		{
			// The reader ends a name at the first colon and matches brackets without regard to
			// quotes, so one of these characters in a name shifts everything parsed after it.
			if (name.find_first_of(":\"\n\r{}[]") != std::string::npos)
				VANTO_WARN_ONCE << "Settings text name will not read back as written: " << name << std::endl;
		}

		// The components separated by commas.
		std::string ComponentsText(const float *components, int count)
		{
			std::string out;
			for (int i = 0; i < count; i++)
			{
				if (i)
					out += ',';
				AppendReal(out, double(components[i]));
			}
			return out;
		}
	}

	TextFileOutput::TextFileOutput(base::MemoryInterface *memory) : memoryInterface(memory)
	{
	}

	TextFileOutput::~TextFileOutput()
	{
		// Elements that callers put into an array themselves are released here too, so they must
		// suit this writer's memory interface. Sub-objects are held by value and need no release.
		for (auto &array : arrays)
			for (TextOutput *element : array.second)
				ReleaseElement(element);
	}

	void TextFileOutput::ReleaseElement(TextOutput *element)
	{
		base::DeleteWithMemoryInterface(element, memoryInterface);
	}

	void TextFileOutput::StoreValue(const char *name, std::string text)
	{
		if (!name)
		{
			VANTO_WARN << "Settings text value with a null name ignored" << std::endl;
			return;
		}
		// Setting a name again replaces its earlier text, whatever type that was.
		values.insert_or_assign(std::string(name), std::move(text));
	}

	void TextFileOutput::Set(const char *name, vec4 value)
	{
		StoreValue(name, ComponentsText(&value.x, 4));
	}

	void TextFileOutput::Set(const char *name, vec3 value)
	{
		StoreValue(name, ComponentsText(&value.x, 3));
	}

	void TextFileOutput::Set(const char *name, vec2 value)
	{
		StoreValue(name, ComponentsText(&value.x, 2));
	}

	void TextFileOutput::Set(const char *name, int3 value)
	{
		std::string text;
		AppendInteger(text, value.x);
		text += ',';
		AppendInteger(text, value.y);
		text += ',';
		AppendInteger(text, value.z);
		StoreValue(name, std::move(text));
	}

	void TextFileOutput::Set(const char *name, float value)
	{
		std::string text;
		AppendReal(text, double(value));
		StoreValue(name, std::move(text));
	}

	void TextFileOutput::Set(const char *name, double value)
	{
		std::string text;
		AppendReal(text, value);
		StoreValue(name, std::move(text));
	}

	void TextFileOutput::Set(const char *name, int value)
	{
		std::string text;
		AppendInteger(text, value);
		StoreValue(name, std::move(text));
	}

	void TextFileOutput::Set(const char *name, bool value)
	{
		StoreValue(name, value ? "true" : "false");
	}

	void TextFileOutput::Set(const char *name, const char *value)
	{
		StoreValue(name, value ? value : "");
	}

	TextOutput *TextFileOutput::GetSubElement(const char *name)
	{
		// Map nodes do not move, so the returned pointer stays valid while further sub-objects are
		// added. Asking again for the same name gives the same object.
		return &subElements.try_emplace(name ? name : "", nullptr).first->second;
	}

	std::vector<TextOutput *> &TextFileOutput::GetArray(const char *name)
	{
		return arrays[name ? name : ""];
	}

	std::vector<TextOutput *> &TextFileOutput::GetArray(const char *name, int size)
	{
		std::vector<TextOutput *> &array = GetArray(name);
		if (size < 0)
		{
			VANTO_WARN << "Negative settings text array size " << size << " for " << (name ? name : "") << std::endl;
			size = 0;
		}
		// Shrinks from the back, so the remaining elements keep their content: going from 3 to 1
		// releases the last two, and pointers to them become invalid.
		while (array.size() > size_t(size))
		{
			ReleaseElement(array.back());
			array.pop_back();
		}
		while (array.size() < size_t(size))
			array.push_back(new (memoryInterface) TextFileOutput(nullptr));
		return array;
	}

	// Values come first, then sub-objects, then arrays, each in key order.
	// Sub-objects are always braced, and array elements unless they hold a
	// single value and nothing else: without braces their lines would read
	// back as their parent's.
	void TextFileOutput::Write(std::string &out, int level, Role role, bool forceBraces) const
	{
		// An array element holding just one value is written as a bare line, while an empty
		// element still gets braces, so it counts as an element when read back.
		bool braces = forceBraces || values.size() > 1 || !arrays.empty() || role == Role::SubObject ||
					  (role == Role::ArrayElement && !(values.size() == 1 && subElements.empty()));
		const std::string outer(size_t(level), '\t');
		// At least one tab even at level 0. The reader skips the first character of a text, so
		// without braces this tab is lost instead of the name's opening quote.
		const std::string inner(size_t(level) + 1, '\t');
		if (braces)
			out.append(outer).append("{\n");
		for (const auto &[name, value] : values)
		{
			CheckName(name);
			out.append(inner).append("\"").append(name).append("\": ");
			// Values with line breaks or brackets come out escaped, which keeps the reader's line
			// and bracket matching intact.
			AppendQuotedValue(out, value);
			out += '\n';
		}
		for (const auto &[name, sub] : subElements)
		{
			CheckName(name);
			out.append(inner).append("\"").append(name).append("\":\n");
			sub.Write(out, level + 1, Role::SubObject, false);
		}
		for (const auto &[name, elements] : arrays)
		{
			CheckName(name);
			out.append(inner).append("\"").append(name).append("\":\n");
			out.append(inner).append("[\n");
			for (const TextOutput *element : elements)
			{
				if (auto fileElement = dynamic_cast<const TextFileOutput *>(element))
					fileElement->Write(out, level + 1, Role::ArrayElement, false);
				else
				{
					// Keeps the element count when a foreign or null element was put in.
					VANTO_WARN_ONCE << "Settings text array " << name << " holds an element that can't be written" << std::endl;
					out.append(inner).append("{\n").append(inner).append("}\n");
				}
			}
			out.append(inner).append("]\n");
		}
		if (braces)
			out.append(outer).append("}\n");
	}

	std::string TextFileOutput::getText() const
	{
		std::string text;
		Write(text, 0, Role::Top, false);
		return text;
	}

	bool TextFileOutput::Save(const char *filename) const
	{
		if (!filename)
			return false;
		std::string text;
		Write(text, 0, Role::Top, true);
		std::string crlf;
		crlf.reserve(text.size() + text.size() / 16);
		for (char c : text)
		{
			// Write emits bare line feeds only, so each gets exactly one carriage return; binary
			// mode below keeps the platform from adding another.
			if (c == '\n')
				crlf += '\r';
			crlf += c;
		}
		std::ofstream file(filename, std::ios::binary | std::ios::trunc);
		if (!file)
		{
			VANTO_WARN << "Can't open file for saving: " << filename << std::endl;
			return false;
		}
		file.write(crlf.data(), std::streamsize(crlf.size()));
		// Closing flushes the buffered data, so a failure such as a full disk may show only in the
		// check after it.
		file.close();
		if (!file)
		{
			VANTO_WARN << "Failed to write settings file: " << filename << std::endl;
			return false;
		}
		return true;
	}
}

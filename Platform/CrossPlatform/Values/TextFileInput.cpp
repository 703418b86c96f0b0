#include "Platform/CrossPlatform/Values/TextFileInput.h"
#include "Platform/CrossPlatform/Values/SettingsTextCodec.h"
#include "Base/FileLoader.h"
#include "Base/MemoryInterface.h"
#include "Base/Reports.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace vanto::crossplatform
{
	using namespace settingstext;

	namespace
	{
		constexpr size_t npos = std::string_view::npos;
		// Sequence text nests a few levels; the limit keeps hostile text from
		// exhausting the stack.
		constexpr int maxDepth = 200;

		// Finds the next occurrence of one character at or after positions that
		// never decrease, scanning each stretch of text once.
		class NextFinder
		{
		public:
			NextFinder(std::string_view searched, char sought) : text(searched), c(sought) {}
			size_t At(size_t from)
			{
				if (from < lastFrom || (found != npos && found < from))
					found = text.find(c, from);
				lastFrom = from;
				return found;
			}

		private:
			std::string_view text;
			char c;
			size_t found = npos;
			size_t lastFrom = npos;
		};

		// The closing bracket that balances the one at open, or the text's
		// length when there is none. Quotes are not considered.
		size_t FindClosing(std::string_view text, size_t open, char opening, char closing)
		{
			int depth = 1;
			for (size_t i = open + 1; i < text.size(); i++)
			{
				if (text[i] == opening)
					depth++;
				else if (text[i] == closing && --depth == 0)
					return i;
			}
			VANTO_WARN << "Settings text has no closing '" << closing << "'; reading to the end" << std::endl;
			return text.size();
		}

		// From open to the closing bracket inclusive (to the end when unbalanced).
		std::string_view Bracketed(std::string_view text, size_t open, size_t close)
		{
			return text.substr(open, close - open + 1);
		}

		bool EqualsIgnoringCase(const std::string &text, const char *word)
		{
			size_t i = 0;
			for (; word[i]; i++)
			{
				if (i >= text.size())
					return false;
				char a = text[i], b = word[i];
				if (a >= 'A' && a <= 'Z')
					a = char(a - 'A' + 'a');
				if (a != b)
					return false;
			}
			return i == text.size();
		}

		// NaN or infinity never comes from a value that a loader may take:
		// the value is refused with a report and the caller's default stays.
		bool Finite(const char *name, double value)
		{
			if (std::isfinite(value))
				return true;
			VANTO_WARN << "Settings text value " << name << " is not a finite number (" << value
					   << "); it keeps the value it had" << std::endl;
			return false;
		}

		// Component k runs from its start up to the next comma after that
		// start; the C library's readers stop at the comma by themselves.
		template <typename Read>
		void ReadComponents(const std::string &text, int count, Read read)
		{
			size_t start = 0;
			for (int k = 0; k < count && start != npos; k++)
			{
				read(k, text.c_str() + start);
				size_t comma = text.find(',', start + 1);
				start = comma == npos ? npos : comma + 1;
			}
		}

		// Each component that reads as a finite number replaces its default.
		void ReadFiniteComponents(const char *name, const std::string &text, float *c, int count)
		{
			ReadComponents(text, count, [&](int k, const char *s) {
				if (float v = ReadFloat(s); Finite(name, v))
					c[k] = v;
			});
		}

		template <typename T>
		T FiniteOr(const char *name, const std::string *text, T defaultValue, T (*read)(const char *))
		{
			if (!text)
				return defaultValue;
			const T value = read(text->c_str());
			return Finite(name, value) ? value : defaultValue;
		}
	}

	TextFileInput::TextFileInput(base::MemoryInterface *memory)
		: fileLoader(base::GetFileLoader()), memoryInterface(memory)
	{
	}

	TextFileInput::~TextFileInput()
	{
		for (auto &array : arrays)
			for (TextInput *element : array.second)
				base::DeleteWithMemoryInterface(element, memoryInterface);
	}

	const std::string *TextFileInput::Find(const char *name) const
	{
		if (!name)
			return nullptr;
		auto i = values.find(name);
		return i == values.end() ? nullptr : &i->second;
	}

	bool TextFileInput::Has(const char *name) const
	{
		return Find(name) != nullptr;
	}

	template <typename Map>
	const char *TextFileInput::KeyAt(const Map &map, int index)
	{
		if (index < 0 || size_t(index) >= map.size())
			return nullptr;
		auto i = map.begin();
		std::advance(i, index);
		return i->first.c_str();
	}

	const char *TextFileInput::GetNameAt(int index) const
	{
		return KeyAt(values, index);
	}

	const char *TextFileInput::GetSubElementNameAt(int index) const
	{
		return KeyAt(subElements, index);
	}

	vec4 TextFileInput::Get(const char *name, vec4 defaultValue) const
	{
		const std::string *text = Find(name);
		if (!text)
			return defaultValue;
		float c[4] = {defaultValue.x, defaultValue.y, defaultValue.z, defaultValue.w};
		ReadFiniteComponents(name, *text, c, 4);
		return vec4(c[0], c[1], c[2], c[3]);
	}

	vec3 TextFileInput::Get(const char *name, vec3 defaultValue) const
	{
		const std::string *text = Find(name);
		if (!text)
			return defaultValue;
		float c[3] = {defaultValue.x, defaultValue.y, defaultValue.z};
		ReadFiniteComponents(name, *text, c, 3);
		return vec3(c[0], c[1], c[2]);
	}

	vec2 TextFileInput::Get(const char *name, vec2 defaultValue) const
	{
		const std::string *text = Find(name);
		if (!text)
			return defaultValue;
		float c[2] = {defaultValue.x, defaultValue.y};
		ReadFiniteComponents(name, *text, c, 2);
		return vec2(c[0], c[1]);
	}

	int3 TextFileInput::Get(const char *name, int3 defaultValue) const
	{
		const std::string *text = Find(name);
		if (!text)
			return defaultValue;
		int c[3] = {defaultValue.x, defaultValue.y, defaultValue.z};
		ReadComponents(*text, 3, [&](int k, const char *s) { c[k] = ReadInteger(s); });
		return int3(c[0], c[1], c[2]);
	}

	float TextFileInput::Get(const char *name, float defaultValue) const
	{
		return FiniteOr(name, Find(name), defaultValue, ReadFloat);
	}

	double TextFileInput::Get(const char *name, double defaultValue) const
	{
		return FiniteOr(name, Find(name), defaultValue, ReadReal);
	}

	int TextFileInput::Get(const char *name, int defaultValue) const
	{
		const std::string *text = Find(name);
		if (!text)
			return defaultValue;
		if (EqualsIgnoringCase(*text, "true"))
			return 1;
		if (EqualsIgnoringCase(*text, "false"))
			return 0;
		return ReadInteger(text->c_str());
	}

	bool TextFileInput::Get(const char *name, bool defaultValue) const
	{
		const std::string *text = Find(name);
		return text ? *text == "true" : defaultValue;
	}

	const char *TextFileInput::Get(const char *name, const char *defaultValue) const
	{
		const std::string *text = Find(name);
		return text ? text->c_str() : defaultValue;
	}

	TextInput *TextFileInput::GetSubElement(const char *name)
	{
		return &subElements.try_emplace(name ? name : "", nullptr).first->second;
	}

	const std::vector<TextInput *> &TextFileInput::GetArray(const char *name) const
	{
		auto i = arrays.find(name ? name : "");
		if (i != arrays.end())
			return i->second;
		VANTO_WARN << "Settings text has no array " << (name ? name : "(null)") << std::endl;
		static const std::vector<TextInput *> none;
		return none;
	}

	std::vector<TextInput *> &TextFileInput::GetArray(const char *name)
	{
		return arrays[name ? name : ""];
	}

	bool TextFileInput::HasArray(const char *name) const
	{
		return name && arrays.find(name) != arrays.end();
	}

	void TextFileInput::Load(const std::string &text)
	{
		Parse(text, 0);
	}

	void TextFileInput::Load(const char *filename)
	{
		if (!filename)
			return;
		std::string text;
		if (fileLoader)
		{
			// The loader reports what it can't read.
			void *contents = nullptr;
			unsigned int bytes = 0;
			fileLoader->ReadFileContents(&contents, &bytes, filename, true);
			if (contents)
			{
				// As text the contents end in a NUL; never read past the count given.
				const char *chars = static_cast<const char *>(contents);
				text.assign(chars, bytes ? strnlen(chars, bytes) : std::strlen(chars));
			}
			fileLoader->FreeFileContents(contents);
			good = contents != nullptr;
			if (!good)
				return;
		}
		else
		{
			std::error_code error;
			if (!std::filesystem::exists(filename, error))
			{
				good = false;
				return;
			}
			std::ifstream file(filename, std::ios::binary);
			if (!file || std::filesystem::is_directory(filename, error))
			{
				VANTO_WARN << "Can't read settings file: " << filename << std::endl;
				good = false;
				return;
			}
			// Every line ends up as CR LF, whatever the file holds.
			std::string line;
			while (std::getline(file, line))
			{
				if (!line.empty() && line.back() == '\r')
					line.pop_back();
				text += line;
				text += "\r\n";
			}
			good = true;
		}
		Parse(text, 0);
	}

	// The character at the cursor never belongs to a name: at the start it is
	// the text's first character (an opening brace, or white space before an
	// unbraced top object), later the line feed or bracket that ended the
	// previous entry.
	void TextFileInput::Parse(std::string_view text, int depth)
	{
		NextFinder colons(text, ':'), braces(text, '{'), brackets(text, '['), lineFeeds(text, '\n');
		size_t cursor = 0;
		while (cursor < text.size())
		{
			size_t colon = colons.At(cursor + 1);
			if (colon == npos)
				break;
			std::string name(Clean(text.substr(cursor + 1, colon - cursor - 1)));
			size_t nextColon = colons.At(colon + 1);
			size_t brace = braces.At(colon + 1);
			size_t bracket = brackets.At(colon + 1);
			size_t lineFeed = lineFeeds.At(colon + 1);
			if (bracket < nextColon && bracket < brace)
			{
				size_t close = FindClosing(text, bracket, '[', ']');
				cutShort |= close == text.size();
				if (depth < maxDepth)
					ParseArray(arrays[name], Bracketed(text, bracket, close), depth + 1);
				else
					VANTO_WARN << "Settings text nested too deeply; array " << name << " skipped" << std::endl;
				cursor = close;
			}
			else if (brace < nextColon)
			{
				size_t close = FindClosing(text, brace, '{', '}');
				cutShort |= close == text.size();
				if (depth < maxDepth)
					subElements.try_emplace(name, nullptr).first->second.Parse(Bracketed(text, brace, close), depth + 1);
				else
					VANTO_WARN << "Settings text nested too deeply; object " << name << " skipped" << std::endl;
				cursor = close;
			}
			else
			{
				if (lineFeed == npos)
				{
					VANTO_WARN << "Settings text ends inside the line of " << name << "; value dropped" << std::endl;
					cutShort = true;
					break;
				}
				std::string_view raw = text.substr(colon + 1, lineFeed - colon - 1);
				std::string value;
				if (!ReadEscapedValue(raw, value))
				{
					// The line's last character is left out: the closing quote on
					// LF lines, the carriage return on CR LF lines.
					value = Clean(raw.substr(0, raw.empty() ? 0 : raw.size() - 1));
				}
				values.insert_or_assign(std::move(name), std::move(value));
				cursor = lineFeed;
			}
		}
	}

	// Elements are braced objects or, for an element with a single value, one
	// value line. New elements are appended to what the array holds.
	void TextFileInput::ParseArray(std::vector<TextInput *> &array, std::string_view text, int depth)
	{
		NextFinder colons(text, ':'), braces(text, '{'), lineFeeds(text, '\n');
		size_t cursor = 0;
		while (cursor < text.size())
		{
			size_t brace = braces.At(cursor);
			size_t colon = colons.At(cursor);
			if (brace == npos && colon == npos)
				break;
			std::string_view elementText;
			size_t last;
			// A value line that comes before the next brace is an element of its own.
			if (brace < colon)
			{
				last = FindClosing(text, brace, '{', '}');
				cutShort |= last == text.size();
				elementText = Bracketed(text, brace, last);
			}
			else
			{
				size_t lineFeed = lineFeeds.At(colon + 1);
				last = lineFeed == npos ? text.size() : lineFeed;
				elementText = text.substr(cursor, last - cursor + 1);
			}
			auto element = new (memoryInterface) TextFileInput(nullptr);
			array.push_back(element);
			element->Parse(elementText, depth);
			cursor = last;
		}
	}
}

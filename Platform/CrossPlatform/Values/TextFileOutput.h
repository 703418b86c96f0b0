#pragma once
#include "Platform/CrossPlatform/Values/TextOutput.h"

#include <map>
#include <string>
#include <vector>

namespace vanto::base
{
	class MemoryInterface;
}

namespace vanto::crossplatform
{
	// The settings-text writer: holds the tree in memory and writes it as text
	// or to a file. Every value is kept as text; the typed setters format it
	// independently of the process locale.
	class TextFileOutput : public TextOutput
	{
	public:
		explicit TextFileOutput(base::MemoryInterface *memoryInterface = nullptr);
		~TextFileOutput() override;
		TextFileOutput(const TextFileOutput &) = delete;
		TextFileOutput &operator=(const TextFileOutput &) = delete;

		using TextOutput::Set;
		bool Good() const override { return true; }
		void Set(const char *name, vec4 value) override;
		void Set(const char *name, vec3 value) override;
		void Set(const char *name, vec2 value) override;
		void Set(const char *name, int3 value) override;
		void Set(const char *name, float value) override;
		void Set(const char *name, double value) override;
		void Set(const char *name, int value) override;
		void Set(const char *name, bool value) override;
		void Set(const char *name, const char *value) override;
		TextOutput *GetSubElement(const char *name) override;
		std::vector<TextOutput *> &GetArray(const char *name) override;
		std::vector<TextOutput *> &GetArray(const char *name, int size) override;

		// Writes the text with CR LF line ends, always enclosed in braces.
		// Returns false (after a report) when the file can't be written.
		bool Save(const char *filename) const;
		// The text with LF line ends; the top object is braced only when it
		// holds more than one value or an array.
		std::string getText() const;

	private:
		enum class Role
		{
			Top,
			SubObject,
			ArrayElement
		};
		void Write(std::string &out, int level, Role role, bool forceBraces) const;
		void StoreValue(const char *name, std::string text);
		void ReleaseElement(TextOutput *element);

		std::map<std::string, std::string> values;
		std::map<std::string, TextFileOutput> subElements;
		std::map<std::string, std::vector<TextOutput *>> arrays;
		base::MemoryInterface *memoryInterface;
	};
}

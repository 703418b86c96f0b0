#pragma once
#include "Platform/CrossPlatform/Values/TextInput.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vanto::base
{
	class FileLoader;
	class MemoryInterface;
}

namespace vanto::crossplatform
{
	// The settings-text reader: parses text or a file into a tree of values,
	// sub-objects and arrays of objects. Loading merges into what the reader
	// already holds. Malformed text gives a report line and whatever could be
	// placed, never an error.
	class TextFileInput : public TextInput
	{
	public:
		explicit TextFileInput(base::MemoryInterface *memoryInterface = nullptr);
		~TextFileInput() override;
		TextFileInput(const TextFileInput &) = delete;
		TextFileInput &operator=(const TextFileInput &) = delete;

		bool Good() const override { return good; }
		bool Has(const char *name) const override;
		const char *GetNameAt(int index) const override;
		vec4 Get(const char *name, vec4 defaultValue) const override;
		vec3 Get(const char *name, vec3 defaultValue) const override;
		vec2 Get(const char *name, vec2 defaultValue) const override;
		int3 Get(const char *name, int3 defaultValue) const override;
		float Get(const char *name, float defaultValue) const override;
		double Get(const char *name, double defaultValue) const override;
		int Get(const char *name, int defaultValue) const override;
		bool Get(const char *name, bool defaultValue) const override;
		const char *Get(const char *name, const char *defaultValue) const override;
		TextInput *GetSubElement(const char *name) override;
		const std::vector<TextInput *> &GetArray(const char *name) const override;
		std::vector<TextInput *> &GetArray(const char *name) override;
		bool HasArray(const char *name) const override;

		// Reads a file through the file loader (without one, from the file
		// system with every line ended by CR LF) and parses it; Good() tells
		// whether the file could be read.
		void Load(const char *filename);
		// Parses text with LF or CR LF line ends; does not change Good().
		void Load(const std::string &text);
		// The loader that Load with a file name uses; starts as the
		// process-wide one. Borrowed; null reads from the file system.
		void SetFileLoader(base::FileLoader *loader) { fileLoader = loader; }
		// The name of the index-th sub-object in name order, or null when the
		// index is out of range.
		const char *GetSubElementNameAt(int index) const;
		// Whether a text loaded ended inside an object, an array or a value
		// line: what it holds of them is placed, but the text was cut short.
		bool CutShort() const { return cutShort; }

	private:
		void Parse(std::string_view text, int depth);
		void ParseArray(std::vector<TextInput *> &array, std::string_view text, int depth);
		const std::string *Find(const char *name) const;
		template <typename Map>
		static const char *KeyAt(const Map &map, int index);
		template <typename Vector, int Count>
		Vector GetComponents(const char *name, Vector defaultValue) const;

		std::map<std::string, std::string> values;
		std::map<std::string, TextFileInput> subElements;
		std::map<std::string, std::vector<TextInput *>> arrays;
		bool good = true;
		bool cutShort = false;
		base::FileLoader *fileLoader;
		base::MemoryInterface *memoryInterface;
	};
}

/*
 * Serves file reads, writes and modification dates from a map in memory instead of the disk.
 * Constructing the object makes it the loader that base code uses, and destroying it sets that
 * loader to null, not to an earlier one, so two must not overlap. Put and WriteFileContents fill
 * the same map that the reads look in, so a file written by the tested code can be read back.
 */
#pragma once
// A file loader over a map, with the dates the test gives each file and the
// paths it was asked to read; installed for the life of the object.
#include "Base/FileLoader.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace vanto::dx11::test
{
	class MemoryFileLoader : public base::FileLoader
	{
	public:
		struct File
		{
			std::string bytes;
			double date = 1.0;
		};

		MemoryFileLoader() { base::SetFileLoader(this); }
		MemoryFileLoader(const MemoryFileLoader &) = delete;
		MemoryFileLoader &operator=(const MemoryFileLoader &) = delete;
		~MemoryFileLoader() { base::SetFileLoader(nullptr); }

		void Put(const std::string &path, std::string bytes, double date) { files[path] = {std::move(bytes), date}; }

		bool FileExists(const char *name) const override { return name && files.count(name) != 0; }
		void ReadFileContents(void **pointer, unsigned int *bytes, const char *name, bool asText) override
		{
			*pointer = nullptr;
			*bytes = 0;
			// Recorded before the lookup, so requests for missing files are listed too.
			if (name)
				reads.push_back(name);
			auto it = name ? files.find(name) : files.end();
			if (it == files.end())
				return;
			// The extra byte holds a terminating zero that the reported size leaves out. The block
			// comes from malloc because FreeFileContents releases it with free.
			char *block = static_cast<char *>(std::malloc(it->second.bytes.size() + 1));
			std::memcpy(block, it->second.bytes.data(), it->second.bytes.size());
			block[it->second.bytes.size()] = 0;
			*pointer = block;
			*bytes = unsigned(it->second.bytes.size());
			(void)asText;
		}
		double GetFileModificationTime(const char *name) const override
		{
			auto it = name ? files.find(name) : files.end();
			return it == files.end() ? 0.0 : it->second.date;
		}
		void FreeFileContents(void *pointer) override { std::free(pointer); }
		bool WriteFileContents(const void *pointer, unsigned int bytes, const char *name, bool) override
		{
			// A refused write changes neither the map nor the list of written paths.
			if (!name || refuseWrites)
				return false;
			files[name] = {std::string(static_cast<const char *>(pointer), bytes), writeDate};
			written.push_back(name);
			return true;
		}

		std::map<std::string, File> files;
		std::vector<std::string> reads, written;
		double writeDate = 100.0;
		bool refuseWrites = false;
	};
}

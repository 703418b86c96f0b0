#pragma once
// Every file the engine reads or writes goes through one process-wide loader,
// so a host can serve files from its own storage. File names are UTF-8.
#include <string>
#include <vector>

namespace vanto::base
{
	class FileLoader
	{
	public:
		virtual bool FileExists(const char *filename) const = 0;
		// Sets *pointer to the contents (null when nothing was read) and *bytes
		// to their size. As text, a zero byte follows the counted bytes.
		// The caller hands the block back to FreeFileContents of this loader.
		virtual void ReadFileContents(void **pointer, unsigned int *bytes, const char *filename, bool asText) = 0;
		// Last modification as a day number: 0.0 is 1 January 2000, 00:00 UTC.
		virtual double GetFileModificationTime(const char *filename) const = 0;
		virtual void FreeFileContents(void *pointer) = 0;
		// As text, one zero byte is written after the bytes.
		virtual bool WriteFileContents(const void *pointer, unsigned int bytes, const char *filename, bool asText) = 0;

		// Where the file is: -1 for the name itself, otherwise the index of the
		// folder that holds it, the last listed folder winning; -2 when not
		// found. The array form ends with a null entry.
		int FindIndexInPaths(const char *filename, const char *const *paths) const;
		int FindIndexInPaths(const char *filename, const std::vector<std::string> &paths) const;
		// The name itself, folder + "/" + name, or empty when not found.
		std::string FindFileInPaths(const char *filename, const char *const *paths) const;
		std::string FindFileInPaths(const char *filename, const std::vector<std::string> &paths) const;

	protected:
		// Loaders are borrowed, never deleted through this interface.
		~FileLoader() = default;
	};

	// The process-wide loader; starts as the built-in DefaultFileLoader.
	FileLoader *GetFileLoader();
	// The loader given is borrowed and never freed; null restores the default.
	void SetFileLoader(FileLoader *loader);
}

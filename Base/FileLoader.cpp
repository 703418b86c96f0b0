/*
 * Holds the process-wide loader and searches folder lists for files. Both list forms share one
 * search, which asks the loader's own FileExists, so a host's loader also decides what is found.
 * The search gives an index, and Resolve turns that into a path.
 */
#include "Base/FileLoader.h"
#include "Base/DefaultFileLoader.h"

namespace vanto::base
{
	namespace
	{
		FileLoader *DefaultInstance()
		{
			// Never destroyed, so it outlives every static that may still read files.
			static DefaultFileLoader *defaultLoader = new DefaultFileLoader;
			return defaultLoader;
		}

		// Returns a reference so that SetFileLoader can assign through it.
		FileLoader *&CurrentLoader()
		{
			static FileLoader *loader = DefaultInstance();
			return loader;
		}

		template <typename Folder>
		int FindIndex(const FileLoader &loader, const char *filename, size_t count, Folder folder)
		{
			if (!filename)
				return -2;
			if (loader.FileExists(filename))
				return -1;
			// Runs from the last folder to the first: three folders are tried as 2, 1, 0. The test
			// comes before the decrement, so the unsigned index never wraps inside the loop.
			for (size_t i = count; i-- > 0;)
			{
				std::string candidate = std::string(folder(i)) + "/" + filename;
				if (loader.FileExists(candidate.c_str()))
					return int(i);
			}
			return -2;
		}

		size_t CountPaths(const char *const *paths)
		{
			size_t count = 0;
			// A null array counts as an empty list.
			while (paths && paths[count])
				count++;
			return count;
		}

		std::string Resolve(const char *filename, int index, const std::string &folder)
		{
			// Index -1 arises only for a name that is not null, so building a string from it is
			// valid.
			if (index == -1)
				return filename;
			if (index < 0)
				return {};
			return folder + "/" + filename;
		}
	}

	int FileLoader::FindIndexInPaths(const char *filename, const char *const *paths) const
	{
		return FindIndex(*this, filename, CountPaths(paths), [paths](size_t i) { return paths[i]; });
	}

	int FileLoader::FindIndexInPaths(const char *filename, const std::vector<std::string> &paths) const
	{
		return FindIndex(*this, filename, paths.size(), [&paths](size_t i) { return paths[i].c_str(); });
	}

	std::string FileLoader::FindFileInPaths(const char *filename, const char *const *paths) const
	{
		int index = FindIndexInPaths(filename, paths);
		// paths is indexed only for a real folder, as it may be null.
		return Resolve(filename, index, index >= 0 ? paths[index] : "");
	}

	std::string FileLoader::FindFileInPaths(const char *filename, const std::vector<std::string> &paths) const
	{
		int index = FindIndexInPaths(filename, paths);
		return Resolve(filename, index, index >= 0 ? paths[size_t(index)] : std::string());
	}

	FileLoader *GetFileLoader()
	{
		return CurrentLoader();
	}

	void SetFileLoader(FileLoader *loader)
	{
		// Every file access goes through the pointer, so null means the default.
		CurrentLoader() = loader ? loader : DefaultInstance();
	}
}

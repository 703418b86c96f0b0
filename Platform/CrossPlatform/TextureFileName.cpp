/*
 * Resolves a texture name to an existing file by testing the name first and then trying each
 * folder from the back of the list. Both kinds of separator are accepted, and returned paths use
 * forward slashes.
 */
#include "Platform/CrossPlatform/TextureFileName.h"

#include "Base/FileLoader.h"

namespace vanto::crossplatform
{
	namespace
	{
		bool IsSeparator(char c)
		{
			return c == '/' || c == '\\';
		}

		// Hosts of sequences written on Windows name files with backslashes.
		std::string WithForwardSlashes(std::string name)
		{
			for (char &c : name)
				if (c == '\\')
					c = '/';
			return name;
		}
	}

	bool IsSafeTextureFileName(const std::string &name)
	{
		if (name.empty() || IsSeparator(name[0]))
			return false;
		if (name.size() >= 2 && name[1] == ':')
			return false; // a drive letter
		size_t start = 0;
		// Only whole components count: "a/../b" is refused, while "..a" passes. The bound includes
		// size() so that an empty last component, as in "a/", ends the loop normally.
		while (start <= name.size())
		{
			size_t end = start;
			while (end < name.size() && !IsSeparator(name[end]))
				++end;
			if (name.compare(start, end - start, "..") == 0)
				return false;
			start = end + 1;
		}
		return true;
	}

	std::string FindTextureFile(const std::string &name, const std::vector<std::string> &folders, std::string *problem)
	{
		if (!IsSafeTextureFileName(name))
		{
			if (problem)
				*problem = "the name is empty, absolute or leaves the texture folders";
			return {};
		}
		const std::string relative = WithForwardSlashes(name);
		base::FileLoader *loader = base::GetFileLoader();
		// With folders "base/" and "mod", the name "sky\a.png" is tried as "mod/sky/a.png", then
		// "base/sky/a.png".
		for (size_t i = folders.size(); i-- > 0;)
		{
			std::string folder = WithForwardSlashes(folders[i]);
			// A lone "/" is kept, since stripping it would turn the root into an empty, skipped
			// folder.
			while (folder.size() > 1 && folder.back() == '/')
				folder.pop_back();
			if (folder.empty())
				continue;
			std::string candidate = folder == "/" ? "/" + relative : folder + "/" + relative;
			if (loader->FileExists(candidate.c_str()))
				return candidate;
		}
		if (problem)
			*problem = folders.empty() ? "no texture folder is set" : "no texture folder holds it";
		return {};
	}
}

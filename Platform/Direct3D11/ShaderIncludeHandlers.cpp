/*
 * Serves the shader compiler's include requests from the global file loader. Open turns the
 * requested name into a path with Resolve, and Hand then reads the file, passes its buffer to the
 * compiler and adds its folder to the search list, so later includes can be found beside it. The
 * buffer stays allocated until the compiler calls Close. The dated variant checks the file's
 * modification time between those two steps.
 */
#include "Platform/Direct3D11/ShaderIncludeHandlers.h"

#include "Base/FileLoader.h"
#include "Base/Reports.h"

#include <exception>
#include <iostream>

namespace vanto::dx11
{
	namespace
	{
		// The compiler calls the handlers through its C interface, which an
		// exception must not cross.
		template <typename Body>
		HRESULT Guarded(Body body) noexcept
		{
			try
			{
				return body();
			}
			catch (const std::exception &e)
			{
				// The message is printed here because only the failure code reaches the compiler.
				std::cerr << e.what() << std::endl;
				return E_FAIL;
			}
		}
	}

	std::string FolderOf(const std::string &path)
	{
		const size_t slash = path.find_last_of("/\\");
		if (slash == std::string::npos || slash == 0)
			return path;
		return path.substr(0, slash);
	}

	ShaderIncludeHandler::ShaderIncludeHandler(const char *local, const char *system, const std::vector<std::string> &shaderPaths)
		: searchFolders(shaderPaths), localFolder(local ? local : ""), systemFolder(system ? system : "")
	{
		searchFolders.push_back(localFolder);
		// The system folder has to be added last, even when empty: DatedIncludeHandler's
		// constructor removes the last entry.
		searchFolders.push_back(systemFolder);
	}

	std::string ShaderIncludeHandler::Resolve(D3D_INCLUDE_TYPE type, const char *fileName) const
	{
		const std::string name = fileName ? fileName : "";
		if (type == D3D_INCLUDE_LOCAL)
		{
			base::FileLoader *loader = base::GetFileLoader();
			// With no loader the index is -2, which takes the same fallback as a failed search:
			// the name is returned as it came.
			const int index = loader ? loader->FindIndexInPaths(name.c_str(), searchFolders) : -2;
			if (index < 0 || size_t(index) >= searchFolders.size())
				return name;
			return searchFolders[size_t(index)] + "/" + name;
		}
		if (type == D3D_INCLUDE_SYSTEM)
			return systemFolder + "\\" + name;
		return {};
	}

	HRESULT ShaderIncludeHandler::Open(D3D_INCLUDE_TYPE type, LPCSTR fileName, LPCVOID, LPCVOID *data, UINT *bytes)
	{
		return Guarded([&]() -> HRESULT {
			ERRNO_CHECK;
			const std::string path = Resolve(type, fileName);
			VANTO_ASSERT(!path.empty());
			if (path.empty())
				return E_FAIL;
			ERRNO_CHECK;
			base::FileLoader *loader = base::GetFileLoader();
			if (!loader || FAILED(Hand(*loader, path, data, bytes)))
			{
				VANTO_WARN << "Can't find file " << path << std::endl;
				return E_FAIL;
			}
			return S_OK;
		});
	}

	HRESULT ShaderIncludeHandler::Hand(base::FileLoader &loader, const std::string &path, LPCVOID *data, UINT *bytes)
	{
		void *contents = nullptr;
		unsigned int size = 0;
		loader.ReadFileContents(&contents, &size, path.c_str(), false);
		// A null buffer is the only sign of a failed read; the outputs and the search list are
		// then left alone.
		if (!contents)
			return E_FAIL;
		*data = contents;
		*bytes = size;
		// Reading "shaders/common/a.hlsl" adds "shaders/common". Folders are not checked for
		// duplicates.
		searchFolders.push_back(FolderOf(path));
		return S_OK;
	}

	HRESULT ShaderIncludeHandler::Close(LPCVOID data)
	{
		if (base::FileLoader *loader = base::GetFileLoader())
			loader->FreeFileContents(const_cast<void *>(data));
		return S_OK;
	}

	DatedIncludeHandler::DatedIncludeHandler(const char *local, const std::vector<std::string> &shaderPaths, double limit)
		: ShaderIncludeHandler(local, "", shaderPaths), limitDate(limit)
	{
		searchFolders.pop_back(); // the system folder is not searched here
	}

	HRESULT DatedIncludeHandler::Open(D3D_INCLUDE_TYPE type, LPCSTR fileName, LPCVOID, LPCVOID *data, UINT *bytes)
	{
		return Guarded([&]() -> HRESULT {
			ERRNO_CHECK;
			const std::string path = Resolve(type, fileName);
			if (path.empty())
			{
				newestDate = 0.0;
				VANTO_WARN << "Can't find include file " << (fileName ? fileName : "") << std::endl;
				return E_FAIL;
			}
			base::FileLoader *loader = base::GetFileLoader();
			if (!loader)
				return E_FAIL;
			const double date = loader->GetFileModificationTime(path.c_str());
			// The date is recorded before the limit is tested, so NewestDate also covers the
			// refused file. With a limit of 100, includes dated 90 and 120 leave 120 and the
			// second one fails; a date of exactly 100 passes.
			if (date > newestDate)
				newestDate = date;
			if (date > limitDate)
				return E_FAIL;
			return Hand(*loader, path, data, bytes);
		});
	}
}

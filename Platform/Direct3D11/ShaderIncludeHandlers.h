#pragma once
// The include handlers the effect compile and the date check hand to the
// compiler: both find an include on the shader paths, the local folder and
// the folders of the includes opened so far, and read it through the global
// file loader. The dated one also keeps the newest date among the includes
// and refuses one newer than its limit, which ends preprocessing early.
#include "Platform/Direct3D11/D3D11Api.h"

#include <string>
#include <vector>

namespace vanto::base
{
	class FileLoader;
}

namespace vanto::dx11
{
	// The path up to its last "/" or "\\"; the whole path when there is none
	// or it is the first character.
	std::string FolderOf(const std::string &path);

	class ShaderIncludeHandler : public ID3DInclude
	{
	public:
		ShaderIncludeHandler(const char *localFolder, const char *systemFolder, const std::vector<std::string> &shaderPaths);
		virtual ~ShaderIncludeHandler() = default;
		HRESULT STDMETHODCALLTYPE Open(D3D_INCLUDE_TYPE type, LPCSTR fileName, LPCVOID parent, LPCVOID *data, UINT *bytes) override;
		HRESULT STDMETHODCALLTYPE Close(LPCVOID data) override;
		const std::vector<std::string> &SearchFolders() const { return searchFolders; }

	protected:
		// Empty when the type is neither local nor system.
		std::string Resolve(D3D_INCLUDE_TYPE type, const char *fileName) const;
		// Reads the file and hands its contents to the compiler, its folder
		// searched from now on; E_FAIL when it could not be read.
		HRESULT Hand(base::FileLoader &loader, const std::string &path, LPCVOID *data, UINT *bytes);
		std::vector<std::string> searchFolders;
		std::string localFolder;
		std::string systemFolder;
	};

	class DatedIncludeHandler : public ShaderIncludeHandler
	{
	public:
		DatedIncludeHandler(const char *localFolder, const std::vector<std::string> &shaderPaths, double limitDate);
		HRESULT STDMETHODCALLTYPE Open(D3D_INCLUDE_TYPE type, LPCSTR fileName, LPCVOID parent, LPCVOID *data, UINT *bytes) override;
		double NewestDate() const { return newestDate; }

	private:
		double limitDate;
		double newestDate = 0.0;
	};
}

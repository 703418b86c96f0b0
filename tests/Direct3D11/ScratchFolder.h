#pragma once
// A fresh folder under the temporary folder for one test's files, removed
// when it goes. Its name carries the process id: the Direct3D 11 tests run
// once a renderer, side by side in one Wine prefix, and a shared name let one
// program clear the folder the other was reading from.
#include <windows.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace vanto::dx11::test
{
	class ScratchFolder
	{
	public:
		explicit ScratchFolder(const std::string &name)
			: path(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(GetCurrentProcessId())))
		{
			std::filesystem::remove_all(path);
			std::filesystem::create_directories(path);
		}
		ScratchFolder(const ScratchFolder &) = delete;
		ScratchFolder &operator=(const ScratchFolder &) = delete;
		~ScratchFolder()
		{
			std::error_code ignored;
			std::filesystem::remove_all(path, ignored);
		}
		const std::filesystem::path &Path() const { return path; }

	private:
		std::filesystem::path path;
	};
}

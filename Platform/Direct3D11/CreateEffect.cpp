/*
 * Produces a Direct3D 11 effect from a source file, with a compiled .fxo file as its cache.
 * CreateEffect finds the source in the shader paths, drops the old effect and calls
 * CreateEffectFromCacheOrSource, which compares file dates, then loads the binary or compiles the
 * source and saves the result. The build mode flags steer this: with neither kAlwaysBuild nor
 * kBuildIfChanged the binary is the only choice. A failed compile can fall back to an older
 * binary, or be retried under a debugger after the source is edited.
 */
#include "Platform/Direct3D11/CreateEffect.h"

#include "Base/Debugger.h"
#include "Base/FileLoader.h"
#include "Base/Reports.h"
#include "Platform/Direct3D11/EffectCompile.h"
#include "Platform/Direct3D11/ShaderIncludeHandlers.h"

#include <cstdlib>
#include <iostream>

namespace vanto::dx11
{
	namespace
	{
		// Drops the folder and the last extension only: "shaders/sky.v2.fx" gives "sky.v2".
		std::string BaseName(const std::string &path)
		{
			const size_t slash = path.find_last_of("/\\");
			std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
			const size_t dot = name.find_last_of('.');
			return dot == std::string::npos ? name : name.substr(0, dot);
		}

		// A source named without a folder is in the current one.
		std::string SourceFolder(const std::string &path)
		{
			return path.find_first_of("/\\") == std::string::npos ? std::string(".") : FolderOf(path);
		}

		std::string AbsoluteFolder(const std::string &folder)
		{
			// _fullpath returns null when the result does not fit in the buffer, and the folder is
			// then used as given.
			char buffer[260];
			if (_fullpath(buffer, folder.c_str(), sizeof(buffer)))
				return buffer;
			return folder;
		}

		// Compiler messages, a line at a time; a line without a drive-letter
		// style ":" near its start gets the absolute source folder before it.
		void WriteMessages(ID3DBlob *messages, const std::string &sourceFolder)
		{
			if (!messages)
				return;
			const std::string text(static_cast<const char *>(messages->GetBufferPointer()), messages->GetBufferSize());
			size_t start = 0;
			// Only text that ends in a newline is written; whatever follows the last one, such as
			// the closing null, is dropped.
			for (size_t end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start))
			{
				std::string line = text.substr(start, end - start + 1);
				// "C:\a.fx(3,1): error" has its colon second and stays as it is; "sky.fx(12,5):
				// error" has none in its first four characters and gets the folder.
				if (line.substr(0, 4).find(':') == std::string::npos)
					line = AbsoluteFolder(sourceFolder) + "/" + line;
				std::cerr << line;
			}
		}

		// The entries point into the map's strings, so the map must outlive the result and stay
		// unchanged. The null pair at the end is how the compiler finds the end of the list.
		std::vector<D3D_SHADER_MACRO> Macros(const EffectDefineMap &defines)
		{
			std::vector<D3D_SHADER_MACRO> macros;
			for (const auto &[name, value] : defines)
				macros.push_back({name.c_str(), value.c_str()});
			macros.push_back({nullptr, nullptr});
			return macros;
		}

		template <typename T>
		void ReleaseBlob(T *&blob)
		{
			if (blob)
				blob->Release();
			blob = nullptr;
		}
	}

	// Each set of defines gets a file of its own: "shaders/sky.fx" with A=1 and B=0 under "bin/"
	// gives "bin/skyA1B0.fxo" when A comes first. The parts are simply joined, so binaryPath needs
	// its own trailing slash, and sources from different folders must differ in base name.
	std::string FxoPathFor(const std::string &sourcePath, const EffectDefineMap &defines, const std::string &binaryPath)
	{
		std::string path = binaryPath + BaseName(sourcePath);
		for (const auto &[name, value] : defines)
			path += name + value;
		return path + ".fxo";
	}

	HRESULT D3DX11CreateEffectFromBinaryFile(const std::string &path, UINT effectFlags, ID3D11Device *device, ID3DX11Effect **effect)
	{
		// Stays a failure code when there is no loader or the file is missing or empty.
		HRESULT hr = -1;
		base::FileLoader *loader = base::GetFileLoader();
		void *data = nullptr;
		unsigned int size = 0;
		if (loader)
			loader->ReadFileContents(&data, &size, path.c_str(), false);
		if (data && size)
		{
			hr = D3DX11CreateEffectFromMemory(data, size, effectFlags, device, effect);
			if (FAILED(hr))
				std::cerr << "D3DX11CreateEffectFromBinaryFile error " << hr << std::endl;
		}
		else
			VANTO_WARN << "D3DX11CreateEffectFromBinaryFile cannot find file " << path << std::endl;
		if (loader && data)
			loader->FreeFileContents(data);
		return hr;
	}

	// Runs the preprocessor only for its side effect: it opens the includes through the handler,
	// which keeps their newest date. The preprocessed text is thrown away.
	double GetNewestIncludeTime(const std::string &sourcePath, const std::vector<std::string> &shaderPaths, const char *text, size_t size,
								const D3D_SHADER_MACRO *macros, double fxoDate, bool &includesMissing)
	{
		const std::string folder = SourceFolder(sourcePath);
		DatedIncludeHandler handler(folder.c_str(), shaderPaths, fxoDate);
		ID3DBlob *out = nullptr, *errors = nullptr;
		const HRESULT hr = D3DPreprocess(text, size, sourcePath.c_str(), macros, &handler, &out, &errors);
		ReleaseBlob(out);
		ReleaseBlob(errors);
		const double newest = handler.NewestDate();
		// Only a failed run that found no date at all counts as missing includes. When some
		// include was dated, that date is used even if the run failed.
		includesMissing = newest == 0.0 && FAILED(hr);
		return newest;
	}

	HRESULT CreateEffectFromCacheOrSource(const std::string &sourcePath, const D3D_SHADER_MACRO *macros, UINT compileFlags, UINT effectFlags,
										  ID3D11Device *device, ID3DX11Effect **effect, unsigned buildMode, const std::string &binaryPath,
										  const std::vector<std::string> &shaderPaths)
	{
		ERRNO_CHECK;
		const std::string folder = SourceFolder(sourcePath);
		EffectDefineMap defines;
		// The cache name needs the defines as a map, so they are collected again from the
		// null-ended array.
		for (const D3D_SHADER_MACRO *m = macros; m && m->Name; ++m)
			defines[m->Name] = m->Definition ? m->Definition : "";
		const std::string fxo = FxoPathFor(sourcePath, defines, binaryPath);
		base::FileLoader *loader = base::GetFileLoader();

		void *source = nullptr;
		unsigned int sourceSize = 0;
		ERRNO_CHECK;
		// Mode 0 can only load the binary, so the source is not read.
		if (buildMode != 0 && loader)
			loader->ReadFileContents(&source, &sourceSize, sourcePath.c_str(), true);
		ERRNO_CHECK;

		bool rebuild = (buildMode & kAlwaysBuild) != 0;
		double fxoDate = 0.0, newestInclude = 0.0;
		if ((buildMode & kBuildIfChanged) && loader)
		{
			const double sourceDate = loader->GetFileModificationTime(sourcePath.c_str());
			fxoDate = loader->GetFileModificationTime(fxo.c_str());
			// A date of 0 stands for no binary. With the source at 100 and the binary at 200 the
			// includes decide: a newest include of 250 forces a rebuild, one of 150 does not.
			if (sourceDate > fxoDate || fxoDate == 0.0)
				rebuild = true;
			else if (sourceDate > 0.0)
			{
				bool missing = false;
				newestInclude = GetNewestIncludeTime(sourcePath, shaderPaths, static_cast<const char *>(source), source ? sourceSize : 0,
													 macros, fxoDate, missing);
				if (missing)
				{
					// Sources without their includes could not compile, so the existing binary is
					// preferred, even when kAlwaysBuild is set as well.
					rebuild = false;
					VANTO_WARN << "Can't tell if source is out of date for " << sourcePath << " as not all includes are present." << std::endl;
				}
				else if (newestInclude > fxoDate)
					rebuild = true;
			}
		}

		const bool loadOnly = (buildMode & (kAlwaysBuild | kBuildIfChanged)) == 0;
		// Outside load-only mode a binary that fails to load is no error yet: control falls
		// through to the compiler.
		if (loadOnly || (!rebuild && fxoDate > 0.0))
		{
			if (D3DX11CreateEffectFromBinaryFile(fxo, effectFlags, device, effect) == S_OK)
			{
				if (source)
					loader->FreeFileContents(source);
				return S_OK;
			}
			std::cerr << "Shader binary path is " << binaryPath << std::endl;
			if (loadOnly)
			{
				if (source)
					loader->FreeFileContents(source);
				// This value is not S_OK, yet it passes the SUCCEEDED test, so callers must
				// compare with S_OK.
				return 1;
			}
		}

		ShaderIncludeHandler include(folder.c_str(), "", shaderPaths);
		std::cerr << "Rebuilding DX11 shader " << sourcePath << " to target " << fxo << std::endl;
		ID3DBlob *code = nullptr, *messages = nullptr;
		ERRNO_CHECK;
		// An effect profile takes no entry point, because the techniques inside the source name
		// their own shaders.
		HRESULT hr = D3DCompile(source ? source : "", source ? sourceSize : 0, sourcePath.c_str(), macros, &include, nullptr, "fx_5_0",
								compileFlags, effectFlags, &code, &messages);
		ERRNO_CHECK;
		if (source)
			loader->FreeFileContents(source);

		if (SUCCEEDED(hr) && code)
		{
			hr = D3DX11CreateEffectFromMemory(code->GetBufferPointer(), code->GetBufferSize(), effectFlags, device, effect);
			if (SUCCEEDED(hr))
			{
				// Saved only once the device has accepted the code, so a bad result does not
				// replace the cached file. A failed save costs a compile next time, but the effect
				// is still returned.
				if (loader && loader->WriteFileContents(code->GetBufferPointer(), unsigned(code->GetBufferSize()), fxo.c_str(), false))
				{
					// Such a file would be judged out of date on the next run and rebuilt again.
					// newestInclude is 0 unless the includes were dated above.
					if (loader->GetFileModificationTime(fxo.c_str()) < newestInclude)
						VANTO_WARN << "Newly created file " << fxo << " is older than newest include file." << std::endl;
				}
				else
					VANTO_WARN << "Performance warning: failed to save " << fxo << " to disk. Check file permissions?" << std::endl;
			}
		}
		// Written after success too, since the compiler may have left warnings.
		WriteMessages(messages, folder);

		const bool retrying = (buildMode & kRetryUnderDebugger) && (buildMode & kBreakOnFailure);
		// A fallback would hide the error from the retry loop in CreateEffect, so it is skipped
		// when both retry flags are set. fxoDate is filled in only under kBuildIfChanged, so
		// kAlwaysBuild alone has no fallback.
		if (FAILED(hr) && !retrying && fxoDate != 0.0)
		{
			std::cerr << "Compile failed, loading binary as fallback: " << fxo << std::endl;
			if (D3DX11CreateEffectFromBinaryFile(fxo, effectFlags, device, effect) == S_OK)
			{
				ReleaseBlob(code);
				ReleaseBlob(messages);
				return S_OK;
			}
		}
		ReleaseBlob(code);
		ReleaseBlob(messages);
		return hr;
	}

	HRESULT CreateEffect(ID3D11Device *d3dDevice, ID3DX11Effect **effect, const char *fileName, const EffectDefineMap &defines, UINT compileFlags,
						 unsigned buildMode, const std::vector<std::string> &shaderPaths, const std::string &binaryPath)
	{
		// clang-format off
		VANTO_ASSERT_WARN(d3dDevice!=NULL, "Null device");
		// clang-format on
		if (!effect)
			return E_INVALIDARG;
		const std::string name = fileName ? fileName : "";
		std::string sourcePath = name;
		base::FileLoader *loader = base::GetFileLoader();
		if (loader)
		{
			const int index = loader->FindIndexInPaths(name.c_str(), shaderPaths);
			if (index >= 0 && size_t(index) < shaderPaths.size())
				sourcePath = shaderPaths[size_t(index)] + "/" + name;
			// When the path found does not exist, the name is tried as given, relative to the
			// current folder.
			if (!loader->FileExists(sourcePath.c_str()))
				sourcePath = name;
		}
		const std::vector<D3D_SHADER_MACRO> macros = Macros(defines);
		// The old effect goes before the new one is made, so after a failure the caller holds null
		// and not the previous effect.
		if (*effect)
		{
			(*effect)->Release();
			*effect = nullptr;
		}
		HRESULT hr = S_OK;
		// Each pass reads the source again, so a shader corrected while stopped in the debugger is
		// picked up without a restart.
		for (;;)
		{
			hr = CreateEffectFromCacheOrSource(sourcePath, macros.data(), compileFlags, 0, d3dDevice, effect, buildMode, binaryPath, shaderPaths);
			if (hr == S_OK)
				break;
			if (buildMode & kBreakOnFailure)
				base::detail::BreakIfDebugging();
			if (!(os::IsDebuggerPresent() && (buildMode & kRetryUnderDebugger) && (buildMode & kBreakOnFailure)))
				break;
			// Replaces all the caller's compile flags for the retries, not just the optimisation
			// level.
			compileFlags = kSkipOptimization;
		}
		if (*effect && !(*effect)->IsValid())
		{
			// clang-format off
			VANTO_ASSERT(effect&&*effect&&(*effect)->IsValid()==TRUE);
			// clang-format on
		}
		return hr;
	}

	HRESULT CreateEffect(ID3D11Device *device, ID3DX11Effect **effect, const char *fileName, UINT compileFlags, unsigned buildMode,
						 const std::vector<std::string> &shaderPaths, const std::string &binaryPath)
	{
		// With no defines the cache file is named after the source alone, as in sky.fxo.
		return CreateEffect(device, effect, fileName, EffectDefineMap{}, compileFlags, buildMode, shaderPaths, binaryPath);
	}
}

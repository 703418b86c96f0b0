#pragma once
// Our stand-ins for the Direct3D compiler's entry points that the compiled-
// effect cache calls. D3DCompile with target "fx_5_0" hands the effect source
// to our effect compiler and returns the ".fxo" bytes that it makes (the
// effect description and its DXBC, FxoFile.h); D3DPreprocess follows the
// source's #include lines through the include handler and nothing else (the
// cache uses it only for the includes' dates).
#include "Platform/Direct3D11/D3D11Api.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vanto::dx11
{
	// A blob of bytes with the compiler's interface; starts with one reference.
	ID3DBlob *CreateBlob(const void *data, size_t size);

	struct EffectCompileRequest
	{
		std::string source;		 // the source text
		std::string sourceName;	 // its path, as the caller names it
		std::vector<std::pair<std::string, std::string>> defines;
		UINT flags = 0;
	};
	// Compiles one effect: true with the ".fxo" bytes, or false; compiler
	// messages, one per line, go into the text either way.
	using EffectCompilerFunction = std::function<bool(const EffectCompileRequest &, std::vector<uint8_t> &code, std::string &messages)>;

	// The compiler D3DCompile runs (process-wide; the effect loader's
	// thread). An empty function restores the default: the effect compiler
	// program set below.
	void SetEffectCompiler(EffectCompilerFunction compiler);
	// The effect compiler program, its configuration file (Direct3D's DXBC
	// format) and the folders its shader sources are found in, after the
	// effect source's own.
	struct EffectCompilerProgram
	{
		std::string program;
		std::string configFile;
		std::vector<std::string> includeFolders;
	};
	// Where the rebuild's settings put the compiler in the engine's source
	// tree (the root VANTO names): Tools/bin/Ekt.exe, with the Direct3D
	// effects' configuration and shader folders.
	EffectCompilerProgram EffectCompilerInSourceTree(const std::string &sourceRoot);
	// The program D3DCompile runs, with arguments as a list, without a shell;
	// its output folder is packed into the ".fxo". Without one set, the one
	// in the source tree that VANTO names; where there is none (no Windows
	// build of the compiler exists here), the compile fails with one message
	// line saying so.
	void SetEffectCompilerProgram(const EffectCompilerProgram &program);

	// E_INVALIDARG for a null source or code pointer, E_NOTIMPL for any
	// target but "fx_5_0", E_FAIL for a failed compile (its messages in the
	// errors blob). The include handler is not used: the effect compiler
	// finds its own includes.
	HRESULT D3DCompile(const void *source, SIZE_T size, LPCSTR sourceName, const D3D_SHADER_MACRO *defines, ID3DInclude *include,
					   LPCSTR entryPoint, LPCSTR target, UINT flags1, UINT flags2, ID3DBlob **code, ID3DBlob **errors);

	// Each "#include "name"" (local) or "#include <name>" (system) line is
	// opened through the handler and its text preprocessed in turn; the
	// result is the text with the includes in place. A refused include ends
	// it with E_FAIL and a message line naming the include; includes nested
	// past 64 levels are refused as a loop.
	HRESULT D3DPreprocess(const void *source, SIZE_T size, LPCSTR sourceName, const D3D_SHADER_MACRO *defines, ID3DInclude *include,
						  ID3DBlob **text, ID3DBlob **errors);
}

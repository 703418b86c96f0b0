#pragma once
// Effects from sources through the compiled-effect cache: ".fxo" files in
// the shader binary folder, one per source and define set, loaded or
// rebuilt as the shader build mode and the dates of the source, its includes
// and the ".fxo" decide; a fresh compile is written back.
#include "Platform/Direct3D11/Effects11/Effects11.h"

#include <map>
#include <string>
#include <vector>

namespace vanto::dx11
{
	using EffectDefineMap = std::map<std::string, std::string>;

	// Bits of the shader build mode as the cache reads them.
	enum ShaderBuildBits : unsigned
	{
		kAlwaysBuild = 1,
		kBuildIfChanged = 2,
		kRetryUnderDebugger = 4,
		kBreakOnFailure = 8
	};

	constexpr UINT kSkipOptimization = 4;		  // D3DCOMPILE_SKIP_OPTIMIZATION
	constexpr UINT kOptimizationLevel3 = 0x8000; // D3DCOMPILE_OPTIMIZATION_LEVEL3

	// The binary path, the source's base name, each define's name and value
	// in key order, ".fxo".
	std::string FxoPathFor(const std::string &sourcePath, const EffectDefineMap &defines, const std::string &binaryPath);

	HRESULT CreateEffect(ID3D11Device *device, ID3DX11Effect **effect, const char *fileName, const EffectDefineMap &defines, UINT compileFlags,
						 unsigned buildMode, const std::vector<std::string> &shaderPaths, const std::string &binaryPath);
	HRESULT CreateEffect(ID3D11Device *device, ID3DX11Effect **effect, const char *fileName, UINT compileFlags, unsigned buildMode,
						 const std::vector<std::string> &shaderPaths, const std::string &binaryPath);

	// 1 when the mode allows no compiling and the ".fxo" could not be loaded.
	HRESULT CreateEffectFromCacheOrSource(const std::string &sourcePath, const D3D_SHADER_MACRO *macros, UINT compileFlags, UINT effectFlags,
										  ID3D11Device *device, ID3DX11Effect **effect, unsigned buildMode, const std::string &binaryPath,
										  const std::vector<std::string> &shaderPaths);

	// -1 when the file is missing or empty.
	HRESULT D3DX11CreateEffectFromBinaryFile(const std::string &path, UINT effectFlags, ID3D11Device *device, ID3DX11Effect **effect);

	// The newest date among the includes the preprocessor opened; the flag
	// is set when that is 0 and preprocessing failed.
	double GetNewestIncludeTime(const std::string &sourcePath, const std::vector<std::string> &shaderPaths, const char *text, size_t size,
								const D3D_SHADER_MACRO *macros, double fxoDate, bool &includesMissing);
}

// EktDxbc: the effect compiler's Direct3D writer on its own. Translates
// SPIR-V shaders that Ekt made into DXBC blobs beside them (name.spv ->
// name.dxbc in the output folder), and writes the Direct3D 12 root
// signature:
//   EktDxbc -Ooutput [--root-signature GFX.cso] shader.spv...
// Each shader it cannot translate is named with the reason; the exit code is
// then 1.
#include "tools/EffectCompiler/Dxbc/RootSignature.h"
#include "tools/EffectCompiler/Dxbc/SpirvToDxbc.h"

#include "Base/BoundedFileRead.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace fs = std::filesystem;

namespace
{
	bool WriteBytes(const fs::path &path, const vanto::dxbc::Bytes &bytes)
	{
		std::ofstream out(path, std::ios::binary | std::ios::trunc);
		out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
		return bool(out.flush());
	}
}

int main(int argc, char **argv)
{
	std::string outputDir, rootSignature;
	std::vector<std::string> inputs;
	for (int i = 1; i < argc; ++i)
	{
		std::string a = argv[i];
		if (a.rfind("-O", 0) == 0 && a.size() > 2)
			outputDir = a.substr(2);
		else if (a == "--root-signature" && i + 1 < argc)
			rootSignature = argv[++i];
		else if (!a.empty() && a[0] != '-')
			inputs.push_back(a);
		else
		{
			std::cerr << "EktDxbc: error: unknown option " << a << "\nusage: EktDxbc -Ooutput [--root-signature GFX.cso] shader.spv..."
					  << std::endl;
			return 2;
		}
	}
	if (outputDir.empty() && !inputs.empty())
	{
		std::cerr << "EktDxbc: error: no output folder given (-O)" << std::endl;
		return 2;
	}
	int failures = 0;
	if (!rootSignature.empty())
	{
		vanto::dxbc::Bytes bytes;
		std::string error;
		if (!vanto::dxbc::SerializeRootSignature(bytes, error) || !WriteBytes(rootSignature, bytes))
		{
			std::cerr << rootSignature << ": error: cannot write the root signature " << error << std::endl;
			++failures;
		}
	}
	for (const std::string &input : inputs)
	{
		std::string bytes, error;
		if (!vanto::base::ReadBoundedFile(input, size_t(64) << 20, bytes, error))
		{
			std::cerr << input << ": error: " << error << std::endl;
			++failures;
			continue;
		}
		std::vector<uint32_t> words(bytes.size() / 4);
		std::memcpy(words.data(), bytes.data(), words.size() * 4);
		vanto::dxbc::Bytes blob;
		if (bytes.size() % 4 || !vanto::dxbc::TranslateSpirv(words, blob, error))
		{
			std::cerr << input << ": error: " << (error.empty() ? "not a whole number of SPIR-V words" : error) << std::endl;
			++failures;
			continue;
		}
		fs::path out = fs::path(outputDir) / fs::path(input).filename().replace_extension(".dxbc");
		if (!WriteBytes(out, blob))
		{
			std::cerr << out.string() << ": error: cannot write" << std::endl;
			++failures;
		}
	}
	if (!inputs.empty())
		std::cout << "EktDxbc: " << inputs.size() - size_t(failures) << " of " << inputs.size() << " shaders translated" << std::endl;
	return failures ? 1 : 0;
}

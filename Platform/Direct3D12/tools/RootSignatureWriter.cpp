// Writes the back end's serialised root signature to the file named on the
// command line: the build puts it into the compiled-shader folder as GFX.cso.
#include "Platform/Direct3D12/RootSignature.h"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char **argv)
{
	if (argc != 2)
	{
		std::fprintf(stderr, "usage: RootSignatureWriter OUTPUT\n");
		return 2;
	}
	std::string error;
	const std::vector<uint8_t> bytes = vanto::dx12::SerializeRootSignature(error);
	if (bytes.empty())
	{
		std::fprintf(stderr, "%s\n", error.c_str());
		return 1;
	}
	std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
	out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
	if (!out)
	{
		std::fprintf(stderr, "Can't write %s\n", argv[1]);
		return 1;
	}
	return 0;
}

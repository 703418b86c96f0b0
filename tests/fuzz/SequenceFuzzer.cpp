// libFuzzer targets for sequences: with VANTO_FUZZ_TEXT the input is loaded
// as sequence text, otherwise as a binary sequence file. A binary sequence
// that loads must save and load back to the same bytes.
// Build and run with scripts/fuzz-sequence.sh.
#include "Sky/ChunkInputOutput.h"
#include "Clouds/Environment.h"
#include "Platform/CrossPlatform/Values/TextFileInput.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <streambuf>
#include <string>

namespace
{
	class NullBuffer : public std::streambuf
	{
	protected:
		int overflow(int c) override { return c; }
	};

	NullBuffer nullBuffer;

	// Made once: a load that fails leaves it as it was, one that succeeds is
	// what the next input replaces.
	vanto::clouds::Environment &SharedEnvironment()
	{
		static vanto::clouds::Environment env;
		return env;
	}
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	// Reports are expected for malformed input; keep the fuzzer's output readable.
	std::cerr.rdbuf(&nullBuffer);
	std::cout.rdbuf(&nullBuffer);
	SharedEnvironment();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	vanto::clouds::Environment &env = SharedEnvironment();
#ifdef VANTO_FUZZ_TEXT
	vanto::crossplatform::TextFileInput in;
	in.Load(std::string(reinterpret_cast<const char *>(data), size));
	env.LoadFromText(in);
#else
	if (size > (1u << 20))
		return 0;
	vanto::sky::ChunkInputOutput in(data, uint32_t(size));
	if (env.Load(in))
	{
		vanto::sky::ChunkInputOutput saved;
		env.Save(saved);
		saved.Seek(0);
		vanto::clouds::Environment copy;
		if (!copy.Load(saved))
			std::abort();
		vanto::sky::ChunkInputOutput again;
		copy.Save(again);
		if (again.GetSize() != saved.GetSize() || std::memcmp(again.GetData(), saved.GetData(), saved.GetSize()) != 0)
			std::abort();
	}
#endif
	return 0;
}

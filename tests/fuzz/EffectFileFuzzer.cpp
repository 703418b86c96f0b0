// libFuzzer target for the compiled effect file reader: every input is
// served as the effect file and loaded into a recording platform's effect.
// Build and run with scripts/fuzz-effect-file.sh.
#include "Base/FileLoader.h"
#include "support/RecordingRenderPlatform.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <streambuf>

namespace
{
	// Serves the current input under every name.
	class InputLoader : public vanto::base::FileLoader
	{
	public:
		const uint8_t *data = nullptr;
		size_t size = 0;

		bool FileExists(const char *) const override { return true; }
		void ReadFileContents(void **pointer, unsigned int *bytes, const char *, bool asText) override
		{
			char *copy = static_cast<char *>(std::malloc(size + 1));
			if (!copy)
			{
				*pointer = nullptr;
				return;
			}
			if (size)
				std::memcpy(copy, data, size);
			if (asText)
				copy[size] = 0;
			*pointer = copy;
			*bytes = static_cast<unsigned int>(size);
		}
		double GetFileModificationTime(const char *) const override { return 0.0; }
		void FreeFileContents(void *pointer) override { std::free(pointer); }
		bool WriteFileContents(const void *, unsigned int, const char *, bool) override { return false; }
	};

	class NullBuffer : public std::streambuf
	{
	protected:
		int overflow(int c) override { return c; }
	};

	InputLoader loader;
	NullBuffer nullBuffer;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	// Reports are expected for malformed input; keep the fuzzer's output readable.
	std::cerr.rdbuf(&nullBuffer);
	std::cout.rdbuf(&nullBuffer);
	vanto::base::SetFileLoader(&loader);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	loader.data = data;
	loader.size = size;
	vanto::test::RecordingRenderPlatform platform;
	vanto::crossplatform::Effect *effect = platform.CreateEffect("fuzz");
	delete effect;
	return 0;
}

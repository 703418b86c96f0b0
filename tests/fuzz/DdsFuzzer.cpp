// libFuzzer target for the DDS reader: every input is read as a DDS file,
// and the first image of one that is accepted is read to its last byte, so
// that a placement past the input's end shows under AddressSanitizer.
// Build and run with scripts/fuzz-dds.sh.
#include "Platform/Direct3D12/DdsFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	vanto::dx12::DdsImage image;
	std::string problem;
	if (!vanto::dx12::ReadDdsFile(data, size, image, problem))
	{
		if (problem.empty())
			std::abort(); // a refusal always says why
		return 0;
	}
	if (!image.pixels || image.slicePitch != image.rowPitch * image.rowCount || image.slicePitch == 0)
		std::abort();
	volatile uint8_t sink = 0;
	for (size_t i = 0; i < image.slicePitch; i += 61)
		sink = uint8_t(sink ^ image.pixels[i]);
	sink = uint8_t(sink ^ image.pixels[image.slicePitch - 1]);
	(void)sink;
	return 0;
}

#pragma once
// The constant block of the "vanto_rendernoise" effect, which writes the
// cloud noise volumes: what the pass being dispatched writes and at which
// frequency. Its fields and offsets are those of RendernoiseConstants.sl.
#include "Platform/CrossPlatform/BufferRecordTable.h"

#include <cstdint>

namespace vanto::clouds
{
	struct RendernoiseConstants
	{
		static constexpr int bindingIndex = 10;
		int32_t octaves = 0;
		float persistence = 0.0f;
		int32_t volumeSize = 0; // edge length in texels of the volume (mip) being written
		int32_t mipLevel = 0;
		int32_t frequency = 0;	// edge of the random volume, or the Worley cells per edge
		float amplitude = 0.0f; // 1, halved per mip
		float reserved0 = 0.0f;
		float reserved1 = 0.0f;
	};

	VANTO_CHECK_CONSTANT_BUFFER_RECORD(RendernoiseConstants);
}

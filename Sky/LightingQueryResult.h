#pragma once
// The answer to a lighting query: the light at a position, as the sky
// renderer's query pass computes it. The host receives it unchanged, and it
// is the element of the pass's results buffer (std430, 80 bytes).
#include "Platform/CrossPlatform/BufferRecordTable.h"
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

#include <cstddef>

namespace vanto::sky
{
	struct LightingQueryResult
	{
		crossplatform::vec4 pos;	   // metres, w 1
		crossplatform::vec4 sunlight;  // irradiance from the sun, after the air above the position
		crossplatform::vec4 moonlight; // irradiance from the moon
		crossplatform::vec4 ambient;   // irradiance from the sky
		crossplatform::vec3 extra;	   // transmittance toward the sun
		int valid = 0;				   // 1 when the record holds a computed result
	};

	VANTO_CHECK_STRUCTURED_BUFFER_ELEMENT(LightingQueryResult, "LightingQueryResult");
	static_assert(offsetof(LightingQueryResult, extra) == 64 && offsetof(LightingQueryResult, valid) == 76);
}

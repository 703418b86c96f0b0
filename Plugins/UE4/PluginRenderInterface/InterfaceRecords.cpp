/*
 * Limits a requested skylight blend to a usable range and answers a host's queries for the byte
 * sizes of shared records.
 */
#include "Plugins/UE4/PluginRenderInterface/CopySkylightStruct.h"
#include "Plugins/UE4/PluginRenderInterface/InterfaceCodes.h"
#include "Plugins/UE4/PluginRenderInterface/RenderFrameStruct.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

namespace vanto
{
	float SkylightCopyBlend(float requested)
	{
		// Tested before the clamp, which would let a NaN through; an infinity gives 0.5 too, not
		// 0.99.
		if (!std::isfinite(requested))
			return 0.5f;
		return std::clamp(requested, 0.0f, 0.99f);
	}

	bool AnswerSizeofQuery(const char *name, int &answer)
	{
		static const char prefix[] = "sizeof:";
		if (!name || std::strncmp(name, prefix, sizeof(prefix) - 1) != 0)
			return false;
		// sizeof counts the terminating zero, so 8 - 1 = 7 characters are skipped.
		const char *record = name + sizeof(prefix) - 1;
		const struct
		{
			const char *name;
			int size;
		} sizes[] = {{"ExternalTexture", int(sizeof(ExternalTexture))},
		             {"RenderFrameStruct", int(sizeof(RenderFrameStruct))},
		             {"CopySkylightStruct", int(sizeof(CopySkylightStruct))}};
		// Without the prefix, answer is left untouched.
		answer = 0;
		for (const auto &s : sizes)
			if (strcasecmp(record, s.name) == 0)
				answer = s.size;
		return true;
	}
} // namespace vanto

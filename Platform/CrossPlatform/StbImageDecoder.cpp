#include "Platform/CrossPlatform/StbImageDecoder.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace vanto::crossplatform::StbImage
{
	bool Info(const uint8_t *bytes, int size, int *width, int *height, int *channels)
	{
		return stbi_info_from_memory(bytes, size, width, height, channels) != 0;
	}

	uint8_t *Load(const uint8_t *bytes, int size, int *width, int *height, int *channels, int wantedChannels)
	{
		return stbi_load_from_memory(bytes, size, width, height, channels, wantedChannels);
	}

	float *LoadFloat(const uint8_t *bytes, int size, int *width, int *height, int *channels, int wantedChannels)
	{
		return stbi_loadf_from_memory(bytes, size, width, height, channels, wantedChannels);
	}

	void Free(void *texels)
	{
		stbi_image_free(texels);
	}

	const char *FailureReason()
	{
		return stbi_failure_reason();
	}
}

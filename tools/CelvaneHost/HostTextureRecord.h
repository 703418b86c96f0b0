#pragma once
// The record of a host target as the plug-in receives it.
#include "Plugins/UE4/PluginRenderInterface/ExternalTexture.h"

namespace vanto::host
{
	// hostState goes to the state word's bits 16 to 31: the Direct3D 12
	// resource state the host leaves the texture in (0 where the API has none).
	inline ExternalTexture DescribeHostTexture(void *texture, int width, int height, int pixelFormat, uint32_t hostState)
	{
		ExternalTexture t;
		t.version = 1;
		t.texture = texture;
		t.width = width;
		t.height = height;
		t.pixelFormat = pixelFormat;
		t.stateWord = hostState << 16;
		return t;
	}
}

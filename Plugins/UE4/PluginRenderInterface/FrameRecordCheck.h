#pragma once
// What a host's frame record says about its targets, checked before any of
// it reaches the device: an exposure and gamma that are finite numbers (and
// an exposure that is not negative), matrices of finite numbers,
// sizes within the device's limits, viewports that are not negative and lie
// within their textures.
#include "Plugins/UE4/PluginRenderInterface/RenderFrameStruct.h"

#include <string>

namespace vanto
{
	// Why the record's targets or viewports cannot be right, or empty when
	// they can. A texture without a handle (and its viewports' extent) is not
	// checked against: the host gives none.
	std::string FindFrameRecordFault(const RenderFrameStruct &frame, int maxTextureSide);
}

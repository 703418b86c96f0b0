#pragma once
// A vertex layout. Applying it records it on the context (as the
// cross-platform layout does): the compiled effects carry no vertex layouts,
// so the bound layout is where a pipeline's vertex input comes from.
#include "Platform/CrossPlatform/Layout.h"

namespace vanto::vulkan
{
	class Layout : public crossplatform::Layout
	{
	};
}

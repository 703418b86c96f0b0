#pragma once
// One stream of graphics commands for one view: the host's context, the
// platform that issues the commands, the bindings made since the last draw
// and the view. Copies share nothing with their source.
#include "Platform/CrossPlatform/ContextState.h"
#include "Platform/CrossPlatform/ViewStruct.h"

#include <cstdint>

namespace vanto::crossplatform
{
	class RenderPlatform;

	struct DeviceContext
	{
		void *platform_context = nullptr; // borrowed from the host
		RenderPlatform *renderPlatform = nullptr;
		ContextState contextState;
		int64_t frameNumber = 0;
		ViewStruct viewStruct;
	};
}

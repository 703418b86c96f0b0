#pragma once
// Render states on Vulkan are fixed into each pass's pipeline; the object
// only carries its description.
#include "Platform/CrossPlatform/RenderState.h"

namespace vanto::vulkan
{
	class RenderState : public crossplatform::RenderState
	{
	public:
		explicit RenderState(const crossplatform::RenderStateDesc &d)
		{
			desc = d;
			type = d.type;
		}
	};
}

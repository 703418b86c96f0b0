#pragma once
// A vertex layout. Vulkan pipelines take their vertex input from the pass, so
// applying a layout changes no context state.
#include "Platform/CrossPlatform/Layout.h"

namespace vanto::vulkan
{
	class Layout : public crossplatform::Layout
	{
	public:
		void Apply(crossplatform::DeviceContext &) override {}
		void Unapply(crossplatform::DeviceContext &) override {}
	};
}

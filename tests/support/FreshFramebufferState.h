#pragma once
// The framebuffer stack and the default render targets are process-wide: a
// fixture deriving from this one starts and ends each test with both empty,
// so that no test sees what another left bound.
#include "Platform/CrossPlatform/BaseFramebuffer.h"

#include <gtest/gtest.h>

namespace vanto::test
{
	struct FreshFramebufferState : ::testing::Test
	{
		void SetUp() override { Reset(); }
		void TearDown() override { Reset(); }
		static void Reset()
		{
			crossplatform::BaseFramebuffer::GetFrameBufferStack().clear();
			crossplatform::BaseFramebuffer::GetDefaultRenderTargets() = crossplatform::TargetsAndViewport();
		}
	};
}

#pragma once
// The Direct3D 12 back end's test host, for the device tests that run on
// every back end: the back end's own test device (vkd3d over lavapipe) and
// its render platform recording into the device's command list.
#include "support/TestHost.h"

#include <memory>

namespace vanto::test
{
	std::unique_ptr<TestHost> MakeD3D12TestHost();
}

// The back ends the device tests run on, one row each.
#include "VulkanTestHost.h"
#ifdef VANTO_TEST_D3D12
#include "Direct3D12/D3D12TestHost.h"
#endif

namespace vanto::test
{
	const std::vector<BackEndRow> &BackEndRows()
	{
		// A function-local static is built on the first call, so even a caller running during
		// another file's static initialisation gets filled rows. The lambda makes a new host per
		// call; Vulkan's empty braces list no exceptions.
		static const std::vector<BackEndRow> rows = {
			{"Vulkan", [] { return std::unique_ptr<TestHost>(std::make_unique<VulkanTestHost>()); }, {}, {}, 3},
#ifdef VANTO_TEST_D3D12
			{"Direct3D12",
			 MakeD3D12TestHost,
			 {{Needs::VulkanObjects, "the suite looks into the Vulkan back end's own objects"}},
			 {
				 {"CelestialDevice.TheMultisampledBackgroundAndStarsResolveToTheOneSampleSky",
				  "lavapipe crashes on its render thread (a call through a null pointer) running vkd3d's commands for the multisampled stars"},
			 },
			 2},
#endif
		};
		return rows;
	}
}

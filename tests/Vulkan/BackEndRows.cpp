// The back ends the device tests run on, one row each.
#include "VulkanTestHost.h"
#ifdef VANTO_TEST_D3D12
#include "Direct3D12/D3D12TestHost.h"
#endif

namespace vanto::test
{
	const std::vector<BackEndRow> &BackEndRows()
	{
		static const std::vector<BackEndRow> rows = {
			{"Vulkan", [] { return std::unique_ptr<TestHost>(std::make_unique<VulkanTestHost>()); }, {}},
#ifdef VANTO_TEST_D3D12
			{"Direct3D12",
			 MakeD3D12TestHost,
			 {{Needs::Textures | Needs::Targets | Needs::Buffers,
			   "the Direct3D 12 back end makes no textures, framebuffers, buffers or layouts yet"},
			  {Needs::Effects, "the Direct3D 12 back end loads no effects yet (their DXBC shaders are not written)"},
			  {Needs::VulkanObjects, "the suite looks into the Vulkan back end's own objects"}}},
#endif
		};
		return rows;
	}
}

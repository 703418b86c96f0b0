/*
 * Presents Vulkan to the engine through the common back-end interface: it vets the host's device
 * record, makes the render platform, passes on the default targets and answers questions about
 * limits and shader folders. The back end object holds no state of its own, so one constant
 * instance, handed out by GetBackEnd, serves every caller. What depends on a device is read from
 * the platform passed in.
 */
#include "Platform/Vulkan/BackEnd.h"
#include "Platform/Vulkan/RenderPlatform.h"

#include "Base/Reports.h"
#include "Platform/CrossPlatform/BaseFramebuffer.h"

#include <algorithm>
#include <cstdint>

namespace vanto::vulkan
{
	namespace
	{
		// The Direct3D 12 "generic read" state, which the texture records'
		// state words use on every API; Vulkan reads it as a shader-read layout.
		constexpr int kGenericReadState = 0x0AC3;
		constexpr const char *kShaderSourceFolders[] = {"Platform/Vulkan/GLSL"};

		class VulkanBackEnd final : public crossplatform::BackEnd
		{
		public:
			const char *GetName() const override { return "Vulkan"; }

			bool AcceptsDeviceRecord(const void *device) const override
			{
				// A null record is accepted; only a record that is present has its contents
				// examined.
				if (!device)
					return true;
				// The entries point to the host's handle variables and are not the handles
				// themselves. Only the device's is read through here, after its pointer is known
				// not to be null.
				const void *const *record = static_cast<const void *const *>(device);
				if (record[0] && record[1] && record[2] && *static_cast<const VkDevice *>(record[0]) != VK_NULL_HANDLE)
					return true;
				VANTO_WARN << "The Vulkan device record lacks its device, instance or physical device: no render platform" << std::endl;
				return false;
			}

			std::unique_ptr<crossplatform::RenderPlatform> CreateRenderPlatform() const override
			{
				return std::make_unique<RenderPlatform>();
			}

			void SetDefaultTargets(void *hostColourTarget, crossplatform::Texture *colour, const crossplatform::Viewport &v) const override
			{
				// The rectangle goes on as edges, not as a size: x 10 and width 640 give a right
				// edge of 650.
				crossplatform::BaseFramebuffer::setDefaultRenderTargets(hostColourTarget, nullptr, v.x, v.y, v.x + v.w, v.y + v.h, &colour, 1,
																		 nullptr);
			}

			int GetOverlayColourState() const override { return kGenericReadState; }

			int GetMaxTextureSide(const crossplatform::RenderPlatform &platform) const override
			{
				// The cast is unchecked, so the platform must be one that this back end's
				// CreateRenderPlatform made.
				VkPhysicalDevice *physical = static_cast<const RenderPlatform &>(platform).GetVulkanPhysicalDevice();
				if (!physical || !*physical)
					return BackEnd::GetMaxTextureSide(platform);
				VkPhysicalDeviceProperties properties;
				vkGetPhysicalDeviceProperties(*physical, &properties);
				// Capped before narrowing, as a limit above 2147483647 would not fit an int.
				return int(std::min(properties.limits.maxImageDimension2D, uint32_t(INT32_MAX)));
			}

			std::span<const char *const> GetShaderSourceFolders() const override { return kShaderSourceFolders; }
		};
	}

	const crossplatform::BackEnd &GetBackEnd()
	{
		// Built on the first call and kept until the program ends, so callers may hold on to the
		// reference.
		static const VulkanBackEnd backEnd;
		return backEnd;
	}
}

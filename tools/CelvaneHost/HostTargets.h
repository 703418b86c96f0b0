#pragma once
// The host's own render targets for the plug-in: an RGBA16F colour image and
// a 32-bit float depth image, made on the host's device and left in the
// layouts a host keeps them in between frames (colour attachment, depth
// attachment), described to the plug-in as ExternalTexture records.
#include "Plugins/UE4/PluginRenderInterface/ExternalTexture.h"

#include <vulkan/vulkan.h>

#include <string>
#include <vector>

namespace vanto::vulkan
{
	class HeadlessDevice;
}

namespace vanto::host
{
	class HostTargets
	{
	public:
		HostTargets(vulkan::HeadlessDevice &device, int width, int height);
		~HostTargets();
		HostTargets(const HostTargets &) = delete;
		HostTargets &operator=(const HostTargets &) = delete;

		bool IsValid() const { return colour.image && depth.image; }
		const std::string &GetFailure() const { return failure; }

		// Records the clears a host makes before its scene: colour to black,
		// depth to the far plane (0: the engine's projections reverse depth),
		// leaving both in their attachment layouts.
		void RecordClear(VkCommandBuffer commandBuffer);
		// Reads the colour back as RGBA float texels (submits and waits).
		std::vector<float> ReadColour();

		// The records with the state word's resource state (bits 16 to 31) set
		// to what the host leaves each image in: render target and depth write.
		ExternalTexture DescribeColour() const;
		ExternalTexture DescribeDepth() const;
		int GetWidth() const { return width; }
		int GetHeight() const { return height; }

	private:
		struct Image
		{
			VkImage image = VK_NULL_HANDLE;
			VkDeviceMemory memory = VK_NULL_HANDLE;
		};
		bool Create(Image &target, VkFormat format, VkImageUsageFlags usage);
		void Destroy(Image &target);

		vulkan::HeadlessDevice &device;
		int width, height;
		Image colour, depth;
		bool initialised = false;
		std::string failure;
	};
}

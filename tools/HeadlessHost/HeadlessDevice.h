#pragma once
// Plays the host of the Vulkan back end without a window: creates an
// instance, picks a device, creates the logical device, a queue and one
// command buffer, and submits and waits for what was recorded. Tests and the
// headless host program use it; the back end itself never creates these.
#include <vulkan/vulkan.h>

#include <string>
#include <vector>

namespace vanto::vulkan
{
	class HeadlessDevice
	{
	public:
		// With validation, the Khronos validation layer is enabled and every
		// message it sends is kept; creation fails when the layer is missing.
		explicit HeadlessDevice(bool validation);
		~HeadlessDevice();
		HeadlessDevice(const HeadlessDevice &) = delete;
		HeadlessDevice &operator=(const HeadlessDevice &) = delete;

		bool IsValid() const { return device != VK_NULL_HANDLE; }
		const std::string &GetFailure() const { return failure; }
		std::string GetDeviceName() const;

		// The hand-over record: three consecutive pointers to the device,
		// instance and physical-device handles.
		void *GetDeviceRecord() { return handoverRecord; }
		VkCommandBuffer *GetCommandBufferPointer() { return &commandBuffer; }

		// Resets and begins the command buffer.
		void Begin();
		// Ends, submits and waits for the queue to finish.
		bool SubmitAndWait();

		// Copies one layer and mip of an image (every slice of a 3D mip) to host
		// memory, leaving the image in finalLayout; the texel size comes from the
		// format and aspect. Empty for a format it does not know. Records and
		// submits its own commands.
		std::vector<unsigned char> ReadImage(VkImage image, VkFormat format, VkImageLayout currentLayout, VkImageLayout finalLayout,
											 VkExtent3D extent, uint32_t layer = 0, uint32_t mip = 0,
											 VkImageAspectFlags aspect = VK_IMAGE_ASPECT_COLOR_BIT);
		// The same for callers that know only their texel size: the copy goes
		// into room for the largest texel, so a wrong size gives wrong values
		// but never writes past the buffer; answers width x height x bytesPerTexel bytes.
		std::vector<unsigned char> ReadImage(VkImage image, VkImageLayout currentLayout, VkImageLayout finalLayout, uint32_t width,
											 uint32_t height, uint32_t bytesPerTexel, uint32_t layer = 0, uint32_t mip = 0,
											 VkImageAspectFlags aspect = VK_IMAGE_ASPECT_COLOR_BIT);
		// Bytes per texel that a buffer copy of the format's aspect writes; 0 when unknown.
		static uint32_t TexelBytes(VkFormat format, VkImageAspectFlags aspect);

		// Validation messages of warning or error severity since the last clear.
		const std::vector<std::string> &GetValidationMessages() const { return messages; }
		void ClearValidationMessages() { messages.clear(); }

		VkInstance instance = VK_NULL_HANDLE;
		VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
		VkDevice device = VK_NULL_HANDLE;
		VkQueue queue = VK_NULL_HANDLE;
		uint32_t queueFamily = 0;

	private:
		static VKAPI_ATTR VkBool32 VKAPI_CALL OnMessage(VkDebugUtilsMessageSeverityFlagBitsEXT severity, VkDebugUtilsMessageTypeFlagsEXT types,
														const VkDebugUtilsMessengerCallbackDataEXT *data, void *user);
		uint32_t FindMemoryType(uint32_t typeBits, VkMemoryPropertyFlags required) const;
		std::vector<unsigned char> CopyImage(VkImage image, VkImageLayout currentLayout, VkImageLayout finalLayout, VkExtent3D extent,
											 uint32_t layer, uint32_t mip, VkImageAspectFlags aspect, VkDeviceSize bufferBytes,
											 VkDeviceSize answerBytes);

		VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;
		VkCommandPool commandPool = VK_NULL_HANDLE;
		VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
		VkFence fence = VK_NULL_HANDLE;
		void *handoverRecord[3] = {};
		std::vector<std::string> messages;
		std::string failure;
	};
}

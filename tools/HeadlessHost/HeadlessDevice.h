#pragma once
// Plays the host of the Vulkan back end without a window: creates an
// instance, picks a device, creates the logical device, a queue and a ring
// of command buffers, and submits what was recorded, waiting for it or
// keeping up to three frames in flight. Tests and the headless host program
// use it; the back end itself never creates these.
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

		// The back end rings what a frame uses three deep, so that the host
		// may record a frame while the device still runs the two before.
		static constexpr int kMaxFramesInFlight = 3;
		// How many submissions may run at once (1 to kMaxFramesInFlight; 1,
		// the default: every Begin finds the device idle). Waits for all first.
		bool SetFramesInFlight(int count);
		int GetFramesInFlight() const { return framesInFlight; }
		// The ring's place of the command buffer begun last.
		int GetSlot() const { return slot; }
		// Takes the ring's next command buffer, once the device has finished
		// what it held, into the handle GetCommandBufferPointer points to, and
		// resets and begins it; false (and a null handle) when the device failed.
		bool Begin();
		// Ends and submits without waiting.
		bool Submit();
		// Ends, submits and waits for the queue to finish.
		bool SubmitAndWait();
		// Waits for everything submitted.
		bool WaitForSubmitted();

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
		std::vector<unsigned char> ReadImage(VkImage image, VkImageLayout currentLayout, VkImageLayout finalLayout, uint32_t width, uint32_t height,
											 uint32_t bytesPerTexel, uint32_t layer = 0, uint32_t mip = 0,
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
		std::vector<unsigned char> CopyImage(VkImage image, VkImageLayout currentLayout, VkImageLayout finalLayout, VkExtent3D extent, uint32_t layer,
											 uint32_t mip, VkImageAspectFlags aspect, VkDeviceSize bufferBytes, VkDeviceSize answerBytes);

		VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;
		VkCommandPool commandPool = VK_NULL_HANDLE;
		// The one being recorded, handed to the plug-in by address.
		VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
		VkCommandBuffer ring[kMaxFramesInFlight] = {};
		VkFence fences[kMaxFramesInFlight] = {};
		bool pending[kMaxFramesInFlight] = {}; // submitted, not yet waited for
		int slot = 0, framesInFlight = 1;
		void *handoverRecord[3] = {};
		std::vector<std::string> messages;
		std::string failure;
	};
}

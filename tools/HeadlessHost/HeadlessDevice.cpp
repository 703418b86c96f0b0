/*
 * Sets up a Vulkan instance, device and single queue without a window, submits recorded command
 * buffers and copies images back to host memory. On an error the constructor stores a text in
 * failure and returns early; the destructor releases what exists by then. Frames run through a
 * ring of command buffers, each with a fence and a pending flag. Begin takes the next slot and
 * waits for its earlier work, Submit marks it pending, and WaitForSubmitted drains them all. Both
 * ReadImage overloads work out sizes and leave the copy to CopyImage, which uses a slot of the
 * same ring.
 */
#include "tools/HeadlessHost/HeadlessDevice.h"

#include "Platform/Vulkan/HostReadBarrier.h"
#include "Platform/Vulkan/MemoryTypes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vanto::vulkan
{
	namespace
	{
		const char *const kValidationLayer = "VK_LAYER_KHRONOS_validation";

		bool HasLayer(const char *name)
		{
			// Asked twice, as usual in Vulkan: the first call gives only the count, the second
			// fills the array.
			uint32_t count = 0;
			vkEnumerateInstanceLayerProperties(&count, nullptr);
			std::vector<VkLayerProperties> layers(count);
			vkEnumerateInstanceLayerProperties(&count, layers.data());
			for (const VkLayerProperties &l : layers)
				if (std::strcmp(l.layerName, name) == 0)
					return true;
			return false;
		}

		// The loader, the driver and the validation layer leave errno set by
		// calls that succeed: ENOENT from the loader's search of its manifest
		// folders, EINVAL from realpath's readlink of each plain component when
		// the driver resolves the program's path, EAGAIN from futex waits made
		// through syscall(). The engine reports a set errno after its own file
		// steps, so the host's Vulkan calls give the caller's errno back as it was.
		class KeepErrno
		{
		public:
			KeepErrno() : saved(errno) {}
			~KeepErrno() { errno = saved; }
			KeepErrno(const KeepErrno &) = delete;
			KeepErrno &operator=(const KeepErrno &) = delete;

		private:
			int saved;
		};
	}

	VKAPI_ATTR VkBool32 VKAPI_CALL HeadlessDevice::OnMessage(VkDebugUtilsMessageSeverityFlagBitsEXT severity, VkDebugUtilsMessageTypeFlagsEXT,
															 const VkDebugUtilsMessengerCallbackDataEXT *data, void *user)
	{
		// The messenger carries this object as its user pointer, because Vulkan calls a plain
		// function.
		auto *self = static_cast<HeadlessDevice *>(user);
		if (severity >= VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT)
			self->messages.push_back(data && data->pMessage ? data->pMessage : "(no text)");
		// VK_FALSE lets the Vulkan call that raised the message carry on; VK_TRUE would ask for it
		// to be aborted.
		return VK_FALSE;
	}

	HeadlessDevice::HeadlessDevice(bool validation)
	{
		// Declared first, so it is destroyed last and restores errno on each of the early returns
		// below.
		KeepErrno keepErrno;
		// Checked up front, since vkCreateInstance fails when asked for a missing layer and the
		// reason would then be less plain.
		if (validation && !HasLayer(kValidationLayer))
		{
			failure = "the Khronos validation layer is not installed";
			return;
		}
		VkApplicationInfo app{};
		app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
		app.pApplicationName = "vanto headless host";
		app.apiVersion = VK_API_VERSION_1_0;

		VkDebugUtilsMessengerCreateInfoEXT messengerInfo{};

		messengerInfo.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
		messengerInfo.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
		messengerInfo.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
									VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
		messengerInfo.pfnUserCallback = &HeadlessDevice::OnMessage;
		// Messages reach this object by its address, so it has to stay in place while the instance
		// lives.
		messengerInfo.pUserData = this;

		const char *extensions[] = {VK_EXT_DEBUG_UTILS_EXTENSION_NAME};
		VkInstanceCreateInfo instanceInfo{};
		instanceInfo.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
		instanceInfo.pApplicationInfo = &app;
		if (validation)
		{
			instanceInfo.enabledLayerCount = 1;
			instanceInfo.ppEnabledLayerNames = &kValidationLayer;
			instanceInfo.enabledExtensionCount = 1;
			instanceInfo.ppEnabledExtensionNames = extensions;
			// The messenger made below exists only once the instance does, so the chained copy
			// covers the time before it.
			instanceInfo.pNext = &messengerInfo; // also catches messages of instance creation
		}
		if (vkCreateInstance(&instanceInfo, nullptr, &instance) != VK_SUCCESS)
		{
			failure = "vkCreateInstance failed";
			instance = VK_NULL_HANDLE;
			return;
		}
		if (validation)
		{
			// An extension function is not exported by the loader and has to be looked up through
			// the instance. If the lookup gives null, messenger is left alone.
			auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(vkGetInstanceProcAddr(instance, "vkCreateDebugUtilsMessengerEXT"));
			if (create)
				create(instance, &messengerInfo, nullptr, &messenger);
		}

		uint32_t count = 0;
		vkEnumeratePhysicalDevices(instance, &count, nullptr);
		std::vector<VkPhysicalDevice> devices(count);
		vkEnumeratePhysicalDevices(instance, &count, devices.data());
		if (devices.empty())
		{
			failure = "no Vulkan device";
			return;
		}
		// The first device is the fallback; a CPU device found in the loop replaces it, and with
		// several of them the last one wins.
		physicalDevice = devices[0];
		for (VkPhysicalDevice d : devices)
		{
			VkPhysicalDeviceProperties p;
			vkGetPhysicalDeviceProperties(d, &p);
			if (p.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU)
				physicalDevice = d; // lavapipe: the same on every machine
		}

		uint32_t familyCount = 0;
		vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &familyCount, nullptr);
		std::vector<VkQueueFamilyProperties> families(familyCount);
		vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &familyCount, families.data());
		bool found = false;
		// One family must offer both graphics and compute, as a single queue takes all the work.
		// The mask is 1 | 2 = 3: flags 7 give 3 and pass, flags 6 give 2 and do not.
		for (uint32_t i = 0; i < familyCount && !found; ++i)
			if ((families[i].queueFlags & (VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT)) == (VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT))
			{
				queueFamily = i;
				found = true;
			}
		if (!found)
		{
			failure = "no graphics and compute queue";
			return;
		}

		// The features the back end relies on.
		VkPhysicalDeviceFeatures supported;
		vkGetPhysicalDeviceFeatures(physicalDevice, &supported);
		VkPhysicalDeviceFeatures features{};
		// Copied from what the device supports, because asking for an unsupported feature makes
		// vkCreateDevice fail. Anisotropy may be absent; the other three are required by the test
		// below.
		features.samplerAnisotropy = supported.samplerAnisotropy;
		features.imageCubeArray = supported.imageCubeArray;
		features.shaderStorageImageExtendedFormats = supported.shaderStorageImageExtendedFormats;
		// Fast clears write textures of any format through one shader.
		features.shaderStorageImageWriteWithoutFormat = supported.shaderStorageImageWriteWithoutFormat;
		if (!features.imageCubeArray || !features.shaderStorageImageExtendedFormats || !features.shaderStorageImageWriteWithoutFormat)
		{
			failure = "the device lacks imageCubeArray, shaderStorageImageExtendedFormats or shaderStorageImageWriteWithoutFormat";
			return;
		}

		float priority = 1.0f;
		VkDeviceQueueCreateInfo queueInfo{};
		queueInfo.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
		queueInfo.queueFamilyIndex = queueFamily;
		queueInfo.queueCount = 1;
		queueInfo.pQueuePriorities = &priority;
		VkDeviceCreateInfo deviceInfo{};
		deviceInfo.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
		deviceInfo.queueCreateInfoCount = 1;
		deviceInfo.pQueueCreateInfos = &queueInfo;
		deviceInfo.pEnabledFeatures = &features;
		if (vkCreateDevice(physicalDevice, &deviceInfo, nullptr, &device) != VK_SUCCESS)
		{
			failure = "vkCreateDevice failed";
			device = VK_NULL_HANDLE;
			return;
		}
		vkGetDeviceQueue(device, queueFamily, 0, &queue);

		VkCommandPoolCreateInfo poolInfo{};

		poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
		// Begin resets one command buffer at a time, which the pool allows only with this flag.
		poolInfo.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
		poolInfo.queueFamilyIndex = queueFamily;
		vkCreateCommandPool(device, &poolInfo, nullptr, &commandPool);
		VkCommandBufferAllocateInfo allocInfo{};
		allocInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
		allocInfo.commandPool = commandPool;
		allocInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
		// The full ring is allocated at once, so SetFramesInFlight only changes how many of its
		// slots are used.
		allocInfo.commandBufferCount = kMaxFramesInFlight;
		vkAllocateCommandBuffers(device, &allocInfo, ring);
		commandBuffer = ring[0];
		// The fences start unsignalled, so waiting on one that was never submitted would not
		// return. The pending flags tell which of them may be waited on.
		VkFenceCreateInfo fenceInfo{};
		fenceInfo.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
		for (VkFence &f : fences)
			vkCreateFence(device, &fenceInfo, nullptr, &f);

		// The record holds the addresses of these members, not the handles, so it is good only
		// while this object lives and stays in place. It is filled only when every check above has
		// passed.
		handoverRecord[0] = &device;
		handoverRecord[1] = &instance;
		handoverRecord[2] = &physicalDevice;
	}

	HeadlessDevice::~HeadlessDevice()
	{
		KeepErrno keepErrno;
		if (device)
		{
			// Fences and command buffers must not be destroyed while the queue still uses them.
			// Destroying the pool frees the ring's command buffers with it.
			vkDeviceWaitIdle(device);
			for (VkFence f : fences)
				vkDestroyFence(device, f, nullptr);
			vkDestroyCommandPool(device, commandPool, nullptr);
			vkDestroyDevice(device, nullptr);
		}
		// The messenger is a child of the instance and has to go first.
		if (messenger)
		{
			auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(vkGetInstanceProcAddr(instance, "vkDestroyDebugUtilsMessengerEXT"));
			if (destroy)
				destroy(instance, messenger, nullptr);
		}
		if (instance)
			vkDestroyInstance(instance, nullptr);
	}

	std::string HeadlessDevice::GetDeviceName() const
	{
		if (!physicalDevice)
			return "";
		VkPhysicalDeviceProperties p;
		vkGetPhysicalDeviceProperties(physicalDevice, &p);
		return p.deviceName;
	}

	bool HeadlessDevice::SetFramesInFlight(int count)
	{
		// Waits for all submitted work before the ring changes size. Otherwise, going from three
		// slots to one would leave work pending in slots that Begin no longer visits.
		if (count < 1 || count > kMaxFramesInFlight || !WaitForSubmitted())
			return false;
		framesInFlight = count;
		slot = 0;
		return true;
	}

	bool HeadlessDevice::Begin()
	{
		KeepErrno keepErrno;
		// Advances before use: after SetFramesInFlight(2) the slots run 1, 0, 1, and with a single
		// frame it is always slot 0. The wait below therefore blocks only when the ring has come
		// round to work that is still running.
		slot = (slot + 1) % framesInFlight;
		if (pending[slot])
		{
			// The device failed: nothing is recorded (the back end records
			// nothing into a null handle) and the submission fails.
			if (vkWaitForFences(device, 1, &fences[slot], VK_TRUE, UINT64_MAX) != VK_SUCCESS)
			{
				commandBuffer = VK_NULL_HANDLE;
				return false;
			}
			pending[slot] = false;
		}
		commandBuffer = ring[slot];
		vkResetCommandBuffer(commandBuffer, 0);
		VkCommandBufferBeginInfo begin{};
		begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
		begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
		return vkBeginCommandBuffer(commandBuffer, &begin) == VK_SUCCESS;
	}

	bool HeadlessDevice::Submit()
	{
		KeepErrno keepErrno;
		// A slot that is still pending has been submitted since its last Begin, so a second Submit
		// without a new Begin is refused.
		if (!commandBuffer || pending[slot] || vkEndCommandBuffer(commandBuffer) != VK_SUCCESS)
			return false;
		VkSubmitInfo submit{};
		submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
		submit.commandBufferCount = 1;
		submit.pCommandBuffers = &commandBuffer;
		// A fence must be unsignalled when it is handed to vkQueueSubmit, and this one may still
		// be signalled from its last round.
		vkResetFences(device, 1, &fences[slot]);
		if (vkQueueSubmit(queue, 1, &submit, fences[slot]) != VK_SUCCESS)
			return false;
		// Set only after a successful submission; otherwise a later wait would hang on a fence
		// that nothing signals.
		pending[slot] = true;
		return true;
	}

	bool HeadlessDevice::SubmitAndWait()
	{
		// A fence signals once its submission and every earlier one on the queue are done.
		return Submit() && WaitForSubmitted();
	}

	bool HeadlessDevice::WaitForSubmitted()
	{
		KeepErrno keepErrno;
		// Goes over the whole ring, not just the slots in use. On a failed wait the remaining
		// flags stay set.
		for (int i = 0; i < kMaxFramesInFlight; ++i)
		{
			if (!pending[i])
				continue;
			if (vkWaitForFences(device, 1, &fences[i], VK_TRUE, UINT64_MAX) != VK_SUCCESS)
				return false;
			pending[i] = false;
		}
		return true;
	}

	uint32_t HeadlessDevice::FindMemoryType(uint32_t typeBits, VkMemoryPropertyFlags required) const
	{
		uint32_t index = 0;
		vulkan::FindMemoryTypeIndex(physicalDevice, typeBits, required, index);
		return index;
	}

	// Bytes per texel as a copy to a buffer lays them out, for one aspect. For D32_SFLOAT_S8_UINT
	// the stencil aspect gives 1 and the depth aspect 4. A format not listed gives 0, which makes
	// ReadImage return an empty result.
	uint32_t HeadlessDevice::TexelBytes(VkFormat format, VkImageAspectFlags aspect)
	{
		if (aspect == VK_IMAGE_ASPECT_STENCIL_BIT)
			return 1;
		switch (format)
		{
		case VK_FORMAT_R8_UNORM:
		case VK_FORMAT_R8_SNORM:
			return 1;
		case VK_FORMAT_R16_SFLOAT:
		case VK_FORMAT_D16_UNORM:
			return 2;
		case VK_FORMAT_R8G8B8A8_UNORM:
		case VK_FORMAT_R8G8B8A8_SNORM:
		case VK_FORMAT_R8G8B8A8_SRGB:
		case VK_FORMAT_B8G8R8A8_UNORM:
		case VK_FORMAT_R16G16_SFLOAT:
		case VK_FORMAT_R32_SFLOAT:
		case VK_FORMAT_R32_UINT:
		case VK_FORMAT_B10G11R11_UFLOAT_PACK32:
		case VK_FORMAT_D32_SFLOAT:
		case VK_FORMAT_D32_SFLOAT_S8_UINT: // the depth aspect alone
		case VK_FORMAT_D24_UNORM_S8_UINT:
			return 4;
		case VK_FORMAT_R16G16B16_SFLOAT:
			return 6;
		case VK_FORMAT_R16G16B16A16_SFLOAT:
		case VK_FORMAT_R32G32_SFLOAT:
		case VK_FORMAT_R32G32_UINT:
			return 8;
		case VK_FORMAT_R32G32B32_SFLOAT:
		case VK_FORMAT_R32G32B32_UINT:
			return 12;
		case VK_FORMAT_R32G32B32A32_SFLOAT:
		case VK_FORMAT_R32G32B32A32_UINT:
			return 16;
		default:
			return 0;
		}
	}

	std::vector<unsigned char> HeadlessDevice::ReadImage(VkImage image, VkFormat format, VkImageLayout currentLayout, VkImageLayout finalLayout,
														 VkExtent3D extent, uint32_t layer, uint32_t mip, VkImageAspectFlags aspect)
	{
		// The cast comes first so that the whole product is computed in 64 bits. A 256 x 256 x 1
		// image of R16G16B16A16_SFLOAT needs 65536 * 8 = 524288 bytes.
		VkDeviceSize bytes = VkDeviceSize(extent.width) * extent.height * extent.depth * TexelBytes(format, aspect);
		if (bytes == 0)
			return {};
		return CopyImage(image, currentLayout, finalLayout, extent, layer, mip, aspect, bytes, bytes);
	}

	std::vector<unsigned char> HeadlessDevice::ReadImage(VkImage image, VkImageLayout currentLayout, VkImageLayout finalLayout, uint32_t width,
														 uint32_t height, uint32_t bytesPerTexel, uint32_t layer, uint32_t mip,
														 VkImageAspectFlags aspect)
	{
		VkDeviceSize texels = VkDeviceSize(width) * height;
		if (texels == 0 || bytesPerTexel == 0)
			return {};
		// The format is not known here, so the buffer allows at least 16 bytes a texel and only
		// the stated amount is returned. For 64 x 64 texels of 4 bytes, the buffer has 65536 bytes
		// and the answer 16384.
		return CopyImage(image, currentLayout, finalLayout, {width, height, 1}, layer, mip, aspect, texels * std::max(bytesPerTexel, 16u),
						 texels * bytesPerTexel);
	}

	// Copies one mip of one layer into a temporary buffer, waits, and returns its first
	// answerBytes bytes, or nothing if a checked step fails. It calls Begin itself, which moves
	// commandBuffer to another slot or resets the only one, so call it between recordings. The
	// image must really be in currentLayout and is left in finalLayout.
	std::vector<unsigned char> HeadlessDevice::CopyImage(VkImage image, VkImageLayout currentLayout, VkImageLayout finalLayout, VkExtent3D extent,
														 uint32_t layer, uint32_t mip, VkImageAspectFlags aspect, VkDeviceSize size,
														 VkDeviceSize answerBytes)
	{
		KeepErrno keepErrno;
		std::vector<unsigned char> pixels;
		VkBufferCreateInfo bufferInfo{};
		bufferInfo.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
		bufferInfo.size = size;
		bufferInfo.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
		VkBuffer buffer = VK_NULL_HANDLE;
		if (vkCreateBuffer(device, &bufferInfo, nullptr, &buffer) != VK_SUCCESS)
			return pixels;
		VkMemoryRequirements req;
		vkGetBufferMemoryRequirements(device, buffer, &req);
		// Host-visible memory can be mapped, and coherent memory needs no invalidate call before
		// the host reads it.
		const VkMemoryAllocateInfo alloc =
			vulkan::MemoryAllocateInfo(req, FindMemoryType(req.memoryTypeBits, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT));
		VkDeviceMemory memory = VK_NULL_HANDLE;
		vkAllocateMemory(device, &alloc, nullptr, &memory);
		vkBindBufferMemory(device, buffer, memory, 0);

		Begin();
		VkImageMemoryBarrier toSource{};
		toSource.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
		// Nothing is known about who wrote the image last, so the barrier waits for all earlier
		// commands and any kind of write.
		toSource.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
		toSource.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
		toSource.oldLayout = currentLayout;
		toSource.newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
		toSource.srcQueueFamilyIndex = toSource.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
		toSource.image = image;
		toSource.subresourceRange = {aspect, mip, 1, layer, 1};
		vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0, nullptr, 1,
							 &toSource);
		// Row length and image height stay zero, which means tightly packed rows. The extent is
		// that of the chosen mip, not of level 0.
		VkBufferImageCopy region{};
		region.imageSubresource = {aspect, mip, layer, 1};
		region.imageExtent = extent;
		vkCmdCopyImageToBuffer(commandBuffer, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer, 1, &region);
		// Starts as a copy to keep the same image and subresource range; only the access masks and
		// layouts are turned round.
		VkImageMemoryBarrier back = toSource;
		back.srcAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
		back.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
		back.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
		back.newLayout = finalLayout;
		// The fence tells that the copy is done but does not make its writes visible to the host;
		// this barrier does.
		const VkBufferMemoryBarrier toHost = TransferToHostReadBarrier(buffer);
		vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT | VK_PIPELINE_STAGE_HOST_BIT, 0, 0,
							 nullptr, 1, &toHost, 1, &back);
		// The buffer is mapped only after the wait, when the copy has finished.
		if (SubmitAndWait())
		{
			void *mapped = nullptr;
			if (vkMapMemory(device, memory, 0, size, 0, &mapped) == VK_SUCCESS)
			{
				pixels.assign(static_cast<unsigned char *>(mapped), static_cast<unsigned char *>(mapped) + answerBytes);
				vkUnmapMemory(device, memory);
			}
		}
		// The buffer goes before the memory bound to it.
		vkDestroyBuffer(device, buffer, nullptr);
		vkFreeMemory(device, memory, nullptr);
		return pixels;
	}
}

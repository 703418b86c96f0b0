/*
 * Wraps one Vulkan image with its memory, views, framebuffers and render pass, whether the image
 * is made here or borrowed from a host. The layout of each layer and mip is tracked in layouts as
 * commands are recorded, and SetLayout turns a difference into a barrier, so commands must be
 * recorded in the order they will run. Texels from files wait on the CPU until FinishLoading has a
 * command buffer. Uploads and read-backs go through host-visible buffers that outlive the frames
 * using them, and InvalidateDeviceObjects hands the remaining handles to the platform to be
 * destroyed later.
 */
#include "Platform/Vulkan/Texture.h"
#include "Platform/Vulkan/RenderPlatform.h"

#include "Base/Reports.h"
#include "Platform/Vulkan/PixelFormatVulkan.h"
#include "Platform/Vulkan/Conversions.h"
#include "Platform/Vulkan/HostReadBarrier.h"
#include "Platform/Vulkan/MemoryTypes.h"
#include "Platform/Vulkan/TextureFile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace vanto::vulkan
{
	Texture::~Texture()
	{
		InvalidateDeviceObjects();
	}

	bool Texture::LoadFromFile(crossplatform::RenderPlatform *r, const char *filename)
	{
		return LoadTextureArray(r, {filename ? filename : ""});
	}

	// Decodes the files at once but leaves the upload to FinishLoading, since there is no command
	// buffer here. The first file sets the size of the whole array, so the load fails without it,
	// while a later file that fails costs its own layer.
	bool Texture::LoadTextureArray(crossplatform::RenderPlatform *r, const std::vector<std::string> &filenames)
	{
		InvalidateDeviceObjects();
		pendingTexels.clear();
		textureLoadComplete = true;
		auto *platform = static_cast<RenderPlatform *>(r);
		if (filenames.empty())
			return false;
		if (!platform || !platform->GetDevice())
		{
			VANTO_WARN << "Texture files need a render platform with a device: " << filenames[0] << std::endl;
			return false;
		}
		std::vector<std::string> folders = platform->GetTexturePathsList();
		std::vector<TextureFileImage> images(filenames.size());
		for (size_t i = 0; i < filenames.size(); ++i)
		{
			std::string problem;
			std::string path = FindTextureFile(filenames[i], folders, &problem);
			if (path.empty())
				VANTO_WARN << "Failed to find texture file " << filenames[i] << " (" << problem << ")" << std::endl;
			else if (!DecodeTextureFile(path, images[i], &problem))
				VANTO_WARN << "Failed to load the texture: " << filenames[i] << " (" << path << ": " << problem << ")" << std::endl;
		}
		const int w = images[0].width, l = images[0].height;
		if (w == 0)
			return false; // reported above; the texture stays invalid
		const int layers = int(filenames.size());
		bool made = layers == 1 ? ensureTexture2DSizeAndFormat(platform, w, l, crossplatform::PixelFormat::RGBA_8_UNORM)
								: ensureTextureArraySizeAndFormat(platform, w, l, layers, 1, crossplatform::PixelFormat::RGBA_8_UNORM);
		// The ensure methods return false both when the present image already fits and when making
		// one failed; IsValid tells the two apart.
		if (!made && !IsValid())
			return false;
		// Layers whose file is missing or of another size are uploaded as zeros
		// rather than left undefined.
		const size_t layerBytes = size_t(w) * size_t(l) * 4;
		// Filled after the image is made, because CreateImage clears pendingTexels by way of
		// InvalidateDeviceObjects. For 256x256 files a layer is 262144 bytes, so layer 2 starts at
		// byte 524288.
		pendingTexels.assign(layerBytes * size_t(layers), 0);
		for (int i = 0; i < layers; ++i)
		{
			const TextureFileImage &image = images[size_t(i)];
			if (image.width == w && image.height == l)
				std::memcpy(pendingTexels.data() + layerBytes * size_t(i), image.texels.data(), layerBytes);
			else if (image.width != 0)
				VANTO_WARN << "Texture file " << filenames[size_t(i)] << " is " << image.width << "x" << image.height << ", not " << w << "x" << l
						   << " like the first of its array; its layer stays empty." << std::endl;
		}
		if (name.empty())
			SetName(filenames[0].c_str());
		// From here until FinishLoading has run, AsVulkanImageView returns null, so nothing
		// samples the image before its texels are uploaded.
		textureLoadComplete = false;
		return true;
	}

	// Uploads the texels that LoadTextureArray left waiting. Without a command buffer it changes
	// nothing, so a later call can still do the work; once done, further calls return at the first
	// test.
	void Texture::FinishLoading(crossplatform::DeviceContext &deviceContext)
	{
		if (textureLoadComplete || !RenderPlatform::GetCommandBuffer(deviceContext))
			return;
		textureLoadComplete = true;
		if (!pendingTexels.empty())
			setTexels(deviceContext, pendingTexels.data(), 0, width * length * LayerCount());
		pendingTexels.clear();
		// clear keeps the capacity; this asks for the memory of the decoded files to be given
		// back.
		pendingTexels.shrink_to_fit();
	}

	// Wraps an image that the host owns. Calling it again with the same image, size, format and
	// cube flag returns early, so the cached views and framebuffers survive from one frame to the
	// next.
	void Texture::InitFromExternalTexture2D(crossplatform::RenderPlatform *r, void *texture, void *, bool makeRenderTarget, int w, int l,
											crossplatform::PixelFormat format, bool isCube)
	{
		const bool isDepth = crossplatform::RenderPlatform::IsDepthFormat(format);
		externalLayout = isDepth			? VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL
						 : makeRenderTarget ? VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL
											: VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
		auto *platform = static_cast<RenderPlatform *>(r);
		VkImage image = static_cast<VkImage>(texture);
		if (external_texture && mImage == image && width == w && length == l && pixelFormat == format && cubemap == isCube)
			return;
		// The image's size and format cannot be asked of Vulkan: without them the wrapper stays as it was.
		if (!platform || !platform->GetDevice() || !image || w <= 0 || l <= 0 || crossplatform::ToVulkanFormat(format) == VK_FORMAT_UNDEFINED)
			return;
		// Must come before vulkanPlatform is replaced: the old handles are retired through the
		// platform they were made with.
		InvalidateDeviceObjects();
		vulkanPlatform = platform;
		mImage = image;
		SetExternal2DShape(platform, w, l, format, isCube);
		imageType = VK_IMAGE_TYPE_2D;
		samples = 1;
		computable = false;
		// A depth format wins over makeRenderTarget, as it does in the choice of externalLayout,
		// so the image is attached as depth and not as colour.
		renderTarget = makeRenderTarget && !isDepth;
		depthStencil = isDepth;
		// The host hands the image over in its usual layout, so its contents are kept.
		layouts.assign(size_t(LayerCount()), externalLayout);
		std::string n = std::string("External ") + (makeRenderTarget ? "rt" : "") + (isCube ? " cubemap" : "");
		SetName(n.c_str());
	}

	// Takes over the state the host says its image is in; it records no barrier. The value is cut
	// to 16 bits, so -1 arrives as 0xFFFF, and for that value the tracked layouts are kept as they
	// are.
	void Texture::SetImageLayout(int resourceState)
	{
		const uint16_t state = uint16_t(resourceState);
		externalLayout = ToVulkanImageLayout(state);
		if (state != 0xFFFF)
			std::fill(layouts.begin(), layouts.end(), externalLayout);
	}

	void Texture::RestoreImageLayout(crossplatform::DeviceContext &deviceContext)
	{
		// A layout cannot be changed to undefined; an unknown host layout stays as the last use left it.
		if (externalLayout != VK_IMAGE_LAYOUT_UNDEFINED)
			SetLayout(RenderPlatform::GetCommandBuffer(deviceContext), externalLayout);
	}

	// Fills the mips from 1 down, each by a blit from the one before it, and leaves the image
	// ready for shaders to read. It returns without touching the image if the format or the sample
	// count rules blitting out.
	void Texture::GenerateMips(crossplatform::DeviceContext &deviceContext)
	{
		VkCommandBuffer commandBuffer = RenderPlatform::GetCommandBuffer(deviceContext);
		if (!commandBuffer || !mImage || mips <= 1)
			return;
		// Mip 0 is the source of the whole chain, so texels still waiting from a file have to be
		// in it first.
		FinishLoading(deviceContext);
		if (depthStencil || samples > 1 || crossplatform::RenderPlatform::IsDepthFormat(pixelFormat))
		{
			VANTO_WARN_ONCE << "Texture " << name << ": mips are not generated for depth or multisampled textures." << std::endl;
			return;
		}
		VkFormatProperties properties{};
		vkGetPhysicalDeviceFormatProperties(*vulkanPlatform->GetVulkanPhysicalDevice(), crossplatform::ToVulkanFormat(pixelFormat), &properties);
		const VkFormatFeatureFlags features = properties.optimalTilingFeatures;
		if (!(features & VK_FORMAT_FEATURE_BLIT_SRC_BIT) || !(features & VK_FORMAT_FEATURE_BLIT_DST_BIT))
		{
			VANTO_WARN_ONCE << "Texture " << name << ": the device cannot blit format " << int(pixelFormat) << ", so no mips are generated."
							<< std::endl;
			return;
		}
		// A linear blit needs a format feature of its own, apart from being a blit source; formats
		// without it are reduced with the nearest texel.
		const VkFilter filter = (features & VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT) ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
		const bool is3D = imageType == VK_IMAGE_TYPE_3D;
		// A volume has a single array layer; its slices are covered by the z offsets of the blit
		// instead.
		const uint32_t layers = uint32_t(is3D ? 1 : LayerCount());
		for (int m = 1; m < mips; ++m)
		{
			// From the second round on, mip m - 1 was the target of the previous blit. Its change
			// from destination to source is also the barrier that makes that blit finish before
			// this one reads it.
			SetLayout(commandBuffer, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, -1, m - 1);
			SetLayout(commandBuffer, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, -1, m);
			VkImageBlit blit{};
			blit.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, uint32_t(m - 1), 0, layers};
			blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, uint32_t(m), 0, layers};
			// Sizes halve and stop at 1: a 256x64 texture has a mip 7 of 2x1, where 64 >> 7 would
			// give 0, and a mip 8 of 1x1.
			blit.srcOffsets[1] = {std::max(1, width >> (m - 1)), std::max(1, length >> (m - 1)), is3D ? std::max(1, depth >> (m - 1)) : 1};
			blit.dstOffsets[1] = {std::max(1, width >> m), std::max(1, length >> m), is3D ? std::max(1, depth >> m) : 1};
			// A blit is not allowed inside a render pass, and SetLayout ends the pass only when it
			// has a barrier to record.
			vulkanPlatform->EndRenderPass(commandBuffer);
			vkCmdBlitImage(commandBuffer, mImage, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, mImage, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, filter);
		}
		// After the loop the last mip is a transfer destination and the others are transfer
		// sources. SetLayout takes the old layout of each from layouts, so one call serves both.
		SetLayout(commandBuffer, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
	}

	// Gives a handle to the platform instead of destroying it now. vulkanPlatform must be set
	// whenever the handle is not null; the callers check for a device first.
	template <typename Handle> void Texture::RetireHandle(Handle handle)
	{
		if (handle != VK_NULL_HANDLE)
			vulkanPlatform->Retire(handle);
	}

	// Frees the staging buffers whose copies are done, judged by the frame number. An upload of
	// frame 10 is kept in frame 12 and destroyed in frame 13. With all set, age does not count and
	// the buffers are retired instead. With no device left the entries are just dropped.
	void Texture::ReleaseFinishedUploads(int64_t frameNumber, bool all)
	{
		VkDevice device = vulkanPlatform ? vulkanPlatform->GetDevice() : VK_NULL_HANDLE;
		// If the host restarts its count, an upload marked 500 seen in frame 2 is marked 2 and
		// goes in frame 5; otherwise it would stay until the count passed 500 again.
		auto finished = [&](StagingUpload &u) {
			// A smaller frame number means the host counts again from there.
			if (frameNumber < u.frame)
				u.frame = frameNumber;
			if (device && !all && frameNumber - u.frame < 3)
				return false;
			if (device && all)
			{
				// Its copy may be in a frame not yet done.
				RetireHandle(u.buffer);
				RetireHandle(u.memory);
			}
			else if (device)
			{
				vkDestroyBuffer(device, u.buffer, nullptr);
				vulkanPlatform->FreeDeviceMemory(u.memory);
			}
			return true;
		};
		// remove_if applies the predicate once to each element, so the handles released inside it
		// are released once.
		stagingUploads.erase(std::remove_if(stagingUploads.begin(), stagingUploads.end(), finished), stagingUploads.end());
	}

	// The buffers were sized for the present image and RecordReadBack does not resize them, so
	// they have to go whenever the image does.
	void Texture::ReleaseReadBacks()
	{
		VkDevice device = vulkanPlatform ? vulkanPlatform->GetDevice() : VK_NULL_HANDLE;
		for (ReadBackBuffer &r : readBacks)
		{
			// A copy into it may be recorded in a frame not yet done.
			if (device)
			{
				RetireHandle(r.buffer);
				RetireHandle(r.memory);
			}
			r = {};
		}
	}

	// Makes the slot's buffer on first use and keeps it for later frames. If it cannot be made,
	// the buffer stays null, and copyToMemory sees from this that no copy was recorded.
	void Texture::RecordReadBack(VkCommandBuffer commandBuffer, ReadBackBuffer &readBack, VkDeviceSize bytes)
	{
		if (!readBack.buffer)
		{
			// Coherent memory lets copyToMemory read the mapping without invalidating the range
			// first.
			vulkanPlatform->CreateVulkanBuffer(uint32_t(bytes), VK_BUFFER_USAGE_TRANSFER_DST_BIT,
											   VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, &readBack.buffer,
											   &readBack.memory, "texture read-back");
			if (!readBack.buffer)
				return;
		}
		RecordCopyToBuffer(commandBuffer, readBack.buffer);
	}

	// Records a copy of mip 0, with all its layers or slices, into buffer, then returns the layers
	// to the layouts they had. The buffer must have room for all of it.
	void Texture::RecordCopyToBuffer(VkCommandBuffer commandBuffer, VkBuffer buffer)
	{
		const bool is3D = imageType == VK_IMAGE_TYPE_3D;
		const int layers = is3D ? 1 : LayerCount();
		// Kept for each layer, since the layers of an array may be in different layouts, for
		// instance after setTexels has filled some of them.
		std::vector<VkImageLayout> previous;
		for (int a = 0; a < layers; ++a)
		{
			previous.push_back(GetLayout(a, 0));
			SetLayout(commandBuffer, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, a, 0);
		}
		// Row length and image height stay 0, which means tightly packed rows and layers.
		// copyToMemory relies on this when it finds a texel at its index times the texel size.
		VkBufferImageCopy region{};
		// Depth only: a buffer copy takes one aspect at a time.
		region.imageSubresource = {Aspect() & VK_IMAGE_ASPECT_DEPTH_BIT ? VkImageAspectFlags(VK_IMAGE_ASPECT_DEPTH_BIT) : Aspect(), 0, 0,
								   uint32_t(layers)};
		region.imageExtent = {uint32_t(width), uint32_t(length), uint32_t(is3D ? depth : 1)};
		vulkanPlatform->EndRenderPass(commandBuffer);
		// An earlier copy into the same buffer (a read-back of the same frame) lands first.
		VkBufferMemoryBarrier afterEarlierCopy = TransferToHostReadBarrier(buffer);
		afterEarlierCopy.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
		vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 1, &afterEarlierCopy, 0,
							 nullptr);
		vkCmdCopyImageToBuffer(commandBuffer, mImage, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer, 1, &region);
		// Coherent memory alone is not enough: without this barrier the copied bytes need not be
		// visible to the host once the frame is done.
		const VkBufferMemoryBarrier toHost = TransferToHostReadBarrier(buffer);
		vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 0, nullptr, 1, &toHost, 0, nullptr);
		// An image cannot be moved to the undefined layout, so a layer that started there stays a
		// transfer source.
		for (int a = 0; a < layers; ++a)
			if (previous[size_t(a)] != VK_IMAGE_LAYOUT_UNDEFINED)
				SetLayout(commandBuffer, previous[size_t(a)], a, 0);
	}

	// Tells whether copyToMemory has an old enough copy to read in this frame. It applies the same
	// test without changing the slot, so the answer is the same before and after a call to
	// copyToMemory in that frame.
	bool Texture::HasReadBackData(crossplatform::DeviceContext &deviceContext) const
	{
		const int64_t frame = deviceContext.frameNumber;
		const ReadBackBuffer &readBack = readBacks[RenderPlatform::FrameSlot(frame)];
		// As copyToMemory sees it: a copy recorded in an earlier frame is the data.
		const int64_t dataFrame = readBack.recordedFrame != frame ? readBack.recordedFrame : readBack.dataFrame;
		return readBack.buffer && dataFrame >= 0 && frame - dataFrame >= RenderPlatform::kFramesInFlight;
	}

	// Reads back without waiting for the GPU: target gets a copy recorded some frames ago, or
	// zeros if there is none yet, and a new copy is recorded for a later frame. A caller that
	// wants current contents therefore has to keep calling, and can ask HasReadBackData whether
	// the bytes are real.
	void Texture::copyToMemory(crossplatform::DeviceContext &deviceContext, void *target, int firstTexel, int texelCount)
	{
		const int bytesPerTexel = FormatByteSize(pixelFormat);
		// Counted in 64 bits, because eight layers of 16384x16384 are 2147483648 texels, one more
		// than an int can hold.
		const int64_t sliceTexels = int64_t(width) * int64_t(length);
		const int64_t totalTexels = sliceTexels * (imageType == VK_IMAGE_TYPE_3D ? depth : LayerCount());
		if (!target || texelCount <= 0)
			return;
		// On a bad request target is left untouched, unlike the case of a copy that is not ready,
		// which zeroes it.
		if (!mImage || bytesPerTexel == 0 || samples > 1 || firstTexel < 0 || int64_t(firstTexel) + texelCount > totalTexels)
		{
			VANTO_WARN << "Texture " << name << ": cannot read back texels " << firstTexel << " to " << int64_t(firstTexel) + texelCount - 1
					   << (mImage ? "" : " of a texture without an image") << (samples > 1 ? " of a multisampled texture" : "")
					   << (bytesPerTexel == 0 ? " of a format without a texel size" : "") << "." << std::endl;
			return;
		}
		const size_t bytes = size_t(texelCount) * size_t(bytesPerTexel);
		const int64_t frame = deviceContext.frameNumber;
		// recordedFrame is the slot's newest copy and dataFrame the newest from an earlier frame.
		// If the slot was last recorded in frame 1 and frame 4 calls twice, the first call moves 1
		// to dataFrame and records 4; the second finds 4 already there and still reads the data of
		// frame 1.
		ReadBackBuffer &readBack = readBacks[RenderPlatform::FrameSlot(frame)];
		// A copy recorded in this frame runs only after the host submits, so
		// within the frame the buffer still holds the older copy.
		if (readBack.recordedFrame != frame)
			readBack.dataFrame = readBack.recordedFrame;
		// A negative dataFrame means that no earlier frame has recorded a copy. If the frame count
		// starts again, the difference turns negative and the copy counts as not ready.
		const bool ready = readBack.buffer && readBack.dataFrame >= 0 && frame - readBack.dataFrame >= RenderPlatform::kFramesInFlight;
		void *mapped = nullptr;
		if (ready && vkMapMemory(vulkanPlatform->GetDevice(), readBack.memory, 0, VK_WHOLE_SIZE, 0, &mapped) == VK_SUCCESS)
		{
			std::memcpy(target, static_cast<const uint8_t *>(mapped) + size_t(firstTexel) * size_t(bytesPerTexel), bytes);
			vkUnmapMemory(vulkanPlatform->GetDevice(), readBack.memory);
		}
		else
			std::memset(target, 0, bytes);
		VkCommandBuffer commandBuffer = RenderPlatform::GetCommandBuffer(deviceContext);
		// Each call records a copy; the frame's last one is what frame + 3 reads.
		if (commandBuffer)
		{
			FinishLoading(deviceContext);
			// The whole of mip 0 is copied whatever range was asked for, as the later call that
			// reads it may want other texels.
			RecordReadBack(commandBuffer, readBack, VkDeviceSize(totalTexels) * VkDeviceSize(bytesPerTexel));
			if (readBack.buffer)
				readBack.recordedFrame = frame;
		}
	}

	// Lets go of everything tied to the image and leaves the object empty, ready for CreateImage
	// or another external image. With no device left, the handles are merely forgotten. Texels
	// still waiting for FinishLoading are dropped too, so a texture from a file has to be loaded
	// again.
	void Texture::InvalidateDeviceObjects()
	{
		// Frames already recorded may still read or write the image: its
		// handles go when those frames are done.
		if (vulkanPlatform && vulkanPlatform->GetDevice())
		{
			for (auto &f : mFramebuffers)
				RetireHandle(f.second);
			RetireHandle(mRenderPass);
			for (auto &v : views)
				RetireHandle(v.second);
			// A host's image is only borrowed.
			if (!external_texture)
			{
				RetireHandle(mImage);
				RetireHandle(mMemory);
			}
		}
		// Cleared only after the test above has used it; a borrowed image would otherwise be
		// retired as if it were owned.
		external_texture = false;
		ReleaseReadBacks();
		ReleaseFinishedUploads(0, true);
		mFramebuffers.clear();
		views.clear();
		layouts.clear();
		pendingTexels.clear();
		textureLoadComplete = true;
		mRenderPass = VK_NULL_HANDLE;
		mImage = VK_NULL_HANDLE;
		mMemory = VK_NULL_HANDLE;
	}

	// The full set of aspects, as layout barriers need it: a depth-stencil image changes both
	// together. Views and buffer copies reduce it to depth themselves.
	VkImageAspectFlags Texture::Aspect() const
	{
		if (!crossplatform::RenderPlatform::IsDepthFormat(pixelFormat))
			return VK_IMAGE_ASPECT_COLOR_BIT;
		return crossplatform::RenderPlatform::IsStencilFormat(pixelFormat) ? VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT
																		   : VK_IMAGE_ASPECT_DEPTH_BIT;
	}

	// Asks the device about this exact combination of format, type, tiling, usage and flags, so
	// info must be complete before the call. Without a physical device to ask it returns true and
	// leaves the decision to image creation.
	bool Texture::FitsDeviceLimits(const RenderPlatform &platform, const VkImageCreateInfo &info, int bytesPerTexel)
	{
		VkPhysicalDevice *physical = platform.GetVulkanPhysicalDevice();
		if (!physical || !*physical)
			return true;
		VkImageFormatProperties limits{};
		if (vkGetPhysicalDeviceImageFormatProperties(*physical, info.format, info.imageType, info.tiling, info.usage, info.flags, &limits) !=
			VK_SUCCESS)
			return false;
		const VkExtent3D &e = info.extent;
		if (e.width > limits.maxExtent.width || e.height > limits.maxExtent.height || e.depth > limits.maxExtent.depth ||
			info.mipLevels > limits.maxMipLevels || info.arrayLayers > limits.maxArrayLayers || !(limits.sampleCounts & info.samples))
			return false;
		// The first mip's texels, against the largest resource the device takes.
		const uint64_t bytes = uint64_t(e.width) * e.height * e.depth * info.arrayLayers * uint64_t(info.samples) * uint64_t(std::max(bytesPerTexel, 1));
		// The product is taken in 64 bits: 16384x16384 texels of 4 bytes with 4 samples come to
		// 4294967296 bytes, which is 0 in 32 bits. A format without a texel size counts as one
		// byte.
		return bytes <= limits.maxResourceSize;
	}

	// Replaces the present image with a new one and returns true only if that worked. layers
	// counts the faces of a cubemap one by one. Arguments refused by the first checks leave the
	// old image in place; after that the old image is gone, even if a later step fails.
	bool Texture::CreateImage(RenderPlatform *platform, VkImageType type, int w, int l, int d, int layers, int mipCount,
							  crossplatform::PixelFormat format, bool isComputable, bool isRenderTarget, bool isDepth, bool isCube, int sampleCount)
	{
		if (!platform || !platform->GetDevice())
			return false;
		VkFormat vkFormat = crossplatform::ToVulkanFormat(format);
		if (vkFormat == VK_FORMAT_UNDEFINED || w <= 0 || l <= 0 || d <= 0 || layers <= 0 || mipCount <= 0)
		{
			VANTO_WARN << "Texture " << name << ": cannot create a " << w << "x" << l << "x" << d << " image of format " << int(format) << std::endl;
			return false;
		}
		// Has to run while vulkanPlatform, the external flag and the tracked state still describe
		// the old image.
		InvalidateDeviceObjects();
		vulkanPlatform = platform;
		renderPlatform = platform;
		// The shape counts whole cubes: 12 layers of a cubemap are stored as an array of 2.
		SetShape(w, l, d, isCube ? layers / 6 : layers, mipCount, type == VK_IMAGE_TYPE_3D ? 3 : 2, format);
		computable = isComputable;
		renderTarget = isRenderTarget;
		depthStencil = isDepth;
		cubemap = isCube;
		imageType = type;
		samples = sampleCount > 1 ? sampleCount : 1;

		VkImageCreateInfo info{};
		info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
		info.flags = isCube ? VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT : 0;
		info.imageType = type;
		info.format = vkFormat;
		info.extent = {uint32_t(w), uint32_t(l), uint32_t(d)};
		info.mipLevels = uint32_t(mipCount);
		info.arrayLayers = uint32_t(layers);
		info.samples = VkSampleCountFlagBits(samples);
		info.tiling = VK_IMAGE_TILING_OPTIMAL;
		// Transfer in both directions is always asked for, since setTexels, the read-backs and
		// GenerateMips depend on it.
		info.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
		if (isComputable)
			info.usage |= VK_IMAGE_USAGE_STORAGE_BIT;
		if (isRenderTarget)
			info.usage |= VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
		// This replaces the usage rather than adding to it, so a depth image gets neither the
		// storage nor the colour attachment bit.
		if (isDepth)
			info.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT |
						 VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
		info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
		if (!FitsDeviceLimits(*platform, info, FormatByteSize(format)))
		{
			VANTO_WARN_ONCE << "Texture " << name << ": a " << w << "x" << l << "x" << d << " image of " << layers << " layers and " << mipCount
					   << " mips in format " << int(format) << " exceeds the device's limits: not made" << std::endl;
			return false;
		}
		VkDevice device = platform->GetDevice();
		VkResult result = vkCreateImage(device, &info, nullptr, &mImage);
		V_CHECK(result);
		if (result != VK_SUCCESS)
		{
			mImage = VK_NULL_HANDLE;
			return false;
		}
		VkMemoryRequirements req;
		vkGetImageMemoryRequirements(device, mImage, &req);
		const VkMemoryAllocateInfo alloc = MemoryAllocateInfo(req, platform->FindMemoryType(req.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT));
		result = platform->AllocateDeviceMemory(alloc, &mMemory, "texture");
		V_CHECK(result);
		if (result != VK_SUCCESS)
		{
			// No command has used this image yet, so it can be destroyed at once instead of being
			// retired.
			vkDestroyImage(device, mImage, nullptr);
			mImage = VK_NULL_HANDLE;
			mMemory = VK_NULL_HANDLE;
			return false;
		}
		vkBindImageMemory(device, mImage, mMemory, 0);
		// One entry for each mip of each layer, the mips of a layer lying together. The values
		// must agree with initialLayout, as the first barrier gives them as the old layout.
		layouts.assign(size_t(layers) * size_t(mipCount), VK_IMAGE_LAYOUT_UNDEFINED);
		return true;
	}

	// Returns true only when a new image was made, which tells the caller that the old contents
	// and views are gone. False means that the present image fits or that none could be made. The
	// unnamed parameters have no effect.
	bool Texture::ensureTexture2DSizeAndFormat(crossplatform::RenderPlatform *r, int w, int l, crossplatform::PixelFormat format, bool isComputable,
											   bool isRenderTarget, bool isDepth, int numSamples, int, bool, crossplatform::vec4, float, unsigned)
	{
		// 0 and 1 both mean a single sample. Without this, asking for 0 would never match the
		// stored 1 and the image would be made again on each call.
		int s = numSamples > 1 ? numSamples : 1;
		if (IsValid() && width == w && length == l && pixelFormat == format && imageType == VK_IMAGE_TYPE_2D && arraySize == 1 && !cubemap &&
			mips == 1 && samples == s && computable == isComputable && renderTarget == isRenderTarget && depthStencil == isDepth)
			return false;
		return CreateImage(static_cast<RenderPlatform *>(r), VK_IMAGE_TYPE_2D, w, l, 1, 1, 1, format, isComputable, isRenderTarget, isDepth,
						   false, s);
	}

	bool Texture::ensureTextureArraySizeAndFormat(crossplatform::RenderPlatform *r, int w, int l, int layers, int mipCount,
												  crossplatform::PixelFormat format, bool isComputable, bool isRenderTarget, bool isCube)
	{
		// For cubemaps the caller counts cubes, while images and layouts count faces: 2 cubes are
		// 12 layers.
		int totalLayers = isCube ? layers * 6 : layers;
		if (IsValid() && width == w && length == l && pixelFormat == format && LayerCount() == totalLayers && cubemap == isCube &&
			mips == mipCount && computable == isComputable && renderTarget == isRenderTarget)
			return false;
		return CreateImage(static_cast<RenderPlatform *>(r), VK_IMAGE_TYPE_2D, w, l, 1, totalLayers, mipCount, format, isComputable,
						   isRenderTarget, false, isCube, 1);
	}

	bool Texture::ensureTexture3DSizeAndFormat(crossplatform::RenderPlatform *r, int w, int l, int d, crossplatform::PixelFormat format,
											   bool isComputable, int mipCount, bool isRenderTarget)
	{
		// Depth is part of the comparison because the slices of a volume are its depth, not array
		// layers.
		if (IsValid() && width == w && length == l && depth == d && pixelFormat == format && imageType == VK_IMAGE_TYPE_3D && mips == mipCount &&
			computable == isComputable && renderTarget == isRenderTarget)
			return false;
		return CreateImage(static_cast<RenderPlatform *>(r), VK_IMAGE_TYPE_3D, w, l, d, 1, mipCount, format, isComputable, isRenderTarget,
						   false, false, 1);
	}

	VkImageLayout Texture::GetLayout(int layer, int mip) const
	{
		if (layouts.empty())
			return VK_IMAGE_LAYOUT_UNDEFINED;
		// With 4 mips, mip 1 of layer 2 is entry 2 * 4 + 1 = 9. A negative layer or mip counts as
		// 0, not as all of them as in SetLayout.
		size_t index = size_t(std::max(layer, 0)) * size_t(mips) + size_t(std::max(mip, 0));
		return index < layouts.size() ? layouts[index] : VK_IMAGE_LAYOUT_UNDEFINED;
	}

	// Brings layers and mips to a layout by recording barriers for those that are not in it yet. A
	// negative layer or mip means all of them. layouts is updated at once, so it describes the
	// image as it will be when the commands recorded so far have run.
	void Texture::SetLayout(VkCommandBuffer commandBuffer, VkImageLayout layout, int layer, int mip)
	{
		if (!commandBuffer || !mImage)
			return;
		int firstLayer = layer < 0 ? 0 : layer, layerCount = layer < 0 ? LayerCount() : 1;
		int firstMip = mip < 0 ? 0 : mip, mipCount = mip < 0 ? mips : 1;
		std::vector<VkImageMemoryBarrier> barriers;
		for (int a = firstLayer; a < firstLayer + layerCount && a < LayerCount(); ++a)
			for (int m = firstMip; m < firstMip + mipCount && m < mips; ++m)
			{
				VkImageLayout &current = layouts[size_t(a) * size_t(mips) + size_t(m)];
				// Work that leaves the layout alone is ordered by render pass
				// dependencies or the platform's storage hazard barriers.
				if (current == layout)
					continue;
				VkImageMemoryBarrier b{};
				b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
				// Only earlier writes need to be made available; for earlier reads it is enough
				// that they finish, which the stage masks see to.
				b.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
				b.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
				b.oldLayout = current;
				b.newLayout = layout;
				b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
				b.image = mImage;
				b.subresourceRange = {Aspect(), uint32_t(m), 1, uint32_t(a), 1};
				barriers.push_back(b);
				current = layout;
			}
		// With nothing to change, the render pass in progress is left open. Callers about to
		// record a copy or blit therefore end it themselves.
		if (barriers.empty())
			return;
		if (vulkanPlatform)
			vulkanPlatform->EndRenderPass(commandBuffer);
		vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0, nullptr, 0, nullptr,
								 uint32_t(barriers.size()), barriers.data());
	}

	// Records a layout without a barrier, for a change made by other means. It must be the layout
	// the image really ends up in, because the next SetLayout gives it to Vulkan as the old one.
	void Texture::NoteLayout(VkImageLayout layout, int layer, int mip)
	{
		size_t index = size_t(std::max(layer, 0)) * size_t(mips) + size_t(std::max(mip, 0));
		if (index < layouts.size())
			layouts[index] = layout;
	}

	// Views are made once and kept until InvalidateDeviceObjects, so asking for the same range
	// again costs a lookup.
	VkImageView Texture::CreateView(VkImageViewType type, int firstLayer, int layerCount, int firstMip, int mipCount)
	{
		// Type, first layer, layer count, first mip and mip count are packed with 12 bits for each
		// number. A 2D view, type 1, of layer 3 and mip 2 alone has the key 0x0001003001002001.
		uint64_t key = (uint64_t(type) << 48) | (uint64_t(firstLayer & 0xfff) << 36) | (uint64_t(layerCount & 0xfff) << 24) |
					   (uint64_t(firstMip & 0xfff) << 12) | uint64_t(mipCount & 0xfff);
		auto it = views.find(key);
		if (it != views.end())
			return it->second;
		VkImageViewCreateInfo info{};
		info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
		info.image = mImage;
		info.viewType = type;
		info.format = crossplatform::ToVulkanFormat(pixelFormat);
		// A view samples depth only; stencil needs a view of its own.
		VkImageAspectFlags aspect = Aspect();
		if (aspect & VK_IMAGE_ASPECT_DEPTH_BIT)
			aspect = VK_IMAGE_ASPECT_DEPTH_BIT;
		info.subresourceRange = {aspect, uint32_t(firstMip), uint32_t(mipCount), uint32_t(firstLayer), uint32_t(layerCount)};
		VkImageView view = VK_NULL_HANDLE;
		VkResult result = vkCreateImageView(vulkanPlatform->GetDevice(), &info, nullptr, &view);
		V_CHECK(result);
		views[key] = view;
		return view;
	}

	// Picks the view that fits how a shader declares the texture. In type, bit 1 asks for storage
	// access, 2 for an array and 64 for a cube; a negative index means no particular layer, and a
	// negative mip no particular mip.
	void *Texture::AsVulkanImageView(int type, int index, int mip)
	{
		// A loaded file's texels are not on the device before FinishLoading.
		if (!mImage || !textureLoadComplete)
			return nullptr;
		// A storage (read-write) view covers exactly one mip: mip 0 unless asked.
		const bool storage = (type & 1) != 0;
		// In a texture of 5 mips, mip 9 becomes mip 4. A negative mip gives all 5 for sampling but
		// mip 0 alone for storage.
		int firstMip = mip < 0 ? 0 : std::min(mip, mips - 1), mipCount = mip < 0 && !storage ? mips : 1;
		if (imageType == VK_IMAGE_TYPE_3D)
			return CreateView(VK_IMAGE_VIEW_TYPE_3D, 0, 1, firstMip, mipCount);
		bool wantsCube = (type & 64) != 0;
		bool wantsArray = (type & 2) != 0;
		if (cubemap && wantsCube && index < 0)
			return CreateView(wantsArray ? VK_IMAGE_VIEW_TYPE_CUBE_ARRAY : VK_IMAGE_VIEW_TYPE_CUBE, 0, wantsArray ? LayerCount() : 6, firstMip, mipCount);
		// A layered texture opened for storage gets an array view even if type does not ask for
		// one, so that all its layers can be reached.
		if (index < 0 && (wantsArray || (LayerCount() > 1 && (type & 1))))
			return CreateView(VK_IMAGE_VIEW_TYPE_2D_ARRAY, 0, LayerCount(), firstMip, mipCount);
		// What is left is a single layer: the first if none was named, and the last if the index
		// is too large.
		int layer = index < 0 ? 0 : std::min(index, LayerCount() - 1);
		return CreateView(wantsArray ? VK_IMAGE_VIEW_TYPE_2D_ARRAY : VK_IMAGE_VIEW_TYPE_2D, layer, 1, firstMip, mipCount);
	}

	// Made on first use from the format and sample count, with no colour attachment for a depth
	// texture. A failure leaves it null, so the next call tries again.
	VkRenderPass Texture::GetRenderPass()
	{
		if (!mRenderPass && mImage)
		{
			VkResult result = depthStencil ? vulkanPlatform->CreateVulkanRenderPass(&mRenderPass, 0, {}, pixelFormat, false, samples)
										   : vulkanPlatform->CreateVulkanRenderPass(&mRenderPass, 1, pixelFormat, {}, false, samples);
			if (result != VK_SUCCESS)
				mRenderPass = VK_NULL_HANDLE;
		}
		return mRenderPass;
	}

	// Gives the framebuffer for one mip of one layer, kept until the image is invalidated.
	// Out-of-range numbers are clamped, so layer 9 of a six-layer texture means layer 5.
	VkFramebuffer Texture::GetFramebuffer(int layer, int mip)
	{
		if (!mImage || !(renderTarget || depthStencil))
			return VK_NULL_HANDLE;
		layer = std::clamp(layer, 0, LayerCount() - 1);
		mip = std::clamp(mip, 0, mips - 1);
		uint64_t key = (uint64_t(layer) << 32) | uint64_t(mip);
		auto it = mFramebuffers.find(key);
		if (it != mFramebuffers.end())
			return it->second;
		VkImageView view = CreateView(VK_IMAGE_VIEW_TYPE_2D, layer, 1, mip, 1);
		VkFramebufferCreateInfo info{};
		info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
		info.renderPass = GetRenderPass();
		info.attachmentCount = 1;
		info.pAttachments = &view;
		// The framebuffer must not be larger than the mip it draws to: for a 100x30 texture mip 5
		// is 3x1, as 30 >> 5 is 0 and is raised to 1.
		info.width = uint32_t(std::max(1, width >> mip));
		info.height = uint32_t(std::max(1, length >> mip));
		info.layers = 1;
		VkFramebuffer framebuffer = VK_NULL_HANDLE;
		VkResult result = vkCreateFramebuffer(vulkanPlatform->GetDevice(), &info, nullptr, &framebuffer);
		V_CHECK(result);
		mFramebuffers[key] = framebuffer;
		return framebuffer;
	}

	// Uploads whole layers, or slices of a volume, into mip 0 through a staging buffer. src is
	// copied before the call returns, but the image changes only when the command buffer runs.
	// Other mips are left alone, so GenerateMips has to follow if they should match.
	void Texture::setTexels(crossplatform::DeviceContext &deviceContext, const void *src, int firstTexel, int texelCount)
	{
		VkCommandBuffer commandBuffer = RenderPlatform::GetCommandBuffer(deviceContext);
		int bytesPerTexel = FormatByteSize(pixelFormat);
		int slice = width * length;
		if (!commandBuffer || !mImage || !src || texelCount <= 0 || bytesPerTexel == 0)
			return;
		int slices = imageType == VK_IMAGE_TYPE_3D ? depth : LayerCount();
		// In a 64x64 texture a slice is 4096 texels, so firstTexel 8192 with 4096 texels is layer
		// 2. That passes with three layers, and with two it fails because 12288 / 4096 = 3 is past
		// the end.
		if (firstTexel < 0 || firstTexel % slice != 0 || texelCount % slice != 0 || (firstTexel + texelCount) / slice > slices)
		{
			VANTO_WARN << "Texture " << name << ": setTexels uploads whole layers or slices only." << std::endl;
			return;
		}
		VkDeviceSize bytes = VkDeviceSize(texelCount) * VkDeviceSize(bytesPerTexel);
		// The buffer is created with a 32-bit size, so a larger count would be cut short by the
		// cast below.
		if (bytes > VkDeviceSize(UINT32_MAX))
		{
			VANTO_WARN << "Texture " << name << ": an upload of " << bytes << " bytes is too large; upload fewer slices at a time." << std::endl;
			return;
		}
		// Old staging buffers are looked at here, on the next upload, rather than once a frame.
		ReleaseFinishedUploads(deviceContext.frameNumber);
		StagingUpload upload;
		upload.frame = deviceContext.frameNumber;
		vulkanPlatform->CreateVulkanBuffer(uint32_t(bytes), VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
										   VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, &upload.buffer, &upload.memory,
										   nullptr);
		if (!upload.buffer)
			return;
		// The copy runs when the host submits: the staging buffer is kept until
		// three frames later (or invalidation).
		stagingUploads.push_back(upload);
		void *mapped = nullptr;
		// The buffer is already in stagingUploads, so it is still released later if mapping fails.
		if (vkMapMemory(vulkanPlatform->GetDevice(), upload.memory, 0, bytes, 0, &mapped) != VK_SUCCESS || !mapped)
			return;
		std::memcpy(mapped, src, size_t(bytes));
		vkUnmapMemory(vulkanPlatform->GetDevice(), upload.memory);
		VkBuffer staging = upload.buffer;

		int first = firstTexel / slice, count = texelCount / slice;
		VkBufferImageCopy region{};
		// A buffer copy takes one aspect at a time, so for depth-stencil formats the depth alone
		// is uploaded.
		region.imageSubresource.aspectMask = Aspect() & ~VkImageAspectFlags(VK_IMAGE_ASPECT_STENCIL_BIT);
		region.imageSubresource.mipLevel = 0;
		if (imageType == VK_IMAGE_TYPE_3D)
		{
			region.imageSubresource.baseArrayLayer = 0;
			region.imageSubresource.layerCount = 1;
			// A volume has one array layer, so its slices are chosen by the z offset and the
			// extent; arrays choose theirs by the layer range.
			region.imageOffset = {0, 0, first};
			region.imageExtent = {uint32_t(width), uint32_t(length), uint32_t(count)};
			SetLayout(commandBuffer, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0, 0);
		}
		else
		{
			region.imageSubresource.baseArrayLayer = uint32_t(first);
			region.imageSubresource.layerCount = uint32_t(count);
			region.imageExtent = {uint32_t(width), uint32_t(length), 1};
			// Taken one by one so that layers outside the upload keep their layout.
			for (int a = first; a < first + count; ++a)
				SetLayout(commandBuffer, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, a, 0);
		}
		vulkanPlatform->EndRenderPass(commandBuffer);
		vkCmdCopyBufferToImage(commandBuffer, staging, mImage, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
		// The same layers become readable by shaders again, and the barrier also makes later reads
		// wait for the copy.
		if (imageType == VK_IMAGE_TYPE_3D)
			SetLayout(commandBuffer, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, 0, 0);
		else
			for (int a = first; a < first + count; ++a)
				SetLayout(commandBuffer, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, a, 0);
	}
}

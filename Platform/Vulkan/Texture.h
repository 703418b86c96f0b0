#pragma once
// A texture as a Vulkan image with its views, the layout each layer and mip is
// in, and framebuffers for drawing into a layer and mip.
#include "Platform/CrossPlatform/Texture.h"
#include "Platform/Vulkan/RenderPlatform.h"

#include <vulkan/vulkan.h>

#include <cstdint>
#include <map>
#include <vector>

namespace vanto::vulkan
{
	class RenderPlatform;

	class Texture : public crossplatform::Texture
	{
	public:
		explicit Texture(const char *textureName = nullptr) : crossplatform::Texture(textureName) {}
		~Texture() override;

		// Files are found only in the platform's texture folders and decoded to
		// 8-bit RGBA; the image is made at once and its texels upload at the
		// first FinishLoading with a command buffer. One file makes a 2D
		// texture, several a texture array of the first file's size.
		bool LoadFromFile(crossplatform::RenderPlatform *renderPlatform, const char *filename) override;
		bool LoadTextureArray(crossplatform::RenderPlatform *renderPlatform, const std::vector<std::string> &filenames) override;
		void FinishLoading(crossplatform::DeviceContext &deviceContext) override;
		bool IsValid() const override { return mImage != VK_NULL_HANDLE; }
		void InvalidateDeviceObjects() override;
		bool IsComputable() const override { return computable; }
		bool HasRenderTargets() const override { return renderTarget; }
		void *AsVulkanImageView(int type = 0, int index = -1, int mip = -1) override;
		// Borrows the host's VkImage (texture) with one mip, one layer (six for a
		// cubemap) and the size and format given, which Vulkan cannot tell; a
		// null image, a zero size or an unknown format leaves the wrapper as it
		// was. The image is taken to be in the host's usual layout: shader-read,
		// colour attachment for a render target, depth attachment for depth.
		void InitFromExternalTexture2D(crossplatform::RenderPlatform *renderPlatform, void *texture, void *view, bool makeRenderTarget = false,
									   int width = 0, int length = 0, crossplatform::PixelFormat format = {}, bool cubemap = false) override;
		// The host's layout of a wrapped image now, as a Direct3D 12 resource
		// state; RestoreImageLayout returns the image to it. 0xFFFF (not known)
		// changes no tracked layout, and the image is then not returned.
		void SetImageLayout(int resourceState) override;
		// Returns a wrapped image to the host's layout after the frame's use.
		void RestoreImageLayout(crossplatform::DeviceContext &deviceContext) override;
		VANTO_TEXTURE_ENSURE_OVERRIDES
		// Fills mips 1 and up of every layer (every slice of a 3D texture) from
		// mip 0 by linear blits, leaving the texture shader-readable.
		void GenerateMips(crossplatform::DeviceContext &deviceContext) override;
		// Uploads whole layers (or 3D slices) of mip 0, starting at firstTexel.
		void setTexels(crossplatform::DeviceContext &deviceContext, const void *src, int firstTexel, int texelCount) override;
		int GetSampleCount() const override { return samples > 1 ? samples : 0; }
		// Texels of mip 0, counted over layers (or 3D slices) one after another,
		// in the texture's own texel size. The back end never waits for the
		// device, so the texels are those of a copy recorded three frames
		// earlier (frame number - 3 or older, from one of three read-back
		// buffers; the last copy recorded in that frame); until such a copy
		// exists the target is zero-filled. Every call also records a copy.
		void copyToMemory(crossplatform::DeviceContext &deviceContext, void *target, int firstTexel, int texelCount) override;
		// True once a copy recorded three or more frames ago is there to read.
		bool HasReadBackData(crossplatform::DeviceContext &deviceContext) const override;
		// The length in texels, as every back end answers; the layer count is
		// NumFaces().
		int GetLength() const override { return length; }

		VkImage GetImage() const { return mImage; }
		// Layout of a layer and mip; -1 for either asks for the whole texture
		// (the first subresource's layout).
		VkImageLayout GetLayout(int layer = -1, int mip = -1) const;
		// Moves a layer and mip (-1: all) to a layout, with a full memory
		// dependency; nothing is recorded for those already in it.
		void SetLayout(VkCommandBuffer commandBuffer, VkImageLayout layout, int layer = -1, int mip = -1);
		// Records a copy of mip 0 of every layer (every slice of a 3D texture),
		// tightly packed, into the buffer; the layouts are as they were after it.
		void RecordCopyToBuffer(VkCommandBuffer commandBuffer, VkBuffer buffer);
		// The layers (or 3D slices) that copy holds.
		int CopiedLayerCount() const { return imageType == VK_IMAGE_TYPE_3D ? depth : LayerCount(); }
		// Records the layout that recorded work (a render pass) left a layer and mip in.
		void NoteLayout(VkImageLayout layout, int layer, int mip);
		// Render pass and framebuffer for drawing into one layer and mip; the
		// render pass loads the attachment, so draws accumulate.
		VkRenderPass GetRenderPass();
		VkFramebuffer GetFramebuffer(int layer, int mip);
		// Staging buffers of setTexels whose copies may still be in flight.
		size_t GetStagingUploadCount() const { return stagingUploads.size(); }

	private:
		// Whether the device can make the image at all (its extent, mips, layers,
		// samples and size for the format and use); a host's setting may ask for more.
		static bool FitsDeviceLimits(const RenderPlatform &platform, const VkImageCreateInfo &info, int bytesPerTexel);
		bool CreateImage(RenderPlatform *platform, VkImageType type, int w, int l, int d, int layers, int mipCount,
						 crossplatform::PixelFormat format, bool isComputable, bool isRenderTarget, bool isDepth, bool isCube, int sampleCount);
		VkImageView CreateView(VkImageViewType type, int firstLayer, int layerCount, int firstMip, int mipCount);
		int LayerCount() const { return cubemap ? arraySize * 6 : arraySize; }
		VkImageAspectFlags Aspect() const;

		struct ReadBackBuffer
		{
			VkBuffer buffer = VK_NULL_HANDLE;
			VkDeviceMemory memory = VK_NULL_HANDLE;
			int64_t recordedFrame = -1; // frame whose copy was recorded last
			int64_t dataFrame = -1;		// frame whose copy the CPU sees now
		};
		struct StagingUpload
		{
			VkBuffer buffer = VK_NULL_HANDLE;
			VkDeviceMemory memory = VK_NULL_HANDLE;
			int64_t frame = 0;
		};
		// Frees staging buffers whose copies were recorded three or more frames
		// ago, or all of them.
		void ReleaseFinishedUploads(int64_t frameNumber, bool all = false);
		// Hands a handle to the platform, to be destroyed when the frames that may use it are done.
		template <typename Handle> void RetireHandle(Handle handle);
		void RecordReadBack(VkCommandBuffer commandBuffer, ReadBackBuffer &readBack, VkDeviceSize bytes);
		void ReleaseReadBacks();

		RenderPlatform *vulkanPlatform = nullptr;
		ReadBackBuffer readBacks[RenderPlatform::kFramesInFlight];
		std::vector<StagingUpload> stagingUploads;
		std::vector<uint8_t> pendingTexels; // decoded files waiting for FinishLoading
		VkImage mImage = VK_NULL_HANDLE;
		VkDeviceMemory mMemory = VK_NULL_HANDLE;
		VkImageType imageType = VK_IMAGE_TYPE_2D;
		int samples = 1;
		VkImageLayout externalLayout = VK_IMAGE_LAYOUT_UNDEFINED;
		std::vector<VkImageLayout> layouts; // per layer, then mip
		std::map<uint64_t, VkImageView> views;
		VkRenderPass mRenderPass = VK_NULL_HANDLE;
		std::map<uint64_t, VkFramebuffer> mFramebuffers;
	};
}

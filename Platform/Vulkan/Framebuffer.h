#pragma once
// An off-screen colour (2D or cubemap) and optional depth target on Vulkan.
// It keeps render passes and per-face framebuffers for its attachment
// combinations; draws into it with depth go through these, since the colour
// texture's own framebuffers have no depth attachment.
#include "Platform/CrossPlatform/BaseFramebuffer.h"

#include <vulkan/vulkan.h>

#include <vector>

namespace vanto::vulkan
{
	class Framebuffer : public crossplatform::BaseFramebuffer
	{
	public:
		// Attachment codes, added together to index the render passes.
		static constexpr int kColour = 1;
		static constexpr int kDepth = 2;
		static constexpr int kClear = 4;

		explicit Framebuffer(const char *name = nullptr);
		~Framebuffer() override;

		bool RestoreDeviceObjects(crossplatform::RenderPlatform *renderPlatform) override;
		void InvalidateDeviceObjects() override;
		bool IsValid() const override;
		bool CreateBuffers() override;
		void ActivateViewport(crossplatform::DeviceContext &deviceContext, float, float, float, float) override { Activate(deviceContext); }
		void Activate(crossplatform::DeviceContext &deviceContext) override;
		void ActivateColour(crossplatform::DeviceContext &, const float[4]) override {}
		void ActivateDirect(crossplatform::DeviceContext &) override {}
		void Deactivate(crossplatform::DeviceContext &deviceContext) override;
		void DeactivateDepth(crossplatform::DeviceContext &) override { depthActive = false; }
		void SetFormat(crossplatform::PixelFormat format) override;
		void SetDepthFormat(crossplatform::PixelFormat format) override;
		void Clear(crossplatform::DeviceContext &deviceContext, float r, float g, float b, float a, float depth, int mask = 0) override;
		void ClearColour(crossplatform::DeviceContext &deviceContext, float r, float g, float b, float a) override;
		void SetWidthAndHeight(int w, int h, int m) override;
		void SetAsCubemap(int faceSize, int numMips = 1, crossplatform::PixelFormat format = crossplatform::PixelFormat(1)) override;
		void SetAntialiasing(int numSamples) override { numAntialiasingSamples = numSamples; }

		// Framebuffer of the active attachments for a face (negative: 0).
		VkFramebuffer GetVulkanFramebuffer(crossplatform::DeviceContext &deviceContext, int face);
		// Colour and depth when depth is active, colour alone when only colour is, else null.
		VkRenderPass GetVulkanRenderPass(crossplatform::DeviceContext &deviceContext);
		void InitVulkanFramebuffer(crossplatform::DeviceContext &deviceContext);
		void ClearFramebuffers();
		bool HasDepthAttachment() const;
		// The framebuffer whose targets record this is, or null.
		static Framebuffer *OwnerOf(const crossplatform::TargetsAndViewport *targets);
		size_t GetFramebufferCount(int code) const { return code >= 0 && code < 8 ? mFramebuffers[code].size() : 0; }

	private:
		void DeleteOwnedTextures();
		VkDevice Device() const;

		VkRenderPass mRenderPasses[8] = {};
		std::vector<VkFramebuffer> mFramebuffers[8];
		bool initialised = false;
	};
}

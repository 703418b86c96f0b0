/*
 * Makes the textures of an off-screen target and keeps a Vulkan render pass and per-face
 * framebuffers for its combinations of attachments. Activate fills the targets record, pushes it
 * on the framebuffer stack and sets the active flags, which then choose the combination a draw
 * gets. Render passes and framebuffers are built on the first request and stay until
 * ClearFramebuffers hands them to the platform. A change of size or format drops textures and
 * framebuffers together, so that both are made anew.
 */
#include "Platform/Vulkan/Framebuffer.h"

#include "Base/Reports.h"
#include "Platform/CrossPlatform/ConstantBuffer.h"
#include "Platform/CrossPlatform/DebugConstants.h"
#include "Platform/CrossPlatform/Effect.h"
#include "Platform/Vulkan/RenderPlatform.h"
#include "Platform/Vulkan/Texture.h"

#include <algorithm>
#include <map>
#include <string>

namespace vanto::vulkan
{
	namespace
	{
		// Which framebuffer owns a targets record, so that the platform can
		// find the depth attachment of what is active without trusting the
		// record's untyped native pointers.
		std::map<const crossplatform::TargetsAndViewport *, Framebuffer *> &Owners()
		{
			// A static inside the function is built on the first call, so a framebuffer
			// constructed during another source file's static initialisation still finds a ready
			// map.
			static std::map<const crossplatform::TargetsAndViewport *, Framebuffer *> owners;
			return owners;
		}

		bool Valid(const crossplatform::Texture *t) { return t && t->IsValid(); }
	}

	Framebuffer::Framebuffer(const char *n) : crossplatform::BaseFramebuffer(n)
	{
		// The key is the address of a member, so it holds for the object's whole life, and
		// Activate can overwrite the record's contents without losing the owner.
		Owners()[&targetsAndViewport] = this;
	}

	Framebuffer::~Framebuffer()
	{
		// Without this, OwnerOf could return a dangling pointer for a record later placed at the
		// same address.
		Owners().erase(&targetsAndViewport);
		Framebuffer::InvalidateDeviceObjects();
	}

	Framebuffer *Framebuffer::OwnerOf(const crossplatform::TargetsAndViewport *targets)
	{
		auto it = Owners().find(targets);
		return it == Owners().end() ? nullptr : it->second;
	}

	VkDevice Framebuffer::Device() const
	{
		auto *platform = static_cast<RenderPlatform *>(renderPlatform);
		return platform ? platform->GetDevice() : VK_NULL_HANDLE;
	}

	bool Framebuffer::RestoreDeviceObjects(crossplatform::RenderPlatform *platform)
	{
		renderPlatform = platform;
		return CreateBuffers();
	}

	void Framebuffer::InvalidateDeviceObjects()
	{
		if (renderPlatform)
		{
			// Must come before the platform pointer is cleared: the handles are retired through
			// renderPlatform, and without it ClearFramebuffers would only forget them.
			ClearFramebuffers();
			renderPlatform = nullptr;
		}
		crossplatform::BaseFramebuffer::InvalidateDeviceObjects();
	}

	bool Framebuffer::IsValid() const
	{
		return Valid(colourTexture) || Valid(depthTexture);
	}

	bool Framebuffer::HasDepthAttachment() const
	{
		return Valid(depthTexture) && depthTexture->depthStencil;
	}

	bool Framebuffer::CreateBuffers()
	{
		// Textures are made only on Make; other results return at once, true for Ready and false
		// otherwise.
		if (const BufferWork work = PrepareBuffers(); work != BufferWork::Make)
			return work == BufferWork::Ready;
		if (!externalColour && int(colourFormat) != 0)
		{
			if (!colourTexture)
				colourTexture = renderPlatform->CreateTexture(("BaseFramebuffer_" + name).c_str());
			if (isCubemap)
				colourTexture->ensureTextureArraySizeAndFormat(renderPlatform, width, height, 1, std::max(mips, 1), colourFormat, false, true, true);
			else
				colourTexture->ensureTexture2DSizeAndFormat(renderPlatform, width, height, colourFormat, false, true, false, numAntialiasingSamples, 0,
															false, {0.5f, 0.5f, 0.2f, 1.0f}, 1.0f, 0);
		}
		if (!externalDepth && int(depthFormat) != 0)
		{
			if (!depthTexture)
				depthTexture = renderPlatform->CreateTexture(("BaseFramebufferDepth_" + name).c_str());
			depthTexture->ensureTexture2DSizeAndFormat(renderPlatform, width, height, depthFormat, false, false, true, numAntialiasingSamples, 0, false,
													   {0.5f, 0.5f, 0.2f, 1.0f}, 1.0f, 0);
		}
		return true;
	}

	void Framebuffer::Activate(crossplatform::DeviceContext &deviceContext)
	{
		if (!IsValid())
			CreateBuffers();
		colourActive = true;
		depthActive = depthTexture != nullptr;
		crossplatform::TargetsAndViewport &t = targetsAndViewport;
		// Resetting the whole record drops what the previous activation left in it, such as a
		// depth target that is gone by now.
		t = crossplatform::TargetsAndViewport();
		t.num = 1;
		t.textureTargets[0] = {colourTexture, 0, isCubemap ? std::max(currentFace, 0) : 0};
		t.rtFormats[0] = colourFormat;
		// The native target marks that a target is set; the Vulkan
		// framebuffer for the face comes from GetVulkanFramebuffer.
		t.m_rt[0] = this;
		// The returned handle is not needed; the call makes sure InitVulkanFramebuffer has run
		// before drawing into a face starts.
		if (isCubemap)
			GetVulkanFramebuffer(deviceContext, currentFace);
		crossplatform::Texture *depth = Valid(depthTexture) ? depthTexture : nullptr;
		t.depthTarget = {depth, 0, 0};
		t.m_dt = depth;
		t.depthFormat = depth ? depthFormat : crossplatform::PixelFormat::UNKNOWN;
		t.viewport = {0, 0, width, height};
		if (renderPlatform)
			renderPlatform->SetViewports(deviceContext, 1, &t.viewport);
		// The stack is given the address of this member, so the framebuffer must outlive its entry
		// there.
		GetFrameBufferStack().push(&t);
	}

	void Framebuffer::Deactivate(crossplatform::DeviceContext &deviceContext)
	{
		if (renderPlatform)
			renderPlatform->DeactivateRenderTargets(deviceContext);
		colourActive = false;
		depthActive = false;
	}

	void Framebuffer::DeleteOwnedTextures()
	{
		ReleaseOwnedTextures();
		// The framebuffers refer to views of the released textures, so they go too; with
		// initialised reset, the next request builds them again.
		ClearFramebuffers();
	}

	void Framebuffer::SetWidthAndHeight(int w, int h, int m)
	{
		if (StoreSize(w, h, m))
			DeleteOwnedTextures();
	}

	void Framebuffer::SetFormat(crossplatform::PixelFormat format)
	{
		if (format == colourFormat)
			return;
		colourFormat = format;
		DeleteOwnedTextures();
	}

	void Framebuffer::SetDepthFormat(crossplatform::PixelFormat format)
	{
		if (format == depthFormat)
			return;
		depthFormat = format;
		DeleteOwnedTextures();
	}

	void Framebuffer::SetAsCubemap(int faceSize, int numMips, crossplatform::PixelFormat format)
	{
		SetWidthAndHeight(faceSize, faceSize, numMips);
		SetFormat(format);
		// Size and format may both be unchanged, as when a 256 by 256 2D target becomes a cubemap
		// of the same format. Its texture still lacks the six faces, so the change of kind alone
		// must drop it.
		if (!isCubemap)
			DeleteOwnedTextures();
		isCubemap = true;
	}

	void Framebuffer::Clear(crossplatform::DeviceContext &deviceContext, float r, float g, float b, float a, float depth, int)
	{
		if (!renderPlatform)
			return;
		// Remembers whether this call did the activation, so that a target the caller had already
		// activated stays active after the clear.
		bool activated = false;
		if (!colourActive)
		{
			Activate(deviceContext);
			activated = true;
		}
		crossplatform::Effect *debug = renderPlatform->GetDebugEffect();
		if (debug)
		{
			crossplatform::ConstantBuffer<crossplatform::DebugConstants> &constants = renderPlatform->GetDebugConstantBuffer();
			constants.debugColour = {r, g, b, a};
			// clear_both reads its depth from the first reserved float.
			constants.reserved0 = {depth, 0.0f, 0.0f, 0.0f};
			debug->SetConstantBuffer(deviceContext, &constants);
			debug->Apply(deviceContext, "clear_both", 0);
			renderPlatform->DrawQuad(deviceContext);
			debug->Unapply(deviceContext);
		}
		else
			VANTO_WARN << "Framebuffer " << name << ": no debug effect to clear with." << std::endl;
		if (activated)
			Deactivate(deviceContext);
	}

	void Framebuffer::ClearColour(crossplatform::DeviceContext &, float, float, float, float)
	{
		VANTO_BREAK("");
	}

	VkRenderPass Framebuffer::GetVulkanRenderPass(crossplatform::DeviceContext &deviceContext)
	{
		if (!initialised)
			InitVulkanFramebuffer(deviceContext);
		if (depthActive && HasDepthAttachment())
			return mRenderPasses[kColour + kDepth];
		if (colourActive)
			return mRenderPasses[kColour];
		return VK_NULL_HANDLE;
	}

	void Framebuffer::InitVulkanFramebuffer(crossplatform::DeviceContext &)
	{
		auto *platform = static_cast<RenderPlatform *>(renderPlatform);
		VkDevice device = Device();
		// Returns with initialised still false, so a later request tries again once there is a
		// device.
		if (!platform || !device)
			return;
		auto *colour = static_cast<Texture *>(colourTexture);
		auto *depth = HasDepthAttachment() ? static_cast<Texture *>(depthTexture) : nullptr;
		bool hasColour = Valid(colour);
		crossplatform::PixelFormat depthFmt = depth ? depth->GetFormat() : crossplatform::PixelFormat::UNKNOWN;
		// Vulkan counts a target without multisampling as one sample, so 0 becomes 1.
		int samples = std::max(numAntialiasingSamples, 1);
		if (hasColour)
		{
			crossplatform::PixelFormat colourFmt = colour->GetFormat();
			// The codes are sums of bits: 3 is colour and depth, 7 the same with a clear, 1 colour
			// alone, 5 colour with a clear. Without a depth attachment 3 and 7 are skipped.
			for (int code : {kColour + kDepth, kColour + kDepth + kClear, kColour, kColour + kClear})
			{
				crossplatform::PixelFormat d = (code & kDepth) ? depthFmt : crossplatform::PixelFormat::UNKNOWN;
				if ((code & kDepth) && !depth)
					continue;
				if (platform->CreateVulkanRenderPass(&mRenderPasses[code], 1, colourFmt, d, (code & kClear) != 0, samples) != VK_SUCCESS)
					mRenderPasses[code] = VK_NULL_HANDLE;
			}
		}
		if (depth && platform->CreateVulkanRenderPass(&mRenderPasses[kDepth], 0, {}, depthFmt, false, samples) != VK_SUCCESS)
			mRenderPasses[kDepth] = VK_NULL_HANDLE;
		VkImageView depthView = depth ? static_cast<VkImageView>(depth->AsVulkanImageView(0, 0, 0)) : VK_NULL_HANDLE;
		if (hasColour)
		{
			int faces = isCubemap ? 6 : 1;
			for (int code : {kColour, kColour + kDepth, kColour + kClear, kColour + kDepth + kClear})
			{
				// A null render pass means the combination was skipped or failed above; its list
				// stays empty and GetVulkanFramebuffer returns null for it.
				if (!mRenderPasses[code])
					continue;
				mFramebuffers[code].assign(size_t(faces), VK_NULL_HANDLE);
				for (int j = 0; j < faces; ++j)
				{
					// The colour view differs for each face, while the faces share one depth view.
					// The order, colour then depth, has to match the render pass's attachments.
					VkImageView views[2] = {static_cast<VkImageView>(colour->AsVulkanImageView(0, j, 0)), depthView};
					VkFramebufferCreateInfo info{};
					info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
					info.renderPass = mRenderPasses[code];
					// Codes 3 and 7 use both views; for 1 and 5 the count of 1 makes Vulkan ignore
					// the second entry.
					info.attachmentCount = (code & kDepth) && depthView ? 2 : 1;
					info.pAttachments = views;
					info.width = uint32_t(width);
					info.height = uint32_t(height);
					info.layers = 1;
					VkResult result = vkCreateFramebuffer(device, &info, nullptr, &mFramebuffers[code][size_t(j)]);
					if (result != VK_SUCCESS)
						VANTO_BREAK("vulkanDevice->createFramebuffer(&framebufferCreateInfo, nullptr, &mFramebuffers[i][j])==vk::Result::eSuccess");
					platform->SetVulkanName(uint64_t(mFramebuffers[code][size_t(j)]),
											name + " mFramebuffers " + std::to_string(code) + " " + std::to_string(j));
				}
			}
		}
		// Set even when a render pass could not be made, so a failure is not retried on each draw
		// but only after ClearFramebuffers.
		initialised = true;
	}

	VkFramebuffer Framebuffer::GetVulkanFramebuffer(crossplatform::DeviceContext &deviceContext, int face)
	{
		if (!initialised)
			InitVulkanFramebuffer(deviceContext);
		if (face < 0)
			face = 0;
		int code = kColour;
		if (depthActive && HasDepthAttachment())
			code = colourActive ? kColour + kDepth : kDepth;
		const std::vector<VkFramebuffer> &list = mFramebuffers[code];
		if (list.empty())
			return VK_NULL_HANDLE;
		// A face past the end gives the last entry: 7 becomes 5 on a cubemap, and a 2D target's
		// single entry serves whatever face is asked for.
		return list[std::min(size_t(face), list.size() - 1)];
	}

	void Framebuffer::ClearFramebuffers()
	{
		// The frame being recorded, or one still in flight, may have drawn
		// through them: the platform destroys them once that frame is done.
		if (Device())
		{
			auto *platform = static_cast<RenderPlatform *>(renderPlatform);
			for (int code = 0; code < 8; ++code)
			{
				for (VkFramebuffer f : mFramebuffers[code])
					if (f != VK_NULL_HANDLE)
						platform->Retire(f);
				if (mRenderPasses[code] != VK_NULL_HANDLE)
					platform->Retire(mRenderPasses[code]);
			}
		}
		// Runs without a device too, so that no old handle can be returned and the next request
		// builds everything again.
		for (int code = 0; code < 8; ++code)
		{
			mFramebuffers[code].clear();
			mRenderPasses[code] = VK_NULL_HANDLE;
		}
		initialised = false;
	}
}

/*
 * Records draws, dispatches and texture copies into the host's command buffers and owns the Vulkan
 * objects they share. Draws and dispatches go through ApplyContextState, which applies the effect
 * pass and, for a draw, finds the active target and begins a render pass or joins the open one;
 * FinishDraw then decides whether it stays open. Dispatches, copies and full barriers end it
 * first. Retired handles wait in a per-frame slot until AdvanceFrameIfNew comes round to that slot
 * again. RestoreDeviceObjects must run before use, and InvalidateDeviceObjects while the device
 * still exists.
 */
#include "Platform/Vulkan/RenderPlatform.h"
#include "Platform/Vulkan/Buffer.h"
#include "Platform/Vulkan/DestroyAndNull.h"
#include "Platform/Vulkan/Effect.h"
#include "Platform/Vulkan/Layout.h"
#include "Platform/Vulkan/EffectPass.h"
#include "Platform/Vulkan/MemoryTypes.h"
#include "Platform/Vulkan/PlatformConstantBuffer.h"
#include "Platform/Vulkan/PlatformStructuredBuffer.h"
#include "Platform/Vulkan/Query.h"
#include "Platform/Vulkan/RenderPasses.h"
#include "Platform/Vulkan/RenderState.h"
#include "Platform/Vulkan/SamplerState.h"
#include "Platform/Vulkan/Shader.h"
#include "Platform/Vulkan/Framebuffer.h"
#include "Platform/Vulkan/Texture.h"
#include "Platform/Vulkan/TextureFile.h"
#include "Platform/Vulkan/Conversions.h"

#include "Base/FileLoader.h"
#include "Base/Reports.h"
#include "Base/ThreadPool.h"
#include "Platform/Vulkan/SpirvValidation.h"
#include "Platform/CrossPlatform/BaseFramebuffer.h"
#include "Platform/CrossPlatform/EmulatedDisjointQuery.h"

#include <algorithm>
#include <utility>
#include <climits>
#include <cstring>
#include <iterator>

namespace vanto::vulkan
{
	RenderPlatform::RenderPlatform(base::MemoryInterface *m) : crossplatform::RenderPlatform(m) {}

	RenderPlatform::~RenderPlatform()
	{
		// Returns at once if the objects were invalidated before; otherwise the host's device must
		// still be alive here.
		InvalidateDeviceObjects();
	}

	VkCommandBuffer RenderPlatform::GetCommandBuffer(crossplatform::DeviceContext &deviceContext)
	{
		// The context holds the address of the command buffer handle, not the handle itself. No
		// address gives VK_NULL_HANDLE, which the recording methods test for.
		auto *p = static_cast<VkCommandBuffer *>(deviceContext.platform_context);
		return p ? *p : VK_NULL_HANDLE;
	}

	void RenderPlatform::RestoreDeviceObjects(void *device)
	{
		if (!device)
			return;
		// The host passes an array of three addresses: of its device, its instance and its
		// physical device handle, in that order. The addresses are kept rather than the handles,
		// so the variables behind them must stay alive until InvalidateDeviceObjects.
		void **record = static_cast<void **>(device);
		vulkanDevice = static_cast<VkDevice *>(record[0]);
		vulkanInstance = static_cast<VkInstance *>(record[1]);
		vulkanPhysicalDevice = static_cast<VkPhysicalDevice *>(record[2]);
		immediateContext.platform_context = nullptr;
		immediateContext.renderPlatform = this;
		// The device pointers are set by now, so whatever this call and RecompileShaders make
		// through GetDevice finds the device.
		crossplatform::RenderPlatform::RestoreDeviceObjects(device);
		RecompileShaders();
		// No set is allocated from this pool (passes keep their own); it is kept
		// for the host's tools that inspect the platform's objects.
		VkDescriptorPoolSize poolSizes[] = {{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 3},		  {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 96},
											{VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 96},		  {VK_DESCRIPTOR_TYPE_SAMPLER, 96},
											{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 96},	  {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER_DYNAMIC, 96},
											{VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 96},		  {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 96}};
		VkDescriptorPoolCreateInfo info{};
		info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
		// Vulkan adds up entries of the same type, so the two uniform buffer entries give 3 + 96 =
		// 99 descriptors. However many descriptors there are, no more than 3 sets fit.
		info.maxSets = 3;
		info.poolSizeCount = uint32_t(std::size(poolSizes));
		info.pPoolSizes = poolSizes;
		vkCreateDescriptorPool(GetDevice(), &info, nullptr, &descriptorPool);
		VkPipelineCacheCreateInfo cacheInfo{};
		cacheInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO;
		VkResult result = vkCreatePipelineCache(GetDevice(), &cacheInfo, nullptr, &pipelineCache);
		VANTO_ASSERT(result == VK_SUCCESS);
	}

	void RenderPlatform::InvalidateDeviceObjects()
	{
		// The handles below are destroyed at once instead of waiting for their frame slot, so the
		// GPU must have finished with them. The device pointer is cleared last, as each step needs
		// it, and that makes a second call, such as the destructor's, return here.
		if (!vulkanDevice)
			return;
		crossplatform::RenderPlatform::InvalidateDeviceObjects();
		DeleteDummyTextures();
		for (auto &s : samplerStates)
			if (s.second)
				s.second->InvalidateDeviceObjects();
		VkDevice device = GetDevice();
		// Only the framebuffer belongs to a list. Its render pass is shared through
		// loadingRenderPasses and is destroyed once, in the next loop.
		for (auto &l : listTargets)
			vkDestroyFramebuffer(device, l.second->framebuffer, nullptr);
		listTargets.clear();
		for (auto &r : loadingRenderPasses)
			vkDestroyRenderPass(device, r.second, nullptr);
		loadingRenderPasses.clear();
		DestroyAndNull(device, pipelineCache, vkDestroyPipelineCache);
		DestroyAndNull(device, descriptorPool, vkDestroyDescriptorPool);
		DestroyAndNull(device, zeroConstantBuffer, vkDestroyBuffer);
		FreeDeviceMemory(zeroConstantMemory);
		zeroConstantMemory = VK_NULL_HANDLE;
		for (VkBuffer b : releaseBuffers)
			vkDestroyBuffer(device, b, nullptr);
		for (VkBufferView v : releaseBufferViews)
			vkDestroyBufferView(device, v, nullptr);
		for (VkDeviceMemory m : releaseMemory)
			FreeDeviceMemory(m);
		releaseBuffers.clear();
		releaseBufferViews.clear();
		releaseMemory.clear();
		// Whatever was being recorded is the host's to finish or drop now.
		openPasses.clear();
		hazards.Clear();
		// Last, as invalidating the textures above retires their handles.
		WriteSavedTextures();
		for (int slot = 0; slot < kFramesInFlight; ++slot)
			DestroyRetired(slot);
		vulkanDevice = nullptr;
	}

	void RenderPlatform::AdvanceFrameIfNew(crossplatform::DeviceContext &deviceContext)
	{
		// Draws, dispatches and saves all call this, but only the first with a new frame number
		// moves on to the next slot. Later calls in the frame keep the slot, so everything they
		// retire or save is booked together.
		if (deviceContext.frameNumber == lastFrameNumber)
			return;
		StartRender(deviceContext);
		lastFrameNumber = deviceContext.frameNumber;
		frameIndex = uint8_t(FrameSlot(frameIndex + 1));
		// The host has finished the frame that last used this slot.
		WriteSavedTextures(GetFrameIndex());
		DestroyRetired(GetFrameIndex());
	}

	void RenderPlatform::DeleteDummyTextures()
	{
		// The loop goes over the addresses of the members so that each is nulled as well as
		// deleted; GetDummyTexture then makes it again when it is next asked for.
		for (Texture **t : {&dummy2D, &dummy2DMultisampled, &dummy3D, &mDummyTextureCube, &mDummyTextureCubeArray})
		{
			delete *t;
			*t = nullptr;
		}
	}

	VkBuffer RenderPlatform::GetZeroConstantBuffer()
	{
		// Made on first request and kept until InvalidateDeviceObjects. Without a device the null
		// handle is returned, so callers must be ready for null.
		if (zeroConstantBuffer || !GetDevice())
			return zeroConstantBuffer;
		CreateVulkanBuffer(uint32_t(kZeroConstantBufferSize), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT,
						   VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, &zeroConstantBuffer, &zeroConstantMemory,
						   "zero constant buffer");
		void *p = nullptr;
		// The memory is tested first, so a failed creation never reaches vkMapMemory. On failure
		// both members go back to null, which makes the next request try again instead of
		// returning a buffer that was not zeroed.
		if (!zeroConstantMemory || vkMapMemory(GetDevice(), zeroConstantMemory, 0, kZeroConstantBufferSize, 0, &p) != VK_SUCCESS || !p)
		{
			DestroyAndNull(GetDevice(), zeroConstantBuffer, vkDestroyBuffer);
			FreeDeviceMemory(zeroConstantMemory);
			zeroConstantMemory = VK_NULL_HANDLE;
			return VK_NULL_HANDLE;
		}
		std::memset(p, 0, size_t(kZeroConstantBufferSize));
		// The memory is host coherent, so the zeros need no flush before unmapping.
		vkUnmapMemory(GetDevice(), zeroConstantMemory);
		return zeroConstantBuffer;
	}

	// Prepares the command buffer for the one draw or dispatch the caller records next; after
	// false the caller must record nothing. The order matters: uploads and layout changes cannot
	// be recorded inside a render pass, so buffers are uploaded and the effect pass applied before
	// the render pass is begun, and the viewport, scissor and buffers are set last.
	bool RenderPlatform::ApplyContextState(crossplatform::DeviceContext &deviceContext, bool)
	{
		crossplatform::ContextState &state = deviceContext.contextState;
		auto *pass = static_cast<EffectPass *>(state.currentEffectPass);
		if (!pass)
		{
			VANTO_BREAK("No valid shader pass in ApplyContextState");
			return false;
		}
		VkCommandBuffer commandBuffer = GetCommandBuffer(deviceContext);
		if (!commandBuffer || !GetDevice())
			return false;
		// Brings computeMode into line with the shaders of the pass. This is done once and then
		// skipped until effectPassValid is reset.
		if (!state.effectPassValid)
		{
			if (state.computeMode && pass->HasShader(crossplatform::SHADERTYPE_VERTEX))
				state.computeMode = false;
			else if (!state.computeMode && pass->IsCompute())
				state.computeMode = true;
			state.effectPassValid = true;
		}
		AdvanceFrameIfNew(deviceContext);
		if (pass->IsCompute())
		{
			// Vulkan allows neither a dispatch inside a render pass nor, without a
			// self-dependency, the barrier recorded below.
			EndRenderPass(commandBuffer);
			pass->Apply(deviceContext, true);
			if (!pass->HasBoundPipeline())
				return false;
			RecordHazardBarrier(commandBuffer, pass->GetStorageUses(), VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);
			return true;
		}
		// Pending vertex and index uploads are copied outside the render pass.
		for (auto &[slot, buffer] : state.applyVertexBuffers)
			if (buffer)
				static_cast<Buffer *>(buffer)->Upload(deviceContext);
		if (state.indexBuffer)
			static_cast<Buffer *>(state.indexBuffer)->Upload(deviceContext);

		// Draws to the targets of the render pass begun earlier go into it.
		auto open = openPasses.find(commandBuffer);
		// The target stack may have changed since the render pass began. If it has, that pass
		// cannot take this draw, and setting the iterator to the end makes the code below work out
		// the target afresh instead of copying the old record's.
		if (open != openPasses.end() && !(open->second.identity == GetTargetIdentity()))
		{
			EndRenderPass(commandBuffer);
			open = openPasses.end();
		}
		// Filled in place: the platform's own record keeps the room of its list of formats.
		DrawTarget &target = drawTarget;
		if (open != openPasses.end())
			target = open->second.target;
		else
			FillActiveDrawTarget(deviceContext, target);
		// Binding may move a texture to its read layout, which ends the render pass.
		pass->Apply(deviceContext, target);
		// A pass without a pipeline (reported when it was made) draws nothing.
		if (!pass->HasBoundPipeline())
			return false;
		// Both handles are needed to begin a render pass. The framebuffer is null when the host
		// has supplied none and no target is active.
		if (!target.framebuffer || !target.renderPass)
			return false;
		const crossplatform::Viewport v = GetViewport(deviceContext, 0);
		const VkRect2D scissor{{v.x, v.y}, {uint32_t(std::max(v.w, 0)), uint32_t(std::max(v.h, 0))}};
		// The lookup is repeated because Apply may have ended the render pass and erased its
		// record, which would leave the earlier iterator dangling.
		open = openPasses.find(commandBuffer);
		if (open != openPasses.end())
		{
			const VkRect2D &area = open->second.area;
			// The sums are 64-bit so that a large offset plus extent cannot wrap. With an area of
			// 960 by 540 at the origin, a viewport at x 100 that is 900 wide ends at 1000, beyond
			// 960, so the draw needs a new render pass. This matters for the host's target, whose
			// area comes from the viewport of the draw that began the pass.
			const bool inside = v.x >= area.offset.x && v.y >= area.offset.y &&
								int64_t(v.x) + scissor.extent.width <= int64_t(area.offset.x) + area.extent.width &&
								int64_t(v.y) + scissor.extent.height <= int64_t(area.offset.y) + area.extent.height;
			// Storage written by a draw is ordered by the render passes' own
			// dependencies, so such a draw has a render pass of its own.
			if (!inside || pass->WritesStorage())
				EndRenderPass(commandBuffer);
		}
		if (!IsInRenderPass(commandBuffer) && !BeginRenderPass(deviceContext, commandBuffer, target))
			return false;
		// Set for each draw, as a draw that joins the open render pass may have a different
		// viewport from the one before it. The scissor is the same rectangle, with negative sizes
		// taken as 0.
		VkViewport viewport{float(v.x), float(v.y), float(v.w), float(v.h), 0.0f, 1.0f};
		vkCmdSetViewport(commandBuffer, 0, 1, &viewport);
		vkCmdSetScissor(commandBuffer, 0, 1, &scissor);
		for (auto &[slot, buffer] : state.applyVertexBuffers)
		{
			VkBuffer vb = buffer ? static_cast<Buffer *>(buffer)->AsVulkanBuffer() : VK_NULL_HANDLE;
			VkDeviceSize offset = 0;
			// Entries without a buffer, or with a negative slot, have nothing that could be bound
			// and are passed over.
			if (vb && slot >= 0)
				vkCmdBindVertexBuffers(commandBuffer, uint32_t(slot), 1, &vb, &offset);
		}
		if (auto *ib = static_cast<Buffer *>(state.indexBuffer); ib && ib->AsVulkanBuffer() && ib->IsIndexBuffer())
			vkCmdBindIndexBuffer(commandBuffer, ib->AsVulkanBuffer(), 0, ib->GetIndexType());
		return true;
	}

	// Begins a render pass on the target and records it in openPasses, so that later draws can
	// join it. No render pass may be open on this command buffer when it is called, because the
	// layout changes are barriers and render passes do not nest. Returns false, with nothing
	// begun, when the area is empty, as Vulkan requires a render area of at least one pixel each
	// way.
	bool RenderPlatform::BeginRenderPass(crossplatform::DeviceContext &deviceContext, VkCommandBuffer commandBuffer, const DrawTarget &target)
	{
		// The render pass loads its attachments in their attachment layouts.
		for (const Attachment &a : GetActiveAttachments())
			a.texture->SetLayout(commandBuffer, a.depth ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL : VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
								 a.layer, a.mip);
		OpenPass open;
		open.target = target;
		open.identity = GetTargetIdentity();
		const VkExtent2D extent = GetActiveTargetExtent();
		if (extent.width && extent.height)
			open.area = {{0, 0}, extent};
		else
		{
			// The host's target: its size is not known here, the viewport is.
			const crossplatform::Viewport v = GetViewport(deviceContext, 0);
			// A render area may not start at a negative offset, so the origin is clamped while the
			// size is kept: x -10 with width 100 gives an area from 0 to 100.
			open.area = {{std::max(v.x, 0), std::max(v.y, 0)}, {uint32_t(std::max(v.w, 0)), uint32_t(std::max(v.h, 0))}};
		}
		if (!open.area.extent.width || !open.area.extent.height)
			return false;
		// Clear values are matched to attachments by index and read only for those whose load
		// operation is CLEAR. Attachments that are loaded ignore them.
		VkClearValue clearValues[2] = {};
		clearValues[1].depthStencil = {0.0f, 0};
		VkRenderPassBeginInfo begin{};
		begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
		begin.renderPass = target.renderPass;
		begin.framebuffer = target.framebuffer;
		begin.renderArea = open.area;
		begin.clearValueCount = 2;
		begin.pClearValues = clearValues;
		vkCmdBeginRenderPass(commandBuffer, &begin, VK_SUBPASS_CONTENTS_INLINE);
		// The record keeps its own copy of the target, which lets later draws reuse it without
		// working it out again. The local record is moved from here and must not be read
		// afterwards.
		openPasses.insert_or_assign(commandBuffer, std::move(open));
		++renderPassesBegun;
		return true;
	}

	void RenderPlatform::EndRenderPass(VkCommandBuffer commandBuffer)
	{
		// Without a record this does nothing, so callers need not know whether a render pass is
		// open. The record has to go together with the end command: ApplyContextState relies on it
		// to tell whether a draw can join.
		auto open = openPasses.find(commandBuffer);
		if (open == openPasses.end())
			return;
		// The attachments stay in the layouts they were moved to before it began.
		vkCmdEndRenderPass(commandBuffer);
		openPasses.erase(open);
	}

	// Orders the coming commands after earlier storage uses that clash with theirs. Two dispatches
	// that do not clash get no barrier and both stay noted; if a third clashes with either, one
	// barrier is recorded, the two are dropped and only the third remains noted. Must be called
	// outside a render pass.
	void RenderPlatform::RecordHazardBarrier(VkCommandBuffer commandBuffer, const std::vector<HazardTracker::Use> &uses, VkPipelineStageFlags stage)
	{
		if (hazards.ConflictingStages(uses))
		{
			// One barrier orders everything tracked, so the record starts afresh.
			VkMemoryBarrier barrier{};
			barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
			// Only writes have to be made available. Where a write follows a read, the execution
			// order given by the stage masks is enough.
			barrier.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
			barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
			vkCmdPipelineBarrier(commandBuffer, hazards.TrackedStages(), stage, 0, 1, &barrier, 0, nullptr, 0, nullptr);
			hazards.Clear();
			++hazardBarriers;
		}
		hazards.Note(uses, stage);
	}

	// Must follow each draw command. After a draw that writes storage the render pass ends, so
	// that the next one's external dependency orders the following draw, and the uses are noted
	// for later dispatches to check against. With an empty stack the draw went to the host's
	// target, and ending the pass leaves nothing open when the host records again. In the
	// remaining case the pass stays open for the next draw.
	void RenderPlatform::FinishDraw(crossplatform::DeviceContext &deviceContext)
	{
		VkCommandBuffer commandBuffer = GetCommandBuffer(deviceContext);
		auto *pass = static_cast<EffectPass *>(deviceContext.contextState.currentEffectPass);
		const bool hostTarget = crossplatform::BaseFramebuffer::GetFrameBufferStack().empty();
		if (pass && pass->WritesStorage())
		{
			EndRenderPass(commandBuffer);
			hazards.Note(pass->GetStorageUses(), VK_PIPELINE_STAGE_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
		}
		else if (hostTarget)
			EndRenderPass(commandBuffer);
	}

	// Makes every write recorded so far visible to all commands that follow. The render pass has
	// to end first: a barrier inside it would need a subpass self-dependency, and CreateRenderPass
	// declares only external ones.
	void RenderPlatform::RecordFullBarrier(crossplatform::DeviceContext &deviceContext)
	{
		VkCommandBuffer commandBuffer = GetCommandBuffer(deviceContext);
		if (!commandBuffer)
			return;
		EndRenderPass(commandBuffer);
		VkMemoryBarrier barrier{};
		barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
		barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
		barrier.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
		vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 1, &barrier, 0, nullptr, 0,
							 nullptr);
	}

	void RenderPlatform::DispatchCompute(crossplatform::DeviceContext &deviceContext, int w, int l, int d)
	{
		// A null pass is let through, since ApplyContextState reports it. No FinishDraw follows
		// the dispatch: no render pass is open then, and the storage uses were noted before it was
		// recorded.
		auto *pass = static_cast<EffectPass *>(deviceContext.contextState.currentEffectPass);
		if (pass && !pass->IsCompute())
		{
			VANTO_WARN << "DispatchCompute with a pass that has no compute shader." << std::endl;
			return;
		}
		if (!ApplyContextState(deviceContext, true))
			return;
		vkCmdDispatch(GetCommandBuffer(deviceContext), uint32_t(w), uint32_t(l), uint32_t(d));
	}

	void RenderPlatform::Draw(crossplatform::DeviceContext &deviceContext, int vertexCount, int startVertex)
	{
		// A compute pass has to be stopped here: ApplyContextState would take its dispatch branch
		// and return true without a render pass for vkCmdDraw to run in. A null pass goes on and
		// is reported there.
		auto *pass = static_cast<EffectPass *>(deviceContext.contextState.currentEffectPass);
		if (pass && pass->IsCompute())
		{
			VANTO_WARN << "Draw with a compute pass; use DispatchCompute." << std::endl;
			return;
		}
		if (!ApplyContextState(deviceContext, true))
			return;
		vkCmdDraw(GetCommandBuffer(deviceContext), uint32_t(vertexCount), 1, uint32_t(startVertex), 0);
		FinishDraw(deviceContext);
	}

	void RenderPlatform::DrawIndexed(crossplatform::DeviceContext &deviceContext, int indexCount, int startIndex, int baseVertex)
	{
		auto *pass = static_cast<EffectPass *>(deviceContext.contextState.currentEffectPass);
		if (pass && pass->IsCompute())
		{
			VANTO_WARN << "DrawIndexed with a compute pass; use DispatchCompute." << std::endl;
			return;
		}
		// ApplyContextState merely skips the binding when the index buffer is unusable, and an
		// indexed draw needs one bound. It is therefore checked here, before anything is recorded.
		auto *indices = static_cast<Buffer *>(deviceContext.contextState.indexBuffer);
		if (!indices || !indices->IsIndexBuffer() || !indices->AsVulkanBuffer())
		{
			VANTO_WARN << "DrawIndexed without an index buffer draws nothing." << std::endl;
			return;
		}
		if (!ApplyContextState(deviceContext, true))
			return;
		vkCmdDrawIndexed(GetCommandBuffer(deviceContext), uint32_t(indexCount), 1, uint32_t(startIndex), baseVertex, 0);
		FinishDraw(deviceContext);
	}

	void RenderPlatform::DrawQuad(crossplatform::DeviceContext &deviceContext)
	{
		auto *pass = static_cast<EffectPass *>(deviceContext.contextState.currentEffectPass);
		if (!pass)
			return;
		if (pass->IsCompute())
		{
			VANTO_WARN << "DrawQuad with a compute pass; use DispatchCompute." << std::endl;
			return;
		}
		// The four corners make a quad only as a strip, whatever topology was set.
		crossplatform::Topology &topology = deviceContext.contextState.topology;
		const crossplatform::Topology set = topology;
		topology = crossplatform::Topology::TRIANGLESTRIP;
		const bool applied = ApplyContextState(deviceContext, true);
		// Put back before the result is tested, so a failed apply leaves the caller's topology
		// unchanged too.
		topology = set;
		if (!applied)
			return;
		vkCmdDraw(GetCommandBuffer(deviceContext), 4, 1, 0, 0);
		FinishDraw(deviceContext);
	}

	void RenderPlatform::DrawTexture(crossplatform::DeviceContext &deviceContext, int x1, int y1, int dx, int dy, crossplatform::Texture *texture,
									 crossplatform::vec4 multiplier, bool blend, float gamma, bool)
	{
		crossplatform::RenderPlatform::DrawTexture(deviceContext, x1, y1, dx, dy, texture, multiplier, blend, gamma, false);
	}

	void RenderPlatform::CopyTexture(crossplatform::DeviceContext &deviceContext, crossplatform::Texture *dest, crossplatform::Texture *src)
	{
		// SaveTexture takes its command buffer from immediateContext. This points it at the one
		// being recorded now, even if the copy itself is refused below.
		immediateContext.platform_context = deviceContext.platform_context;
		if (!dest || !src)
		{
			std::cerr << __FILE__ << "(" << __LINE__ << "): warning B0001: Passed a null texture to CopyTexture(), ignoring call.\n";
			return;
		}
		if (dest->width != src->width || dest->length != src->length || dest->depth != src->depth || dest->arraySize != src->arraySize ||
			dest->mips != src->mips || dest->cubemap != src->cubemap)
		{
			std::cerr << __FILE__ << "(" << __LINE__
					  << "): warning B0001: Passed incompatible textures to CopyTexture(), both textures should have same width,height,depth and mip "
						 "level, ignoring call.\n";
			return;
		}
		std::vector<VkImageCopy> regions;
		// For cubemaps arraySize counts whole cubes of six faces, so an array of 2 cubes has 12
		// layers to copy.
		uint32_t layers = uint32_t(src->cubemap ? src->arraySize * 6 : src->arraySize);
		for (int m = 0; m < src->mips; ++m)
		{
			VkImageCopy r{};
			r.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, uint32_t(m), 0, layers};
			r.dstSubresource = r.srcSubresource;
			// Each mip halves the size, but an extent may not be 0. A 1024 by 4 texture at mip 3
			// is 128 by 1, as 4 >> 3 would give 0.
			r.extent = {uint32_t(std::max(1, dest->width >> m)), uint32_t(std::max(1, dest->length >> m)),
						uint32_t(std::max(1, dest->depth >> m))};
			regions.push_back(r);
		}
		// The lambda captures regions by reference, which is sound because RecordTransfer runs it
		// before returning.
		RecordTransfer(deviceContext, dest, src, [&](VkCommandBuffer commandBuffer, VkImage source, VkImage destination) {
			vkCmdCopyImage(commandBuffer, source, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, destination, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
						   uint32_t(regions.size()), regions.data());
		});
	}

	void RenderPlatform::Resolve(crossplatform::DeviceContext &deviceContext, crossplatform::Texture *dest, crossplatform::Texture *src)
	{
		if (!dest || !src)
		{
			std::cerr << __FILE__ << "(" << __LINE__ << "): warning B0001: Passed a null texture to Resolve(), ignoring call.\n";
			return;
		}
		// Vulkan resolves only from a multisampled image to a one-sample image of the same format.
		// A destination sample count of 0 is accepted like 1, as both are below the limit.
		if (dest->width != src->width || dest->length != src->length || dest->GetFormat() != src->GetFormat() ||
			dest->GetSampleCount() > 1 || src->GetSampleCount() <= 1 || dest->arraySize != src->arraySize || dest->cubemap != src->cubemap)
		{
			std::cerr << __FILE__ << "(" << __LINE__
					  << "): warning B0001: Resolve() needs a multisampled source and a one-sample destination of the same size and format, "
						 "ignoring call.\n";
			return;
		}
		VkImageResolve region{};
		region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, uint32_t(src->cubemap ? src->arraySize * 6 : src->arraySize)};
		region.dstSubresource = region.srcSubresource;
		// Only mip 0 is resolved: a multisampled image has a single level, and any further mips of
		// the destination keep their contents.
		region.extent = {uint32_t(src->width), uint32_t(src->length), 1};
		RecordTransfer(deviceContext, dest, src, [&](VkCommandBuffer commandBuffer, VkImage source, VkImage destination) {
			vkCmdResolveImage(commandBuffer, source, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, destination, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
		});
	}

	// Wraps a transfer command in the steps CopyTexture and Resolve share: end the render pass,
	// move both images to transfer layouts, run the callback, and move each image back. Both
	// textures must be non-null, which the callers have checked. Without a command buffer, or with
	// an invalid texture, nothing is recorded and nothing is reported.
	void RenderPlatform::RecordTransfer(crossplatform::DeviceContext &deviceContext, crossplatform::Texture *dest, crossplatform::Texture *src,
										const std::function<void(VkCommandBuffer, VkImage, VkImage)> &record)
	{
		VkCommandBuffer commandBuffer = GetCommandBuffer(deviceContext);
		auto *d = static_cast<Texture *>(dest);
		auto *s = static_cast<Texture *>(src);
		if (!commandBuffer || !d->IsValid() || !s->IsValid())
			return;
		EndRenderPass(commandBuffer);
		// Both layouts have to be read before the first SetLayout, which replaces the value that
		// is to be restored.
		const VkImageLayout srcLayout = s->GetLayout(), dstLayout = d->GetLayout();
		s->SetLayout(commandBuffer, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
		d->SetLayout(commandBuffer, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
		record(commandBuffer, s->GetImage(), d->GetImage());
		// An undefined layout cannot be returned to; such textures stay readable.
		auto restored = [](VkImageLayout layout) { return layout == VK_IMAGE_LAYOUT_UNDEFINED ? VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL : layout; };
		s->SetLayout(commandBuffer, restored(srcLayout));
		d->SetLayout(commandBuffer, restored(dstLayout));
	}

	crossplatform::Texture *RenderPlatform::CreateTexture(const char *fileNameOrName)
	{
		auto *texture = new Texture();
		std::string n = fileNameOrName ? fileNameOrName : "";
		// A dot marks the name as a file: "noise.png" is loaded, while "dummy2d" is only a label.
		// The new texture is returned whether or not the load worked, and the caller owns it.
		if (!n.empty() && n != "ESRAM" && n.find('.') != std::string::npos)
			texture->LoadFromFile(this, fileNameOrName);
		texture->SetName(fileNameOrName);
		return texture;
	}

	crossplatform::BaseFramebuffer *RenderPlatform::CreateFramebuffer(const char *name)
	{
		return new Framebuffer(name);
	}

	// Picks out a framebuffer that is bound with both its colour and its depth. The methods that
	// choose the Vulkan framebuffer, render pass, attachments and extent test this case first,
	// then GetActiveListTargets, then a single texture, and last the host's target. They must keep
	// the same order, or a draw would combine parts of different targets.
	Framebuffer *RenderPlatform::GetActiveDepthFramebuffer()
	{
		crossplatform::RenderTargetStack &stack = crossplatform::BaseFramebuffer::GetFrameBufferStack();
		if (stack.empty())
			return nullptr;
		Framebuffer *fb = Framebuffer::OwnerOf(stack.top());
		if (fb && fb->IsDepthActive() && fb->IsColourActive() && fb->HasDepthAttachment() && fb->GetTexture() && fb->GetTexture()->IsValid())
			return fb;
		return nullptr;
	}

	crossplatform::PixelFormat RenderPlatform::GetActiveDepthFormat()
	{
		if (Framebuffer *fb = GetActiveDepthFramebuffer())
			return fb->GetDepthTexture()->GetFormat();
		if (ListTargets *list = GetActiveListTargets())
			return list->depthFormat;
		// A single texture or the host's target has no separate depth attachment beside its
		// colour.
		return crossplatform::PixelFormat::UNKNOWN;
	}

	// Lists the layers and mips the render pass will load, so that BeginRenderPass can move each
	// to its attachment layout. For the host's target there is no texture here to move, and the
	// list is empty.
	std::vector<RenderPlatform::Attachment> RenderPlatform::GetActiveAttachments()
	{
		std::vector<Attachment> attachments;
		crossplatform::TargetsAndViewport &targets = crossplatform::BaseFramebuffer::GetCurrentTargets();
		const crossplatform::TextureTarget &first = targets.textureTargets[0];
		if (Framebuffer *fb = GetActiveDepthFramebuffer())
		{
			attachments.push_back({static_cast<Texture *>(first.texture), first.layer, first.mip, false});
			attachments.push_back({static_cast<Texture *>(fb->GetDepthTexture()), 0, 0, true});
		}
		else if (ListTargets *list = GetActiveListTargets())
		{
			for (size_t i = 0; i < list->colourFormats.size(); ++i)
			{
				const crossplatform::TextureTarget &t = targets.textureTargets[i];
				attachments.push_back({static_cast<Texture *>(t.texture), t.layer, t.mip, false});
			}
			if (list->depthFormat != crossplatform::PixelFormat::UNKNOWN)
				attachments.push_back({static_cast<Texture *>(targets.depthTarget.texture), targets.depthTarget.layer, targets.depthTarget.mip, true});
		}
		else if (first.texture)
			attachments.push_back({static_cast<Texture *>(first.texture), first.layer, first.mip, first.texture->depthStencil});
		return attachments;
	}

	RenderPlatform::ListTargets *RenderPlatform::GetActiveListTargets()
	{
		crossplatform::RenderTargetStack &stack = crossplatform::BaseFramebuffer::GetFrameBufferStack();
		if (stack.empty())
			return nullptr;
		// The pointer serves purely as a lookup key and is not dereferenced, so a record whose
		// m_rt[0] means something else simply finds nothing.
		auto it = listTargets.find(stack.top()->m_rt[0]);
		return it == listTargets.end() ? nullptr : it->second.get();
	}

	// Makes one framebuffer with all the listed textures attached. The result is owned by
	// listTargets under its own address as key, until RetireListTargets drops it. The caller must
	// pass at least one target, all valid. On failure null is returned and nothing is left in
	// listTargets.
	RenderPlatform::ListTargets *RenderPlatform::MakeListTargets(int count, crossplatform::Texture **targets, crossplatform::Texture *depth)
	{
		VkDevice device = GetDevice();
		if (!device)
			return nullptr;
		auto list = std::make_unique<ListTargets>();
		std::vector<VkImageView> views;
		// Starting from the largest value lets the first texture set the size. Every attachment
		// must be at least as large as the framebuffer, so the smallest width and height win: 1920
		// by 1080 with 1280 by 1440 gives 1280 by 1080.
		uint32_t width = ~0u, height = ~0u;
		auto add = [&](crossplatform::Texture *t) {
			views.push_back(static_cast<VkImageView>(static_cast<Texture *>(t)->AsVulkanImageView(0, 0, 0)));
			width = std::min(width, uint32_t(std::max(t->GetWidth(), 1)));
			height = std::min(height, uint32_t(std::max(t->GetLength(), 1)));
		};
		// The views must be in the order in which CreateRenderPass numbers its attachments: the
		// colours as listed, then depth.
		for (int i = 0; i < count; ++i)
		{
			list->colourFormats.push_back(targets[i]->GetFormat());
			add(targets[i]);
		}
		if (depth)
		{
			list->depthFormat = depth->GetFormat();
			add(depth);
		}
		// The first target's sample count is used for the whole pass, so the other targets must
		// have the same one. A count of 0 is raised to 1.
		VkRenderPass renderPass = GetLoadingRenderPass(list->colourFormats, list->depthFormat, std::max(targets[0]->GetSampleCount(), 1));
		if (!renderPass)
		{
			VANTO_WARN << "ActivateRenderTargets: cannot make a render pass for the listed targets." << std::endl;
			return nullptr;
		}
		list->renderPass = renderPass;
		VkFramebufferCreateInfo info{};
		info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
		info.renderPass = renderPass;
		info.attachmentCount = uint32_t(views.size());
		info.pAttachments = views.data();
		info.width = width;
		info.height = height;
		info.layers = 1;
		list->width = int(width);
		list->height = int(height);
		if (vkCreateFramebuffer(device, &info, nullptr, &list->framebuffer) != VK_SUCCESS)
		{
			VANTO_WARN << "ActivateRenderTargets: cannot make a framebuffer for the listed targets." << std::endl;
			return nullptr;
		}
		// The plain pointer is taken first, because the unique_ptr is empty once it has been moved
		// into the map.
		ListTargets *made = list.get();
		listTargets[made] = std::move(list);
		return made;
	}

	void RenderPlatform::RetireListTargets(const void *marker)
	{
		auto it = listTargets.find(marker);
		if (it == listTargets.end())
			return;
		// Commands already recorded may still use the framebuffer, so it is retired, not
		// destroyed. The render pass stays in loadingRenderPasses for the next list with the same
		// formats. A marker that is not in the map, as with a single texture target, was ignored
		// above.
		Retire(it->second->framebuffer);
		listTargets.erase(it);
	}

	// Destroys what was retired in one slot, so the GPU must be done with the frame that last used
	// it. Framebuffers go before the views they refer to, views before images, and memory after
	// the images and buffers bound to it. The reset at the end empties the lists, so a second call
	// on the slot destroys nothing twice.
	void RenderPlatform::DestroyRetired(int slot)
	{
		VkDevice device = GetDevice();
		RetiredHandles &r = retired[slot];
		auto destroy = [device](const auto &handles, auto destroyHandle) {
			for (auto h : handles)
				destroyHandle(device, h, nullptr);
		};
		destroy(r.framebuffers, vkDestroyFramebuffer);
		destroy(r.renderPasses, vkDestroyRenderPass);
		destroy(r.imageViews, vkDestroyImageView);
		destroy(r.images, vkDestroyImage);
		destroy(r.buffers, vkDestroyBuffer);
		destroy(r.queryPools, vkDestroyQueryPool);
		destroy(r.pipelines, vkDestroyPipeline);
		destroy(r.pipelineLayouts, vkDestroyPipelineLayout);
		destroy(r.descriptorSetLayouts, vkDestroyDescriptorSetLayout);
		destroy(r.descriptorPools, vkDestroyDescriptorPool);
		destroy(r.samplers, vkDestroySampler);
		for (VkDeviceMemory m : r.memory)
			FreeDeviceMemory(m);
		r = {};
	}

	// Records a copy of the texture into a buffer the CPU can read. The file itself is written
	// later by WriteSavedTextures, when this frame's slot comes round again or the device objects
	// are invalidated. The checks run in order, the first problem found is the one reported, and
	// then nothing is recorded.
	void RenderPlatform::SaveTexture(crossplatform::Texture *texture, const char *filename)
	{
		auto *t = static_cast<Texture *>(texture);
		const std::string name = filename ? filename : "";
		const SavedImageKind kind = SavedImageKindOf(name);
		VkCommandBuffer commandBuffer = GetCommandBuffer(GetImmediateContext());
		const char *problem = nullptr;
		if (name.empty())
			problem = "no file name";
		else if (kind == SavedImageKind::None)
			problem = "only .hdr and .png files are written";
		else if (!t || !t->GetImage())
			problem = "no texture";
		else if (!IsSavableFormat(t->GetFormat()) || t->GetSampleCount() > 0)
			problem = "only single-sampled RGBA textures of 32- or 16-bit floats or 8-bit norms are saved";
		else if (!GetDevice() || !commandBuffer)
			problem = "no frame is being recorded";
		const int layers = t ? t->CopiedLayerCount() : 0;
		// The layers are laid one below the other in a single image. With 6 layers, a 256 by 256
		// texture gives 1536 rows, and at 4 bytes a texel 1572864 bytes. The products are 64-bit
		// so that an oversized texture is caught by the next check instead of wrapping to a small
		// number.
		const int64_t rows = t ? int64_t(t->GetLength()) * layers : 0;
		const int64_t bytes = t ? int64_t(t->GetWidth()) * rows * FormatByteSize(t->GetFormat()) : 0;
		// With no problem so far the texture cannot be null, so it can be read here. The
		// UINT32_MAX limit is there because CreateVulkanBuffer takes a 32-bit size.
		if (!problem && (bytes <= 0 || rows > kMaxTextureFileSize || t->GetWidth() > kMaxTextureFileSize || bytes > int64_t(UINT32_MAX)))
			problem = "the image would be larger than an image file holds";
		PendingSave save;
		if (!problem)
		{
			CreateVulkanBuffer(uint32_t(bytes), VK_BUFFER_USAGE_TRANSFER_DST_BIT,
							   VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, &save.buffer, &save.memory,
							   "texture save");
			// CreateVulkanBuffer leaves both handles null when it fails, so there is nothing to
			// release on this path.
			if (!save.buffer)
				problem = "no memory to copy it into";
		}
		if (problem)
		{
			VANTO_WARN << "Texture not saved to " << name << ": " << problem << "." << std::endl;
			return;
		}
		// A save that opens a frame books its copy in that frame's slot.
		AdvanceFrameIfNew(GetImmediateContext());
		t->RecordCopyToBuffer(commandBuffer, save.buffer);
		save.width = t->GetWidth();
		save.height = int(rows);
		save.format = t->GetFormat();
		save.filename = name;
		pendingSaves[GetFrameIndex()].push_back(std::move(save));
	}

	void RenderPlatform::WriteSavedTextures()
	{
		for (int slot = 0; slot < kFramesInFlight; ++slot)
			WriteSavedTextures(slot);
	}

	// Reads the buffers and destroys them at once, so the GPU must have finished the copies booked
	// in this slot. A save that fails is reported and dropped like the others; it is not tried
	// again.
	void RenderPlatform::WriteSavedTextures(int slot)
	{
		VkDevice device = GetDevice();
		for (PendingSave &s : pendingSaves[slot])
		{
			void *mapped = nullptr;
			std::vector<uint8_t> file;
			// This text stands for a failure to map or to encode, since WriteImageFile is reached
			// only after both succeeded. If mapping fails, the && also keeps the encoder from
			// being given a null pointer.
			std::string problem = "it cannot be encoded";
			const bool encoded = vkMapMemory(device, s.memory, 0, VK_WHOLE_SIZE, 0, &mapped) == VK_SUCCESS &&
								 EncodeSavedImage(SavedImageKindOf(s.filename), s.format, s.width, s.height, mapped, file);
			if (mapped)
				vkUnmapMemory(device, s.memory);
			if (!encoded || !WriteImageFile(s.filename, file, problem))
				VANTO_WARN << "Texture not saved to " << s.filename << ": " << problem << "." << std::endl;
			vkDestroyBuffer(device, s.buffer, nullptr);
			FreeDeviceMemory(s.memory);
		}
		pendingSaves[slot].clear();
	}

	VkResult RenderPlatform::AllocateDeviceMemory(const VkMemoryAllocateInfo &info, VkDeviceMemory *memory, const char *label)
	{
		const VkResult result = vkAllocateMemory(GetDevice(), &info, nullptr, memory);
		// The allocation is recorded with an int size, so larger ones are capped: 3 GiB is
		// recorded as 2147483647 bytes. FreeDeviceMemory reports the same handle value, which lets
		// the two be paired.
		if (result == VK_SUCCESS && memoryInterface)
			memoryInterface->RecordVideoAllocation(reinterpret_cast<void *>(*memory),
												   int(std::min<VkDeviceSize>(info.allocationSize, VkDeviceSize(INT_MAX))), label);
		return result;
	}

	void RenderPlatform::FreeDeviceMemory(VkDeviceMemory memory)
	{
		// Null is accepted, so failure paths can call this without a test. The release is recorded
		// before the free, because afterwards the driver may hand out the same handle value again.
		if (memory == VK_NULL_HANDLE)
			return;
		if (memoryInterface)
			memoryInterface->RecordVideoDeallocation(reinterpret_cast<void *>(memory));
		vkFreeMemory(GetDevice(), memory, nullptr);
	}

	crossplatform::SamplerState *RenderPlatform::CreateSamplerState(const crossplatform::SamplerStateDesc *desc)
	{
		return new SamplerState(this, desc ? *desc : crossplatform::SamplerStateDesc());
	}

	crossplatform::Effect *RenderPlatform::CreateEffect()
	{
		return new Effect();
	}

	crossplatform::PlatformConstantBuffer *RenderPlatform::CreatePlatformConstantBuffer()
	{
		return new PlatformConstantBuffer();
	}

	crossplatform::PlatformStructuredBuffer *RenderPlatform::CreatePlatformStructuredBuffer()
	{
		return new PlatformStructuredBuffer();
	}

	crossplatform::Buffer *RenderPlatform::CreateBuffer()
	{
		return new Buffer();
	}

	crossplatform::Layout *RenderPlatform::CreateLayout(int count, const crossplatform::LayoutDesc *desc)
	{
		auto *layout = new Layout();
		layout->SetDesc(desc, count);
		return layout;
	}

	crossplatform::RenderState *RenderPlatform::CreateRenderState(const crossplatform::RenderStateDesc &desc)
	{
		return new RenderState(desc);
	}

	crossplatform::Query *RenderPlatform::CreateQuery(crossplatform::QueryType type)
	{
		// Vulkan timestamps are never disjoint: the emulated query gives their frequency.
		if (type == crossplatform::QUERY_TIMESTAMP_DISJOINT)
		{
			VkPhysicalDeviceProperties properties{};
			// timestampPeriod is in nanoseconds per tick, so a period of 10 means 100 million
			// ticks a second. Without a physical device the properties stay zeroed and the period
			// is 0.
			if (vulkanPhysicalDevice && *vulkanPhysicalDevice)
				vkGetPhysicalDeviceProperties(*vulkanPhysicalDevice, &properties);
			return new crossplatform::EmulatedDisjointQuery(properties.limits.timestampPeriod);
		}
		return new Query(type);
	}

	crossplatform::Shader *RenderPlatform::CreateShader()
	{
		return new Shader();
	}

	// The validator is most of a module's cost, and an effect's modules are
	// loaded one after another: the new ones are validated together on the
	// shared pool first, so that each load finds its module accepted. The
	// files are read here, as the loader need not be safe to share; a module
	// the validator rejects is reported by its own load.
	void RenderPlatform::PrepareShaders(const std::vector<std::string> &filenames)
	{
		base::FileLoader *loader = base::GetFileLoader();
		if (!loader)
			return;
		struct File
		{
			void *data = nullptr;
			unsigned int size = 0;
		};
		// These point into the caller's list, which must not change during the call. Names already
		// in shaders are left out, as their modules have been loaded.
		std::vector<const std::string *> fresh;
		for (const std::string &name : filenames)
			if (!shaders.count(name))
				fresh.push_back(&name);
		// A single module gains nothing from the pool: its own load validates it.
		if (fresh.size() < 2)
			return;
		std::vector<File> files;
		for (const std::string *name : fresh)
		{
			File file;
			const std::string path = shaderBinaryPath + "/" + *name;
			if (loader->FileExists(path.c_str()))
				loader->ReadFileContents(&file.data, &file.size, path.c_str(), false);
			// SPIR-V is a stream of 32-bit words, so a file whose size is not a multiple of 4 is
			// not validated here. Each buffer that was read is freed exactly once: here if it is
			// turned down, otherwise at the end of the method.
			if (file.data && file.size % 4 == 0)
				files.push_back(file);
			else if (file.data)
				loader->FreeFileContents(file.data);
		}
		if (files.size() > 1)
		{
			base::ThreadPool &pool = base::ThreadPool::Shared();
			// Each index belongs to one range, and fault is local to the loop, so the threads
			// write to nothing they share here. The buffers are only read and must stay allocated
			// until ParallelFor is done.
			pool.ParallelFor(int(files.size()), 1, pool.GetWorkerCount() + 1, [&files](int begin, int end) {
				for (int i = begin; i < end; ++i)
				{
					std::string fault;
					ValidateSpirv(static_cast<const uint32_t *>(files[size_t(i)].data), files[size_t(i)].size / 4, fault);
				}
			});
		}
		for (const File &file : files)
			loader->FreeFileContents(file.data);
	}

	void RenderPlatform::ActivateRenderTargets(crossplatform::DeviceContext &deviceContext, int count, crossplatform::Texture **targets,
											   crossplatform::Texture *depth)
	{
		// Binds the list (rather than only warning). One colour target alone
		// draws through the texture's own render pass; several, or a depth
		// target, through one render pass with all of them attached.
		if (count <= 0 || count > 8 || !targets || !targets[0])
		{
			std::cerr << __FILE__ << "(" << __LINE__ << "): warning B0001: Too many targets \n";
			return;
		}
		// All targets are checked before anything changes, so a refused call leaves the target
		// stack and the open render pass as they were.
		for (int i = 0; i < count; ++i)
			if (!targets[i] || !targets[i]->IsValid())
			{
				VANTO_WARN << "ActivateRenderTargets: target " << i << " is missing or not created; nothing is bound." << std::endl;
				return;
			}
		if (depth && (!depth->IsValid() || !depth->depthStencil))
		{
			VANTO_WARN << "ActivateRenderTargets: the depth target is not a created depth texture; it is not attached." << std::endl;
			// One colour target without depth then draws through the texture's own render pass,
			// because a list is made only for several colours or a depth target.
			depth = nullptr;
		}
		// TargetIdentity consists of addresses and small numbers, which a later record could
		// repeat. Ending the render pass whenever the stack changes keeps a draw from joining a
		// pass begun for other targets.
		EndRenderPass(GetCommandBuffer(deviceContext));
		ListTargets *list = count > 1 || depth ? MakeListTargets(count, targets, depth) : nullptr;
		if ((count > 1 || depth) && !list)
			return;
		auto *record = new crossplatform::TargetsAndViewport();
		record->temporary = true;
		record->num = count;
		for (int i = 0; i < count; ++i)
		{
			record->textureTargets[i] = {targets[i], 0, 0};
			record->rtFormats[i] = targets[i]->GetFormat();
		}
		if (list)
		{
			// The address of the list is the key by which GetActiveListTargets and
			// RetireListTargets find it again from the top of the stack. A single target leaves it
			// unset and is found by neither.
			record->m_rt[0] = list;
			record->depthTarget = {depth, 0, 0};
			record->m_dt = depth;
			record->depthFormat = list->depthFormat;
		}
		// Targets of different sizes are drawn where they all are.
		record->viewport = list ? crossplatform::Viewport{0, 0, list->width, list->height}
								: crossplatform::Viewport{0, 0, targets[0]->GetWidth(), targets[0]->GetLength()};
		crossplatform::BaseFramebuffer::GetFrameBufferStack().push(record);
		SetViewports(deviceContext, 1, &record->viewport);
	}

	void RenderPlatform::DeactivateRenderTargets(crossplatform::DeviceContext &deviceContext)
	{
		crossplatform::RenderTargetStack &stack = crossplatform::BaseFramebuffer::GetFrameBufferStack();
		if (stack.empty())
		{
			VANTO_WARN << "DeactivateRenderTargets with no active targets." << std::endl;
			return;
		}
		EndRenderPass(GetCommandBuffer(deviceContext));
		// The key has to be read from the top record before that record is popped.
		RetireListTargets(stack.top()->m_rt[0]);
		stack.pop();
		// Read after the pop, so this is the viewport of the target that is now current, or of the
		// default targets once the stack is empty.
		crossplatform::Viewport v = crossplatform::BaseFramebuffer::GetCurrentTargets().viewport;
		SetViewports(deviceContext, 1, &v);
	}

	void RenderPlatform::PushRenderTargets(crossplatform::DeviceContext &deviceContext, crossplatform::TargetsAndViewport *targets)
	{
		// The open pass was begun for the old target, so it ends before the stack changes.
		EndRenderPass(GetCommandBuffer(deviceContext));
		crossplatform::RenderPlatform::PushRenderTargets(deviceContext, targets);
	}

	// Gathers what must be equal for two draws to share a render pass. The depth framebuffer is
	// part of it because depth can be switched on or off while the same record stays on top of the
	// stack.
	RenderPlatform::TargetIdentity RenderPlatform::GetTargetIdentity()
	{
		const crossplatform::RenderTargetStack &stack = crossplatform::BaseFramebuffer::GetFrameBufferStack();
		const crossplatform::TargetsAndViewport &targets = crossplatform::BaseFramebuffer::GetCurrentTargets();
		TargetIdentity identity;
		identity.top = stack.top();
		identity.stackSize = stack.size();
		identity.colour = targets.textureTargets[0].texture;
		identity.layer = targets.textureTargets[0].layer;
		identity.mip = targets.textureTargets[0].mip;
		identity.depth = targets.depthTarget.texture;
		identity.depthFramebuffer = GetActiveDepthFramebuffer();
		return identity;
	}

	VkExtent2D RenderPlatform::GetActiveTargetExtent()
	{
		if (Framebuffer *fb = GetActiveDepthFramebuffer())
			return {uint32_t(std::max(fb->GetWidth(), 0)), uint32_t(std::max(fb->GetHeight(), 0))};
		if (ListTargets *list = GetActiveListTargets())
			return {uint32_t(list->width), uint32_t(list->height)};
		const crossplatform::TextureTarget &t = crossplatform::BaseFramebuffer::GetCurrentTargets().textureTargets[0];
		// A zero extent tells BeginRenderPass that the target is the host's, of unknown size, and
		// that the viewport has to serve instead.
		if (!t.texture)
			return {0, 0};
		// Sizes halve with each mip: 1024 wide at mip 3 is 128. The clamp keeps the shift within
		// what is defined for an int, and the maximum of 1 covers the smallest mips.
		const int shift = std::clamp(t.mip, 0, 30);
		return {uint32_t(std::max(1, t.texture->GetWidth() >> shift)), uint32_t(std::max(1, t.texture->GetLength() >> shift))};
	}

	void RenderPlatform::SetViewports(crossplatform::DeviceContext &deviceContext, int count, const crossplatform::Viewport *viewports)
	{
		if (count <= 0 || !viewports)
			return;
		// The context state takes at most 8 viewports, so later ones are not stored in it.
		// GetViewport is what ApplyContextState uses to read the first one back.
		for (int i = 0; i < count && i < 8; ++i)
			deviceContext.contextState.viewports[i] = viewports[i];
		crossplatform::RenderPlatform::SetViewports(deviceContext, count, viewports);
	}

	void RenderPlatform::SetRenderState(crossplatform::DeviceContext &, const crossplatform::RenderState *state)
	{
		if (!state)
			return;
		// Nothing is recorded or stored here: the type is only checked to lie from 1 to 3, with a
		// warning otherwise.
		int type = int(state->type);
		if (type < 1 || type > 3)
			std::cerr << __FILE__ << "(" << __LINE__ << "): warning B0001: Trying to set an invalid render state \n";
	}

	void RenderPlatform::SetStandardRenderState(crossplatform::DeviceContext &deviceContext, crossplatform::StandardRenderState s)
	{
		if (const crossplatform::RenderState *state = GetStandardRenderState(s))
			SetRenderState(deviceContext, state);
	}

	void RenderPlatform::GenerateMips(crossplatform::DeviceContext &deviceContext, crossplatform::Texture *texture, bool, int)
	{
		if (texture)
			texture->GenerateMips(deviceContext);
	}

	uint32_t RenderPlatform::FindMemoryType(uint32_t typeBits, VkMemoryPropertyFlags required) const
	{
		uint32_t index = 0;
		// Bit i of typeBits says that memory type i is allowed. The 0 returned on failure is also
		// a valid index, so a caller that must tell the two apart should use
		// MemoryTypeFromProperties.
		if (MemoryTypeFromProperties(typeBits, required, &index))
			return index;
		VANTO_BREAK("failed to find suitable memory type!");
		return 0;
	}

	bool RenderPlatform::MemoryTypeFromProperties(uint32_t typeBits, VkMemoryPropertyFlags required, uint32_t *index) const
	{
		return vulkanPhysicalDevice && FindMemoryTypeIndex(*vulkanPhysicalDevice, typeBits, required, *index);
	}

	// Makes a buffer with memory of its own and binds the two. After any failure both outputs are
	// null and nothing is left allocated, so callers need test only one of them. On success the
	// caller owns both, and must release the memory through FreeDeviceMemory to keep the
	// allocation record right.
	void RenderPlatform::CreateVulkanBuffer(uint32_t size, VkBufferUsageFlags usage, VkMemoryPropertyFlags required, VkBuffer *outBuffer,
											VkDeviceMemory *outMemory, const char *name)
	{
		*outBuffer = VK_NULL_HANDLE;
		*outMemory = VK_NULL_HANDLE;
		VkDevice device = GetDevice();
		if (!device)
			return;
		VkBufferCreateInfo info{};
		info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
		info.size = size;
		info.usage = usage;
		info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
		VkResult res = vkCreateBuffer(device, &info, nullptr, outBuffer);
		VANTO_ASSERT(res == VK_SUCCESS);
		if (res != VK_SUCCESS)
		{
			*outBuffer = VK_NULL_HANDLE;
			return;
		}
		VkMemoryRequirements req;
		vkGetBufferMemoryRequirements(device, *outBuffer, &req);
		// The driver's requirements are used instead of size, because alignment can make the
		// allocation larger than the buffer.
		const VkMemoryAllocateInfo alloc = MemoryAllocateInfo(req, FindMemoryType(req.memoryTypeBits, required));
		res = AllocateDeviceMemory(alloc, outMemory, name ? name : "buffer");
		VANTO_ASSERT(res == VK_SUCCESS);
		if (res != VK_SUCCESS)
		{
			vkDestroyBuffer(device, *outBuffer, nullptr);
			*outBuffer = VK_NULL_HANDLE;
			*outMemory = VK_NULL_HANDLE;
			return;
		}
		vkBindBufferMemory(device, *outBuffer, *outMemory, 0);
		if (name)
		{
			SetVulkanName(uint64_t(*outBuffer), name);
			SetVulkanName(uint64_t(*outMemory), std::string(name) + " memory");
		}
	}

	VkResult RenderPlatform::CreateVulkanRenderPass(VkRenderPass *out, int colourCount, crossplatform::PixelFormat colourFormat,
													crossplatform::PixelFormat depthFormat, bool clear, int samples)
	{
		// Unlike GetLoadingRenderPass this keeps no copy, so each call makes a new render pass
		// that belongs to the caller.
		VkResult result = CreateRenderPass(GetDevice(), out, colourCount, colourFormat, depthFormat, clear, samples);
		VANTO_ASSERT(result == VK_SUCCESS);
		SetVulkanName(uint64_t(*out), "RenderPass");
		return result;
	}

	VkRenderPass RenderPlatform::GetLoadingRenderPass(const std::vector<crossplatform::PixelFormat> &colourFormats,
													  crossplatform::PixelFormat depthFormat, int samples)
	{
		// The reference lets the new handle be written straight into the cache, where requests
		// with equal formats, depth format and sample count share it. A failure leaves null there,
		// so the next request tries again. The cache owns the handle until
		// InvalidateDeviceObjects, and callers must not destroy it.
		VkRenderPass &renderPass = loadingRenderPasses[{colourFormats, depthFormat, samples}];
		if (!renderPass && CreateRenderPass(GetDevice(), &renderPass, colourFormats, depthFormat, false, samples) != VK_SUCCESS)
			renderPass = VK_NULL_HANDLE;
		return renderPass;
	}

	RenderPlatform::DrawTarget RenderPlatform::GetActiveDrawTarget(crossplatform::DeviceContext &deviceContext)
	{
		DrawTarget target;
		FillActiveDrawTarget(deviceContext, target);
		return target;
	}

	void RenderPlatform::FillActiveDrawTarget(crossplatform::DeviceContext &deviceContext, DrawTarget &target)
	{
		FillActiveColourFormats(deviceContext, target.colours);
		target.depth = GetActiveDepthFormat();
		const crossplatform::Texture *colour = crossplatform::BaseFramebuffer::GetCurrentTargets().textureTargets[0].texture;
		// A count of 0 or 1, and the host's target without a texture, all mean one sample.
		target.samples = colour && colour->GetSampleCount() > 1 ? colour->GetSampleCount() : 1;
		target.framebuffer = GetActiveVulkanFramebuffer(deviceContext);
		target.renderPass = GetActiveVulkanRenderPass(deviceContext);
		if (!target.renderPass)
		{
			// The host's target is loaded, not discarded, so that every draw
			// in its own render pass keeps what the earlier ones wrote.
			crossplatform::PixelFormat format = target.colours.empty() ? crossplatform::PixelFormat::UNKNOWN : target.colours[0];
			// Vulkan lets a framebuffer be used with any render pass compatible with the one it
			// was made for: formats and sample counts must match, while load operations may
			// differ. The host's framebuffer must therefore have a single one-sample colour
			// attachment of this format.
			target.renderPass = GetLoadingRenderPass({format}, crossplatform::PixelFormat::UNKNOWN, 1);
			VANTO_ASSERT(target.renderPass != VK_NULL_HANDLE);
		}
	}

	VkFramebuffer RenderPlatform::GetActiveVulkanFramebuffer(crossplatform::DeviceContext &deviceContext)
	{
		crossplatform::TargetsAndViewport &targets = crossplatform::BaseFramebuffer::GetCurrentTargets();
		const crossplatform::TextureTarget &t = targets.textureTargets[0];
		if (Framebuffer *fb = GetActiveDepthFramebuffer())
			return fb->GetVulkanFramebuffer(deviceContext, t.layer);
		if (ListTargets *list = GetActiveListTargets())
			return list->framebuffer;
		if (t.texture)
		{
			VkFramebuffer vfb = static_cast<Texture *>(t.texture)->GetFramebuffer(t.layer, t.mip);
			VANTO_ASSERT(vfb != nullptr);
			return vfb;
		}
		// The host's framebuffer is found through a pointer in the default targets. Without one
		// the result is null, and ApplyContextState then refuses the draw.
		auto *host = static_cast<VkFramebuffer *>(crossplatform::BaseFramebuffer::GetDefaultRenderTargets().m_rt[0]);
		return host ? *host : VK_NULL_HANDLE;
	}

	VkRenderPass RenderPlatform::GetActiveVulkanRenderPass(crossplatform::DeviceContext &deviceContext)
	{
		if (Framebuffer *fb = GetActiveDepthFramebuffer())
			return fb->GetVulkanRenderPass(deviceContext);
		if (ListTargets *list = GetActiveListTargets())
			return list->renderPass;
		crossplatform::TargetsAndViewport &targets = crossplatform::BaseFramebuffer::GetCurrentTargets();
		if (auto *texture = static_cast<Texture *>(targets.textureTargets[0].texture))
			return texture->GetRenderPass();
		// Null stands for the host's target and makes FillActiveDrawTarget choose a loading render
		// pass.
		return VK_NULL_HANDLE;
	}

	void RenderPlatform::EnsureEffectIsBuilt(const char *filename, const std::vector<crossplatform::EffectDefineOptions> &options)
	{
		// An option without values makes no combination, so nothing is built.
		for (const crossplatform::EffectDefineOptions &o : options)
			if (o.options.empty())
				return;
		Effect::RebuildEffect(this, filename);
	}

	void RenderPlatform::SetTopology(crossplatform::DeviceContext &deviceContext, crossplatform::Topology topology)
	{
		deviceContext.contextState.topology = topology;
	}

	std::vector<crossplatform::PixelFormat> RenderPlatform::GetActiveColourFormats(crossplatform::DeviceContext &deviceContext)
	{
		std::vector<crossplatform::PixelFormat> formats;
		FillActiveColourFormats(deviceContext, formats);
		return formats;
	}

	void RenderPlatform::FillActiveColourFormats(crossplatform::DeviceContext &deviceContext, std::vector<crossplatform::PixelFormat> &formats)
	{
		crossplatform::TargetsAndViewport &targets = crossplatform::BaseFramebuffer::GetCurrentTargets();
		const crossplatform::Texture *first = targets.textureTargets[0].texture;
		// Clearing keeps the vector's storage, so a list that is reused from draw to draw seldom
		// allocates. If the first target is a depth texture there is no colour output, and the
		// list stays empty.
		formats.clear();
		if (first && first->depthStencil)
			return;
		if (ListTargets *list = GetActiveListTargets())
			formats.assign(list->colourFormats.begin(), list->colourFormats.end());
		else
			formats.push_back(GetActivePixelFormat(deviceContext));
	}

	crossplatform::PixelFormat RenderPlatform::GetActivePixelFormat(crossplatform::DeviceContext &)
	{
		crossplatform::TargetsAndViewport &targets = crossplatform::BaseFramebuffer::GetCurrentTargets();
		crossplatform::PixelFormat format = crossplatform::PixelFormat::UNKNOWN;
		if (targets.textureTargets[0].texture)
			format = targets.textureTargets[0].texture->GetFormat();
		else
			format = crossplatform::BaseFramebuffer::GetDefaultRenderTargets().rtFormats[0];
		VANTO_ASSERT_WARN_ONCE(format != crossplatform::PixelFormat::UNKNOWN, "Unknown active pixel format!");
		return format;
	}

	int RenderPlatform::GetDummyMultisampleCount() const
	{
		if (!vulkanPhysicalDevice)
			return 4;
		VkPhysicalDeviceProperties props;
		vkGetPhysicalDeviceProperties(*vulkanPhysicalDevice, &props);
		// The dummy has to be usable both as a sampled image and as a colour attachment, so only
		// counts in both masks qualify.
		VkSampleCountFlags counts = props.limits.sampledImageColorSampleCounts & props.limits.framebufferColorSampleCounts;
		// The bits have the value of the count, so the loop finds the smallest count above 1. With
		// a mask of 13 (1, 4 and 8), 2 is not set and 4 is returned. If none is set the result is
		// 1.
		for (int c = 2; c <= 64; c *= 2)
			if (counts & VkSampleCountFlags(c))
				return c;
		return 1;
	}

	// Makes each placeholder texture on first request and returns the same one from then on; the
	// platform owns them until DeleteDummyTextures. The bits of type are tested in a fixed order,
	// so bit 32 gives the 3D texture whatever else is set, and a type that matches no case gets
	// the plain 2D one.
	crossplatform::Texture *RenderPlatform::GetDummyTexture(int type)
	{
		using crossplatform::PixelFormat;
		crossplatform::DeviceContext &immediate = immediateContext;
		auto make2D = [&](Texture *&t, const char *name, int samples) {
			t = static_cast<Texture *>(CreateTexture(name));
			t->ensureTexture2DSizeAndFormat(this, 1, 1, PixelFormat::RGBA_8_UNORM, false, false, false, samples, 0, false,
											{0.5f, 0.5f, 0.2f, 1.0f}, 1.0f, 0);
		};
		if (type & 32)
		{
			if (!dummy3D)
			{
				dummy3D = static_cast<Texture *>(CreateTexture("dummy3d"));
				dummy3D->ensureTexture3DSizeAndFormat(this, 1, 1, 1, PixelFormat::RGBA_8_UNORM, false, 1, false);
				const uint32_t white = 0xffffffffu;
				dummy3D->setTexels(immediate, &white, 0, 1);
			}
			return dummy3D;
		}
		if ((type & 4) && (type & 16))
		{
			if (!dummy2DMultisampled)
				make2D(dummy2DMultisampled, "dummy2dms", GetDummyMultisampleCount());
			return dummy2DMultisampled;
		}
		// A type of 66 (64 + 2) selects the cube array and 64 alone the single cube. If bit 16 is
		// set as well, this case is skipped.
		if (!(type & 16) && (type & 64))
		{
			bool array = (type & 2) != 0;
			// A reference to the member pointer, so the texture made below is kept for later
			// requests.
			Texture *&t = array ? mDummyTextureCubeArray : mDummyTextureCube;
			if (!t)
			{
				t = static_cast<Texture *>(CreateTexture(array ? "mDummyTextureCubeArray" : "mDummyTextureCube"));
				t->ensureTextureArraySizeAndFormat(this, 1, 1, array ? 2 : 1, 1, PixelFormat::RGBA_8_UNORM, false, false, true);
				const uint32_t whiteTexels[12] = {0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu,
												  0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu};
				// One texel for each face: 2 cubes of 6 faces take all 12, a single cube the first
				// 6.
				t->setTexels(immediate, whiteTexels, 0, array ? 12 : 6);
			}
			return t;
		}
		if (!dummy2D)
		{
			make2D(dummy2D, "dummy2d", 1);
			// (0.5, 0.5, 0.2, 1.0) as four 8-bit unsigned normalised channels.
			const uint8_t texel[4] = {128, 128, 51, 255};
			dummy2D->setTexels(immediate, texel, 0, 1);
		}
		return dummy2D;
	}
}

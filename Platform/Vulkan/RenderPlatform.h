#pragma once
// The render platform on a Vulkan device that the host hands over. It owns no
// instance, device, queue or command buffer: it records into the command
// buffer the host passes with each frame, and never submits or waits.
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/Vulkan/HazardTracker.h"

#include <vulkan/vulkan.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <vector>
#include <string>

namespace vanto::vulkan
{
	class Texture;
	class Framebuffer;

	class RenderPlatform : public crossplatform::RenderPlatform
	{
	public:
		// Frames the host may have in flight: per-frame resources come in this
		// many slots, and a slot is used again only when its last frame is done.
		static constexpr int kFramesInFlight = 3;
		// The slot of a frame number (negative numbers too). GetFrameIndex is
		// the slot of the frame being recorded: it steps on at every frame
		// change that ApplyContextState sees.
		static constexpr int FrameSlot(int64_t frameNumber)
		{
			return int(((frameNumber % kFramesInFlight) + kFramesInFlight) % kFramesInFlight);
		}

		explicit RenderPlatform(base::MemoryInterface *memoryInterface = nullptr);
		~RenderPlatform() override;

		bool ApplyContextState(crossplatform::DeviceContext &deviceContext, bool flag = true) override;
		const char *GetName() const override { return "Vulkan"; }
		const char *GetEffectCompilerConfigFilename() const override { return "GLSL/GLSL.json"; }
		void *AsVulkanDevice() override { return vulkanDevice; }
		// device points to three consecutive pointers: to the host's VkDevice,
		// VkInstance and VkPhysicalDevice variables.
		void RestoreDeviceObjects(void *device) override;
		void InvalidateDeviceObjects() override;
		void StartRender(crossplatform::DeviceContext &) override {}
		void CopyTexture(crossplatform::DeviceContext &deviceContext, crossplatform::Texture *dest, crossplatform::Texture *src) override;
		void DispatchCompute(crossplatform::DeviceContext &deviceContext, int w, int l, int d) override;
		void RecordFullBarrier(crossplatform::DeviceContext &deviceContext) override;
		void Draw(crossplatform::DeviceContext &deviceContext, int vertexCount, int startVertex) override;
		void DrawIndexed(crossplatform::DeviceContext &deviceContext, int indexCount, int startIndex = 0, int baseVertex = 0) override;
		void DrawTexture(crossplatform::DeviceContext &deviceContext, int x1, int y1, int dx, int dy, crossplatform::Texture *texture,
						 crossplatform::vec4 multiplier, bool blend = false, float gamma = 1.0f, bool debug = false) override;
		using crossplatform::RenderPlatform::DrawQuad;
		using crossplatform::RenderPlatform::DrawTexture;
		void DrawQuad(crossplatform::DeviceContext &deviceContext) override;
		void DrawLines(crossplatform::DeviceContext &, crossplatform::PosColourVertex *, int, bool = false, bool = false, bool = false) override {}
		void Draw2dLines(crossplatform::DeviceContext &, crossplatform::PosColourVertex *, int, bool) override {}
		using crossplatform::RenderPlatform::DrawCircle;
		void DrawCircle(crossplatform::DeviceContext &, const float *, float, const float *, bool = false) override {}
		crossplatform::Material *CreateMaterial() override { return nullptr; }
		VANTO_RENDER_PLATFORM_FACTORY_OVERRIDES
		crossplatform::Shader *CreateShader() override;
		void PrepareShaders(const std::vector<std::string> &filenames) override;
		void SetStreamOutTarget(crossplatform::DeviceContext &, crossplatform::Buffer *, int = 0) override {}
		void PushRenderTargets(crossplatform::DeviceContext &deviceContext, crossplatform::TargetsAndViewport *targets) override;
		using crossplatform::RenderPlatform::ActivateRenderTargets;
		void ActivateRenderTargets(crossplatform::DeviceContext &deviceContext, int count, crossplatform::Texture **targets,
								   crossplatform::Texture *depth) override;
		void DeactivateRenderTargets(crossplatform::DeviceContext &deviceContext) override;
		void SetViewports(crossplatform::DeviceContext &deviceContext, int count, const crossplatform::Viewport *viewports) override;
		// Recorded on the context; the next draw's pipeline uses it (it wins
		// over the pass's topology until another pass is applied).
		void SetTopology(crossplatform::DeviceContext &deviceContext, crossplatform::Topology topology) override;
		// Runs the effect compiler on the effect's source as loading does, without
		// loading it: one run builds every variant the source declares, so the
		// define combinations need no runs of their own.
		void EnsureEffectIsBuilt(const char *filename, const std::vector<crossplatform::EffectDefineOptions> &options = {}) override;
		void StoreRenderState(crossplatform::DeviceContext &) override {}
		void RestoreRenderState(crossplatform::DeviceContext &) override {}
		void SetRenderState(crossplatform::DeviceContext &deviceContext, const crossplatform::RenderState *state) override;
		void SetStandardRenderState(crossplatform::DeviceContext &deviceContext, crossplatform::StandardRenderState s) override;
		void PopRenderTargets(crossplatform::DeviceContext &) override {}
		// Averages the samples of mip 0 of every layer into a one-sample
		// texture of the same size and format; anything else is refused with a report.
		void Resolve(crossplatform::DeviceContext &deviceContext, crossplatform::Texture *dest, crossplatform::Texture *src) override;
		// Records a copy of the texture's top mip into the immediate context's
		// command buffer; the file is written once the host has finished that
		// frame (when its frame slot comes round again), or at
		// WriteSavedTextures. Every layer (cube face, array layer, 3D slice)
		// one below the other in a Radiance (.hdr) or PNG (.png) file, as the
		// name's extension says; RGBA textures of 32- or 16-bit floats or
		// 8-bit norms, single-sampled. A texture that cannot be saved, or a
		// file that cannot be written, is reported and nothing is written.
		void SaveTexture(crossplatform::Texture *texture, const char *filename) override;
		// Writes the files of all saves recorded so far: for a host that has
		// waited for its device (invalidation does it too).
		void WriteSavedTextures();
		void GenerateMips(crossplatform::DeviceContext &deviceContext, crossplatform::Texture *texture, bool wrap, int arrayIndex = -1) override;

		VkInstance *GetVulkanInstance() const { return vulkanInstance; }
		VkPhysicalDevice *GetVulkanPhysicalDevice() const { return vulkanPhysicalDevice; }
		// The host's device, or null before RestoreDeviceObjects and after invalidation.
		VkDevice GetDevice() const { return vulkanDevice ? *vulkanDevice : VK_NULL_HANDLE; }
		static VkCommandBuffer GetCommandBuffer(crossplatform::DeviceContext &deviceContext);

		uint32_t FindMemoryType(uint32_t typeBits, VkMemoryPropertyFlags required) const;
		bool MemoryTypeFromProperties(uint32_t typeBits, VkMemoryPropertyFlags required, uint32_t *index) const;
		// Device memory, booked with the memory interface under its handle so
		// that a host's tracker sees what is live; freeing null does nothing.
		VkResult AllocateDeviceMemory(const VkMemoryAllocateInfo &info, VkDeviceMemory *memory, const char *label);
		void FreeDeviceMemory(VkDeviceMemory memory);
		void CreateVulkanBuffer(uint32_t size, VkBufferUsageFlags usage, VkMemoryPropertyFlags required, VkBuffer *outBuffer,
								VkDeviceMemory *outMemory, const char *name);
		VkResult CreateVulkanRenderPass(VkRenderPass *out, int colourCount, crossplatform::PixelFormat colourFormat,
										crossplatform::PixelFormat depthFormat, bool clear, int samples);
		// The platform's render pass that loads attachments of these formats
		// and sample count; made on first use, kept until invalidation.
		VkRenderPass GetLoadingRenderPass(const std::vector<crossplatform::PixelFormat> &colourFormats, crossplatform::PixelFormat depthFormat,
										  int samples);
		// The device-wide cache every pipeline is created through.
		VkPipelineCache GetPipelineCache() const { return pipelineCache; }

		// What a draw writes, worked out once per draw: the attachment formats
		// and sample count its pipeline must match, and the render pass and
		// framebuffer it begins.
		struct DrawTarget
		{
			std::vector<crossplatform::PixelFormat> colours;
			crossplatform::PixelFormat depth = crossplatform::PixelFormat::UNKNOWN;
			int samples = 1;
			VkRenderPass renderPass = VK_NULL_HANDLE;
			VkFramebuffer framebuffer = VK_NULL_HANDLE;
		};
		DrawTarget GetActiveDrawTarget(crossplatform::DeviceContext &deviceContext);
		// The same into a record whose list of formats keeps its room.
		void FillActiveDrawTarget(crossplatform::DeviceContext &deviceContext, DrawTarget &target);
		// Ends the render pass the command buffer is inside, if any. Draws to
		// targets that stay the same share one render pass; it ends when the
		// targets change or before anything that cannot be recorded inside a
		// render pass (copies, barriers, dispatches, query resets).
		void EndRenderPass(VkCommandBuffer commandBuffer);
		bool IsInRenderPass(VkCommandBuffer commandBuffer) const { return openPasses.count(commandBuffer) != 0; }
		// Counts since the device was handed over: render passes begun, and
		// barriers recorded between dispatches for storage hazards.
		int64_t GetRenderPassesBegun() const { return renderPassesBegun; }
		int64_t GetHazardBarriers() const { return hazardBarriers; }

		// Handles that a recorded frame may still use: destroyed when the
		// current frame's slot comes round again (the host has waited for that
		// frame by then), or at InvalidateDeviceObjects. A null handle may be
		// retired: destroying it does nothing.
		void Retire(VkFramebuffer handle) { retired[GetFrameIndex()].framebuffers.push_back(handle); }
		void Retire(VkRenderPass handle) { retired[GetFrameIndex()].renderPasses.push_back(handle); }
		void Retire(VkImageView handle) { retired[GetFrameIndex()].imageViews.push_back(handle); }
		void Retire(VkImage handle) { retired[GetFrameIndex()].images.push_back(handle); }
		void Retire(VkBuffer handle) { retired[GetFrameIndex()].buffers.push_back(handle); }
		void Retire(VkDeviceMemory handle) { retired[GetFrameIndex()].memory.push_back(handle); }
		void Retire(VkQueryPool handle) { retired[GetFrameIndex()].queryPools.push_back(handle); }
		void Retire(VkPipeline handle) { retired[GetFrameIndex()].pipelines.push_back(handle); }
		void Retire(VkPipelineLayout handle) { retired[GetFrameIndex()].pipelineLayouts.push_back(handle); }
		void Retire(VkDescriptorSetLayout handle) { retired[GetFrameIndex()].descriptorSetLayouts.push_back(handle); }
		void Retire(VkDescriptorPool handle) { retired[GetFrameIndex()].descriptorPools.push_back(handle); }
		void Retire(VkSampler handle) { retired[GetFrameIndex()].samplers.push_back(handle); }
		// Handles released at InvalidateDeviceObjects, when the host is done with them.
		void PushToReleaseManager(VkBuffer buffer) { releaseBuffers.insert(buffer); }
		void PushToReleaseManager(VkBufferView view) { releaseBufferViews.insert(view); }
		void PushToReleaseManager(VkDeviceMemory memory) { releaseMemory.insert(memory); }

		// The framebuffer handle to draw into: the active colour texture's for
		// its layer and mip, or the host's when no texture is active.
		VkFramebuffer GetActiveVulkanFramebuffer(crossplatform::DeviceContext &deviceContext);
		VkRenderPass GetActiveVulkanRenderPass(crossplatform::DeviceContext &deviceContext);
		// The active colour texture's format, or the default targets' format
		// that the host gave for its own target.
		crossplatform::PixelFormat GetActivePixelFormat(crossplatform::DeviceContext &deviceContext);
		// The formats of the colour attachments a draw writes, in attachment
		// order; none when a depth texture alone is the target.
		std::vector<crossplatform::PixelFormat> GetActiveColourFormats(crossplatform::DeviceContext &deviceContext);
		void FillActiveColourFormats(crossplatform::DeviceContext &deviceContext, std::vector<crossplatform::PixelFormat> &formats);
		// The depth format of the active targets when a framebuffer with an
		// active depth attachment is on top, else UNKNOWN.
		crossplatform::PixelFormat GetActiveDepthFormat();
		crossplatform::Texture *GetDummyTexture(int shaderResourceType);
		// A uniform buffer of zeros for a pass whose constant block is not
		// set, as Direct3D 12 reads a null view; made on first use.
		VkBuffer GetZeroConstantBuffer();
		static constexpr VkDeviceSize kZeroConstantBufferSize = 16384; // every device's least uniform range
		// The sample count of the multisampled dummy: the smallest count above
		// one that the device supports for sampled colour images.
		int GetDummyMultisampleCount() const;

		void SetVulkanName(uint64_t, const char *) {}
		void SetVulkanName(uint64_t, const std::string &) {}

		// A colour or depth attachment of what is active.
		struct Attachment
		{
			Texture *texture = nullptr;
			int layer = 0;
			int mip = 0;
			bool depth = false;
		};
		// What a draw writes, colour attachments first, in attachment order.
		std::vector<Attachment> GetActiveAttachments();

	private:
		// Ends the open render pass and records a transfer from src to dest
		// (handed the command buffer and both images, in the transfer layouts),
		// then returns each image to the layout it had; nothing without a
		// command buffer or with an image not made.
		void RecordTransfer(crossplatform::DeviceContext &deviceContext, crossplatform::Texture *dest, crossplatform::Texture *src,
							const std::function<void(VkCommandBuffer, VkImage, VkImage)> &record);
		// The render pass and framebuffer of an activated list of several
		// colour targets or of targets with depth; the list's record points
		// at it through its first native target.
		struct ListTargets
		{
			VkRenderPass renderPass = VK_NULL_HANDLE;
			VkFramebuffer framebuffer = VK_NULL_HANDLE;
			std::vector<crossplatform::PixelFormat> colourFormats;
			crossplatform::PixelFormat depthFormat = crossplatform::PixelFormat::UNKNOWN;
			int width = 0, height = 0; // what every attachment covers
		};
		ListTargets *GetActiveListTargets();
		ListTargets *MakeListTargets(int count, crossplatform::Texture **targets, crossplatform::Texture *depth);
		// Framebuffers of deactivated lists are destroyed when the frame ring
		// comes back to the slot they were retired in, when no frame in
		// flight can still use them.
		void RetireListTargets(const void *marker);
		void DestroyRetired(int slot);
		void WriteSavedTextures(int slot);
		// On a new frame number: the next frame slot, whose earlier frame's
		// saves are written and retired handles destroyed.
		void AdvanceFrameIfNew(crossplatform::DeviceContext &deviceContext);
		void DeleteDummyTextures();
		Framebuffer *GetActiveDepthFramebuffer();
		// What the active targets are, as far as choosing a render pass goes:
		// while it stays the same, draws go into the render pass already begun.
		struct TargetIdentity
		{
			const void *top = nullptr;
			size_t stackSize = 0;
			const crossplatform::Texture *colour = nullptr;
			int layer = 0;
			int mip = 0;
			const crossplatform::Texture *depth = nullptr;
			const Framebuffer *depthFramebuffer = nullptr;
			bool operator==(const TargetIdentity &) const = default;
		};
		TargetIdentity GetTargetIdentity();
		// The render pass a command buffer is inside.
		struct OpenPass
		{
			DrawTarget target;
			VkRect2D area{};
			TargetIdentity identity;
		};
		// Begins the target's render pass over all of its attachments (the
		// viewport, for the host's target), moving them to their attachment layouts.
		bool BeginRenderPass(crossplatform::DeviceContext &deviceContext, VkCommandBuffer commandBuffer, const DrawTarget &target);
		// The size every active attachment covers; 0 by 0 when unknown (the host's target).
		VkExtent2D GetActiveTargetExtent();
		// Waits for the earlier dispatches a storage access conflicts with.
		void RecordHazardBarrier(VkCommandBuffer commandBuffer, const std::vector<HazardTracker::Use> &uses, VkPipelineStageFlags stage);
		// After a draw: the host's target and draws that write storage end the
		// render pass, so control never returns to the host inside one.
		void FinishDraw(crossplatform::DeviceContext &deviceContext);

		VkInstance *vulkanInstance = nullptr;
		VkPhysicalDevice *vulkanPhysicalDevice = nullptr;
		VkDevice *vulkanDevice = nullptr;
		std::set<VkBuffer> releaseBuffers;
		std::set<VkBufferView> releaseBufferViews;
		std::set<VkDeviceMemory> releaseMemory;
		Texture *dummy2D = nullptr;
		Texture *dummy2DMultisampled = nullptr;
		Texture *dummy3D = nullptr;
		Texture *mDummyTextureCube = nullptr;
		Texture *mDummyTextureCubeArray = nullptr;
		VkDescriptorPool descriptorPool = VK_NULL_HANDLE;
		std::map<const void *, std::unique_ptr<ListTargets>> listTargets;
		std::map<std::tuple<std::vector<crossplatform::PixelFormat>, crossplatform::PixelFormat, int>, VkRenderPass> loadingRenderPasses;
		VkPipelineCache pipelineCache = VK_NULL_HANDLE;
		struct RetiredHandles
		{
			std::vector<VkFramebuffer> framebuffers;
			std::vector<VkRenderPass> renderPasses;
			std::vector<VkImageView> imageViews;
			std::vector<VkImage> images;
			std::vector<VkBuffer> buffers;
			std::vector<VkDeviceMemory> memory;
			std::vector<VkQueryPool> queryPools;
			std::vector<VkPipeline> pipelines;
			std::vector<VkPipelineLayout> pipelineLayouts;
			std::vector<VkDescriptorSetLayout> descriptorSetLayouts;
			std::vector<VkDescriptorPool> descriptorPools;
			std::vector<VkSampler> samplers;
		};
		RetiredHandles retired[kFramesInFlight];
		// A texture's texels on their way to a file.
		struct PendingSave
		{
			VkBuffer buffer = VK_NULL_HANDLE;
			VkDeviceMemory memory = VK_NULL_HANDLE;
			int width = 0, height = 0; // height: the layers' rows one after another
			crossplatform::PixelFormat format = crossplatform::PixelFormat::UNKNOWN;
			std::string filename;
		};
		std::vector<PendingSave> pendingSaves[kFramesInFlight];
		// GetZeroConstantBuffer's, kept until invalidation.
		VkBuffer zeroConstantBuffer = VK_NULL_HANDLE;
		VkDeviceMemory zeroConstantMemory = VK_NULL_HANDLE;
		// Per command buffer being recorded (the frame's), not per process.
		std::map<VkCommandBuffer, OpenPass> openPasses;
		// The target of the draw being applied, kept for the room of its list of formats.
		DrawTarget drawTarget;
		HazardTracker hazards;
		int64_t renderPassesBegun = 0;
		int64_t hazardBarriers = 0;
	};
}

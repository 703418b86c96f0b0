#pragma once
// A pass on Vulkan: one descriptor set layout and pipeline layout from the
// pass's slots, descriptor sets in one list per frame slot, and one pipeline
// per combination of draw target and vertex input, made on first use through
// the platform's pipeline cache.
#include "Platform/Vulkan/BindingOffsets.h"
#include "Platform/CrossPlatform/EffectPass.h"
#include "Platform/CrossPlatform/PixelFormat.h"
#include "Platform/CrossPlatform/Shader.h"
#include "Platform/Vulkan/HazardTracker.h"
#include "Platform/Vulkan/RenderPlatform.h"

#include <vulkan/vulkan.h>

#include <algorithm>
#include <map>
#include <vector>

namespace vanto::vulkan
{
	class EffectPass : public crossplatform::EffectPass
	{
	public:
		static constexpr int kSetsPerFrame = 256;

		EffectPass(crossplatform::RenderPlatform *renderPlatform, crossplatform::EffectTechnique *technique);
		~EffectPass() override;
		// Writes the context's bindings into a fresh descriptor set and binds it
		// with the pipeline; the pass decides compute or graphics by its shaders.
		void Apply(crossplatform::DeviceContext &deviceContext, bool asCompute) override;
		// The same for a draw whose target the platform has worked out.
		void Apply(crossplatform::DeviceContext &deviceContext, const RenderPlatform::DrawTarget &target);
		// The render pass a draw of this pass to the active target begins.
		VkRenderPass GetVulkanRenderPass(crossplatform::DeviceContext &deviceContext);
		bool IsCompute() const { return shaders[crossplatform::SHADERTYPE_COMPUTE] != nullptr; }
		// Whether the last Apply bound a pipeline: a pass without its shaders
		// (a cut-short effect file, a module that failed to load) has none,
		// and a draw or dispatch of it must be skipped.
		bool HasBoundPipeline() const { return pipelineBound; }
		// The storage images and storage buffers the last Apply bound, and
		// whether each is written.
		const std::vector<HazardTracker::Use> &GetStorageUses() const { return storageUses; }
		bool WritesStorage() const
		{
			return std::any_of(storageUses.begin(), storageUses.end(), [](const HazardTracker::Use &u) { return u.write; });
		}
		void InvalidateDeviceObjects();

		static int GenerateTextureSlot(int slot) { return bindings::kReadOnlyOffset + slot; }
		static int GenerateTextureWriteSlot(int slot) { return bindings::kReadWriteOffset + slot; }
		static int GenerateSamplerSlot(int slot) { return bindings::kSamplerOffset + slot; }
		static int GenerateConstantSlot(int slot) { return bindings::kConstantBufferOffset + slot; }

		// One vertex attribute: location = its index in the key's list.
		struct VertexElement
		{
			int format = 0;
			int slot = 0;
			int offset = 0; // within its slot's vertex
			bool perInstance = false;
			auto operator<=>(const VertexElement &) const = default;
		};
		// What a graphics pipeline depends on besides the pass's own states:
		// the formats and sample count of the draw's attachments, the
		// primitive topology and the vertex input of the bound layout.
		struct PipelineKey
		{
			std::vector<crossplatform::PixelFormat> colours;
			crossplatform::PixelFormat depth = crossplatform::PixelFormat::UNKNOWN;
			int samples = 1;
			VkPrimitiveTopology topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
			std::vector<VertexElement> vertexInput;
			auto operator<=>(const PipelineKey &) const = default;
		};
		// The vertex input a layout describes; elements of one slot follow each other.
		static std::vector<VertexElement> VertexInputOf(const crossplatform::Layout *layout);
		static void FillVertexInput(const crossplatform::Layout *layout, std::vector<VertexElement> &elements);
		// The target's part of the key, and the pass's and context's topology and vertex input.
		PipelineKey MakePipelineKey(const crossplatform::DeviceContext &deviceContext, const RenderPlatform::DrawTarget &target) const;
		// The same into a key whose lists keep their room.
		void FillPipelineKey(const crossplatform::DeviceContext &deviceContext, const RenderPlatform::DrawTarget &target, PipelineKey &key) const;
		size_t GetPipelineCount() const { return pipelines.size(); }

	private:
		void Initialize();
		VkDescriptorSet AllocateDescriptorSet();
		void ApplyDescriptorSet(crossplatform::DeviceContext &deviceContext, VkDescriptorSet set, const RenderPlatform::DrawTarget &target);
		VkPipeline CreatePipeline(const PipelineKey &key, VkRenderPass renderPass) const;
		crossplatform::Shader *PixelShader() const;
		VkShaderStageFlags Stages(bool (crossplatform::Shader::*uses)(int) const, int slot) const;

		RenderPlatform *vulkanPlatform = nullptr;
		VkDescriptorSetLayout descriptorSetLayout = VK_NULL_HANDLE;
		VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
		std::map<PipelineKey, VkPipeline> pipelines; // compute passes: one, under the empty key
		VkDescriptorPool descriptorPool = VK_NULL_HANDLE;
		int64_t lastFrameNumber = 0;
		// Per frame slot of the platform: the sets, and the next one to use.
		std::vector<VkDescriptorSet> descriptorSets[RenderPlatform::kFramesInFlight];
		size_t i_desc[RenderPlatform::kFramesInFlight] = {};
		bool initialised = false;
		bool pipelineBound = false;
		std::vector<VkDescriptorSetLayoutBinding> layoutBindings;
		std::vector<HazardTracker::Use> storageUses;
		// Kept between applies for their room: the descriptor writes and what
		// they point to, and the key the pipeline is looked up by.
		std::vector<VkWriteDescriptorSet> descriptorWrites;
		std::vector<VkDescriptorImageInfo> imageInfos;
		std::vector<VkDescriptorBufferInfo> bufferInfos;
		PipelineKey lookupKey;
	};
}

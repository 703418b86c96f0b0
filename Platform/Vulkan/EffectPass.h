#pragma once
// A pass on Vulkan: one descriptor set layout and pipeline layout from the
// pass's slots, descriptor sets in three per-frame lists, and one pipeline
// per combination of target formats and sample count, made on first use.
#include "Platform/CrossPlatform/EffectPass.h"
#include "Platform/CrossPlatform/PixelFormat.h"
#include "Platform/CrossPlatform/Shader.h"

#include <vulkan/vulkan.h>

#include <map>
#include <vector>

namespace vanto::vulkan
{
	class RenderPlatform;

	class EffectPass : public crossplatform::EffectPass
	{
	public:
		static constexpr int kFrames = 3;
		static constexpr int kSetsPerFrame = 256;

		EffectPass(crossplatform::RenderPlatform *renderPlatform, crossplatform::EffectTechnique *technique);
		~EffectPass() override;
		// Writes the context's bindings into a fresh descriptor set and binds it
		// with the pipeline; the pass decides compute or graphics by its shaders.
		void Apply(crossplatform::DeviceContext &deviceContext, bool asCompute) override;
		// The render pass a draw of this pass to the active target begins.
		VkRenderPass GetVulkanRenderPass(crossplatform::DeviceContext &deviceContext);
		bool IsCompute() const { return shaders[crossplatform::SHADERTYPE_COMPUTE] != nullptr; }
		// Whether the last Apply bound a pipeline: a pass without its shaders
		// (a cut-short effect file, a module that failed to load) has none,
		// and a draw or dispatch of it must be skipped.
		bool HasBoundPipeline() const { return pipelineBound; }
		void InvalidateDeviceObjects();

		static int GenerateTextureSlot(int slot) { return slot + 100; }
		static int GenerateTextureWriteSlot(int slot) { return slot + 200; }
		static int GenerateSamplerSlot(int slot) { return slot + 300; }
		static int GenerateConstantSlot(int slot) { return slot; }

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
		// the formats and sample count of the active attachments, the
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
		PipelineKey GetActivePipelineKey(crossplatform::DeviceContext &deviceContext) const;
		size_t GetPipelineCount() const { return pipelines.size(); }

	private:
		struct RenderPassPipeline
		{
			VkPipeline mPipeline = VK_NULL_HANDLE;
			VkPipelineCache mPipelineCache = VK_NULL_HANDLE;
			VkRenderPass mRenderPass = VK_NULL_HANDLE;
		};

		void Initialize();
		VkDescriptorSet AllocateDescriptorSet();
		void ApplyDescriptorSet(crossplatform::DeviceContext &deviceContext, VkDescriptorSet set);
		void InitPipeline(crossplatform::DeviceContext &deviceContext, RenderPassPipeline &entry, const PipelineKey &key);
		crossplatform::Shader *PixelShader() const;
		VkShaderStageFlags Stages(bool (crossplatform::Shader::*uses)(int) const, int slot) const;

		RenderPlatform *vulkanPlatform = nullptr;
		VkDescriptorSetLayout descriptorSetLayout = VK_NULL_HANDLE;
		VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
		std::map<PipelineKey, RenderPassPipeline> pipelines;
		VkDescriptorPool descriptorPool = VK_NULL_HANDLE;
		int64_t lastFrameNumber = 0;
		int mInternalFrameIndex = 0;
		std::vector<VkDescriptorSet> descriptorSets[kFrames];
		size_t i_desc[kFrames] = {};
		bool initialised = false;
		bool pipelineBound = false;
		std::vector<VkDescriptorSetLayoutBinding> layoutBindings;
	};
}

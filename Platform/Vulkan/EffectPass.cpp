/*
 * Turns an engine pass into Vulkan descriptor sets and pipelines. The first Apply makes the
 * descriptor pool and layouts; every Apply then takes an unused set of the current frame slot,
 * fills it from the resources in the context state, and binds it with a pipeline. Pipelines are
 * made on demand and kept in a map, keyed by the draw target, topology and vertex input.
 * InvalidateDeviceObjects hands all of these objects to the platform to be destroyed later, and
 * the next Apply builds them anew.
 */
#include "Platform/Vulkan/EffectPass.h"
#include "Platform/Vulkan/Conversions.h"
#include "Platform/Vulkan/PlatformConstantBuffer.h"
#include "Platform/Vulkan/PlatformStructuredBuffer.h"
#include "Platform/Vulkan/RenderPlatform.h"
#include "Platform/Vulkan/Shader.h"
#include "Platform/Vulkan/Texture.h"

#include "Base/Reports.h"
#include "Platform/CrossPlatform/BaseFramebuffer.h"
#include "Platform/CrossPlatform/ConstantBuffer.h"
#include "Platform/CrossPlatform/Effect.h"
#include "Platform/CrossPlatform/EffectTechnique.h"
#include "Platform/CrossPlatform/RenderState.h"
#include "Platform/Vulkan/PixelFormatVulkan.h"
#include "Platform/CrossPlatform/SamplerState.h"

#include <algorithm>

namespace vanto::vulkan
{
	// The platform must be the Vulkan one, since the cast is unchecked. No Vulkan object is made
	// until the first Apply.
	EffectPass::EffectPass(crossplatform::RenderPlatform *r, crossplatform::EffectTechnique *owner)
		: crossplatform::EffectPass(r, owner), vulkanPlatform(static_cast<RenderPlatform *>(r))
	{
	}

	EffectPass::~EffectPass()
	{
		// This uses the platform to retire the handles, so the platform must outlive its passes.
		InvalidateDeviceObjects();
	}

	// The single pixel shader wins; without it the first one present in pixelShaders stands in,
	// and null means there is none. Stages and CreatePipeline both ask here, so the layout's stage
	// flags describe the same shader that the pipeline runs.
	crossplatform::Shader *EffectPass::PixelShader() const
	{
		if (shaders[crossplatform::SHADERTYPE_PIXEL])
			return shaders[crossplatform::SHADERTYPE_PIXEL];
		for (crossplatform::Shader *s : pixelShaders)
			if (s)
				return s;
		return nullptr;
	}

	// Asks each shader of the pass, through the given member function, whether it uses the slot. A
	// texture slot read by both the vertex and the pixel shader gives both stage bits, and Vulkan
	// lets no other stage access the binding.
	VkShaderStageFlags EffectPass::Stages(bool (crossplatform::Shader::*uses)(int) const, int slot) const
	{
		VkShaderStageFlags flags = 0;
		if (crossplatform::Shader *s = PixelShader(); s && (s->*uses)(slot))
			flags |= VK_SHADER_STAGE_FRAGMENT_BIT;
		if (crossplatform::Shader *s = shaders[crossplatform::SHADERTYPE_VERTEX]; s && (s->*uses)(slot))
			flags |= VK_SHADER_STAGE_VERTEX_BIT;
		if (crossplatform::Shader *s = shaders[crossplatform::SHADERTYPE_COMPUTE]; s && (s->*uses)(slot))
			flags |= VK_SHADER_STAGE_COMPUTE_BIT;
		return flags;
	}

	// Runs once, from the first Apply, and again after InvalidateDeviceObjects. The slot lists and
	// shaders must be final by then, because the set layout is fixed from them here.
	void EffectPass::Initialize()
	{
		initialised = true;
		VkDevice device = vulkanPlatform->GetDevice();
		// The number of sets the pool can hold, shared by all frame slots. Each pool size is
		// scaled by it: a pass with 2 textures asks for 2 * perKind sampled images.
		const uint32_t perKind = RenderPlatform::kFramesInFlight * kSetsPerFrame;
		std::vector<VkDescriptorPoolSize> sizes;
		auto addSize = [&](VkDescriptorType type, int count) {
			// Vulkan does not accept a pool size of zero descriptors, so kinds the pass does not
			// use get no entry.
			if (count > 0)
				sizes.push_back({type, uint32_t(count) * perKind});
		};
		addSize(VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, textureSlotList.count);
		addSize(VK_DESCRIPTOR_TYPE_SAMPLER, samplerSlotList.count);
		// Read-only and writable structured buffers are one descriptor type in Vulkan, so their
		// counts are added: 2 and 1 make 3.
		addSize(VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, structuredBufferSlotList.count + rwStructuredBufferSlotList.count);
		addSize(VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, rwTextureSlotList.count);
		addSize(VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, constantBufferSlotList.count);
		VkDescriptorPoolCreateInfo poolInfo{};
		poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
		poolInfo.maxSets = perKind;
		poolInfo.poolSizeCount = uint32_t(sizes.size());
		poolInfo.pPoolSizes = sizes.data();
		vkCreateDescriptorPool(device, &poolInfo, nullptr, &descriptorPool);

		layoutBindings.clear();
		using namespace bindings;
		// A binding number is the offset of its kind plus the slot, and ApplyDescriptorSet must
		// write to the same numbers. Textures and read-only structured buffers share one offset,
		// as do writable textures and writable structured buffers, so a slot number may appear in
		// just one list of each pair: Vulkan forbids two bindings with the same number.
		auto add = [&](const crossplatform::SlotList &list, int offset, VkDescriptorType type, bool (crossplatform::Shader::*uses)(int) const) {
			for (int i = 0; i < list.count; ++i)
			{
				int slot = list.slots[i];
				layoutBindings.push_back({uint32_t(offset + slot), type, 1, Stages(uses, slot), nullptr});
			}
		};
		add(textureSlotList, kReadOnlyOffset, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, &crossplatform::Shader::usesTextureSlot);
		add(rwTextureSlotList, kReadWriteOffset, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, &crossplatform::Shader::usesRwTextureSlot);
		add(structuredBufferSlotList, kReadOnlyOffset, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, &crossplatform::Shader::usesStructuredBufferSlot);
		add(rwStructuredBufferSlotList, kReadWriteOffset, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, &crossplatform::Shader::usesRwStructuredBufferSlot);
		add(samplerSlotList, kSamplerOffset, VK_DESCRIPTOR_TYPE_SAMPLER, &crossplatform::Shader::usesSamplerSlot);
		add(constantBufferSlotList, kConstantBufferOffset, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, &crossplatform::Shader::usesConstantBufferSlot);

		VkDescriptorSetLayoutCreateInfo layoutInfo{};
		layoutInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
		layoutInfo.bindingCount = uint32_t(layoutBindings.size());
		layoutInfo.pBindings = layoutBindings.data();
		VkResult result = vkCreateDescriptorSetLayout(device, &layoutInfo, nullptr, &descriptorSetLayout);
		VANTO_ASSERT(result == VK_SUCCESS);
		VkPipelineLayoutCreateInfo pipelineLayoutInfo{};
		pipelineLayoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
		// The pass has a single set layout, which is why its set is bound at index 0.
		pipelineLayoutInfo.setLayoutCount = 1;
		pipelineLayoutInfo.pSetLayouts = &descriptorSetLayout;
		result = vkCreatePipelineLayout(device, &pipelineLayoutInfo, nullptr, &pipelineLayout);
		VANTO_ASSERT(result == VK_SUCCESS);
	}

	// Gives a null set on failure, for example when the pool is used up, and Apply then binds
	// nothing. The pool is made without the flag for freeing single sets, so sets are reused
	// through i_desc and go when the pool goes.
	VkDescriptorSet EffectPass::AllocateDescriptorSet()
	{
		VkDescriptorSetAllocateInfo info{};
		info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
		info.descriptorPool = descriptorPool;
		info.descriptorSetCount = 1;
		info.pSetLayouts = &descriptorSetLayout;
		VkDescriptorSet set = VK_NULL_HANDLE;
		VkResult result = vkAllocateDescriptorSets(vulkanPlatform->GetDevice(), &info, &set);
		VANTO_ASSERT(result == VK_SUCCESS);
		return result == VK_SUCCESS ? set : VK_NULL_HANDLE;
	}

	void EffectPass::Apply(crossplatform::DeviceContext &deviceContext, bool)
	{
		if (!vulkanPlatform || !vulkanPlatform->GetDevice())
			return;
		// A compute pass runs outside any draw target, so it gets an empty one, without a render
		// pass.
		Apply(deviceContext, IsCompute() ? RenderPlatform::DrawTarget() : vulkanPlatform->GetActiveDrawTarget(deviceContext));
	}

	void EffectPass::Apply(crossplatform::DeviceContext &deviceContext, const RenderPlatform::DrawTarget &target)
	{
		// Cleared first, so that every early return leaves it false rather than showing the result
		// of the previous Apply.
		pipelineBound = false;
		if (!vulkanPlatform || !vulkanPlatform->GetDevice())
			return;
		// The sets of the platform's frame slot are free again once its
		// frame changes: the frame that used them last is done.
		const int frameSlot = vulkanPlatform->GetFrameIndex();
		if (deviceContext.frameNumber != lastFrameNumber)
		{
			i_desc[frameSlot] = 0;
			lastFrameNumber = deviceContext.frameNumber;
		}
		if (!initialised)
			Initialize();
		// Each Apply within a frame needs its own set, because a set already bound in recorded
		// commands must not be rewritten before they have run. The list grows to the largest
		// number of applies its slot has seen: three applies in one frame make three sets, and
		// later frames in that slot start again from the first.
		std::vector<VkDescriptorSet> &sets = descriptorSets[frameSlot];
		if (i_desc[frameSlot] >= sets.size())
		{
			sets.push_back(AllocateDescriptorSet());
			i_desc[frameSlot] = sets.size() - 1;
		}
		VkDescriptorSet set = sets[i_desc[frameSlot]];
		VANTO_ASSERT(set != VK_NULL_HANDLE);
		if (set)
			ApplyDescriptorSet(deviceContext, set, target);
		i_desc[frameSlot]++;
	}

	void EffectPass::ApplyDescriptorSet(crossplatform::DeviceContext &deviceContext, VkDescriptorSet set, const RenderPlatform::DrawTarget &target)
	{
		VkCommandBuffer commandBuffer = RenderPlatform::GetCommandBuffer(deviceContext);
		if (!commandBuffer)
			return;
		crossplatform::ContextState &state = deviceContext.contextState;
		for (crossplatform::RenderState *s : {blendState, depthStencilState, rasterizerState})
			if (s)
				vulkanPlatform->SetRenderState(deviceContext, s);
		// One bit per slot, so slot 3 sets the value 8 and slots must stay below 32. The masks
		// start from zero so that no bit is left over from the pass applied before.
		state.textureSlotsBound = state.rwTextureSlotsBound = state.constantBufferSlotsBound = 0;
		// Gathers the storage images and buffers this Apply binds, each with its range and whether
		// it is writable.
		storageUses.clear();

		// The writes point into the image and buffer lists, so those must never reallocate: room for every slot the pass binds.
		// The three lists are the pass's own, kept between applies so that a draw allocates nothing.
		std::vector<VkWriteDescriptorSet> &writes = descriptorWrites;
		std::vector<VkDescriptorImageInfo> &images = imageInfos;
		std::vector<VkDescriptorBufferInfo> &buffers = bufferInfos;
		writes.clear();
		images.clear();
		buffers.clear();
		writes.reserve(size_t(textureSlotList.count + rwTextureSlotList.count + samplerSlotList.count + structuredBufferSlotList.count +
							  rwStructuredBufferSlotList.count + constantBufferSlotList.count));
		// Vulkan describes a sampler with an image info as well, so samplers take room in this
		// list too.
		images.reserve(size_t(textureSlotList.count + rwTextureSlotList.count + samplerSlotList.count));
		buffers.reserve(size_t(structuredBufferSlotList.count + rwStructuredBufferSlotList.count + constantBufferSlotList.count));
		// The caller passes either an image or a buffer info and null for the other, as the
		// descriptor type demands. The pointer is stored, not the info, and is read by
		// vkUpdateDescriptorSets further down.
		auto write = [&](uint32_t binding, VkDescriptorType type, const VkDescriptorImageInfo *image, const VkDescriptorBufferInfo *buffer) {
			VkWriteDescriptorSet w{};
			w.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
			w.dstSet = set;
			w.dstBinding = binding;
			w.descriptorCount = 1;
			w.descriptorType = type;
			w.pImageInfo = image;
			w.pBufferInfo = buffer;
			writes.push_back(w);
		};
		crossplatform::Effect *effect = technique ? technique->effect : nullptr;

		for (int i = 0; i < textureSlotList.count; ++i)
		{
			int s = textureSlotList.slots[i];
			// A copy, because the fallback below changes the texture, index and mip, and the dummy
			// must not end up in the context's own assignments.
			crossplatform::TextureAssignment ta = state.textureAssignmentMap.at(s);
			if (!ta.texture || !ta.texture->IsValid())
			{
				// An assignment without a type takes the one the effect declares for the slot, so
				// that the dummy and its view have the shape the shader expects.
				if (ta.resourceType == 0 && effect)
					if (const crossplatform::ShaderResource *declared = effect->GetTextureDetailsForSlot(s))
						ta.resourceType = int(declared->shaderResourceType);
				// The dummy's first upload records into this context's commands.
				vulkanPlatform->GetImmediateContext().platform_context = deviceContext.platform_context;
				ta.texture = vulkanPlatform->GetDummyTexture(ta.resourceType);
				// The index and mip belonged to the assignment that could not be used, so they are
				// not applied to the dummy.
				ta.index = -1;
				ta.mip = -1;
			}
			auto *texture = static_cast<Texture *>(ta.texture);
			VkImageView view = VK_NULL_HANDLE;
			if (texture)
			{
				texture->FinishLoading(deviceContext);
				if (void *v = texture->AsVulkanImageView(ta.resourceType, ta.index, ta.mip))
					view = static_cast<VkImageView>(v);
				// The transition names the same index and mip as the view, and the layout matches
				// the one written into the descriptor.
				texture->SetLayout(commandBuffer, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, ta.index, ta.mip);
			}
			images.push_back({VK_NULL_HANDLE, view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL});
			write(uint32_t(GenerateTextureSlot(s)), VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, &images.back(), nullptr);
			state.textureSlotsBound |= 1u << s;
		}
		for (int i = 0; i < rwTextureSlotList.count; ++i)
		{
			int s = rwTextureSlotList.slots[i];
			const crossplatform::TextureAssignment &ta = state.rwTextureAssignmentMap.at(s);
			VkImageView view = VK_NULL_HANDLE;
			if (ta.texture && ta.texture->IsValid())
			{
				auto *texture = static_cast<Texture *>(ta.texture);
				view = static_cast<VkImageView>(texture->AsVulkanImageView(ta.resourceType, ta.index, ta.mip));
				// Vulkan requires the GENERAL layout for an image that shaders load from or store
				// to as a storage image.
				texture->SetLayout(commandBuffer, VK_IMAGE_LAYOUT_GENERAL, ta.index, ta.mip);
				storageUses.push_back({texture, 0, VK_WHOLE_SIZE, true});
			}
			images.push_back({VK_NULL_HANDLE, view, VK_IMAGE_LAYOUT_GENERAL});
			write(uint32_t(GenerateTextureWriteSlot(s)), VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, &images.back(), nullptr);
			state.rwTextureSlotsBound |= 1u << s;
		}
		auto bindStructured = [&](const crossplatform::SlotList &list, crossplatform::SlotMap<crossplatform::PlatformStructuredBuffer *> &map, int offset, bool rw) {
			for (int i = 0; i < list.count; ++i)
			{
				int s = list.slots[i];
				auto *sb = static_cast<PlatformStructuredBuffer *>(map.at(s));
				if (!sb)
				{
					VANTO_WARN_ONCE << "Pass " << name << " has no structured buffer at slot " << s << "." << std::endl;
					continue;
				}
				// Called before the buffer, offset and size are read, so that the descriptor
				// describes the state this call leaves behind.
				sb->ActualApply(deviceContext, this, s, rw);
				VkBuffer *bf = sb->GetCurrentBuffer();
				if (!bf || !*bf)
					continue;
				buffers.push_back({*bf, sb->GetOffset(), sb->GetSize()});
				storageUses.push_back({*bf, sb->GetOffset(), sb->GetSize(), rw});
				write(uint32_t(offset + s), VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, nullptr, &buffers.back());
			}
		};
		bindStructured(structuredBufferSlotList, state.applyStructuredBuffers, bindings::kReadOnlyOffset, false);
		bindStructured(rwStructuredBufferSlotList, state.applyRwStructuredBuffers, bindings::kReadWriteOffset, true);
		for (int i = 0; i < samplerSlotList.count; ++i)
		{
			int s = samplerSlotList.slots[i];
			crossplatform::SamplerState *sampler = nullptr;
			// An override set on the context wins. A slot without one falls back to the sampler
			// the effect declares.
			if (state.samplerStateOverrides.GetCount() > 0)
				sampler = state.samplerStateOverrides.at(s);
			if (!sampler && effect)
				sampler = effect->GetSamplerSlots().at(s);
			void *vkSampler = sampler ? sampler->AsVulkanSampler() : nullptr;
			VANTO_ASSERT(vkSampler != nullptr);
			if (!vkSampler)
				continue;
			// AsVulkanSampler gives a pointer to the handle, hence the dereference, whereas
			// AsVulkanImageView above gives the handle itself.
			images.push_back({*static_cast<VkSampler *>(vkSampler), VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED});
			write(uint32_t(GenerateSamplerSlot(s)), VK_DESCRIPTOR_TYPE_SAMPLER, &images.back(), nullptr);
		}
		for (int i = 0; i < constantBufferSlotList.count; ++i)
		{
			int s = constantBufferSlotList.slots[i];
			crossplatform::ConstantBufferBase *cb = state.applyBuffers.at(s).Get();
			auto *pcb = cb ? static_cast<PlatformConstantBuffer *>(cb->GetPlatformConstantBuffer()) : nullptr;
			if (pcb)
				pcb->ActualApply(deviceContext, this, s);
			if (pcb && pcb->GetCurrentBuffer())
			{
				buffers.push_back({pcb->GetCurrentBuffer(), pcb->GetOffset(), pcb->GetSize()});
				// Set for a real constant buffer only; a slot that reads the zero buffer keeps its
				// bit clear.
				state.constantBufferSlotsBound |= 1u << s;
			}
			else
			{
				// The pass reads zeros, as on Direct3D 12, rather than a descriptor
				// never written or left from a block since destroyed.
				VANTO_WARN_ONCE << "Pass " << name << " has no constant buffer at slot " << s << "." << std::endl;
				VkBuffer zeros = vulkanPlatform->GetZeroConstantBuffer();
				if (!zeros)
					continue;
				buffers.push_back({zeros, 0, RenderPlatform::kZeroConstantBufferSize});
			}
			write(uint32_t(GenerateConstantSlot(s)), VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, nullptr, &buffers.back());
		}
		// One call writes all descriptors. It must come before the set is bound below, since
		// updating a set after binding it would invalidate the command buffer.
		if (!writes.empty())
			vkUpdateDescriptorSets(vulkanPlatform->GetDevice(), uint32_t(writes.size()), writes.data(), 0, nullptr);

		// The key is filled in place, so that a draw whose pipeline exists allocates nothing.
		if (IsCompute())
			lookupKey = PipelineKey();
		else
			FillPipelineKey(deviceContext, target, lookupKey);
		// A compute pass looks up the default key and so has at most one pipeline. A failed
		// pipeline is stored as null like any other result, so its creation is not retried, nor
		// its warning repeated, at every draw until the pass is invalidated.
		auto entry = pipelines.find(lookupKey);
		if (entry == pipelines.end())
			entry = pipelines.emplace(lookupKey, CreatePipeline(lookupKey, target.renderPass)).first;
		VkPipelineBindPoint bindPoint = IsCompute() ? VK_PIPELINE_BIND_POINT_COMPUTE : VK_PIPELINE_BIND_POINT_GRAPHICS;
		pipelineBound = entry->second != VK_NULL_HANDLE;
		if (pipelineBound)
			vkCmdBindPipeline(commandBuffer, bindPoint, entry->second);
		vkCmdBindDescriptorSets(commandBuffer, bindPoint, pipelineLayout, 0, 1, &set, 0, nullptr);
	}

	// Works out byte offsets from the order of the elements, as if each slot were tightly packed.
	// For a 12-byte element in slot 0, one in slot 1 and an 8-byte one in slot 0, the offsets are
	// 0, 0 and 12. Clearing keeps the list's capacity, so refilling a reused key need not
	// allocate.
	void EffectPass::FillVertexInput(const crossplatform::Layout *layout, std::vector<VertexElement> &elements)
	{
		elements.clear();
		if (!layout)
			return;
		for (const crossplatform::LayoutDesc &d : layout->GetDesc())
		{
			// Each element follows the one before it in its slot.
			int offset = 0;
			// The search runs backwards to find the latest element of the same slot, even with
			// other slots in between. When there is none, the offset stays 0.
			for (auto e = elements.rbegin(); e != elements.rend(); ++e)
				if (e->slot == d.inputSlot)
				{
					offset = e->offset + crossplatform::GetBytesPerPixel(crossplatform::PixelFormat(e->format));
					break;
				}
			elements.push_back({int(d.format), d.inputSlot, offset, d.perInstance});
		}
	}

	std::vector<EffectPass::VertexElement> EffectPass::VertexInputOf(const crossplatform::Layout *layout)
	{
		std::vector<VertexElement> elements;
		FillVertexInput(layout, elements);
		return elements;
	}

	EffectPass::PipelineKey EffectPass::MakePipelineKey(const crossplatform::DeviceContext &deviceContext,
														const RenderPlatform::DrawTarget &target) const
	{
		PipelineKey key;
		FillPipelineKey(deviceContext, target, key);
		return key;
	}

	// The key is reused from draw to draw, so every field has to be written on each call. That is
	// why the topology is put back to its default when neither the context nor the pass names one.
	// A new field in the key must be filled here as well, or it would carry over from the previous
	// draw.
	void EffectPass::FillPipelineKey(const crossplatform::DeviceContext &deviceContext, const RenderPlatform::DrawTarget &target,
									 PipelineKey &key) const
	{
		key.colours.assign(target.colours.begin(), target.colours.end());
		key.depth = target.depth;
		key.samples = target.samples;
		// A topology set on the context after the pass was applied wins over
		// the pass's own, as a draw call's topology would.
		const crossplatform::ContextState &state = deviceContext.contextState;
		if (state.topology != crossplatform::Topology::UNDEFINED)
			key.topology = ToVulkanTopology(int(state.topology));
		else if (topology != 0)
			key.topology = ToVulkanTopology(topology);
		else
			key.topology = PipelineKey().topology;
		// The bound layout, else the vertex shader's own.
		const crossplatform::Layout *layout = state.currentLayout;
		// A layout without elements counts as no layout. With no vertex shader either, an empty or
		// null layout gives an empty vertex input.
		if (!layout || layout->GetDesc().empty())
			if (crossplatform::Shader *vs = shaders[crossplatform::SHADERTYPE_VERTEX])
				layout = &vs->layout;
		FillVertexInput(layout, key.vertexInput);
	}

	VkRenderPass EffectPass::GetVulkanRenderPass(crossplatform::DeviceContext &deviceContext)
	{
		return vulkanPlatform->GetActiveDrawTarget(deviceContext).renderPass;
	}

	// Makes the pipeline for one key, or returns null with a warning. The render pass is the one
	// in use when the key was first met; Vulkan lets the pipeline run in any compatible render
	// pass, so the key holds the colours, depth and sample count instead of the render pass.
	VkPipeline EffectPass::CreatePipeline(const PipelineKey &key, VkRenderPass renderPass) const
	{
		VkDevice device = vulkanPlatform->GetDevice();
		VkPipelineCache cache = vulkanPlatform->GetPipelineCache();
		VkPipeline pipeline = VK_NULL_HANDLE;
		if (IsCompute())
		{
			auto *cs = static_cast<Shader *>(shaders[crossplatform::SHADERTYPE_COMPUTE]);
			VkComputePipelineCreateInfo info{};
			info.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
			info.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
			info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
			info.stage.module = cs->mShaderModule;
			info.stage.pName = cs->entryPoint.empty() ? "main" : cs->entryPoint.c_str();
			info.layout = pipelineLayout;
			if (!cs->mShaderModule || vkCreateComputePipelines(device, cache, 1, &info, nullptr, &pipeline) != VK_SUCCESS)
			{
				pipeline = VK_NULL_HANDLE;
				VANTO_WARN << "Pass " << name << " has no usable compute shader; it dispatches nothing." << std::endl;
			}
			return pipeline;
		}

		auto *vs = static_cast<Shader *>(shaders[crossplatform::SHADERTYPE_VERTEX]);
		auto *ps = static_cast<Shader *>(PixelShader());
		// Both shaders are required, even when the target has depth alone.
		if (!vs || !ps || !vs->mShaderModule || !ps->mShaderModule)
		{
			VANTO_WARN << "Pass " << name << " lacks a loaded vertex or pixel shader; it draws nothing." << std::endl;
			return VK_NULL_HANDLE;
		}
		VkPipelineShaderStageCreateInfo stages[2] = {};
		for (int i = 0; i < 2; ++i)
		{
			Shader *s = i == 0 ? vs : ps;
			stages[i].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
			stages[i].stage = i == 0 ? VK_SHADER_STAGE_VERTEX_BIT : VK_SHADER_STAGE_FRAGMENT_BIT;
			stages[i].module = s->mShaderModule;
			stages[i].pName = s->entryPoint.empty() ? "main" : s->entryPoint.c_str();
		}
		// One binding per vertex-buffer slot the layout uses; its stride is the
		// size of that slot's elements.
		std::vector<VkVertexInputBindingDescription> bindings;
		std::vector<VkVertexInputAttributeDescription> attributes;
		for (size_t i = 0; i < key.vertexInput.size(); ++i)
		{
			const VertexElement &e = key.vertexInput[i];
			auto format = crossplatform::PixelFormat(e.format);
			// The shader location is the element's position in the layout, so the order of the
			// layout must match the locations of the vertex shader's inputs.
			attributes.push_back({uint32_t(i), uint32_t(e.slot), crossplatform::ToVulkanFormat(format), uint32_t(e.offset)});
			auto b = std::find_if(bindings.begin(), bindings.end(), [&](const VkVertexInputBindingDescription &d) { return d.binding == uint32_t(e.slot); });
			if (b == bindings.end())
				b = bindings.insert(bindings.end(), {uint32_t(e.slot), 0, VK_VERTEX_INPUT_RATE_VERTEX});
			// The stride is the furthest end of any element in the slot: 12 bytes at offset 0 and
			// 8 bytes at offset 12 give 20.
			b->stride = std::max(b->stride, uint32_t(e.offset + crossplatform::GetBytesPerPixel(format)));
			// Vulkan sets the input rate per binding, so a single per-instance element makes its
			// whole slot advance per instance.
			if (e.perInstance)
				b->inputRate = VK_VERTEX_INPUT_RATE_INSTANCE;
		}
		VkPipelineVertexInputStateCreateInfo vertexInput{};
		vertexInput.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
		vertexInput.vertexBindingDescriptionCount = uint32_t(bindings.size());
		vertexInput.pVertexBindingDescriptions = bindings.data();
		vertexInput.vertexAttributeDescriptionCount = uint32_t(attributes.size());
		vertexInput.pVertexAttributeDescriptions = attributes.data();
		VkPipelineInputAssemblyStateCreateInfo inputAssembly{};
		inputAssembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
		inputAssembly.topology = key.topology;
		// Only the counts are given. The rectangles are dynamic state and must be set on the
		// command buffer before a draw.
		VkPipelineViewportStateCreateInfo viewport{};
		viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
		viewport.viewportCount = 1;
		viewport.scissorCount = 1;
		// These values hold for a pass without a rasterizer state: filled and not culled. The line
		// width stays 1, which needs no device feature.
		VkPipelineRasterizationStateCreateInfo raster{};
		raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
		raster.polygonMode = VK_POLYGON_MODE_FILL;
		raster.cullMode = VK_CULL_MODE_NONE;
		raster.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
		raster.lineWidth = 1.0f;
		// The render states are baked into the pipeline but are not part of the key, so a pipeline
		// keeps the states the pass had when it was made.
		if (rasterizerState)
		{
			const crossplatform::RasterizerDesc &r = rasterizerState->desc.rasterizer;
			raster.polygonMode = ToVulkanPolygonMode(int(r.polygonMode));
			raster.cullMode = ToVulkanCullMode(int(r.cullFaceMode));
			raster.frontFace = int(r.frontFace) == 1 ? VK_FRONT_FACE_CLOCKWISE : VK_FRONT_FACE_COUNTER_CLOCKWISE;
		}
		VkPipelineMultisampleStateCreateInfo multisample{};
		multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
		// Vulkan's sample flags have the value of their count, so 4 is VK_SAMPLE_COUNT_4_BIT. The
		// count must match that of the render pass.
		multisample.rasterizationSamples = VkSampleCountFlagBits(key.samples);
		// Without a depth state the depth test and depth writes stay off through the zero
		// initialisation. The stencil test is never enabled here.
		VkPipelineDepthStencilStateCreateInfo depthStencil{};
		depthStencil.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
		depthStencil.depthCompareOp = VK_COMPARE_OP_LESS_OR_EQUAL;
		depthStencil.front = depthStencil.back = {VK_STENCIL_OP_KEEP, VK_STENCIL_OP_KEEP, VK_STENCIL_OP_KEEP, VK_COMPARE_OP_ALWAYS, 0, 0, 0};
		if (depthStencilState)
		{
			const crossplatform::DepthStencilDesc &d = depthStencilState->desc.depth;
			depthStencil.depthTestEnable = d.test;
			depthStencil.depthWriteEnable = d.write;
			depthStencil.depthCompareOp = ToVulkanCompareOp(int(d.comparison));
		}
		// Without a blend state colour is still written: a pass that names no
		// blend state means "no blending", not "write nothing".
		VkPipelineColorBlendAttachmentState attachment{};
		attachment.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
		if (blendState)
		{
			// Target 0's description serves for all colour attachments. Identical states also
			// avoid the need for Vulkan's independentBlend feature.
			const crossplatform::RTBlendDesc &b = blendState->desc.blend.RenderTarget[0];
			// Either operation turns blending on for both halves. With colour code 1 and alpha
			// code 0, alpha is blended too, by ADD with its own factors.
			attachment.blendEnable = int(b.blendOperation) != 0 || int(b.blendOperationAlpha) != 0;
			attachment.colorBlendOp = ToVulkanBlendOp(int(b.blendOperation));
			attachment.alphaBlendOp = ToVulkanBlendOp(int(b.blendOperationAlpha));
			attachment.srcColorBlendFactor = ToVulkanBlendFactor(int(b.SrcBlend));
			attachment.dstColorBlendFactor = ToVulkanBlendFactor(int(b.DestBlend));
			attachment.srcAlphaBlendFactor = ToVulkanBlendFactor(int(b.SrcBlendAlpha));
			attachment.dstAlphaBlendFactor = ToVulkanBlendFactor(int(b.DestBlendAlpha));
		}
		// Every colour attachment of the render pass gets the same state.
		std::vector<VkPipelineColorBlendAttachmentState> attachments(key.colours.size(), attachment);
		VkPipelineColorBlendStateCreateInfo blend{};
		blend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
		blend.logicOp = VK_LOGIC_OP_COPY;
		// Must equal the number of colour attachments in the render pass; for a target with depth
		// alone it is 0.
		blend.attachmentCount = uint32_t(attachments.size());
		blend.pAttachments = attachments.data();
		// With the constants at 1, a constant-colour blend factor acts as ONE and its inverse as
		// ZERO.
		for (float &c : blend.blendConstants)
			c = 1.0f;
		// Keeping both dynamic lets one pipeline serve targets of any size, so a resize makes no
		// new pipelines.
		VkDynamicState dynamicStates[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
		VkPipelineDynamicStateCreateInfo dynamic{};
		dynamic.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
		dynamic.dynamicStateCount = 2;
		dynamic.pDynamicStates = dynamicStates;

		VkGraphicsPipelineCreateInfo info{};
		info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
		info.stageCount = 2;
		info.pStages = stages;
		info.pVertexInputState = &vertexInput;
		info.pInputAssemblyState = &inputAssembly;
		info.pViewportState = &viewport;
		info.pRasterizationState = &raster;
		info.pMultisampleState = &multisample;
		info.pDepthStencilState = &depthStencil;
		info.pColorBlendState = &blend;
		info.pDynamicState = &dynamic;
		info.layout = pipelineLayout;
		info.renderPass = renderPass;
		if (vkCreateGraphicsPipelines(device, cache, 1, &info, nullptr, &pipeline) != VK_SUCCESS)
		{
			pipeline = VK_NULL_HANDLE;
			VANTO_WARN << "Pass " << name << " could not make its pipeline; it draws nothing." << std::endl;
		}
		return pipeline;
	}

	// May be called repeatedly, or before Initialize: null handles are skipped and all members end
	// up empty.
	void EffectPass::InvalidateDeviceObjects()
	{
		// The frames in flight may still run the pipelines and read the sets
		// (the effects are made again at the frame after a recompile is asked
		// for): they go when the frame ring comes round.
		if (vulkanPlatform && vulkanPlatform->GetDevice())
		{
			auto retire = [this](auto handle) {
				if (handle != VK_NULL_HANDLE)
					vulkanPlatform->Retire(handle);
			};
			for (auto &p : pipelines)
				retire(p.second);
			retire(pipelineLayout);
			retire(descriptorSetLayout);
			// Destroying a pool frees the sets allocated from it, so the lists of sets below are
			// just cleared.
			retire(descriptorPool);
		}
		pipelines.clear();
		pipelineLayout = VK_NULL_HANDLE;
		descriptorSetLayout = VK_NULL_HANDLE;
		descriptorPool = VK_NULL_HANDLE;
		for (int i = 0; i < RenderPlatform::kFramesInFlight; ++i)
		{
			descriptorSets[i].clear();
			// Reset together with its list. Apply resets the index by itself only when the frame
			// number changes, so a further Apply in this frame would otherwise start from an old
			// index.
			i_desc[i] = 0;
		}
		layoutBindings.clear();
		// Makes the next Apply run Initialize again, with the slot lists and shaders as they are
		// then.
		initialised = false;
	}
}

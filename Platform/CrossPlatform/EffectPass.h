#pragma once
// One pass of a technique: its shaders by stage, its render states, its
// topology and, for each kind of shader resource, the slots its shaders use.
#include "Base/NonCopyable.h"
#include "Platform/CrossPlatform/SlotMasks.h"

#include <cstdint>
#include <string>

namespace vanto::crossplatform
{
	class RenderPlatform;
	class RenderState;
	class Shader;
	class EffectTechnique;
	struct DeviceContext;

	// The used slots of one resource kind, ascending.
	struct SlotList
	{
		int count = 0;
		uint8_t slots[32] = {};
	};

	class EffectPass : public base::NonCopyable, public SlotMasks
	{
	public:
		static constexpr int kNumShaderTypes = 6;
		static constexpr int kNumPixelOutputFormats = 9;

		EffectPass(RenderPlatform *renderPlatform, EffectTechnique *technique);

		virtual ~EffectPass();
		virtual void Apply(DeviceContext &deviceContext, bool asCompute) = 0;

		// Slot tests; for textures and structured buffers a slot that carries the
		// read-write offset (bindings::kReadWriteSlotOffset) asks the read-write mask.
		bool usesTextureSlot(int slot) const;
		bool usesRwTextureSlot(int slot) const { return (rwTextureSlots & Bit(slot)) != 0; }
		bool usesStructuredBufferSlot(int slot) const;
		bool usesRwStructuredBufferSlot(int slot) const { return (rwStructuredBufferSlots & Bit(slot)) != 0; }
		bool usesConstantBufferSlot(int slot) const { return (constantBufferSlots & Bit(slot)) != 0; }
		bool usesSamplerSlot(int slot) const { return (samplerSlots & Bit(slot)) != 0; }

		bool usesTextures() const { return (textureSlots | rwTextureSlots) != 0; }
		bool usesRwTextures() const { return rwTextureSlots != 0; }
		bool usesStructuredBuffers() const { return structuredBufferSlots != 0; }
		bool usesRwStructuredBuffers() const { return rwStructuredBufferSlots != 0; }
		bool usesConstantBuffers() const { return constantBufferSlots != 0; }
		bool usesSamplers() const { return samplerSlots != 0; }

		// Each ORs the mask in and returns the result.
		uint32_t SetUsesConstantBufferSlots(uint32_t mask) { return constantBufferSlots |= mask; }
		uint32_t SetUsesSamplerSlots(uint32_t mask) { return samplerSlots |= mask; }
		uint32_t SetUsesTextureSlots(uint32_t mask) { return textureSlots |= mask; }
		uint32_t SetUsesRwTextureSlots(uint32_t mask) { return rwTextureSlots |= mask; }
		uint32_t SetUsesStructuredBufferSlots(uint32_t mask) { return structuredBufferSlots |= mask; }
		uint32_t SetUsesRwStructuredBufferSlots(uint32_t mask) { return rwStructuredBufferSlots |= mask; }

		uint32_t GetTextureSlotMask() const { return textureSlots; }
		uint32_t GetRwTextureSlotMask() const { return rwTextureSlots; }

		// Rebuilds the six slot lists from the masks.
		void MakeSlotLists();
		void SetTopology(int t) { topology = t; }
		void SetName(const char *n) { if (n) name = n; }
		bool HasShader(int type) const { return type >= 0 && type < kNumShaderTypes && shaders[type] != nullptr; }

		RenderState *blendState = nullptr;
		RenderState *depthStencilState = nullptr;
		RenderState *rasterizerState = nullptr;
		RenderState *renderTargetFormatState = nullptr;
		Shader *shaders[kNumShaderTypes] = {};
		Shader *pixelShaders[kNumPixelOutputFormats] = {};
		std::string name;
		std::string secondName;
		SlotList textureSlotList;
		SlotList rwTextureSlotList;
		SlotList structuredBufferSlotList;
		SlotList rwStructuredBufferSlotList;
		SlotList samplerSlotList;
		SlotList constantBufferSlotList;
		bool platformFlag = true;		  // for the back ends
		void *platformData = nullptr;	  // for the back ends
		RenderPlatform *renderPlatform = nullptr;
		EffectTechnique *technique = nullptr;
		int topology = 0;
	};
}

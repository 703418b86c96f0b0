#pragma once
// A compiled shader of one stage, owned by the render platform's registry.
#include "Base/NonCopyable.h"
#include "Platform/CrossPlatform/Layout.h"
#include "Platform/CrossPlatform/SlotMasks.h"

#include <cstdint>
#include <string>
#include <unordered_map>

namespace vanto::crossplatform
{
	class RenderPlatform;
	class SamplerState;

	// The stage codes of the compiled effect files.
	enum ShaderType : int
	{
		SHADERTYPE_VERTEX = 0,
		SHADERTYPE_HULL = 1,
		SHADERTYPE_DOMAIN = 2,
		SHADERTYPE_GEOMETRY = 3,
		SHADERTYPE_PIXEL = 4,
		SHADERTYPE_COMPUTE = 5,
		SHADERTYPE_COUNT = 6 // also: no shader
	};

	class Shader : public base::NonCopyable, public SlotMasks
	{
	public:
		virtual ~Shader() = default;
		// Frees the API shader.
		virtual void Release() {}
		// Reads the compiled shader from the platform's shader binary path and creates the API shader.
		virtual void load(RenderPlatform *renderPlatform, const char *filename, ShaderType type) = 0;

		// The slot setters return the new mask. Slots are plain (0..31) numbers.
		uint32_t setUsesTextureSlot(int slot);
		uint32_t setUsesStructuredBufferSlot(int slot);
		uint32_t setUsesRwStructuredBufferSlot(int slot);
		uint32_t setUsesConstantBufferSlot(int slot);
		uint32_t setUsesSamplerSlot(int slot);
		uint32_t setUsesRwTextureSlot(int slot);

		bool usesTextureSlot(int slot) const { return (textureSlots & Bit(slot)) != 0; }
		bool usesStructuredBufferSlot(int slot) const { return (structuredBufferSlots & Bit(slot)) != 0; }
		bool usesRwStructuredBufferSlot(int slot) const { return (rwStructuredBufferSlots & Bit(slot)) != 0; }
		bool usesConstantBufferSlot(int slot) const { return (constantBufferSlots & Bit(slot)) != 0; }
		bool usesRwTextureSlot(int slot) const { return (rwTextureSlots & Bit(slot)) != 0; }
		// Samplers are bound for every slot the pass lists, so every slot counts as used.
		bool usesSamplerSlot(int slot) const { (void)slot; return true; }

		std::string name;
		std::string filename;
		std::string entryPoint;
		ShaderType type = SHADERTYPE_VERTEX;
		Layout layout;
		std::unordered_map<int, SamplerState *> samplerStates;
		RenderPlatform *renderPlatform = nullptr;
	};
}

#include "Platform/CrossPlatform/Shader.h"

#include "Base/Reports.h"

namespace vanto::crossplatform
{
	uint32_t Shader::setUsesTextureSlot(int slot)
	{
		if (structuredBufferSlots & Bit(slot))
			VANTO_BREAK_ONCE("Can't use slot for Texture and Structured Buffer in the same shader.");
		textureSlots |= Bit(slot);
		return textureSlots;
	}

	uint32_t Shader::setUsesStructuredBufferSlot(int slot)
	{
		if (textureSlots & Bit(slot))
			VANTO_BREAK_ONCE("Can't use slot for Texture and Structured Buffer in the same shader.");
		structuredBufferSlots |= Bit(slot);
		return structuredBufferSlots;
	}

	uint32_t Shader::setUsesRwStructuredBufferSlot(int slot)
	{
		if (rwTextureSlots & Bit(slot))
			VANTO_BREAK_ONCE("Can't use slot for RW Texture and Structured Buffer in the same shader.");
		rwStructuredBufferSlots |= Bit(slot);
		return rwStructuredBufferSlots;
	}

	uint32_t Shader::setUsesConstantBufferSlot(int slot)
	{
		constantBufferSlots |= Bit(slot);
		return constantBufferSlots;
	}

	uint32_t Shader::setUsesSamplerSlot(int slot)
	{
		samplerSlots |= Bit(slot);
		return samplerSlots;
	}

	uint32_t Shader::setUsesRwTextureSlot(int slot)
	{
		rwTextureSlots |= Bit(slot);
		return rwTextureSlots;
	}
}

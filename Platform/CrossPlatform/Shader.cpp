/*
 * Records which binding slots a shader uses, as one bit per slot in masks kept per resource kind.
 * Three of the setters go through MarkSlot, which compares the slot with the mask of the competing
 * kind before setting the bit; the others set it directly. Marking the same slot twice changes
 * nothing.
 */
#include "Platform/CrossPlatform/Shader.h"

#include "Base/Reports.h"

namespace vanto::crossplatform
{
	namespace
	{
		// A slot holds a texture or a structured buffer, never both: a clash is reported and the slot is marked all the same.
		uint32_t MarkSlot(uint32_t &mask, uint32_t otherKindMask, int slot, const char *clash)
		{
			// The check precedes the marking but does not prevent it, so after a clash both masks
			// carry the slot.
			if (otherKindMask & Shader::Bit(slot))
				VANTO_BREAK_ONCE(clash);
			mask |= Shader::Bit(slot);
			return mask;
		}

		constexpr const char *kTextureClash = "Can't use slot for Texture and Structured Buffer in the same shader.";
	}

	uint32_t Shader::setUsesTextureSlot(int slot)
	{
		return MarkSlot(textureSlots, structuredBufferSlots, slot, kTextureClash);
	}

	uint32_t Shader::setUsesStructuredBufferSlot(int slot)
	{
		return MarkSlot(structuredBufferSlots, textureSlots, slot, kTextureClash);
	}

	uint32_t Shader::setUsesRwStructuredBufferSlot(int slot)
	{
		return MarkSlot(rwStructuredBufferSlots, rwTextureSlots, slot, "Can't use slot for RW Texture and Structured Buffer in the same shader.");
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

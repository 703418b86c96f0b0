#pragma once
// The slots a shader or a pass uses, one mask for each kind of shader
// resource: bit (slot & 31) set for every slot used, zero at construction.
#include <cstdint>

namespace vanto::crossplatform
{
	struct SlotMasks
	{
		uint32_t textureSlots = 0;
		uint32_t structuredBufferSlots = 0;
		uint32_t rwTextureSlots = 0;
		uint32_t rwStructuredBufferSlots = 0;
		uint32_t constantBufferSlots = 0;
		uint32_t samplerSlots = 0;

		static uint32_t Bit(int slot) { return 1u << (unsigned(slot) & 31u); }

		void ClearSlotMasks() { *this = SlotMasks(); }
		// Adds every slot the other uses, kind by kind.
		SlotMasks &operator|=(const SlotMasks &o)
		{
			textureSlots |= o.textureSlots;
			structuredBufferSlots |= o.structuredBufferSlots;
			rwTextureSlots |= o.rwTextureSlots;
			rwStructuredBufferSlots |= o.rwStructuredBufferSlots;
			constantBufferSlots |= o.constantBufferSlots;
			samplerSlots |= o.samplerSlots;
			return *this;
		}
	};
}

/*
 * Answers slot queries from one bit mask per resource kind and expands the masks into lists, a
 * snapshot that MakeSlotLists must rebuild after a mask changes.
 */
#include "Platform/CrossPlatform/EffectPass.h"

#include "Platform/CrossPlatform/BindingOffsets.h"

namespace vanto::crossplatform
{
	EffectPass::EffectPass(RenderPlatform *r, EffectTechnique *t) : renderPlatform(r), technique(t)
	{
	}

	EffectPass::~EffectPass()
	{
		// Shaders belong to the render platform and states to their effect.
		for (Shader *&s : shaders)
			s = nullptr;
		for (Shader *&s : pixelShaders)
			s = nullptr;
	}

	bool EffectPass::usesTextureSlot(int slot) const
	{
		if (bindings::IsReadWriteSlot(slot))
			return usesRwTextureSlot(bindings::SlotIndex(slot));
		return (textureSlots & Bit(slot)) != 0;
	}

	bool EffectPass::usesStructuredBufferSlot(int slot) const
	{
		if (bindings::IsReadWriteSlot(slot))
			return usesRwStructuredBufferSlot(bindings::SlotIndex(slot));
		return (structuredBufferSlots & Bit(slot)) != 0;
	}

	void EffectPass::MakeSlotLists()
	{
		// Lists and masks pair up by index, so both arrays need the same order.
		SlotList *lists[] = {&textureSlotList, &rwTextureSlotList, &structuredBufferSlotList,
							 &rwStructuredBufferSlotList, &samplerSlotList, &constantBufferSlotList};
		const uint32_t masks[] = {textureSlots, rwTextureSlots, structuredBufferSlots,
								  rwStructuredBufferSlots, samplerSlots, constantBufferSlots};
		for (int k = 0; k < 6; k++)
		{
			SlotList &list = *lists[k];
			// Starting from an empty list keeps a repeated call from appending to old entries and
			// running past the 32 slots.
			list = SlotList();
			// With the bits of slots 0 and 2 set, the list begins 0, 2 and its count is 2.
			for (int slot = 0; slot < 32; slot++)
				if (masks[k] & Bit(slot))
					list.slots[list.count++] = uint8_t(slot);
		}
	}
}

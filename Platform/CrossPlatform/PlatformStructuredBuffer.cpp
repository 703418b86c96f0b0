/*
 * Notes a structured buffer in the context state under the slot that an effect gives for a name;
 * no API binding happens here. Reads and read-write access go to separate tables. The entry refers
 * to this object, so the buffer must outlive its use there.
 */
#include "Platform/CrossPlatform/PlatformStructuredBuffer.h"

#include "Base/Reports.h"
#include "Platform/CrossPlatform/BindingOffsets.h"
#include "Platform/CrossPlatform/DeviceContext.h"
#include "Platform/CrossPlatform/Effect.h"
#include "Platform/CrossPlatform/RenderPlatform.h"

namespace vanto::crossplatform
{
	void PlatformStructuredBuffer::Apply(DeviceContext &deviceContext, Effect *effect, const char *name)
	{
		int slot = effect ? effect->GetSlot(name) : -1;
		if (slot < 0)
		{
			VANTO_WARN_ONCE << "SB " << (name ? name : "") << "not found in effect " << (effect ? effect->GetName() : "") << std::endl;
			return;
		}
		ContextState &state = RenderPlatform::GetContextState(deviceContext);
		state.applyStructuredBuffers[bindings::SlotIndex(slot)] = this;
	}

	void PlatformStructuredBuffer::ApplyAsUnorderedAccessView(DeviceContext &deviceContext, Effect *effect, const char *name)
	{
		// A null effect counts as a missing name; unlike in Apply, that is passed over silently.
		int slot = effect ? effect->GetSlot(name) : -1;
		if (slot < 0)
			return;
		ContextState &state = RenderPlatform::GetContextState(deviceContext);
		state.applyRwStructuredBuffers[bindings::SlotIndex(slot)] = this;
	}
}

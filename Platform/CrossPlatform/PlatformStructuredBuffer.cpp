#include "Platform/CrossPlatform/PlatformStructuredBuffer.h"

#include "Base/Reports.h"
#include "Platform/CrossPlatform/DeviceContext.h"
#include "Platform/CrossPlatform/Effect.h"
#include "Platform/CrossPlatform/RenderPlatform.h"

namespace vanto::crossplatform
{
	namespace
	{
		// Read-write slots may be numbered from 1000 in effect files.
		int TableIndex(int slot)
		{
			return slot >= 1000 ? slot - 1000 : slot;
		}
	}

	void PlatformStructuredBuffer::Apply(DeviceContext &deviceContext, Effect *effect, const char *name)
	{
		int slot = effect ? effect->GetSlot(name) : -1;
		if (slot < 0)
		{
			VANTO_WARN_ONCE << "SB " << (name ? name : "") << "not found in effect " << (effect ? effect->GetName() : "") << std::endl;
			return;
		}
		ContextState &state = RenderPlatform::GetContextState(deviceContext);
		state.applyStructuredBuffers[TableIndex(slot)] = this;
	}

	void PlatformStructuredBuffer::ApplyAsUnorderedAccessView(DeviceContext &deviceContext, Effect *effect, const char *name)
	{
		int slot = effect ? effect->GetSlot(name) : -1;
		if (slot < 0)
			return;
		ContextState &state = RenderPlatform::GetContextState(deviceContext);
		state.applyRwStructuredBuffers[TableIndex(slot)] = this;
	}
}

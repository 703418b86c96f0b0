/*
 * Copies the description it is given; null leaves desc as constructed.
 */
#include "Platform/Direct3D12/SamplerState.h"

namespace vanto::dx12
{
	SamplerState::SamplerState(const crossplatform::SamplerStateDesc *d)
	{
		if (d)
			desc = *d;
	}
}

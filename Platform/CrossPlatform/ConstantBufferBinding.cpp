/*
 * Records a block with its lifetime token; a null block leaves the token empty, so Get returns
 * null.
 */
#include "Platform/CrossPlatform/ConstantBufferBinding.h"

#include "Platform/CrossPlatform/ConstantBuffer.h"

namespace vanto::crossplatform
{
	ConstantBufferBinding::ConstantBufferBinding(ConstantBufferBase *b) : buffer(b)
	{
		if (b)
			alive = b->Lifetime();
	}
}

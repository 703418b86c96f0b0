/*
 * Holds the parts of constant buffers that do not depend on the record type: naming, lifetime
 * token, release and effect links.
 */
#include "Platform/CrossPlatform/ConstantBuffer.h"

#include "Base/DeleteAndNull.h"
#include "Platform/CrossPlatform/Effect.h"

#include <cstring>
#include <memory>

namespace vanto::crossplatform
{
	ConstantBufferBase::ConstantBufferBase(const char *name) : lifetime(std::make_shared<const char>('\0'))
	{
		// A name of seven characters or fewer leaves defaultName empty; "cbufferSky" gives "Sky".
		if (name && std::strlen(name) > 7)
			defaultName = name + 7;
	}

	ConstantBufferBase::~ConstantBufferBase()
	{
		base::DeleteAndNull(platformConstantBuffer);
	}

	bool EffectIsLinkedTo(const Effect *effect, ConstantBufferBase *buffer)
	{
		return effect && effect->IsLinkedToConstantBuffer(buffer);
	}

	void MarkLinked(Effect *effect, ConstantBufferBase *buffer)
	{
		if (effect)
			effect->SetConstantBufferLinked(buffer);
	}
}

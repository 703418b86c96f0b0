#pragma once
// A constant block as a context records it. A block stays recorded after the
// passes it was set for, so it may be destroyed while still recorded: the
// binding then reads as none instead of the address the block had.
#include <memory>

namespace vanto::crossplatform
{
	class ConstantBufferBase;

	class ConstantBufferBinding
	{
	public:
		ConstantBufferBinding() = default;
		// Converts so that a context records a block by assigning it.
		ConstantBufferBinding(ConstantBufferBase *buffer);

		// The block, or null once it is destroyed.
		ConstantBufferBase *Get() const { return alive.expired() ? nullptr : buffer; }

	private:
		ConstantBufferBase *buffer = nullptr;
		std::weak_ptr<const void> alive;
	};
}

#pragma once
#include <cstdint>

namespace vanto::clouds
{
	// Root of the objects that can say how many bytes they hold.
	class MemoryUsageInterface
	{
	public:
		virtual uint32_t GetMemoryUsage() const = 0;

	protected:
		~MemoryUsageInterface() = default;
	};
}

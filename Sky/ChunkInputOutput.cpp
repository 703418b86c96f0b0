/*
 * One byte vector and one position serve both reading and writing, so bytes just written come back
 * only after a Seek to where they start.
 */
#include "Sky/ChunkInputOutput.h"
#include "Base/Reports.h"

#include <algorithm>
#include <cstring>

namespace vanto::sky
{
	ChunkInputOutput::ChunkInputOutput(base::MemoryInterface *memoryInterface)
		: bytes(base::MemoryInterfaceAllocator<uint8_t>(memoryInterface))
	{
	}

	ChunkInputOutput::ChunkInputOutput(const void *data, uint32_t count, base::MemoryInterface *memoryInterface)
		: ChunkInputOutput(memoryInterface)
	{
		Write(data, count);
		position = 0;
	}

	void ChunkInputOutput::Write(const void *data, uint32_t count)
	{
		if (count == 0)
			return;
		const uint64_t newEnd = uint64_t(position) + count;
		if (newEnd > uint64_t(INT32_MAX))
		{
			VANTO_WARN << "ChunkInputOutput: a write past 2 GiB was dropped." << std::endl;
			return;
		}
		// After a Seek past the end the growth covers the gap too: 4 bytes written at position 10
		// of an empty buffer make its size 14.
		if (bytes.size() < newEnd)
			bytes.resize(size_t(newEnd));
		std::memcpy(bytes.data() + position, data, count);
		position = int32_t(newEnd);
	}

	uint32_t ChunkInputOutput::Read(void *data, uint32_t count)
	{
		const size_t p = size_t(position);
		// Without the comparison a position past the end would wrap the unsigned difference to a
		// huge count.
		const size_t available = p < bytes.size() ? bytes.size() - p : 0;
		const uint32_t n = uint32_t(std::min<size_t>(count, available));
		if (n > 0)
			std::memcpy(data, bytes.data() + p, n);
		position += int32_t(n);
		return n;
	}

	void ChunkInputOutput::Seek(int32_t p)
	{
		position = std::max(p, 0);
	}

	bool ChunkInputOutput::Good() const
	{
		return size_t(position) < bytes.size();
	}

	void ChunkInputOutput::Clear()
	{
		bytes.clear();
		position = 0;
	}
}

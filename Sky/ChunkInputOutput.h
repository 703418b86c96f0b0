#pragma once
// A memory-backed stream that serves as both sequence stream kinds, for
// snapshots: written by Environment::Save, rewound with Seek(0) and read back
// by Environment::Load.
#include "Base/MemoryInterfaceAllocator.h"
#include "Sky/InputOutput.h"

#include <cstdint>
#include <vector>

namespace vanto::sky
{
	class ChunkInputOutput : public virtual Input, public virtual Output
	{
	public:
		// A null interface means the default one.
		explicit ChunkInputOutput(base::MemoryInterface *memoryInterface = nullptr);
		// A stream over a copy of these bytes, positioned at the start.
		ChunkInputOutput(const void *bytes, uint32_t count, base::MemoryInterface *memoryInterface = nullptr);
		virtual ~ChunkInputOutput() = default;

		// Writing past the end grows the buffer; a write that would take it past
		// 2 GiB (the largest position) is reported and dropped.
		void Write(const void *bytes, uint32_t count) override;
		uint32_t Read(void *bytes, uint32_t count) override;
		int32_t Tell() const override { return position; }
		// Negative positions are taken as 0; a position past the end reads nothing.
		void Seek(int32_t position) override;
		// True while bytes remain to be read.
		bool Good() const override;

		uint32_t GetSize() const { return uint32_t(bytes.size()); }
		const uint8_t *GetData() const { return bytes.data(); }
		void Clear();

	private:
		std::vector<uint8_t, base::MemoryInterfaceAllocator<uint8_t>> bytes;
		int32_t position = 0;
	};
}

/*
 * Stores written bytes in a vector and hands them back from one shared position, so reading a
 * record back needs Seek(0) first.
 */
#pragma once
// A byte buffer that serves as both stream kinds, for record tests.
#include "Sky/InputOutput.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vanto::test
{
	class MemoryStream : public sky::Input, public sky::Output
	{
	public:
		MemoryStream() = default;
		explicit MemoryStream(std::vector<uint8_t> data) : bytes(std::move(data)) {}

		void Write(const void *data, uint32_t count) override
		{
			// Grows only past the end: 4 bytes at position 2 of a 5-byte buffer make 6.
			if (bytes.size() < position + count)
				bytes.resize(position + count);
			std::memcpy(bytes.data() + position, data, count);
			position += count;
		}
		uint32_t Read(void *data, uint32_t count) override
		{
			// Seek can leave the position past the end, where the plain difference would wrap
			// around.
			const uint32_t available = position < bytes.size() ? uint32_t(bytes.size() - position) : 0u;
			const uint32_t n = std::min(count, available);
			std::memcpy(data, bytes.data() + position, n);
			position += n;
			return n;
		}
		int32_t Tell() const override { return int32_t(position); }
		void Seek(int32_t p) override { position = size_t(std::max(p, 0)); }
		// False at the end already, before a read falls short.
		bool Good() const override { return position < bytes.size(); }

		std::vector<uint8_t> bytes;
		size_t position = 0;
	};
}

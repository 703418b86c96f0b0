#pragma once
// A DXBC container: the "DXBC" header with its checksum, then the chunks
// (RDEF, ISGN, OSGN, SHEX, STAT ...), each a four-letter tag and its bytes.
// WriteContainer makes one; ParseContainer reads one back and checks its
// sizes, offsets and checksum, so that a truncated or altered blob is
// refused with a reason instead of read past its end.
#include <cstdint>
#include <string>
#include <vector>

namespace vanto::dxbc
{
	using Bytes = std::vector<uint8_t>;

	constexpr uint32_t FourCC(const char (&tag)[5])
	{
		return uint32_t(uint8_t(tag[0])) | uint32_t(uint8_t(tag[1])) << 8 | uint32_t(uint8_t(tag[2])) << 16 | uint32_t(uint8_t(tag[3])) << 24;
	}

	struct Chunk
	{
		uint32_t tag = 0;
		Bytes data;
	};

	// The container's bytes, checksum included.
	Bytes WriteContainer(const std::vector<Chunk> &chunks);

	// The chunks of a container; false with a reason for a malformed one.
	bool ParseContainer(const uint8_t *data, size_t size, std::vector<Chunk> &chunks, std::string &error);

	// The first chunk with the tag, or null.
	const Chunk *FindChunk(const std::vector<Chunk> &chunks, uint32_t tag);

	// Little-endian words and zero-terminated names into chunk bytes, and
	// bounded reads back out of them.
	class ChunkWriter
	{
	public:
		void Word(uint32_t v);
		void Half(uint16_t v);
		// Reserves a word to patch later; returns its byte offset.
		size_t Placeholder();
		void Patch(size_t offset, uint32_t v);
		// Appends a zero-terminated string padded to a word; returns its offset.
		uint32_t String(const std::string &s);
		size_t Size() const { return bytes.size(); }
		Bytes Take() { return std::move(bytes); }

	private:
		Bytes bytes;
	};

	class ChunkReader
	{
	public:
		explicit ChunkReader(const Bytes &chunk) : bytes(chunk) {}
		// False once any read fell outside the chunk; reads then give 0.
		bool Ok() const { return ok; }
		uint32_t Word(size_t offset);
		uint16_t Half(size_t offset);
		std::string String(size_t offset);

	private:
		const Bytes &bytes;
		bool ok = true;
	};
}

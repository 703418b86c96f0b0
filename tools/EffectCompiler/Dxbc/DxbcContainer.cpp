/*
 * Builds and checks containers laid out as tag, 16-byte checksum, version, total size, chunk
 * count, a table of chunk offsets, then the chunks. WriteContainer reserves the fields it cannot
 * know yet and fills them in once the chunks are written; ParseContainer checks each size and
 * offset before it reads by them. ChunkWriter and ChunkReader work inside one chunk's bytes, the
 * reader remembering a failed read so that a caller can do many and ask Ok once.
 */
#include "tools/EffectCompiler/Dxbc/DxbcContainer.h"
#include "tools/EffectCompiler/Dxbc/DxbcChecksum.h"

#include <cstring>

namespace vanto::dxbc
{
	namespace
	{
		constexpr size_t kHeaderSize = 32; // magic, checksum, version, size, chunk count
		constexpr size_t kChecksumEnd = 20;

		uint32_t ReadWord(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

		void AppendWord(Bytes &out, uint32_t v)
		{
			for (int i = 0; i < 4; ++i)
				out.push_back(uint8_t(v >> (8 * i)));
		}

		std::string TagText(uint32_t tag)
		{
			std::string s;
			for (int i = 0; i < 4; ++i)
			{
				// Bytes that do not print become '?', since the tag may come from a malformed
				// container.
				char c = char(tag >> (8 * i));
				s += (c >= 32 && c < 127) ? c : '?';
			}
			return s;
		}
	}

	Bytes WriteContainer(const std::vector<Chunk> &chunks)
	{
		Bytes out;
		AppendWord(out, FourCC("DXBC"));
		out.resize(kChecksumEnd, 0);
		AppendWord(out, 1);
		size_t sizeAt = out.size();
		AppendWord(out, 0);
		AppendWord(out, uint32_t(chunks.size()));
		// Kept as an index, not a pointer, since out may move as it grows.
		size_t offsetsAt = out.size();
		out.resize(out.size() + 4 * chunks.size(), 0);
		for (size_t i = 0; i < chunks.size(); ++i)
		{
			// With two chunks of 5 and 8 bytes the table ends at 40: the first chunk starts there
			// and takes 8 + 8 bytes with its padding, the second starts at 56, and the total is
			// 72.
			uint32_t offset = uint32_t(out.size());
			std::memcpy(out.data() + offsetsAt + 4 * i, &offset, 4);
			size_t padded = (chunks[i].data.size() + 3) / 4 * 4;
			AppendWord(out, chunks[i].tag);
			AppendWord(out, uint32_t(padded));
			out.insert(out.end(), chunks[i].data.begin(), chunks[i].data.end());
			out.resize(out.size() + padded - chunks[i].data.size(), 0);
		}
		uint32_t total = uint32_t(out.size());
		std::memcpy(out.data() + sizeAt, &total, 4);
		// Comes last, as the checksum covers the size and the offsets patched above.
		Checksum sum = ComputeChecksum(out.data() + kChecksumEnd, out.size() - kChecksumEnd);
		std::memcpy(out.data() + 4, sum.data(), 16);
		return out;
	}

	bool ParseContainer(const uint8_t *data, size_t size, std::vector<Chunk> &chunks, std::string &error)
	{
		chunks.clear();
		if (!data || size < kHeaderSize)
		{
			error = "a DXBC container is at least 32 bytes; this one has " + std::to_string(data ? size : 0);
			return false;
		}
		if (ReadWord(data) != FourCC("DXBC"))
		{
			error = "not a DXBC container (no DXBC tag)";
			return false;
		}
		uint32_t total = ReadWord(data + 24);
		if (total != size)
		{
			error = "the container says it has " + std::to_string(total) + " bytes but " + std::to_string(size) + " were given";
			return false;
		}
		Checksum sum = ComputeChecksum(data + kChecksumEnd, size - kChecksumEnd);
		if (std::memcmp(sum.data(), data + 4, 16) != 0)
		{
			error = "the container's checksum does not match its contents";
			return false;
		}
		uint32_t count = ReadWord(data + 28);
		// Keeps the offset table inside the data, and 4 * count below from overflowing.
		if (count > (size - kHeaderSize) / 4)
		{
			error = "the container names " + std::to_string(count) + " chunks, more than fit in it";
			return false;
		}
		for (uint32_t i = 0; i < count; ++i)
		{
			uint32_t offset = ReadWord(data + kHeaderSize + 4 * i);
			// size is at least 32 here, so size - 8 cannot wrap; the 8 bytes are the chunk's own
			// tag and size.
			if (offset < kHeaderSize + 4 * count || offset > size - 8 || offset % 4)
			{
				error = "chunk " + std::to_string(i) + " starts outside the container";
				return false;
			}
			uint32_t chunkSize = ReadWord(data + offset + 4);
			// Written as a subtraction because offset + 8 + chunkSize could wrap for a huge
			// chunkSize.
			if (chunkSize > size - offset - 8)
			{
				error = "chunk " + TagText(ReadWord(data + offset)) + " runs past the end of the container";
				return false;
			}
			Chunk c;
			c.tag = ReadWord(data + offset);
			c.data.assign(data + offset + 8, data + offset + 8 + chunkSize);
			chunks.push_back(std::move(c));
		}
		return true;
	}

	// The pointer leads into chunks and holds only until that vector changes.
	const Chunk *FindChunk(const std::vector<Chunk> &chunks, uint32_t tag)
	{
		for (const Chunk &c : chunks)
			if (c.tag == tag)
				return &c;
		return nullptr;
	}

	void ChunkWriter::Word(uint32_t v) { AppendWord(bytes, v); }

	void ChunkWriter::Half(uint16_t v)
	{
		bytes.push_back(uint8_t(v));
		bytes.push_back(uint8_t(v >> 8));
	}

	size_t ChunkWriter::Placeholder()
	{
		size_t at = bytes.size();
		Word(0);
		return at;
	}

	// The four bytes at offset must already exist, as those that Placeholder reserves do.
	void ChunkWriter::Patch(size_t offset, uint32_t v) { std::memcpy(bytes.data() + offset, &v, 4); }

	uint32_t ChunkWriter::String(const std::string &s)
	{
		uint32_t at = uint32_t(bytes.size());
		bytes.insert(bytes.end(), s.begin(), s.end());
		bytes.push_back(0);
		// From an aligned start, "abcd" takes 5 bytes with its zero and is padded to 8, while
		// "abc" needs no padding.
		while (bytes.size() % 4)
			bytes.push_back(0);
		return at;
	}

	uint32_t ChunkReader::Word(size_t offset)
	{
		// The first test keeps the subtraction from wrapping when offset is past the end.
		if (offset > bytes.size() || bytes.size() - offset < 4)
		{
			ok = false;
			return 0;
		}
		return ReadWord(bytes.data() + offset);
	}

	uint16_t ChunkReader::Half(size_t offset)
	{
		if (offset > bytes.size() || bytes.size() - offset < 2)
		{
			ok = false;
			return 0;
		}
		return uint16_t(bytes[offset] | bytes[offset + 1] << 8);
	}

	std::string ChunkReader::String(size_t offset)
	{
		std::string s;
		for (size_t i = offset; i < bytes.size(); ++i)
		{
			if (!bytes[i])
				return s;
			s += char(bytes[i]);
		}
		// The chunk ended before a terminator. Ok tells this from a string that is really empty,
		// which also gives "".
		ok = false;
		return "";
	}
}

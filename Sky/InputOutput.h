#pragma once
// The byte streams that sequences and their records are written to and read
// from. Records are always written field by field in little-endian order
// (never by copying structs), so files are the same on every machine.
#include <cstdint>

namespace vanto::sky
{
	class Output
	{
	public:
		// Appends at the current position.
		virtual void Write(const void *bytes, uint32_t count) = 0;
		virtual int32_t Tell() const = 0;
		// Writers move back to patch a chunk size and then forward to the end.
		virtual void Seek(int32_t position) = 0;

	protected:
		~Output() = default;
	};

	class Input
	{
	public:
		// Copies up to count bytes and advances; returns the number copied, which
		// is smaller than count only when the stream ran out.
		virtual uint32_t Read(void *bytes, uint32_t count) = 0;
		// The current position, or -1 when the stream cannot tell it.
		virtual int32_t Tell() const = 0;
		virtual void Seek(int32_t position) = 0;
		// False when the stream cannot be read.
		virtual bool Good() const = 0;

	protected:
		~Input() = default;
	};

	// Little-endian field writers.
	void WriteU8(Output &out, uint8_t value);
	void WriteBool(Output &out, bool value);
	void WriteU32(Output &out, uint32_t value);
	void WriteI32(Output &out, int32_t value);
	void WriteF32(Output &out, float value);

	// Little-endian field readers: true when the whole field was read; on a
	// short read the value is left unchanged. Any non-zero byte reads as true.
	bool ReadU8(Input &in, uint8_t &value);
	bool ReadBool(Input &in, bool &value);
	bool ReadU32(Input &in, uint32_t &value);
	bool ReadI32(Input &in, int32_t &value);
	bool ReadF32(Input &in, float &value);
}

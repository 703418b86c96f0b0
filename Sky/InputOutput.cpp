/*
 * Turns single values into little-endian bytes on an Output and back again from an Input. Values
 * wider than a byte pass through WriteU32 and ReadU32, signed integers and floats as their bit
 * patterns, so byte order is settled in those two alone. The readers fill a local and assign it
 * only after a full read.
 */
#include "Sky/InputOutput.h"

#include <bit>

namespace vanto::sky
{
	void WriteU8(Output &out, uint8_t value)
	{
		out.Write(&value, 1);
	}

	void WriteBool(Output &out, bool value)
	{
		WriteU8(out, value ? 1 : 0);
	}

	void WriteU32(Output &out, uint32_t value)
	{
		// Shifts fix the order whatever the host's own: 0x01020304 goes out as 04 03 02 01.
		const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
		out.Write(bytes, 4);
	}

	void WriteI32(Output &out, int32_t value)
	{
		WriteU32(out, uint32_t(value));
	}

	void WriteF32(Output &out, float value)
	{
		WriteU32(out, std::bit_cast<uint32_t>(value));
	}

	bool ReadU8(Input &in, uint8_t &value)
	{
		uint8_t byte = 0;
		if (in.Read(&byte, 1) != 1)
			return false;
		value = byte;
		return true;
	}

	bool ReadBool(Input &in, bool &value)
	{
		uint8_t byte = 0;
		if (!ReadU8(in, byte))
			return false;
		value = byte != 0;
		return true;
	}

	bool ReadU32(Input &in, uint32_t &value)
	{
		uint8_t bytes[4] = {};
		if (in.Read(bytes, 4) != 4)
			return false;
		value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
		return true;
	}

	bool ReadI32(Input &in, int32_t &value)
	{
		uint32_t bits = 0;
		if (!ReadU32(in, bits))
			return false;
		value = int32_t(bits);
		return true;
	}

	bool ReadF32(Input &in, float &value)
	{
		uint32_t bits = 0;
		if (!ReadU32(in, bits))
			return false;
		value = std::bit_cast<float>(bits);
		return true;
	}
}

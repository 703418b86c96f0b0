/*
 * Runs MD5's block function over 64-byte blocks and ends the data in one of two ways: the
 * container's in ComputeChecksum, the standard one in Md5. Both feed the full blocks to Md5State
 * first, then build the tail in a zeroed buffer, since the bytes that hold no data, marker or
 * count must be zero. The state carries over from block to block, so they must go in order.
 */
#include "tools/EffectCompiler/Dxbc/DxbcChecksum.h"

#include <cstring>

namespace vanto::dxbc
{
	namespace
	{
		constexpr uint32_t kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 5, 9,  14, 20, 5, 9,
										 14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
										 4, 11, 16, 23, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

		constexpr uint32_t kSine[64] = {
			0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1,
			0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453,
			0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942,
			0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05,
			0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d,
			0x85845dd1, 0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

		// n must be from 1 to 31, as a shift by 32 is undefined; kShift holds 4 to 23.
		uint32_t RotateLeft(uint32_t x, uint32_t n) { return (x << n) | (x >> (32 - n)); }

		struct Md5State
		{
			uint32_t a = 0x67452301, b = 0xefcdab89, c = 0x98badcfe, d = 0x10325476;

			void Block(const uint8_t *block)
			{
				uint32_t m[16];
				// Built byte by byte, so the words are little-endian on any host and block needs
				// no alignment.
				for (int i = 0; i < 16; ++i)
					m[i] = uint32_t(block[i * 4]) | uint32_t(block[i * 4 + 1]) << 8 | uint32_t(block[i * 4 + 2]) << 16 |
						   uint32_t(block[i * 4 + 3]) << 24;
				uint32_t A = a, B = b, C = c, D = d;
				for (uint32_t i = 0; i < 64; ++i)
				{
					uint32_t f, g;
					// g picks the message word: step 16 takes (5 * 16 + 1) % 16 = 1, step 32 takes
					// 5 and step 48 takes 0.
					if (i < 16)
						f = (B & C) | (~B & D), g = i;
					else if (i < 32)
						f = (D & B) | (~D & C), g = (5 * i + 1) % 16;
					else if (i < 48)
						f = B ^ C ^ D, g = (3 * i + 5) % 16;
					else
						f = C ^ (B | ~D), g = (7 * i) % 16;
					// The order matters: C takes B before B is replaced, and the sum still needs
					// the old A.
					uint32_t next = D;
					D = C;
					C = B;
					B = B + RotateLeft(A + f + kSine[i] + m[g], kShift[i]);
					A = next;
				}
				a += A, b += B, c += C, d += D;
			}
		};

		void PutWord(uint8_t *at, uint32_t v)
		{
			for (int i = 0; i < 4; ++i)
				at[i] = uint8_t(v >> (8 * i));
		}
	}

	Checksum ComputeChecksum(const uint8_t *data, size_t size)
	{
		Md5State state;
		size_t full = size / 64 * 64;
		for (size_t at = 0; at < full; at += 64)
			state.Block(data + at);
		size_t left = size - full;
		uint32_t bits = uint32_t(size * 8);
		uint8_t block[64] = {};
		// Besides the bytes left, the block needs 4 for the count, 1 for the marker and 4 for the
		// last word, so 55 is the most that fits. For 100 bytes, 36 are left: the count is 800,
		// the marker falls at byte 40 and the last word is 201.
		if (left < 56)
		{
			// One last block: the bit count, the bytes left, the end marker,
			// and the container's second count in the last word.
			PutWord(block, bits);
			std::memcpy(block + 4, data + full, left);
			block[4 + left] = 0x80;
			PutWord(block + 60, (bits >> 2) | 1);
			state.Block(block);
		}
		else
		{
			// Too much for one block: the data and the marker go in this one, the two counts in a
			// block of their own.
			std::memcpy(block, data + full, left);
			block[left] = 0x80;
			state.Block(block);
			uint8_t last[64] = {};
			PutWord(last, bits);
			PutWord(last + 60, (bits >> 2) | 1);
			state.Block(last);
		}
		return {state.a, state.b, state.c, state.d};
	}

	std::array<uint8_t, 16> Md5(const uint8_t *data, size_t size)
	{
		Md5State state;
		size_t full = size / 64 * 64;
		for (size_t at = 0; at < full; at += 64)
			state.Block(data + at);
		uint8_t tail[128] = {};
		size_t left = size - full;
		std::memcpy(tail, data + full, left);
		tail[left] = 0x80;
		// The marker and the 8-byte count need 9 bytes, so 56 or more left spill into a second
		// block. For 60 bytes the count, 480, starts at tail[120].
		size_t tailSize = left < 56 ? 64 : 128;
		uint64_t bits = uint64_t(size) * 8;
		for (int i = 0; i < 8; ++i)
			tail[tailSize - 8 + i] = uint8_t(bits >> (8 * i));
		state.Block(tail);
		if (tailSize == 128)
			state.Block(tail + 64);
		std::array<uint8_t, 16> out;
		PutWord(out.data(), state.a);
		PutWord(out.data() + 4, state.b);
		PutWord(out.data() + 8, state.c);
		PutWord(out.data() + 12, state.d);
		return out;
	}
}

/*
 * Pins down the vector and matrix types that fill constant buffers: their byte layout, their
 * construction from pointers and their arithmetic. Layout is checked at compile time through a
 * sample record and again at run time on raw bytes. Most comparisons are exact, because the chosen
 * numbers are representable in a float.
 */
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstddef>
#include <cstring>

using namespace vanto::crossplatform;

namespace
{
	// A constant-buffer record as later subsystems build them.
	struct Block
	{
		vec3 direction;
		float intensity;
		vec2 uv;
		int3 cell;
		uint4 mask;
		mat4 transform;
	};
	// The fields follow each other without padding: 12 + 4 = 16, + 8 = 24, + 12 = 36, + 16 = 52, +
	// 64 = 116. A type with stricter alignment or an extra member would move these offsets and
	// stop the build.
	static_assert(offsetof(Block, intensity) == 12);
	static_assert(offsetof(Block, uv) == 16);
	static_assert(offsetof(Block, cell) == 24);
	static_assert(offsetof(Block, mask) == 36);
	static_assert(offsetof(Block, transform) == 52);
	static_assert(sizeof(Block) == 116);

	// Element k holds k + 1, so a value tells which element it came from.
	mat4 Numbered()
	{
		mat4 m;
		for (int k = 0; k < 16; k++)
			m.m[k] = float(k + 1);
		return m;
	}
}

TEST(ShaderValueTypes, DefaultsAreZeroAndPointerFormsCopyInOrder)
{
	EXPECT_EQ(vec4(), vec4(0, 0, 0, 0));
	EXPECT_EQ(vec3(0), vec3(0, 0, 0)); // a literal zero is a component, never a null pointer
	EXPECT_EQ(mat4(), mat4());
	for (float e : mat4().m)
		EXPECT_EQ(e, 0.0f);

	const float f[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
	EXPECT_EQ(vec2(f), vec2(1, 2));
	EXPECT_EQ(vec3(f), vec3(1, 2, 3));
	EXPECT_EQ(vec4(f), vec4(1, 2, 3, 4));
	vec2 a;
	vec3 b;
	vec4 c;
	mat4 m;
	// Each target starts one float further on, so a copy from the wrong position shows up: f + 1
	// begins with 2.
	a = f + 1;
	b = f + 2;
	c = f + 3;
	m = f;
	EXPECT_EQ(a, vec2(2, 3));
	EXPECT_EQ(b, vec3(3, 4, 5));
	EXPECT_EQ(c, vec4(4, 5, 6, 7));
	EXPECT_EQ(std::memcmp(static_cast<const float *>(m), f, sizeof(f)), 0);
	const float *p = c;
	EXPECT_EQ(p[3], 7.0f);
}

TEST(ShaderValueTypes, IntegerTypesAndReinterpretation)
{
	// The smallest int is written as a subtraction because 2147483648 does not fit in an int.
	int3 i(-1, 2, -2147483647 - 1);
	uint3 u = i;
	// Conversion keeps the bit pattern: -1 becomes 0xFFFFFFFF and the smallest int becomes
	// 0x80000000.
	EXPECT_EQ(u, uint3(0xFFFFFFFFu, 2u, 0x80000000u));
	uint3 v;
	v = u;
	EXPECT_EQ(v, u);
	EXPECT_EQ(int4(1, 2, 3, 4).w, 4);
	EXPECT_EQ(int2(5, 6).y, 6);
	EXPECT_EQ(uint2(7, 8).x, 7u);
}

TEST(ShaderValueTypes, ArithmeticIsComponentWise)
{
	vec3 a(1, 2, 3);
	a += vec3(1, 1, 1);
	EXPECT_EQ(a, vec3(2, 3, 4));
	a -= vec3(2, 2, 2);
	EXPECT_EQ(a, vec3(0, 1, 2));
	a *= 2.0f;
	EXPECT_EQ(a, vec3(0, 2, 4));
	a /= 4.0f;
	EXPECT_EQ(a, vec3(0, 0.5f, 1));
	EXPECT_EQ(vec3(4, 6, 8) - vec3(1, 2, 3), vec3(3, 4, 5));
	EXPECT_EQ(vec3(1, 2, 3) * 2.0f, vec3(2, 4, 6));
	EXPECT_EQ(2.0f * vec3(1, 2, 3), vec3(2, 4, 6));
	EXPECT_EQ(vec3(2, 4, 6) / 2.0f, vec3(1, 2, 3));
	EXPECT_EQ(vec3(1, 2, 3) * vec3(4, -5, 0.5f), vec3(4, -10, 1.5f));
	// 1 * 4 + 2 * -5 + 3 * 0.5 = 4 - 10 + 1.5 = -4.5.
	EXPECT_EQ(dot(vec3(1, 2, 3), vec3(4, -5, 0.5f)), -4.5f);

	vec4 b(1, 2, 3, 4);
	b += vec4(1, 1, 1, 1);
	b *= 2.0f;
	EXPECT_EQ(b, vec4(4, 6, 8, 10));
	b /= 2.0f;
	EXPECT_EQ(b + vec4(1, 1, 1, 1), vec4(3, 4, 5, 6));
	EXPECT_EQ(b * 3.0f, vec4(6, 9, 12, 15));
	EXPECT_EQ(0.5f * b, vec4(1, 1.5f, 2, 2.5f));
	EXPECT_EQ(2.0f * vec2(1, -1), vec2(2, -2));

	// The square root of 4 + 9 + 36 = 49.
	EXPECT_FLOAT_EQ(length(vec3(2, 3, 6)), 7.0f);
	EXPECT_EQ(length(vec3()), 0.0f);
	// No divisor is checked: IEEE results.
	vec3 inf = vec3(1, -1, 0) / 0.0f;
	EXPECT_TRUE(std::isinf(inf.x) && inf.x > 0);
	EXPECT_TRUE(std::isinf(inf.y) && inf.y < 0);
	EXPECT_TRUE(std::isnan(inf.z));
}

TEST(ShaderValueTypes, MatrixRowsDotTheVectorAndTransposeSwapsAcrossTheDiagonal)
{
	mat4 identity;
	// Index 5 * i is 0, 5, 10 and 15, the diagonal of a 4 by 4 matrix.
	for (int i = 0; i < 4; i++)
		identity.m[5 * i] = 1.0f;
	EXPECT_EQ(identity * vec4(1, 2, 3, 4), vec4(1, 2, 3, 4));

	mat4 m = Numbered();
	// Row 0 is 1,2,3,4: dotted with (1,0,0,1) gives 5.
	EXPECT_EQ(m * vec4(1, 0, 0, 1), vec4(5, 13, 21, 29));

	mat4 t = m;
	transpose(t);
	// Element 1 takes the old element 4, which held 5; element 14 takes the old element 11, which
	// held 12. The diagonal stays, and a second transpose restores the matrix.
	EXPECT_EQ(t.m[1], 5.0f);
	EXPECT_EQ(t.m[4], 2.0f);
	EXPECT_EQ(t.m[14], 12.0f);
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(t.m[5 * i], m.m[5 * i]);
	transpose(t);
	EXPECT_EQ(t, m);

	m *= 2.0f;
	EXPECT_EQ(m.m[15], 32.0f);
}

TEST(ShaderValueTypes, AVec3FieldTakesTwelveBytesInARecord)
{
	Block block;
	// Fills the record with a known pattern, so any byte that the assignments skip keeps 0xAB and
	// spoils the comparison.
	std::memset(static_cast<void *>(&block), 0xAB, sizeof(block));
	block.direction = vec3(1, 2, 3);
	block.intensity = 9.0f;
	float raw[4];
	std::memcpy(raw, &block, sizeof(raw));
	EXPECT_EQ(raw[2], 3.0f);
	// The fourth float is intensity. If a vec3 took 16 bytes, this position would still hold the
	// fill pattern.
	EXPECT_EQ(raw[3], 9.0f);
}

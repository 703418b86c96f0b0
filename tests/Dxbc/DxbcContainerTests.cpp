// The container: its checksum against MD5's published vectors and against
// containers vkd3d-shader writes, and refusal of malformed blobs.
#include "tools/EffectCompiler/Dxbc/DxbcChecksum.h"
#include "tools/EffectCompiler/Dxbc/DxbcContainer.h"
#include "tools/EffectCompiler/Dxbc/RootSignature.h"

#include <gtest/gtest.h>
#include <vkd3d_shader.h>

#include <cstring>
#include <functional>
#include <set>

using namespace vanto::dxbc;

namespace
{
	// Writes the high four bits of each byte first and keeps leading zeros, so 0x0f gives "0f" and
	// 16 bytes always give 32 digits, in lower case like the digests compared with.
	std::string Hex(const std::array<uint8_t, 16> &d)
	{
		static const char *digits = "0123456789abcdef";
		std::string s;
		for (uint8_t b : d)
			s += digits[b >> 4], s += digits[b & 15];
		return s;
	}

	// A root signature with n constant tables: vkd3d-shader writes it as a
	// container with its own checksum.
	Bytes Vkd3dRootSignature(unsigned tables)
	{
		// Both vectors get their full size at once because each parameter keeps a pointer into
		// ranges. Growing ranges later could move its elements and leave those pointers dangling.
		std::vector<vkd3d_shader_descriptor_range> ranges(tables);
		std::vector<vkd3d_shader_root_parameter> params(tables);
		for (unsigned i = 0; i < tables; ++i)
		{
			// Table i holds a single range of one constant buffer at register i, so no two tables
			// claim the same register.
			ranges[i] = {VKD3D_SHADER_DESCRIPTOR_TYPE_CBV, 1, i, 0, 0};
			params[i].parameter_type = VKD3D_SHADER_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
			params[i].u.descriptor_table = {1, &ranges[i]};
		}
		vkd3d_shader_versioned_root_signature_desc desc = {};
		desc.version = VKD3D_SHADER_ROOT_SIGNATURE_VERSION_1_0;
		desc.u.v_1_0.parameter_count = tables;
		desc.u.v_1_0.parameters = params.data();
		vkd3d_shader_code code = {};
		EXPECT_GE(vkd3d_shader_serialize_root_signature(&desc, &code, nullptr), 0);
		const uint8_t *p = static_cast<const uint8_t *>(code.code);
		// The bytes are copied out first because vkd3d-shader owns the serialized code and the
		// next call frees it.
		Bytes out(p, p + code.size);
		vkd3d_shader_free_shader_code(&code);
		return out;
	}
}

TEST(DxbcChecksum, Md5RoundsMatchThePublishedVectors)
{
	struct Case
	{
		const char *text, *digest;
	} cases[] = {
		{"", "d41d8cd98f00b204e9800998ecf8427e"},
		{"abc", "900150983cd24fb0d6963f7d28e17f72"},
		{"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
		{"12345678901234567890123456789012345678901234567890123456789012345678901234567890", "57edf4a22be3c955ac49da2e2107b67a"},
	};
	// The 80-digit text is longer than one 64-byte block, so it also checks that the state carries
	// over from one block to the next.
	for (const Case &c : cases)
		EXPECT_EQ(Hex(Md5(reinterpret_cast<const uint8_t *>(c.text), std::strlen(c.text))), c.digest) << '"' << c.text << '"';
}

// vkd3d-shader's containers of every length modulo 64 that a few tables
// reach: both ways the last block is padded. Our checksum must agree, and
// our writer must give the same bytes for the same chunks.
TEST(DxbcChecksum, AgreesWithContainersVkd3dWrites)
{
	std::set<size_t> tails;
	for (unsigned tables = 0; tables < 12; ++tables)
	{
		Bytes blob = Vkd3dRootSignature(tables);
		std::vector<Chunk> chunks;
		std::string error;
		ASSERT_TRUE(ParseContainer(blob.data(), blob.size(), chunks, error)) << tables << " tables: " << error;
		// Equal bytes mean that parsing loses nothing the writer needs: chunk order, tags, data
		// and the checksum all come out as vkd3d-shader wrote them.
		EXPECT_EQ(WriteContainer(chunks), blob) << tables << " tables";
		// The tag and the checksum, 4 + 16 bytes, are not covered by the checksum. Of the rest, a
		// tail of 56 bytes or more in the last 64-byte block leaves too little room for the
		// padding and takes another block. The set stores only 0 or 1 for this, so a size of 2
		// means both cases occurred.
		tails.insert((blob.size() - 20) % 64 >= 56);
	}
	EXPECT_EQ(tails.size(), 2u) << "the cases should cover both paddings of the last block";
}

TEST(DxbcContainer, RefusesMalformedBlobs)
{
	Bytes good = WriteContainer({{FourCC("SHEX"), Bytes(40, 7)}, {FourCC("STAT"), Bytes(8, 1)}});
	struct Case
	{
		// The reason is a part of the message that must appear, which pins the check that refuses
		// the blob. A truncated blob, for example, must be reported for its size, not for its
		// checksum.
		const char *what;
		std::function<void(Bytes &)> spoil;
		const char *reason;
	} cases[] = {
		{"truncated", [](Bytes &b) { b.resize(b.size() - 4); }, "were given"},
		{"shorter than a header", [](Bytes &b) { b.resize(12); }, "at least 32 bytes"},
		{"another tag", [](Bytes &b) { b[0] = 'X'; }, "no DXBC tag"},
		{"a changed byte", [](Bytes &b) { b[b.size() - 1] ^= 1; }, "checksum"},
	};
	for (const Case &c : cases)
	{
		// Each case spoils a fresh copy, so the damage does not add up and the unspoiled blob can
		// still be parsed after the loop.
		Bytes blob = good;
		c.spoil(blob);
		std::vector<Chunk> chunks;
		std::string error;
		EXPECT_FALSE(ParseContainer(blob.data(), blob.size(), chunks, error)) << c.what;
		EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
	}
	std::vector<Chunk> chunks;
	std::string error;
	ASSERT_TRUE(ParseContainer(good.data(), good.size(), chunks, error)) << error;
	ASSERT_EQ(chunks.size(), 2u);
	EXPECT_EQ(chunks[0].data, Bytes(40, 7));
}

// Chunk sizes and offsets that point past the end are refused even when the
// checksum was made to fit them.
TEST(DxbcContainer, RefusesChunksOutsideTheContainer)
{
	// With one chunk the header takes bytes 0 to 31, the chunk's offset 32 to 35, its tag 36 to
	// 39, its size 40 to 43 and its data 44 to 51. The numbers are little-endian, so changing the
	// first byte is enough: size 8 becomes 255 and offset 36 becomes 240, both beyond the 52
	// bytes.
	Bytes blob = WriteContainer({{FourCC("SHEX"), Bytes(8, 0)}});
	// Recomputes the checksum over everything from byte 20 and stores it at bytes 4 to 19. Without
	// this the blobs would be refused for their checksum and the range checks would not be
	// reached.
	auto reseal = [](Bytes &b) {
		Checksum sum = ComputeChecksum(b.data() + 20, b.size() - 20);
		std::memcpy(b.data() + 4, sum.data(), 16);
	};
	Bytes longChunk = blob;
	longChunk[40] = 0xff; // the chunk's size
	reseal(longChunk);
	Bytes farOffset = blob;
	farOffset[32] = 0xf0; // the chunk's offset
	reseal(farOffset);
	for (const Bytes *b : {&longChunk, &farOffset})
	{
		std::vector<Chunk> chunks;
		std::string error;
		EXPECT_FALSE(ParseContainer(b->data(), b->size(), chunks, error));
		EXPECT_FALSE(error.empty());
	}
}

TEST(RootSignature, SerializesTheEngineLayout)
{
	Bytes blob;
	std::string error;
	ASSERT_TRUE(SerializeRootSignature(blob, error)) << error;
	vkd3d_shader_versioned_root_signature_desc desc = {};
	vkd3d_shader_code code = {blob.data(), blob.size()};
	// The parsed description belongs to vkd3d-shader until it is freed at the end of the test, and
	// the references taken below point into it, so they must not be used after that.
	ASSERT_GE(vkd3d_shader_parse_root_signature(&code, &desc, nullptr), 0);
	ASSERT_EQ(desc.u.v_1_0.parameter_count, 3u);
	const vkd3d_shader_root_descriptor_table &views = desc.u.v_1_0.parameters[0].u.descriptor_table;
	ASSERT_EQ(views.descriptor_range_count, 3u);
	EXPECT_EQ(views.descriptor_ranges[0].range_type, VKD3D_SHADER_DESCRIPTOR_TYPE_CBV);
	EXPECT_EQ(views.descriptor_ranges[0].descriptor_count, 14u);
	// Offsets count descriptors from the start of the table: 14 constant buffers fill 0 to 13, the
	// second range starts at 14, and the third at 38, which leaves 24 places between them.
	EXPECT_EQ(views.descriptor_ranges[1].descriptor_table_offset, 14u);
	EXPECT_EQ(views.descriptor_ranges[2].range_type, VKD3D_SHADER_DESCRIPTOR_TYPE_UAV);
	EXPECT_EQ(views.descriptor_ranges[2].descriptor_table_offset, 38u);
	EXPECT_EQ(desc.u.v_1_0.parameters[1].u.descriptor_table.descriptor_ranges[0].descriptor_count, 16u);
	// The zero the translator adds to the rows that branches read.
	const vkd3d_shader_root_parameter &zero = desc.u.v_1_0.parameters[kZeroRootParameter];
	EXPECT_EQ(zero.parameter_type, VKD3D_SHADER_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS);
	EXPECT_EQ(zero.u.constants.shader_register, kZeroRootConstantRegister);
	EXPECT_EQ(zero.u.constants.value_count, 1u);
	vkd3d_shader_free_root_signature(&desc);
}

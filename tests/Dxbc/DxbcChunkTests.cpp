// Resource definitions, signatures and programs: what is written reads back
// the same, the slot masks follow the bound resources, and a hand-written
// program passes vkd3d-shader and the SPIR-V validator.
#include "Vkd3dCheck.h"
#include "tools/EffectCompiler/Dxbc/DxbcReflection.h"
#include "tools/EffectCompiler/Dxbc/DxbcShader.h"

#include <gtest/gtest.h>

using namespace vanto::dxbc;
using test::CompileWithVkd3d;

namespace
{
	// Fields that are not parameters keep their defaults, and callers set them afterwards where
	// they matter. The flags default to kUserPacked because a constant buffer bound without flags
	// gets no bit in the slot masks.
	BoundResource Bound(const char *name, InputType type, uint32_t point, uint32_t flags = kUserPacked)
	{
		BoundResource r;
		r.name = name;
		r.type = type;
		r.bindPoint = point;
		r.flags = flags;
		return r;
	}

	// A compute shader that writes one colour to each texel of u0.
	Bytes FillShader(ShaderParts &parts)
	{
		// The target is described twice, here for reflection and below as a declaration in the
		// program. Slot 0, the 2D dimension and the float type must agree in both.
		parts.resources.stage = ShaderStage::Compute;
		BoundResource target = Bound("target", InputType::ReadWriteTyped, 0, 0);
		target.returnType = ReturnType::Float;
		target.dimension = ResourceDimension::Texture2D;
		target.numSamples = ~0u;
		parts.resources.boundResources = {target};
		Program p(ShaderStage::Compute);
		p.Declare(Op::DclGlobalFlags, {}, kRefactoringAllowed);
		p.Declare(Op::DclUavTyped, {Operand::Bare(OperandType::UnorderedAccessView, {{0}})}, uint32_t(TokenDimension::Texture2D) << 11,
				  {ReturnTypeWord(5)});
		// The mask 0x3 declares only x and y of the thread id, which is all the store below reads.
		Operand id = Operand::Dst(OperandType::InputThreadId, {}, 0x3);
		p.Declare(Op::DclInput, {id});
		p.Declare(Op::DclThreadGroup, {}, 0, {8, 8, 1});
		const uint32_t one = 0x3f800000;
		// The address swizzle 0, 1, 1, 1 repeats y in the last two places, so no undeclared
		// component of the thread id is read. 0x3f800000 is 1.0 as a float, which makes the stored
		// colour (1, 0, 0, 1).
		p.Emit(Op::StoreUavTyped, {Operand::Dst(OperandType::UnorderedAccessView, {{0}}), Operand::Src(OperandType::InputThreadId, {}, 0, 1, 1, 1),
								   Operand::Imm(one, 0, 0, one)});
		p.Emit(Op::Ret);
		return WriteShader(parts, p);
	}
}

TEST(DxbcChunks, ResourceDefinitionsReadBackAsWritten)
{
	// The layout is one a real buffer could have: a 4x4 float matrix fills bytes 0 to 63, the
	// vector follows at 64 and ends at 76, and the size of 96 is six whole rows of 16 bytes.
	ResourceDefinitions defs;
	defs.stage = ShaderStage::Vertex;
	ConstantBuffer cb;
	cb.name = "SkyConstants";
	cb.size = 96;
	ConstantVariable m;
	m.name = "worldViewProj";
	m.size = 64;
	m.varClass = VariableClass::MatrixColumns;
	m.rows = m.columns = 4;
	ConstantVariable v;
	v.name = "sunDir";
	v.offset = 64;
	v.size = 12;
	v.varClass = VariableClass::Vector;
	v.columns = 3;
	cb.variables = {m, v};
	defs.constantBuffers = {cb};
	// Passing flags 0 overrides the helper's default, and the fields set next differ from those of
	// the constant buffer's entry, so entries mixed up in writing or reading would show.
	BoundResource buffer = Bound("particles", InputType::Structured, 3, 0);
	buffer.numSamples = 48;
	buffer.dimension = ResourceDimension::Buffer;
	buffer.returnType = ReturnType::Mixed;
	defs.boundResources = {Bound("SkyConstants", InputType::ConstantBuffer, 7), buffer};

	ResourceDefinitions back;
	std::string error;
	// Sizes are asserted before elements are indexed from here on, so a short result stops the
	// test instead of reading outside a vector.
	ASSERT_TRUE(ReadResourceDefinitions(WriteResourceDefinitions(defs), back, error)) << error;
	EXPECT_EQ(back.stage, ShaderStage::Vertex);
	ASSERT_EQ(back.constantBuffers.size(), 1u);
	EXPECT_EQ(back.constantBuffers[0].name, "SkyConstants");
	EXPECT_EQ(back.constantBuffers[0].size, 96u);
	ASSERT_EQ(back.constantBuffers[0].variables.size(), 2u);
	EXPECT_EQ(back.constantBuffers[0].variables[1].name, "sunDir");
	EXPECT_EQ(back.constantBuffers[0].variables[1].offset, 64u);
	EXPECT_EQ(back.constantBuffers[0].variables[1].columns, 3u);
	EXPECT_EQ(back.constantBuffers[0].variables[0].varClass, VariableClass::MatrixColumns);
	ASSERT_EQ(back.boundResources.size(), 2u);
	EXPECT_EQ(back.boundResources[1].name, "particles");
	EXPECT_EQ(back.boundResources[1].numSamples, 48u);
	EXPECT_EQ(back.boundResources[1].bindPoint, 3u);

	// Cut short, it is refused rather than read past its end.
	Bytes cut = WriteResourceDefinitions(defs);
	// 70 bytes cannot hold two bound resources, a constant buffer with two variables and all their
	// names, so the reader must notice that entries or names lie beyond the end.
	cut.resize(70);
	EXPECT_FALSE(ReadResourceDefinitions(cut, back, error));
}

TEST(DxbcChunks, SignaturesReadBackAsWritten)
{
	// The three elements differ in what could get lost: a system value in register 0, a plain
	// semantic with index 3 and only x and y in its mask, and a target that reuses register 1.
	SignatureElement position{"SV_Position", 0, SystemValue::Position, ComponentType::Float32, 0, 0xf, 0};
	SignatureElement uv{"TEXCOORD", 3, SystemValue::None, ComponentType::Float32, 1, 0x3, 0x3};
	SignatureElement target{"SV_Target", 1, SystemValue::Target, ComponentType::Float32, 1, 0xf, 0};
	std::vector<SignatureElement> back;
	std::string error;
	ASSERT_TRUE(ReadSignature(WriteSignature({position, uv, target}), back, error)) << error;
	ASSERT_EQ(back.size(), 3u);
	EXPECT_EQ(back[0].systemValue, SystemValue::Position);
	EXPECT_EQ(back[1].semantic, "TEXCOORD");
	EXPECT_EQ(back[1].semanticIndex, 3u);
	EXPECT_EQ(back[1].mask, 0x3);
	EXPECT_EQ(back[2].systemValue, SystemValue::Target);
	// As little-endian words this is a count of 9 and an offset of 8 to the first element. The
	// data ends at byte 8, so none of the nine elements is there.
	EXPECT_FALSE(ReadSignature(Bytes{9, 0, 0, 0, 8, 0, 0, 0}, back, error));
}

// The masks a Direct3D 12 shader keeps: b4 with flags, t1, s2, u0 set their
// bits; a constant buffer without flags sets none; byte-address buffers
// (our storage buffers) count as structured buffers; an append buffer warns
// with an empty text and sets none.
TEST(DxbcReflection, SlotMasksFollowTheBoundResources)
{
	// Each resource has a bind point of its own, so a bit in the wrong mask can be traced to its
	// entry. Points 6, 8 and 11 (the unflagged constant buffer, the texture buffer and the append
	// buffer) must appear in no mask.
	ResourceDefinitions defs;
	defs.boundResources = {Bound("c", InputType::ConstantBuffer, 4), Bound("unflagged", InputType::ConstantBuffer, 6, 0),
						   Bound("t", InputType::Texture, 1),		 Bound("s", InputType::Sampler, 2),
						   Bound("u", InputType::ReadWriteTyped, 0), Bound("sb", InputType::Structured, 5),
						   Bound("rwsb", InputType::ReadWriteStructured, 3), Bound("raw", InputType::ByteAddress, 9),
						   Bound("rwraw", InputType::ReadWriteByteAddress, 7), Bound("append", InputType::AppendStructured, 11),
						   Bound("tb", InputType::TextureBuffer, 8)};
	std::vector<std::string> warnings;
	SlotMasks m = SlotMasksOf(defs, warnings);
	EXPECT_EQ(m.constantBufferSlots, 1u << 4);
	EXPECT_EQ(m.textureSlots, 1u << 1);
	EXPECT_EQ(m.samplerSlots, 1u << 2);
	EXPECT_EQ(m.rwTextureSlots, 1u << 0);
	// The plain structured buffer at 5 and the byte-address buffer at 9 share one mask, 0x220. The
	// writable pair at 3 and 7 does the same below.
	EXPECT_EQ(m.structuredBufferSlots, 1u << 5 | 1u << 9);
	EXPECT_EQ(m.rwStructuredBufferSlots, 1u << 3 | 1u << 7);
	// The whole list is compared, so the number of warnings and their order count as well as their
	// texts.
	EXPECT_EQ(warnings, (std::vector<std::string>{"", "Check this"}));
}

TEST(DxbcShader, HandWrittenComputeShaderPassesVkd3dAndReflects)
{
	ShaderParts parts;
	Bytes blob = FillShader(parts);
	test::Vkd3dResult r = CompileWithVkd3d(blob);
	ASSERT_TRUE(r.compiled) << r.messages;
	EXPECT_TRUE(r.valid) << r.messages;
	// These two strings tie the result to the program: the image write comes from the typed store,
	// the local size from the thread group declaration. A blob that was valid but had lost either
	// would fail here.
	EXPECT_NE(r.disassembly.find("OpImageWrite"), std::string::npos) << r.disassembly;
	EXPECT_NE(r.disassembly.find("LocalSize 8 8 1"), std::string::npos) << r.disassembly;

	ShaderReflection reflection;
	std::string error;
	ASSERT_TRUE(ReflectShader(blob.data(), blob.size(), reflection, error)) << error;
	EXPECT_EQ(reflection.resources.stage, ShaderStage::Compute);
	// The version word has the program type in its upper half, 5 for compute, and the shader model
	// in its low byte, 0x50 for 5.0.
	EXPECT_EQ(reflection.programVersion, 0x00050050u);
	ASSERT_EQ(reflection.resources.boundResources.size(), 1u);
	std::vector<std::string> warnings;
	EXPECT_EQ(SlotMasksOf(reflection.resources, warnings).rwTextureSlots, 1u);
}

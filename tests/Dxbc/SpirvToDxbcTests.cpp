// The SPIR-V translator on our own shaders (compiled by glslang as the
// effect compiler compiles them): what it makes passes vkd3d-shader and the
// SPIR-V validator and does what the GLSL says; what it does not cover is
// refused with a message naming it.
#include "Platform/Vulkan/BindingOffsets.h"
#include "SpirvCompile.h"
#include "Vkd3dCheck.h"
#include "tools/EffectCompiler/Dxbc/DxbcContainer.h"
#include "tools/EffectCompiler/Dxbc/DxbcReflection.h"
#include "tools/EffectCompiler/Dxbc/DxbcTokens.h"
#include "tools/EffectCompiler/Dxbc/RootSignature.h"
#include "tools/EffectCompiler/Dxbc/SpirvModule.h"
#include "tools/EffectCompiler/Dxbc/SpirvToDxbc.h"
#include "tools/EffectCompiler/EffectCompiler.h"
#include "tools/EffectCompiler/ProgramRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>

using namespace vanto::dxbc;
namespace fs = std::filesystem;

namespace
{
	std::vector<uint32_t> Compile(const std::string &source, const std::string &stage, const std::string &entry)
	{
		return test::CompileGlsl(source, stage, entry);
	}

	std::string WriteSource(const std::string &name, const std::string &text)
	{
		std::ofstream(test::ScratchSources() / name) << text;
		return name;
	}

	// The DXBC of a compute shader's source (entry CS), compiled from a scratch
	// file of that name; empty, with a failure, where a step refuses it.
	Bytes TranslatedSource(const std::string &name, const std::string &text)
	{
		const std::vector<uint32_t> words = Compile(WriteSource(name, text), "comp", "CS");
		fs::remove(test::ScratchSources() / name);
		Bytes blob;
		std::string error;
		EXPECT_FALSE(words.empty()) << name;
		if (!words.empty())
		{
			EXPECT_TRUE(TranslateSpirv(words, blob, error)) << error;
		}
		return blob;
	}

	// vkd3d-shader compiles the blob and its validator takes it.
	void ExpectVkd3dTakes(const Bytes &blob)
	{
		const test::Vkd3dResult v = test::CompileWithVkd3d(blob);
		ASSERT_TRUE(v.compiled) << v.messages;
		EXPECT_TRUE(v.valid) << v.messages << v.disassembly;
	}

	// How the shader program reads constant buffer cb: its operands with a
	// computed row and with a fixed one, and whether it is declared. The
	// scan looks at every word of an instruction for an operand token of a
	// two-index constant-buffer register followed by cb's number.
	struct ConstantBufferReads
	{
		int computed = 0, fixed = 0;
		bool declared = false;
	};

	// The words of the blob's shader program.
	std::vector<uint32_t> ProgramWords(const Bytes &blob)
	{
		std::vector<Chunk> chunks;
		std::string error;
		EXPECT_TRUE(ParseContainer(blob.data(), blob.size(), chunks, error)) << error;
		for (const Chunk &c : chunks)
		{
			if (c.tag != FourCC("SHEX"))
				continue;
			std::vector<uint32_t> w(c.data.size() / 4);
			std::memcpy(w.data(), c.data.data(), w.size() * 4);
			return w;
		}
		ADD_FAILURE() << "no shader program";
		return {};
	}

	// Custom data (an immediate constant buffer is one) gives its length in the
	// word after its opcode's, whose length bits are 0.
	constexpr uint32_t kCustomData = 53, kImmediateConstantBufferData = 3;

	// Calls visit(opcode, words) for each declaration and instruction of a
	// shader program in order, words being all of its own; lengths that do not
	// step through the program to its end are a failure.
	template <typename Visit>
	void ForEachInstruction(const std::vector<uint32_t> &w, Visit visit)
	{
		for (size_t at = 2; at < w.size();)
		{
			const uint32_t opcode = w[at] & 0x7ff;
			const size_t length = opcode != kCustomData ? (w[at] >> 24) & 0x7f : at + 1 < w.size() ? w[at + 1] : 0;
			if (!length || length > w.size() - at)
			{
				ADD_FAILURE() << "opcode " << opcode << " at word " << at << " of " << w.size() << " gives length " << length;
				return;
			}
			visit(opcode, std::span<const uint32_t>(w).subspan(at, length));
			at += length;
		}
	}

	// The opcodes of the blob's instructions and declarations in order.
	std::vector<uint32_t> OpcodesOf(const Bytes &blob)
	{
		std::vector<uint32_t> opcodes;
		ForEachInstruction(ProgramWords(blob), [&](uint32_t opcode, std::span<const uint32_t>) { opcodes.push_back(opcode); });
		return opcodes;
	}

	ConstantBufferReads ReadsOf(const Bytes &blob, uint32_t cb)
	{
		ConstantBufferReads r;
		ForEachInstruction(ProgramWords(blob), [&](uint32_t opcode, std::span<const uint32_t> words) {
			if (opcode == kCustomData)
				return; // data, whatever operands its words look like
			for (size_t k = 1; k + 1 < words.size(); ++k)
			{
				const uint32_t t = words[k];
				if (((t >> 12) & 0xff) != uint32_t(OperandType::ConstantBuffer) || ((t >> 20) & 3) != 2 || words[k + 1] != cb)
					continue;
				if (opcode == uint32_t(Op::DclConstantBuffer))
					r.declared = true;
				else if (((t >> 25) & 7) == 3)
					++r.computed;
				else
					++r.fixed;
			}
		});
		return r;
	}

	// The blob with an immediate constant buffer of the words given (whole
	// rows of four) declared first in its program, as other compilers write a
	// constant array; the translator keeps one in an indexable temp instead.
	Bytes WithImmediateConstantBuffer(const Bytes &blob, const std::vector<uint32_t> &data)
	{
		std::vector<Chunk> chunks;
		std::string error;
		EXPECT_TRUE(ParseContainer(blob.data(), blob.size(), chunks, error)) << error;
		for (Chunk &c : chunks)
		{
			if (c.tag != FourCC("SHEX"))
				continue;
			std::vector<uint32_t> w = ProgramWords(blob), block = {kCustomData | kImmediateConstantBufferData << 11, uint32_t(2 + data.size())};
			block.insert(block.end(), data.begin(), data.end());
			w.insert(w.begin() + 2, block.begin(), block.end());
			w[1] = uint32_t(w.size());
			c.data.resize(w.size() * 4);
			std::memcpy(c.data.data(), w.data(), c.data.size());
		}
		return WriteContainer(chunks);
	}
}

struct TranslatedStage
{
	const char *source, *stage, *entry;
	std::vector<const char *> expected; // SPIR-V instructions the Vulkan side must hold
};

class TranslatesEffectStages : public ::testing::TestWithParam<TranslatedStage>
{
};

TEST_P(TranslatesEffectStages, PassesVkd3dAndTheValidator)
{
	const TranslatedStage &s = GetParam();
	std::vector<uint32_t> words = Compile(s.source, s.stage, s.entry);
	ASSERT_FALSE(words.empty());
	Bytes blob;
	std::string error;
	ASSERT_TRUE(TranslateSpirv(words, blob, error)) << error;
	test::Vkd3dResult r = test::CompileWithVkd3d(blob);
	ASSERT_TRUE(r.compiled) << r.messages;
	EXPECT_TRUE(r.valid) << r.messages << r.disassembly;
	for (const char *op : s.expected)
		EXPECT_NE(r.disassembly.find(op), std::string::npos) << op << " missing from\n" << r.disassembly;
	ShaderReflection reflection;
	EXPECT_TRUE(ReflectShader(blob.data(), blob.size(), reflection, error)) << error;
}

INSTANTIATE_TEST_SUITE_P(
	Effects, TranslatesEffectStages,
	::testing::Values(TranslatedStage{"copy.glsl", "vert", "VS_FullQuad", {"BuiltIn VertexIndex", "BuiltIn Position"}},
					  TranslatedStage{"copy.glsl", "frag", "PS_Copy", {"OpImageFetch", "BuiltIn FragCoord"}},
					  TranslatedStage{"copy.glsl", "comp", "CS_Copy", {"OpImageWrite", "OpImageQuerySize", "LocalSize 8 8 1"}},
					  TranslatedStage{"test_pattern.glsl", "frag", "PS_Pattern", {"OpSelect", "OpExtInst"}},
					  TranslatedStage{"test_pattern.glsl", "vert", "VS_Pattern", {"BuiltIn Position"}},
					  TranslatedStage{"dxbc_coverage.glsl", "comp", "CS_Coverage", {"OpLoopMerge", "OpUDiv", "OpImageWrite"}},
					  TranslatedStage{"debug.glsl", "frag", "PS_CubemapSphere", {"BuiltIn FrontFacing", "OpKill"}},
					  TranslatedStage{"dxbc_memory.glsl", "comp", "CS_Memory", {"OpControlBarrier", "Workgroup", "OpImageQuerySize", "Function"}},
					  TranslatedStage{"dxbc_branches.glsl", "comp", "CS_Branches", {"OpLoopMerge", "cb14"}}),
	[](const ::testing::TestParamInfo<TranslatedStage> &i) { return std::string(i.param.entry); });

// The copy shader's registers and signatures follow the engine's slots:
// texture slot 0 is t0, read-write slot 0 is u0.
TEST(SpirvToDxbc, RegistersFollowTheEngineSlots)
{
	Bytes blob;
	std::string error;
	ASSERT_TRUE(TranslateSpirv(Compile("copy.glsl", "comp", "CS_Copy"), blob, error)) << error;
	ShaderReflection r;
	ASSERT_TRUE(ReflectShader(blob.data(), blob.size(), r, error)) << error;
	std::vector<std::string> warnings;
	SlotMasks masks = SlotMasksOf(r.resources, warnings);
	EXPECT_EQ(masks.textureSlots, 1u);
	EXPECT_EQ(masks.rwTextureSlots, 1u);
	EXPECT_TRUE(warnings.empty());

	ASSERT_TRUE(TranslateSpirv(Compile("copy.glsl", "vert", "VS_FullQuad"), blob, error)) << error;
	ASSERT_TRUE(ReflectShader(blob.data(), blob.size(), r, error)) << error;
	ASSERT_EQ(r.outputs.size(), 2u);
	EXPECT_EQ(r.outputs[0].systemValue, SystemValue::Position);
	EXPECT_EQ(r.outputs[1].semantic, "TEXCOORD");
	EXPECT_EQ(r.outputs[1].reg, 1u);
	ASSERT_EQ(r.inputs.size(), 1u);
	EXPECT_EQ(r.inputs[0].systemValue, SystemValue::VertexId);
}

// A uniform block the entry point declares but never reads is not declared
// in the DXBC and leaves no bit in the slot masks (as on Vulkan): the pass
// does not ask for it, and setting it is no one's duty.
TEST(SpirvToDxbc, OnlyTheConstantBuffersReadAreDeclared)
{
	const Bytes blob = TranslatedSource("dxbc-unread-blocks.glsl", "#include \"Bindings.glsl\"\n"
																   "RW_TEXTURE_BINDING(0, rgba32f) uniform writeonly image2D target;\n"
																   "CONSTANT_BUFFER(ReadConstants, 2) { vec4 tint; };\n"
																   "CONSTANT_BUFFER(UnreadConstants, 7) { vec4 unused; };\n"
																   "CONSTANT_BUFFER(AlsoUnread, 9) { vec4 unusedToo; };\n"
																   "layout(local_size_x = 8, local_size_y = 8) in;\n"
																   "void CS() { imageStore(target, ivec2(gl_GlobalInvocationID.xy), tint); }\n");
	ASSERT_FALSE(blob.empty());
	ShaderReflection r;
	std::string error;
	ASSERT_TRUE(ReflectShader(blob.data(), blob.size(), r, error)) << error;
	std::vector<std::string> warnings;
	EXPECT_EQ(SlotMasksOf(r.resources, warnings).constantBufferSlots, 1u << 2);
	ASSERT_EQ(r.resources.constantBuffers.size(), 1u);
	EXPECT_EQ(r.resources.constantBuffers[0].name, "ReadConstants");
	ExpectVkd3dTakes(blob);
}

// The constant-buffer words that branch and loop conditions depend on (through
// a function, a local variable, a select) are read through a row computed
// from the zero in b14, which stays out of the resource definitions; a word
// that only arithmetic reads keeps its fixed row, and a shader that branches
// on no constant declares no b14. The reads count the same behind an
// immediate constant buffer, whose words are data even where they look like
// a read.
TEST(SpirvToDxbc, ConditionsReadConstantBuffersThroughAComputedRow)
{
	Bytes blob;
	std::string error;
	ASSERT_TRUE(TranslateSpirv(Compile("dxbc_branches.glsl", "comp", "CS_Branches"), blob, error)) << error;
	ConstantBufferReads cb10 = ReadsOf(blob, 10), zero = ReadsOf(blob, kZeroRootConstantRegister);
	EXPECT_TRUE(cb10.declared);
	EXPECT_GE(cb10.computed, 5) << "steps, threshold, mode, bias, scale.w";
	EXPECT_GE(cb10.fixed, 1) << "offset is read by arithmetic only";
	EXPECT_TRUE(zero.declared);
	EXPECT_EQ(zero.fixed, cb10.computed) << "one zero row read for each computed read";

	// The table's first row reads as a computed row of cb10 would.
	const uint32_t computedRead = uint32_t(OperandType::ConstantBuffer) << 12 | 2u << 20 | 3u << 25;
	const Bytes withTable = WithImmediateConstantBuffer(blob, {computedRead, 10, 0x3f800000, 0, 0x40000000, 0, 0, 0});
	ExpectVkd3dTakes(withTable);
	std::vector<uint32_t> opcodes = OpcodesOf(blob);
	opcodes.insert(opcodes.begin(), kCustomData);
	EXPECT_EQ(OpcodesOf(withTable), opcodes);
	for (const auto &[cb, plain] : {std::pair{10u, cb10}, std::pair{kZeroRootConstantRegister, zero}})
	{
		const ConstantBufferReads behind = ReadsOf(withTable, cb);
		EXPECT_TRUE(behind.declared) << "cb" << cb;
		EXPECT_EQ(behind.computed, plain.computed) << "cb" << cb;
		EXPECT_EQ(behind.fixed, plain.fixed) << "cb" << cb;
	}
	ShaderReflection r;
	ASSERT_TRUE(ReflectShader(blob.data(), blob.size(), r, error)) << error;
	std::vector<std::string> warnings;
	EXPECT_EQ(SlotMasksOf(r.resources, warnings).constantBufferSlots, 1u << 10);

	ASSERT_TRUE(TranslateSpirv(Compile("copy.glsl", "comp", "CS_Copy"), blob, error)) << error;
	EXPECT_FALSE(ReadsOf(blob, kZeroRootConstantRegister).declared);
}

// Each inlined call's registers are free again after it returns: the 512
// calls of a small function here would take some 7000 registers, past the
// 4096 a shader may have, if every call kept its own.
TEST(SpirvToDxbc, InlinedCallsShareTheirRegisters)
{
	const Bytes blob =
		TranslatedSource("dxbc-many-calls.glsl",
						 "#include \"Bindings.glsl\"\n"
						 "RW_TEXTURE_BINDING(0, rgba32f) uniform writeonly image2D target;\n"
						 "layout(local_size_x = 8) in;\n"
						 "float F(float x) { float p = x * 0.5 + 0.25; p = p * x - 0.125; p = p * x + 1.0;\n"
						 "  p = p * x - 2.0; p = p * x + 3.0; p = p * x - 4.0; return p * sqrt(abs(x)); }\n"
						 "#define EIGHT(f, x) (f(x) + f(x + 1.0) + f(x + 2.0) + f(x + 3.0) + f(x + 4.0) + f(x + 5.0) + f(x + 6.0) + f(x + 7.0))\n"
						 "float G(float x) { return EIGHT(F, x); }\n"
						 "float H(float x) { return EIGHT(G, x); }\n"
						 "void CS() { float x = float(gl_GlobalInvocationID.x);\n"
						 "  imageStore(target, ivec2(gl_GlobalInvocationID.xy), vec4(EIGHT(H, x))); }\n");
	ASSERT_FALSE(blob.empty());
	ExpectVkd3dTakes(blob);
}

// Each float comparison takes DXBC's shortest exact form: lt, ge and eq are
// ordered (false where an operand is NaN) and ne unordered, so an unordered
// order is not the ordered opposite, ordered inequality one of the strict
// orders either way and unordered equality neither. A shader's one ordered
// less-than becomes each comparison in turn; nothing else changes.
TEST(SpirvToDxbc, FloatComparisonsTakeTheirExactForms)
{
	using namespace spirv;
	const std::string file = WriteSource("dxbc-comparison.glsl", "#include \"Bindings.glsl\"\n"
																 "RW_STRUCTURED_BUFFER_BINDING(1) Results { vec4 results[]; };\n"
																 "CONSTANT_BUFFER(ComparisonConstants, 2) { vec2 ab; };\n"
																 "layout(local_size_x = 8) in;\n"
																 "void CS() { results[gl_LocalInvocationIndex] = vec4(ab.x < ab.y); }\n");
	const std::vector<uint32_t> words = Compile(file, "comp", "CS");
	fs::remove(test::ScratchSources() / file);
	ASSERT_FALSE(words.empty());
	Bytes blob;
	std::string error;
	ASSERT_TRUE(TranslateSpirv(words, blob, error)) << error;
	const std::vector<uint32_t> plain = OpcodesOf(blob);
	const auto lt = std::find(plain.begin(), plain.end(), uint32_t(Op::Lt));
	ASSERT_NE(lt, plain.end());
	ASSERT_EQ(std::count(plain.begin(), plain.end(), uint32_t(Op::Lt)), 1);

	const struct
	{
		Opcode comparison;
		std::vector<Op> dxbc;
	} cases[] = {
		{OpFOrdLessThan, {Op::Lt}},
		{OpFUnordLessThan, {Op::Ge, Op::Not}},
		{OpFOrdGreaterThan, {Op::Lt}},
		{OpFUnordGreaterThan, {Op::Ge, Op::Not}},
		{OpFOrdLessThanEqual, {Op::Ge}},
		{OpFUnordLessThanEqual, {Op::Lt, Op::Not}},
		{OpFOrdGreaterThanEqual, {Op::Ge}},
		{OpFUnordGreaterThanEqual, {Op::Lt, Op::Not}},
		{OpFOrdEqual, {Op::Eq}},
		{OpFUnordEqual, {Op::Lt, Op::Lt, Op::IEq}},
		{OpFOrdNotEqual, {Op::Lt, Op::Lt, Op::INe}},
		{OpFUnordNotEqual, {Op::Ne}},
	};
	for (const auto &c : cases)
	{
		const std::vector<uint32_t> changed =
			test::WithOpcodes(words, [&](uint16_t op) { return op == OpFOrdLessThan ? uint16_t(c.comparison) : op; });
		ASSERT_TRUE(TranslateSpirv(changed, blob, error)) << c.comparison << ": " << error;
		std::vector<uint32_t> expected(plain.begin(), lt);
		for (Op op : c.dxbc)
			expected.push_back(uint32_t(op));
		expected.insert(expected.end(), lt + 1, plain.end());
		EXPECT_EQ(OpcodesOf(blob), expected) << "SPIR-V opcode " << c.comparison;
		ExpectVkd3dTakes(blob);
	}
}

// What is not covered, and words that are not SPIR-V, give a message that
// names the cause and no blob.
TEST(SpirvToDxbc, RefusesWhatItDoesNotCover)
{
	struct Case
	{
		const char *what, *stage, *glsl, *expected;
	} cases[] = {
		{"the number of groups", "comp", "layout(local_size_x = 8) in;\nlayout(std430, binding = 201) buffer B { uint b[]; };\nvoid CS() { b[0] = gl_NumWorkGroups.x; }\n",
		 "built-in variable 24"},
		{"a store into a read-only buffer", "comp",
		 "layout(local_size_x = 8) in;\nlayout(std430, binding = 101) buffer B { float b[]; };\nvoid CS() { b[gl_LocalInvocationIndex] = 1.0; }\n",
		 "read-only buffer"},
	};
	for (const Case &c : cases)
	{
		std::string file = WriteSource(std::string("dxbc-refusal-") + c.stage + ".glsl", c.glsl);
		std::vector<uint32_t> words = Compile(file, c.stage, std::string(c.stage) == "comp" ? "CS" : "PS");
		ASSERT_FALSE(words.empty()) << c.what;
		Bytes blob;
		std::string error;
		EXPECT_FALSE(TranslateSpirv(words, blob, error)) << c.what;
		EXPECT_NE(error.find(c.expected), std::string::npos) << c.what << ": " << error;
		EXPECT_TRUE(blob.empty()) << c.what;
		fs::remove(test::ScratchSources() / file);
	}

	std::vector<uint32_t> words = Compile("copy.glsl", "frag", "PS_Copy");
	struct Malformed
	{
		const char *what;
		std::vector<uint32_t> words;
		const char *expected;
	} malformed[] = {
		{"no words", {}, "not a SPIR-V module"},
		{"another magic", {1, 2, 3, 4, 5, 6}, "not a SPIR-V module"},
		{"cut short", std::vector<uint32_t>(words.begin(), words.begin() + long(words.size() / 2)), ""},
		{"an instruction of length 0", {words[0], words[1], words[2], words[3], words[4], 0}, "length 0"},
	};
	for (const Malformed &c : malformed)
	{
		Bytes blob;
		std::string error;
		EXPECT_FALSE(TranslateSpirv(c.words, blob, error)) << c.what;
		EXPECT_NE(error.find(c.expected), std::string::npos) << c.what << ": " << error;
	}
}

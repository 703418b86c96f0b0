#pragma once
// A SPIR-V module read for translation: its instructions by result id, the
// names, decorations, types and constants, and the entry point's functions
// split into blocks. Words that are not a well-formed module are refused
// with a reason.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vanto::dxbc::spirv
{
	// The opcode and operand numbers of the SPIR-V specification that the
	// translator reads.
	enum Opcode : uint16_t
	{
		OpUndef = 1, OpName = 5, OpMemberName = 6, OpExtInstImport = 11, OpExtInst = 12, OpEntryPoint = 15,
		OpExecutionMode = 16, OpTypeVoid = 19, OpTypeBool = 20, OpTypeInt = 21, OpTypeFloat = 22, OpTypeVector = 23,
		OpTypeMatrix = 24, OpTypeImage = 25, OpTypeSampler = 26, OpTypeSampledImage = 27, OpTypeArray = 28,
		OpTypeRuntimeArray = 29, OpTypeStruct = 30, OpTypePointer = 32, OpTypeFunction = 33, OpConstantTrue = 41,
		OpConstantFalse = 42, OpConstant = 43, OpConstantComposite = 44, OpConstantNull = 46, OpFunction = 54,
		OpFunctionParameter = 55, OpFunctionEnd = 56, OpFunctionCall = 57, OpVariable = 59, OpLoad = 61, OpStore = 62,
		OpAccessChain = 65, OpInBoundsAccessChain = 66, OpArrayLength = 68, OpDecorate = 71, OpMemberDecorate = 72, OpVectorExtractDynamic = 77, OpVectorShuffle = 79,
		OpCompositeConstruct = 80, OpCompositeExtract = 81, OpCompositeInsert = 82, OpCopyObject = 83, OpTranspose = 84, OpSampledImage = 86,
		OpImageSampleImplicitLod = 87, OpImageSampleExplicitLod = 88, OpImageFetch = 95, OpImageGather = 96, OpImageRead = 98,
		OpImageWrite = 99, OpImage = 100, OpImageQuerySizeLod = 103, OpImageQuerySize = 104, OpImageQueryLevels = 106, OpImageQuerySamples = 107, OpConvertFToU = 109,
		OpConvertFToS = 110, OpConvertSToF = 111, OpConvertUToF = 112, OpBitcast = 124, OpSNegate = 126, OpFNegate = 127,
		OpIAdd = 128, OpFAdd = 129, OpISub = 130, OpFSub = 131, OpIMul = 132, OpFMul = 133, OpUDiv = 134, OpSDiv = 135,
		OpFDiv = 136, OpUMod = 137, OpSRem = 138, OpSMod = 139, OpFRem = 140, OpFMod = 141, OpVectorTimesScalar = 142, OpMatrixTimesScalar = 143,
		OpVectorTimesMatrix = 144, OpMatrixTimesVector = 145, OpMatrixTimesMatrix = 146, OpOuterProduct = 147,
		OpDot = 148, OpAny = 154, OpAll = 155, OpIsNan = 156, OpIsInf = 157, OpLogicalEqual = 164, OpLogicalNotEqual = 165, OpLogicalOr = 166,
		OpLogicalAnd = 167, OpLogicalNot = 168, OpSelect = 169, OpIEqual = 170, OpINotEqual = 171, OpUGreaterThan = 172,
		OpSGreaterThan = 173, OpUGreaterThanEqual = 174, OpSGreaterThanEqual = 175, OpULessThan = 176, OpSLessThan = 177,
		OpULessThanEqual = 178, OpSLessThanEqual = 179, OpFOrdEqual = 180, OpFUnordEqual = 181, OpFOrdNotEqual = 182,
		OpFUnordNotEqual = 183, OpFOrdLessThan = 184, OpFUnordLessThan = 185, OpFOrdGreaterThan = 186,
		OpFUnordGreaterThan = 187, OpFOrdLessThanEqual = 188, OpFUnordLessThanEqual = 189, OpFOrdGreaterThanEqual = 190,
		OpFUnordGreaterThanEqual = 191, OpShiftRightLogical = 194, OpShiftRightArithmetic = 195, OpShiftLeftLogical = 196,
		OpBitwiseOr = 197, OpBitwiseXor = 198, OpBitwiseAnd = 199, OpNot = 200, OpBitReverse = 204, OpBitCount = 205, OpDPdx = 207, OpDPdy = 208, OpFwidth = 209,
		OpPhi = 245, OpLoopMerge = 246, OpSelectionMerge = 247, OpLabel = 248, OpBranch = 249, OpBranchConditional = 250,
		OpSwitch = 251, OpKill = 252, OpReturn = 253, OpReturnValue = 254, OpUnreachable = 255,
		OpControlBarrier = 224, OpMemoryBarrier = 225,
	};

	enum StorageClass : uint32_t
	{
		UniformConstant = 0, Input = 1, Uniform = 2, Output = 3, Workgroup = 4, Private = 6, Function = 7, StorageBuffer = 12
	};

	enum Decoration : uint32_t
	{
		Block = 2, BufferBlock = 3, RowMajor = 4, ArrayStride = 6, MatrixStride = 7, BuiltIn = 11, NoPerspective = 13,
		Flat = 14, Centroid = 16, NonWritable = 24, NonReadable = 25, Location = 30, Binding = 33, DescriptorSet = 34,
		Offset = 35
	};

	enum BuiltInValue : uint32_t
	{
		Position = 0, PointSize = 1, FragCoord = 15, FrontFacing = 17, FragDepth = 22, WorkgroupId = 26,
		LocalInvocationId = 27, GlobalInvocationId = 28, LocalInvocationIndex = 29, VertexIndex = 42, InstanceIndex = 43
	};

	enum ExecutionModel : uint32_t
	{
		Vertex = 0, Fragment = 4, GLCompute = 5
	};

	struct Instruction
	{
		uint16_t opcode = 0;
		std::vector<uint32_t> words; // the operands, without the opcode word
		uint32_t resultType = 0, result = 0;
		// Operand i counting after the result type and id (when the opcode has them).
		uint32_t Arg(size_t i) const { return i + firstArg < words.size() ? words[i + firstArg] : 0; }
		size_t ArgCount() const { return words.size() > firstArg ? words.size() - firstArg : 0; }
		size_t firstArg = 0;
	};

	struct BasicBlock
	{
		uint32_t label = 0;
		std::vector<const Instruction *> body; // without the label, merge and terminator
		const Instruction *merge = nullptr;	   // OpSelectionMerge or OpLoopMerge
		const Instruction *terminator = nullptr;
	};

	struct FunctionBody
	{
		uint32_t id = 0;
		std::vector<const Instruction *> parameters;
		std::vector<const Instruction *> variables; // OpVariable of the first block
		std::vector<uint32_t> order;				// blocks in module order
		std::map<uint32_t, BasicBlock> blocks;
	};

	class Module
	{
	public:
		// False with a reason when the words are not a module this reader takes.
		bool Parse(const std::vector<uint32_t> &words, std::string &error);

		const Instruction *Def(uint32_t id) const;
		std::string Name(uint32_t id) const;
		std::string MemberName(uint32_t type, uint32_t member) const;
		// The value of a decoration (or member decoration), or fallback when it is absent.
		bool Has(uint32_t id, Decoration d) const;
		uint32_t Decor(uint32_t id, Decoration d, uint32_t fallback = ~0u) const;
		bool MemberHas(uint32_t type, uint32_t member, Decoration d) const;
		uint32_t MemberDecor(uint32_t type, uint32_t member, Decoration d, uint32_t fallback = ~0u) const;
		// The ids of the GLSL.std.450 import (0 without one).
		uint32_t GlslImport() const { return glslImport; }

		ExecutionModel model = Vertex;
		uint32_t entryFunction = 0;
		uint32_t localSize[3] = {1, 1, 1};
		std::vector<const Instruction *> globals; // module-level OpVariable
		std::map<uint32_t, FunctionBody> functions;

	private:
		std::vector<Instruction> instructions;
		std::map<uint32_t, const Instruction *> defs;
		std::map<uint32_t, std::string> names;
		std::map<std::pair<uint32_t, uint32_t>, std::string> memberNames;
		std::map<std::pair<uint32_t, uint32_t>, uint32_t> decorations;						 // (id, decoration) -> value
		std::map<std::tuple<uint32_t, uint32_t, uint32_t>, uint32_t> memberDecorations; // (type, member, decoration)
		uint32_t glslImport = 0;
	};
}

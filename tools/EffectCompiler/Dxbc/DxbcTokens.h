/*
 * Names the numbers that go into program tokens, which Program and Operand take as opcodes,
 * operand types and control bits. The values belong to the bytecode format, so they can't be
 * renumbered. Control bits have a meaning only together with their opcode: kRefactoringAllowed,
 * kDynamicIndexed, kSampleInfoUint and kSyncThreadsInGroup are all bit 11.
 */
#pragma once
// The shader-model-5 token numbers the writer uses: opcodes, operand types,
// resource dimensions and the bits of opcode tokens.
#include <cstdint>

namespace vanto::dxbc
{
	// Gaps such as 5, 9 and 53 are numbers the list does not name; a new entry needs its explicit
	// value.
	enum class Op : uint32_t
	{
		Add = 0, And = 1, Break = 2, BreakC = 3, Call = 4, Case = 6, Continue = 7, ContinueC = 8, Default = 10,
		DerivRtx = 11, DerivRty = 12, Discard = 13, Div = 14, Dp2 = 15, Dp3 = 16, Dp4 = 17, Else = 18, EndIf = 21,
		EndLoop = 22, EndSwitch = 23, Eq = 24, Exp = 25, Frc = 26, Ftoi = 27, Ftou = 28, Ge = 29, IAdd = 30, If = 31,
		IEq = 32, IGe = 33, ILt = 34, IMad = 35, IMax = 36, IMin = 37, IMul = 38, INe = 39, INeg = 40, IShl = 41,
		IShr = 42, Itof = 43, Label = 44, Ld = 45, LdMs = 46, Log = 47, Loop = 48, Lt = 49, Mad = 50, Min = 51, Max = 52,
		Mov = 54, Movc = 55, Mul = 56, Ne = 57, Nop = 58, Not = 59, Or = 60, ResInfo = 61, Ret = 62, RetC = 63,
		RoundNe = 64, RoundNi = 65, RoundPi = 66, RoundZ = 67, Rsq = 68, Sample = 69, SampleC = 70, SampleCLz = 71,
		SampleL = 72, SampleD = 73, SampleB = 74, Sqrt = 75, Switch = 76, SinCos = 77, UDiv = 78, ULt = 79, UGe = 80,
		UMul = 81, UMad = 82, UMax = 83, UMin = 84, UShr = 85, Utof = 86, Xor = 87,
		// Declarations go through Program::Declare. Their numbers are not one range: more follow
		// at 155 to 162, with ordinary instructions between, so a simple comparison can't tell
		// them apart.
		DclResource = 88, DclConstantBuffer = 89, DclSampler = 90, DclInput = 95, DclInputSgv = 96, DclInputSiv = 97,
		DclInputPs = 98, DclInputPsSgv = 99, DclInputPsSiv = 100, DclOutput = 101, DclOutputSgv = 102, DclOutputSiv = 103,
		DclTemps = 104, DclIndexableTemp = 105, DclGlobalFlags = 106,
		Lod = 108, Gather4 = 109, SampleInfo = 111, BufInfo = 121, Gather4C = 126, Gather4Po = 127, Rcp = 129, F32ToF16 = 130, F16ToF32 = 131,
		CountBits = 134, FirstBitHi = 135, FirstBitLo = 136, FirstBitShi = 137, UBfe = 138, IBfe = 139, Bfi = 140,
		BfRev = 141, DclThreadGroup = 155, DclUavTyped = 156, DclUavRaw = 157, DclUavStructured = 158,
		DclTgsmRaw = 159, DclTgsmStructured = 160, DclResourceRaw = 161, DclResourceStructured = 162,
		LdUavTyped = 163, StoreUavTyped = 164, LdRaw = 165, StoreRaw = 166, LdStructured = 167, StoreStructured = 168,
		AtomicAnd = 169, AtomicOr = 170, AtomicXor = 171, AtomicCmpStore = 172, AtomicIAdd = 173, AtomicIMax = 174,
		AtomicIMin = 175, AtomicUMax = 176, AtomicUMin = 177, ImmAtomicIAdd = 180, ImmAtomicAnd = 181, ImmAtomicOr = 182,
		ImmAtomicXor = 183, ImmAtomicExch = 184, ImmAtomicCmpExch = 185, ImmAtomicIMax = 186, ImmAtomicIMin = 187,
		ImmAtomicUMax = 188, ImmAtomicUMin = 189, Sync = 190,
	};

	// Immediate32 carries its values in the operand itself instead of naming a register. Null
	// takes the place of a result that is not wanted, as for one half of UDiv, UMul or SinCos.
	enum class OperandType : uint32_t
	{
		Temp = 0, Input = 1, Output = 2, IndexableTemp = 3, Immediate32 = 4, Sampler = 6, Resource = 7,
		ConstantBuffer = 8, ImmediateConstantBuffer = 9, Label = 10, OutputDepth = 12, Null = 13,
		UnorderedAccessView = 30, ThreadGroupSharedMemory = 31, InputThreadId = 32, InputThreadGroupId = 33,
		InputThreadIdInGroup = 34, InputThreadIdInGroupFlattened = 36,
	};

	// Resource dimensions of declarations (not the reflection's numbers).
	enum class TokenDimension : uint32_t
	{
		// Convert by name, never by cast: Texture2D is 3 here but 4 in ResourceDimension, and
		// TextureCube 6 against 9, though Buffer and Texture1D agree.
		Buffer = 1, Texture1D = 2, Texture2D = 3, Texture2DMS = 4, Texture3D = 5, TextureCube = 6,
		Texture1DArray = 7, Texture2DArray = 8, Texture2DMSArray = 9, TextureCubeArray = 10,
		RawBuffer = 11, StructuredBuffer = 12,
	};

	// Opcode-token controls.
	constexpr uint32_t kSaturate = 1u << 13;
	// Goes with conditional opcodes such as If, BreakC, ContinueC, RetC and Discard. Without it
	// they act when the tested value is zero.
	constexpr uint32_t kTestNonZero = 1u << 18;
	constexpr uint32_t kRefactoringAllowed = 1u << 11;
	constexpr uint32_t kDynamicIndexed = 1u << 11; // a constant buffer read through computed rows
	// Return-type choices for ResInfo and SampleInfo. Both ask for integers, yet the numbers
	// differ, so one can't replace the other.
	constexpr uint32_t kResInfoUint = 2u << 11, kSampleInfoUint = 1u << 11;
	// Flags that may be combined: a group barrier with shared memory is 1 << 11 | 2 << 11 =
	// 0x1800.
	constexpr uint32_t kSyncThreadsInGroup = 1u << 11, kSyncGroupSharedMemory = 2u << 11, kSyncUavGroup = 4u << 11,
					   kSyncUavGlobal = 8u << 11;
	// Mode numbers, not yet shifted into place like the controls above, and not flags:
	// kInterpolationNoPerspective already means linear, and joining it with kInterpolationLinear
	// gives 6, a different mode.
	constexpr uint32_t kInterpolationConstant = 1, kInterpolationLinear = 2, kInterpolationNoPerspective = 4;
	// The pixel stage's front-face flag sits after every location's register.
	constexpr uint32_t kFrontFaceRegister = 16;
	// Return-type words of resource declarations: the same type in all four components.
	constexpr uint32_t ReturnTypeWord(uint32_t t) { return t | t << 4 | t << 8 | t << 12; }
}

/*
 * Translates a SPIR-V module into a DXBC shader blob, or refuses it with a reason. TranslateSpirv
 * parses the words and runs a Translator, which scans the functions to choose where variables live
 * and which loads need no copy, declares the globals, emits the entry function with its callees
 * inlined, and writes the declarations last, because emission records what the code uses. SPIR-V
 * ids map to a Value, and a pointer's Value carries a Place that access chains narrow and that
 * loads and stores turn into operands. Control flow is rebuilt from the merge instructions as
 * nested ifs and loops. What is not covered throws Refusal, which ends the translation.
 */
#include "tools/EffectCompiler/Dxbc/SpirvToDxbc.h"
#include "Platform/Vulkan/BindingOffsets.h"
#include "tools/EffectCompiler/Dxbc/BranchFeeds.h"
#include "tools/EffectCompiler/Dxbc/DxbcShader.h"
#include "tools/EffectCompiler/Dxbc/RootSignature.h"
#include "tools/EffectCompiler/Dxbc/SpirvModule.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <stdexcept>

namespace vanto::dxbc
{
	using namespace spirv;

	namespace
	{
		// Thrown to refuse what the translator does not cover; caught once at the top.
		struct Refusal : std::runtime_error
		{
			using std::runtime_error::runtime_error;
		};

		// Booleans sit in registers as all ones or all zeros, the way DXBC comparisons write them,
		// so and, or, not and movc work on them directly. kOne is the bit pattern of 1.0f, which
		// Step masks out of such a boolean.
		constexpr uint32_t kTrue = 0xffffffffu, kOne = 0x3f800000u;
		// Elements also tests the length of an array against this limit, so an absurd length is
		// refused before its elements are walked one by one.
		constexpr uint32_t kMaxRows = 4096; // the registers a shader may use

		uint32_t FloatBits(float f)
		{
			// Immediates are raw 32-bit words, so a float constant goes in as its bits: 1.0f
			// becomes 0x3f800000. The memcpy reads them without breaking the aliasing rules.
			uint32_t u;
			std::memcpy(&u, &f, 4);
			return u;
		}

		const char *OpcodeName(uint16_t op)
		{
			static const std::map<uint16_t, const char *> names = {
				{OpUndef, "OpUndef"}, {OpExtInst, "OpExtInst"}, {OpFunctionCall, "OpFunctionCall"}, {OpLoad, "OpLoad"},
				{OpStore, "OpStore"}, {OpAccessChain, "OpAccessChain"}, {OpCompositeConstruct, "OpCompositeConstruct"},
				{OpCompositeExtract, "OpCompositeExtract"}, {OpCompositeInsert, "OpCompositeInsert"}, {OpSwitch, "OpSwitch"},
				{OpPhi, "OpPhi"}, {OpImageSampleImplicitLod, "OpImageSampleImplicitLod"}, {OpImageSampleExplicitLod, "OpImageSampleExplicitLod"},
				{OpImageFetch, "OpImageFetch"}, {OpImageGather, "OpImageGather"}, {OpReturn, "OpReturn"}, {OpReturnValue, "OpReturnValue"},
				{OpVariable, "OpVariable"}, {OpVectorShuffle, "OpVectorShuffle"}, {OpSDiv, "OpSDiv"}, {OpSRem, "OpSRem"},
				{OpSMod, "OpSMod"}, {OpFRem, "OpFRem"}, {OpUMod, "OpUMod"}, {OpImageRead, "OpImageRead"}, {OpImageWrite, "OpImageWrite"},
			};
			auto it = names.find(op);
			return it == names.end() ? nullptr : it->second;
		}

		std::string Describe(uint16_t op)
		{
			// Opcodes missing from the table still get a usable message, by number: opcode 71
			// gives "SPIR-V opcode 71".
			const char *name = OpcodeName(op);
			return name ? std::string(name) : "SPIR-V opcode " + std::to_string(op);
		}

		// The instructions that are one DXBC instruction on their operands, lane
		// by lane: a unary one on its operand, a binary one on its two, in their
		// order, swapped, or with the second negated.
		struct LaneWise
		{
			enum Form : uint8_t
			{
				Unary,
				Binary,
				Swapped,
				SecondNegated
			};
			// The two tables number different things, so a code means something only together with
			// the table it is looked up in.
			uint16_t code; // the SPIR-V opcode, or the instruction's number in its extended set
			Op dxbc;
			Form form;
		};

		// Instruction1 looks here before its switch, so a row takes precedence over a case for the
		// same opcode. DXBC has only "less than" and "greater or equal" for integers, hence the
		// swapped rows: a > b is emitted as b < a, and a <= b as b >= a. Logical and bitwise
		// operations share instructions because booleans are all ones or all zeros. Float equality
		// is here only in the two forms that match DXBC on NaN: eq is false and ne is true.
		constexpr LaneWise kLaneWise[] = {
			{OpFAdd, Op::Add, LaneWise::Binary},
			{OpFSub, Op::Add, LaneWise::SecondNegated},
			{OpFMul, Op::Mul, LaneWise::Binary},
			{OpVectorTimesScalar, Op::Mul, LaneWise::Binary},
			{OpFDiv, Op::Div, LaneWise::Binary},
			{OpIAdd, Op::IAdd, LaneWise::Binary},
			{OpISub, Op::IAdd, LaneWise::SecondNegated},
			{OpSNegate, Op::INeg, LaneWise::Unary},
			{OpConvertFToS, Op::Ftoi, LaneWise::Unary},
			{OpConvertFToU, Op::Ftou, LaneWise::Unary},
			{OpConvertSToF, Op::Itof, LaneWise::Unary},
			{OpConvertUToF, Op::Utof, LaneWise::Unary},
			{OpBitcast, Op::Mov, LaneWise::Unary},
			{OpShiftLeftLogical, Op::IShl, LaneWise::Binary},
			{OpShiftRightLogical, Op::UShr, LaneWise::Binary},
			{OpShiftRightArithmetic, Op::IShr, LaneWise::Binary},
			{OpBitwiseAnd, Op::And, LaneWise::Binary},
			{OpLogicalAnd, Op::And, LaneWise::Binary},
			{OpBitwiseOr, Op::Or, LaneWise::Binary},
			{OpLogicalOr, Op::Or, LaneWise::Binary},
			{OpBitwiseXor, Op::Xor, LaneWise::Binary},
			{OpNot, Op::Not, LaneWise::Unary},
			{OpLogicalNot, Op::Not, LaneWise::Unary},
			{OpBitReverse, Op::BfRev, LaneWise::Unary},
			{OpBitCount, Op::CountBits, LaneWise::Unary},
			{OpLogicalEqual, Op::IEq, LaneWise::Binary},
			{OpIEqual, Op::IEq, LaneWise::Binary},
			{OpLogicalNotEqual, Op::INe, LaneWise::Binary},
			{OpINotEqual, Op::INe, LaneWise::Binary},
			{OpFOrdEqual, Op::Eq, LaneWise::Binary},
			{OpFUnordNotEqual, Op::Ne, LaneWise::Binary},
			{OpSLessThan, Op::ILt, LaneWise::Binary},
			{OpSGreaterThan, Op::ILt, LaneWise::Swapped},
			{OpSLessThanEqual, Op::IGe, LaneWise::Swapped},
			{OpSGreaterThanEqual, Op::IGe, LaneWise::Binary},
			{OpULessThan, Op::ULt, LaneWise::Binary},
			{OpUGreaterThan, Op::ULt, LaneWise::Swapped},
			{OpULessThanEqual, Op::UGe, LaneWise::Swapped},
			{OpUGreaterThanEqual, Op::UGe, LaneWise::Binary},
		};

		// GLSL.std.450's instructions of that kind, by their number in the set.
		constexpr LaneWise kGlslLaneWise[] = {
			{1, Op::RoundNe, LaneWise::Unary}, // Round
			{2, Op::RoundNe, LaneWise::Unary}, // RoundEven
			{3, Op::RoundZ, LaneWise::Unary},  // Trunc
			{8, Op::RoundNi, LaneWise::Unary}, // Floor
			{9, Op::RoundPi, LaneWise::Unary}, // Ceil
			{10, Op::Frc, LaneWise::Unary},    // Fract
			{29, Op::Exp, LaneWise::Unary},    // Exp2
			{30, Op::Log, LaneWise::Unary},    // Log2
			{31, Op::Sqrt, LaneWise::Unary},   // Sqrt
			{32, Op::Rsq, LaneWise::Unary},    // InverseSqrt
			{37, Op::Min, LaneWise::Binary},   // FMin
			{38, Op::UMin, LaneWise::Binary},  // UMin
			{39, Op::IMin, LaneWise::Binary},  // SMin
			{40, Op::Max, LaneWise::Binary},   // FMax
			{41, Op::UMax, LaneWise::Binary},  // UMax
			{42, Op::IMax, LaneWise::Binary},  // SMax
		};

		template <size_t N>
		const LaneWise *LaneWiseOf(const LaneWise (&table)[N], uint32_t code)
		{
			// A linear search where null means "not lane-wise", on which the callers go on to
			// their own switch.
			for (const LaneWise &row : table)
				if (row.code == code)
					return &row;
			return nullptr;
		}

		struct Value;

		// Where a pointer points.
		struct Place
		{
			enum class Kind
			{
				Temp,	   // registers: a vector's (reg) or an aggregate's (tree)
				Indexable, // rows of an indexable temp, one leaf vector a row
				Input,
				Output,
				OutputDepth,
				ConstantBuffer,
				Memory, // a buffer or group-shared memory, addressed in bytes
				ThreadId,
				Ignored // an output member the stage never hands on (point size, clip distances)
			} kind = Kind::Temp;
			OperandType operandType = OperandType::Temp;
			// The register number, the first component the place covers and how many it covers.
			// The z of a vector in register 5 is reg 5, first 2, count 1. Places addressed in
			// bytes move offset instead and leave first at 0.
			uint32_t reg = 0, first = 0, count = 4;
			uint32_t slot = 0, offset = 0; // constant buffers: slot and byte offset; indexable temps: the row
			// Element and ElementAt replace this at each step of an access chain, so it names the
			// type still to be indexed or loaded.
			uint32_t type = 0;			   // the pointee type
			bool negateY = false;		   // the vertex stage's position
			// Points into variableRegisters at the subtree reached so far. It becomes null once a
			// chain reaches a single vector, and reg then names that vector's register.
			const Value *tree = nullptr;   // Temp: the registers of an aggregate
			// A computed part of the address in x of temp dynamic: rows of an
			// indexable temp or constant buffer, bytes of memory.
			bool computed = false;
			// Counted in rows or bytes according to kind, and added to offset, which holds the
			// constant part of the same address.
			uint32_t dynamic = 0;
			bool packed = false; // group-shared memory, laid out by the translator
			bool computedLane = false; // a vector in registers: its component in x of temp dynamic
			// The MatrixStride decoration belongs to the structure member, not to the matrix type,
			// so Element records it when it steps into the member and later steps into a column
			// still have it.
			uint32_t matrixStride = 16;
		};

		struct Value
		{
			// A Value is a handle: copying one copies the register number and not the register's
			// contents. Two ids may therefore name the same registers, which works because a
			// result is written once by its own instruction and then only read.
			enum class Kind
			{
				None,
				Temp,
				Immediate,
				Image,
				Sampler,
				SampledImage,
				Pointer,
				Aggregate // a structure, array or matrix: its members, elements or columns
			} kind = Kind::None;
			uint32_t reg = 0, count = 1;
			uint32_t imm[4] = {0, 0, 0, 0};
			uint32_t image = 0, sampler = 0; // variables; for a pointer, the resource variable it reaches
			Place place;
			// Mirrors the shape of the type: a structure of a vector and a mat4 has two parts, the
			// second with four parts of its own. Leaves are registers, immediates and the like.
			std::vector<Value> parts;
		};

		struct Loop
		{
			// The three block ids come from the loop header and its OpLoopMerge. The innermost
			// open loop is loops.back(), and Branch compares its targets with it to recognise a
			// break or a continue.
			uint32_t header, merge, cont;
		};

		class Translator
		{
		public:
			// StageOf throws for a stage that does not translate, so even the construction has to
			// happen inside the try block of TranslateSpirv.
			explicit Translator(const Module &module) : m(module), program(StageOf(module.model)) {}

			Bytes Run()
			{
				parts.resources.stage = StageOf(m.model);
				// The scans have to run before anything is declared or emitted: LocalVariable asks
				// computedBases where to put a variable, and Load asks readInPlace and branchFeeds
				// how to read one.
				FindComputedBases();
				FindReadInPlaceLoads();
				branchFeeds = FindBranchFeedingLoads(m);
				// A private variable with an initialiser emits its moves here, so the globals come
				// before the code of the entry function.
				for (const Instruction *g : m.globals)
					DeclareGlobal(*g);
				const FunctionBody &entry = m.functions.at(m.entryFunction);
				EmitFunction(entry);
				// The last block need not end in a return, for instance when it ends in a discard,
				// or when the returns sit inside an if and the last instruction is its end. The
				// program must still finish with ret.
				if (program.LastOp() != Op::Ret)
					program.Emit(Op::Ret);
				// Only now are the used flags, the slots read, the input masks and the register
				// count complete. Declaring earlier would leave out whatever the code touches
				// afterwards.
				Declare();
				parts.temps = TempsUsed();
				return WriteShader(parts, program);
			}

		private:
			// The variables that an access chain indexes with a computed value,
			// through other chains and function parameters: they go in
			// indexable temps.
			void FindComputedBases()
			{
				// Maps a pointer to the pointers it was made from: a chain's result to its base,
				// and a callee's parameter to the arguments passed for it at the calls. It is
				// walked backwards below, from the indexed pointer to the variable.
				std::map<uint32_t, std::set<uint32_t>> bases;
				std::set<uint32_t> computed;
				for (const auto &[id, f] : m.functions)
					for (const auto &[label, b] : f.blocks)
						for (const Instruction *in : b.body)
						{
							if (in->opcode == OpFunctionCall)
							{
								auto callee = m.functions.find(in->Arg(0));
								// The callee is inlined on the caller's own variable. An index
								// computed inside the callee therefore has to mark the variable
								// passed in, however many calls lie between.
								if (callee != m.functions.end())
									for (size_t i = 0; i < callee->second.parameters.size(); ++i)
										bases[callee->second.parameters[i]->result].insert(in->Arg(1 + i));
								continue;
							}
							if (in->opcode != OpAccessChain && in->opcode != OpInBoundsAccessChain)
								continue;
							// The edge is recorded for constant chains too: in p = &s.a followed
							// by p[i], it is the first chain that leads from the marked p back to
							// s.
							bases[in->result].insert(in->Arg(0));
							for (size_t i = 1; i < in->ArgCount(); ++i)
							{
								// Anything but a plain OpConstant counts as computed. Marking too
								// much costs an indexable temp, while marking too little would
								// leave ElementAt with an aggregate in separate registers, which
								// it refuses to index.
								const Instruction *index = m.Def(in->Arg(i));
								if (!index || index->opcode != OpConstant)
									computed.insert(in->Arg(0));
							}
						}
				std::vector<uint32_t> work(computed.begin(), computed.end());
				while (!work.empty())
				{
					uint32_t id = work.back();
					work.pop_back();
					// An id already in the set is not expanded again, so the walk ends even when
					// several chains share a base or the edges form a cycle.
					if (!computedBases.insert(id).second)
						continue;
					for (uint32_t b : bases[id])
						work.push_back(b);
				}
			}

			// The variable or parameter a pointer reaches through access chains
			// (another id when it comes from elsewhere).
			uint32_t PointerRoot(uint32_t id) const
			{
				// Chains may be stacked, so the walk goes on until the definition is something
				// else: a variable, a parameter, or an id MayOverlap cannot classify.
				for (const Instruction *def = m.Def(id); def && (def->opcode == OpAccessChain || def->opcode == OpInBoundsAccessChain); def = m.Def(id))
					id = def->Arg(0);
				return id;
			}

			// Whether a store through one root may write what a load through the
			// other reads: a parameter reaches a caller's variable, which may be
			// any variable but the function's own.
			bool MayOverlap(uint32_t a, uint32_t b) const
			{
				if (a == b)
					return true;
				// Sorts a root into a parameter (1), a variable of the function itself (2), a
				// module-level variable (3) or something unknown (0).
				auto kind = [&](uint32_t id) {
					const Instruction *def = m.Def(id);
					if (def && def->opcode == OpFunctionParameter)
						return 1;
					if (def && def->opcode == OpVariable && def->Arg(0) == Function)
						return 2;
					return def && def->opcode == OpVariable ? 3 : 0;
				};
				const int ka = kind(a), kb = kind(b);
				// An unknown root may point anywhere, so it counts as overlapping. The cost is an
				// extra copy, never a stale value.
				if (ka == 0 || kb == 0)
					return true;
				// Two different variables do not overlap, whatever their storage. A parameter may
				// be any variable except one of the function's own: with a parameter p and a local
				// v, a store to v leaves *p alone, but a store to a private variable may change
				// it.
				return (ka == 1 && kb != 2) || (kb == 1 && ka != 2);
			}

			// The loads whose value is read from the variable itself instead of a
			// copy: every use later in the load's own block, by an instruction
			// that reads it there and then, with no store between that may write
			// the variable and no call. The copies were most of a shader's moves,
			// and hid constants and loop counters from the driver's compiler.
			void FindReadInPlaceLoads()
			{
				struct Use
				{
					uint32_t block;
					size_t at;
					bool keeps; // the user hands the value on as it is (copies, composites, calls, phis)
				};
				std::map<uint32_t, std::vector<Use>> uses;
				for (const auto &[id, f] : m.functions)
					for (const auto &[label, b] : f.blocks)
					{
						// Positions count the body's instructions from 0, and the terminator gets
						// the number after the last, so a branch condition counts as a use in the
						// block. The same scale is used for k and j below.
						size_t at = 0;
						auto note = [&, blockLabel = label](const Instruction *in) {
							const bool keeps = in->opcode == OpCopyObject || in->opcode == OpCompositeExtract || in->opcode == OpCompositeConstruct ||
											   in->opcode == OpFunctionCall || in->opcode == OpPhi;
							// Literal operands are noted as if they were ids. A literal that
							// happens to equal a load's id can only add a use, which may keep a
							// copy that was not needed.
							for (size_t i = 0; i < in->ArgCount(); ++i)
								uses[in->Arg(i)].push_back({blockLabel, at, keeps});
							++at;
						};
						for (const Instruction *in : b.body)
							note(in);
						if (b.terminator)
							note(b.terminator);
					}
				for (const auto &[id, f] : m.functions)
					for (const auto &[label, b] : f.blocks)
						for (size_t k = 0; k < b.body.size(); ++k)
						{
							const Instruction *load = b.body[k];
							if (load->opcode != OpLoad)
								continue;
							bool ok = true;
							size_t last = k;
							for (const Use &u : uses[load->result])
							{
								// A use in another block, before the load, or by an instruction
								// that keeps the handle rules the load out: by the time the value
								// is really read, the variable may have been overwritten.
								// Composites and calls keep handles because their results share
								// the registers of their operands.
								ok = ok && u.block == label && u.at > k && !u.keeps;
								last = std::max(last, u.at);
							}
							const uint32_t root = PointerRoot(load->Arg(0));
							// The scan stops short of the last use, because an instruction reads
							// its operands before it writes. In "load a, add, store a" the add is
							// the last use, so the store behind it does no harm; "load a, store a,
							// add" must keep its copy.
							for (size_t j = k + 1; ok && j < last && j < b.body.size(); ++j)
							{
								const Instruction *in = b.body[j];
								ok = in->opcode != OpFunctionCall && (in->opcode != OpStore || !MayOverlap(PointerRoot(in->Arg(0)), root));
							}
							if (ok)
								readInPlace.insert(load->result);
						}
			}

			static ShaderStage StageOf(ExecutionModel model)
			{
				switch (model)
				{
				case Vertex:
					return ShaderStage::Vertex;
				case Fragment:
					return ShaderStage::Pixel;
				case GLCompute:
					return ShaderStage::Compute;
				default:
					throw Refusal("execution model " + std::to_string(uint32_t(model)) + " (only vertex, fragment and compute stages translate)");
				}
			}

			// Types ----------------------------------------------------------

			const Instruction &Type(uint32_t id) const
			{
				const Instruction *t = m.Def(id);
				if (!t)
					throw Refusal("a reference to the undefined id %" + std::to_string(id));
				return *t;
			}

			uint32_t Scalar(uint32_t type) const
			{
				const Instruction &t = Type(type);
				return t.opcode == OpTypeVector ? t.Arg(0) : type;
			}

			// Components of a scalar or vector type; refuses anything else.
			uint32_t Count(uint32_t type, const char *what) const
			{
				const Instruction &t = Type(type);
				if (t.opcode == OpTypeBool || t.opcode == OpTypeInt || t.opcode == OpTypeFloat)
					return 1;
				if (t.opcode == OpTypeVector && t.Arg(1) <= 4)
					return t.Arg(1);
				throw Refusal(std::string(what) + " of a matrix, array or structure value (only scalars and vectors translate so far)");
			}

			bool IsFloat(uint32_t type) const { return Type(Scalar(type)).opcode == OpTypeFloat; }
			bool IsSigned(uint32_t type) const
			{
				const Instruction &s = Type(Scalar(type));
				return s.opcode == OpTypeInt && s.Arg(1) == 1;
			}

			ComponentType ComponentOf(uint32_t type) const
			{
				const Instruction &s = Type(Scalar(type));
				if (s.opcode == OpTypeFloat)
					return ComponentType::Float32;
				// A boolean counts as unsigned here, since it travels as all ones or all zeros.
				return s.opcode == OpTypeInt && s.Arg(1) == 1 ? ComponentType::Sint32 : ComponentType::Uint32;
			}

			uint32_t Pointee(uint32_t pointerType) const { return Type(pointerType).Arg(1); }

			bool IsAggregate(uint32_t type) const
			{
				uint16_t op = Type(type).opcode;
				return op == OpTypeStruct || op == OpTypeArray || op == OpTypeMatrix;
			}

			// Members of a structure, elements of an array, columns of a matrix.
			uint32_t Elements(uint32_t type) const
			{
				const Instruction &t = Type(type);
				if (t.opcode == OpTypeStruct)
					return uint32_t(t.ArgCount());
				if (t.opcode == OpTypeMatrix)
					return t.Arg(1);
				// An array type holds the id of its length, not the number itself. A
				// specialization constant is not an OpConstant, so an array sized by one is
				// refused.
				const Instruction *length = m.Def(t.Arg(1));
				if (t.opcode != OpTypeArray || !length || length->opcode != OpConstant)
					throw Refusal("an array whose length is not a constant");
				if (length->Arg(0) > kMaxRows)
					throw Refusal("an array of " + std::to_string(length->Arg(0)) + " elements, more than registers hold");
				return length->Arg(0);
			}

			uint32_t ElementType(uint32_t type, uint32_t i) const
			{
				const Instruction &t = Type(type);
				if (t.opcode == OpTypeStruct)
				{
					if (i >= t.ArgCount())
						throw Refusal("a structure member beyond the last");
					return t.Arg(i);
				}
				return t.Arg(0);
			}

			// Vectors (rows of an indexable temp) an aggregate spreads over.
			uint32_t Rows(uint32_t type) const
			{
				if (!IsAggregate(type))
					return 1;
				const Instruction &t = Type(type);
				// For a structure of a float, a vec3[2] and a mat4 this gives 1 + 2 + 4 = 7 rows:
				// a scalar takes a whole row, and a matrix one row for each column. Element counts
				// offsets the same way, and the two have to agree.
				uint32_t rows = 0, n = Elements(type);
				if (t.opcode != OpTypeStruct)
					return n * Rows(t.Arg(0));
				for (uint32_t i = 0; i < n; ++i)
					rows += Rows(t.Arg(i));
				if (rows > kMaxRows)
					throw Refusal("a variable of more than " + std::to_string(kMaxRows) + " vectors");
				return rows;
			}

			// Bytes of a type in group-shared memory, packed without padding.
			uint32_t PackedSize(uint32_t type) const
			{
				if (!IsAggregate(type))
					return 4 * Count(type, "group-shared memory");
				// A structure of a vec3 and a uint[2] takes 12 + 8 = 20 bytes. The translator
				// chooses this layout itself, so PackedOffset and ArrayStride must use these sizes
				// and not the decorations.
				const Instruction &t = Type(type);
				if (t.opcode != OpTypeStruct)
					return Elements(type) * PackedSize(t.Arg(0));
				uint32_t size = 0;
				for (uint32_t i = 0; i < t.ArgCount(); ++i)
					size += PackedSize(t.Arg(i));
				return size;
			}

			uint32_t PackedOffset(uint32_t structType, uint32_t member) const
			{
				// The sum of the members before this one: in a structure of a vec3 and a uint[2]
				// the array starts at byte 12.
				uint32_t offset = 0;
				for (uint32_t i = 0; i < member; ++i)
					offset += PackedSize(Type(structType).Arg(i));
				return offset;
			}

			// Values ---------------------------------------------------------

			uint32_t NewTemp()
			{
				// Registers are handed out in rising order and none is returned singly. Call winds
				// nextTemp back as a whole when an inlined body ends.
				if (nextTemp >= kMaxRows)
					throw Refusal("more than " + std::to_string(kMaxRows) + " registers");
				return nextTemp++;
			}

			// nextTemp falls after a call, so the highest number ever reached may lie in
			// mostTemps. Declaring only nextTemp would leave the registers of inlined bodies
			// undeclared.
			uint32_t TempsUsed() const { return std::max(nextTemp, mostTemps); }

			Value TempValue(uint32_t count)
			{
				Value v;
				v.kind = Value::Kind::Temp;
				v.reg = NewTemp();
				v.count = count;
				return v;
			}

			Value &Get(uint32_t id)
			{
				// Results are entered by the instruction that defines them, and constants are
				// built here on first use. The reference returned stays valid while other ids are
				// added, because values is a std::map.
				auto it = values.find(id);
				if (it != values.end())
					return it->second;
				const Instruction *def = m.Def(id);
				if (!def)
					throw Refusal("a use of the undefined id %" + std::to_string(id));
				Value v;
				switch (def->opcode)
				{
				case OpConstant:
					v.kind = Value::Kind::Immediate;
					v.imm[0] = def->Arg(0);
					break;
				case OpConstantTrue:
					v.kind = Value::Kind::Immediate;
					v.imm[0] = kTrue;
					break;
				case OpConstantFalse:
				case OpConstantNull:
				case OpUndef:
					// An undefined value may be anything, so zero serves for it as well as for a
					// null constant, and costs no register.
					v = Zero(def->resultType);
					break;
				case OpConstantComposite:
					if (IsAggregate(def->resultType))
					{
						v.kind = Value::Kind::Aggregate;
						for (size_t i = 0; i < def->ArgCount(); ++i)
							v.parts.push_back(Get(def->Arg(i)));
						break;
					}
					v.kind = Value::Kind::Immediate;
					v.count = Count(def->resultType, "a constant");
					for (uint32_t i = 0; i < v.count; ++i)
					{
						// The members of a constant vector are scalar constants of their own. They
						// are gathered into a single immediate, so the vector can be a literal
						// operand and needs no register.
						Value &c = Get(def->Arg(i));
						if (c.kind != Value::Kind::Immediate || c.count != 1)
							throw Refusal("a constant vector made of other vectors");
						v.imm[i] = c.imm[0];
					}
					break;
				// Any other opcode is entered into values when its instruction is emitted.
				// Arriving here means a use was reached first.
				default:
					throw Refusal("a use of %" + std::to_string(id) + " (" + Describe(def->opcode) + ") before its definition");
				}
				// Cached for the later uses. Constants hold no registers, so the entry stays right
				// even when Call frees the registers of a callee that used it first.
				return values[id] = v;
			}

			Value Zero(uint32_t type)
			{
				Value v;
				if (!IsAggregate(type))
				{
					v.kind = Value::Kind::Immediate;
					v.count = Count(type, "a constant");
					// The immediates of a new Value are zero already, which is the bit pattern of
					// 0, 0.0 and false alike.
					return v;
				}
				v.kind = Value::Kind::Aggregate;
				for (uint32_t i = 0, n = Elements(type); i < n; ++i)
					v.parts.push_back(Zero(ElementType(type, i)));
				return v;
			}

			// New registers for a value of the type.
			Value Fresh(uint32_t type)
			{
				if (!IsAggregate(type))
					return TempValue(Count(type, "a value"));
				// Tested for the whole type before the recursion starts, so an aggregate too large
				// for the registers is refused at once and not after thousands of parts have been
				// built.
				if (Rows(type) + nextTemp > kMaxRows)
					throw Refusal("more than " + std::to_string(kMaxRows) + " registers");
				Value v;
				v.kind = Value::Kind::Aggregate;
				for (uint32_t i = 0, n = Elements(type); i < n; ++i)
					v.parts.push_back(Fresh(ElementType(type, i)));
				return v;
			}

			// Copies a value into registers of the same shape.
			void CopyInto(const Value &to, const Value &from)
			{
				if (to.kind == Value::Kind::Aggregate || from.kind == Value::Kind::Aggregate)
				{
					// Both sides are walked in step, so their trees must have the same parts. A
					// structure of a vector and a mat4 copies as five moves.
					if (to.kind != from.kind || to.parts.size() != from.parts.size())
						throw Refusal("a copy between values of different shapes");
					for (size_t i = 0; i < to.parts.size(); ++i)
						CopyInto(to.parts[i], from.parts[i]);
					return;
				}
				program.Emit(Op::Mov, {Dst(to), Src(from)});
			}

			Value Copy(const Value &from, uint32_t type)
			{
				Value to = Fresh(type);
				CopyInto(to, from);
				return to;
			}

			// A source operand of a value, its components spread over x, y, z, w
			// (a scalar in all four).
			Operand Src(const Value &v, uint32_t offset = 0) const
			{
				// Lanes past the last component repeat it: a scalar reads as x, x, x, x and a vec2
				// as x, y, y, y. That is how a scalar operand combines with a vector without an
				// extra instruction. An offset shifts the start, so a vec3 from 1 reads as y, z,
				// z, z.
				auto lane = [&](uint32_t i) { return uint8_t(std::min(v.count - 1, i + offset)); };
				if (v.kind == Value::Kind::Immediate)
				{
					return Operand::Imm(v.imm[lane(0)], v.imm[lane(1)], v.imm[lane(2)], v.imm[lane(3)]);
				}
				if (v.kind != Value::Kind::Temp)
					throw Refusal(v.kind == Value::Kind::Aggregate ? "a structure, array or matrix used as a number"
															   : "a resource or pointer used as a number");
				return Operand::Src(OperandType::Temp, {{v.reg}}, lane(0), lane(1), lane(2), lane(3));
			}

			// One component of a value, in all four lanes.
			Operand Component(const Value &v, uint32_t c) const
			{
				if (v.kind == Value::Kind::Immediate)
					return Operand::Imm(v.imm[c], v.imm[c], v.imm[c], v.imm[c]);
				uint8_t l = uint8_t(c);
				return Operand::Src(OperandType::Temp, {{v.reg}}, l, l, l, l);
			}

			// One component as a scalar operand (conditions, levels).
			Operand Scalar1(const Value &v, uint32_t c = 0) const
			{
				// Differs from Component in the operand's form: one selected lane, or a one-word
				// immediate, and not a four-lane swizzle.
				if (v.kind == Value::Kind::Immediate)
					return Operand::Imm(v.imm[c]);
				Operand o = Operand::Src(OperandType::Temp, {{v.reg}});
				o.selection = Operand::Selection::Select1;
				o.swizzle[0] = uint8_t(c);
				return o;
			}

			// The write mask covers the value's components from x on: 3 components give 0x7. A
			// value starts in lane x of its register, unlike a Place, whose first may be higher.
			Operand Dst(const Value &v) const { return Operand::Dst(OperandType::Temp, {{v.reg}}, uint8_t((1u << v.count) - 1)); }
			Operand DstLane(const Value &v, uint32_t c) const { return Operand::Dst(OperandType::Temp, {{v.reg}}, uint8_t(1u << c)); }

			Value Define(const Instruction &in, uint32_t count)
			{
				// The result takes a new register that none of the operands can be in. Callers may
				// therefore use it as scratch space while they still read their operands, as FMix
				// does.
				Value v = TempValue(count);
				values[in.result] = v;
				return v;
			}

			// Resources ------------------------------------------------------

			struct Resource
			{
				const Instruction *var = nullptr;
				uint32_t type = 0; // the image, sampler or block type
				uint32_t slot = 0;
				// Set while code is emitted. Declare passes over a resource whose flag is still
				// clear, so the blob asks for no binding that the shader never touches.
				bool used = false;
			};

			static void CheckSlot(const std::string &name, uint32_t slot, uint32_t limit, const char *kind)
			{
				// This also catches a binding below its kind's offset: the unsigned subtraction in
				// DeclareGlobal wraps round to a huge slot, which is over any limit.
				if (slot >= limit)
					throw Refusal(std::string(kind) + " '" + name + "' at slot " + std::to_string(slot) + ", beyond the " +
								  std::to_string(limit) + " the root signature holds");
			}

			void DeclareGlobal(const Instruction &var)
			{
				uint32_t storage = var.Arg(0);
				uint32_t type = Pointee(var.resultType);
				uint32_t binding = m.Decor(var.result, Binding, 0);
				// A block variable often has no name of its own, so the name of its type stands in
				// for it in the messages.
				std::string name = m.Name(var.result).empty() ? m.Name(type) : m.Name(var.result);
				Value v;
				v.kind = Value::Kind::Pointer;
				v.place.type = type;
				using namespace vulkan::bindings;
				switch (storage)
				{
				case UniformConstant:
				{
					const Instruction &t = Type(type);
					Resource r{&var, type, 0, false};
					if (t.opcode == OpTypeSampler)
					{
						// Each kind of resource has its own range of Vulkan bindings. Subtracting
						// the start of the range gives the Direct3D slot.
						r.slot = binding - uint32_t(kSamplerOffset);
						CheckSlot(name, r.slot, kRootSamplers, "sampler");
						samplers[var.result] = r;
					}
					else if (t.opcode == OpTypeImage && t.Arg(5) == 2)
					{
						// Operand 5 of the image type tells the two uses apart: 2 is an image read
						// and written without a sampler, and becomes an unordered access view; 1
						// is one that is sampled or fetched, and becomes a shader resource.
						r.slot = binding - uint32_t(kReadWriteOffset);
						CheckSlot(name, r.slot, kRootUnorderedAccess, "read-write texture");
						uavs[var.result] = r;
					}
					else if (t.opcode == OpTypeImage && t.Arg(5) == 1)
					{
						r.slot = binding - uint32_t(kReadOnlyOffset);
						CheckSlot(name, r.slot, kRootShaderResources, "texture");
						textures[var.result] = r;
					}
					else
						throw Refusal("the resource '" + name + "' (combined samplers and such do not translate)");
					(t.opcode == OpTypeSampler ? v.sampler : v.image) = var.result;
					// Images and samplers get no useful Place. The id kept in the pointer is what
					// Load looks up, also when the pointer reached it as a function argument.
					values[var.result] = v;
					return;
				}
				case Uniform:
				case StorageBuffer:
					// A uniform block becomes a constant buffer, read by rows. The other block
					// forms become raw buffers, addressed in bytes, whether they are marked
					// BufferBlock in Uniform storage or Block in StorageBuffer.
					if (storage == Uniform && m.Has(type, spirv::Block))
					{
						Resource r{&var, type, binding - uint32_t(kConstantBufferOffset), false};
						CheckSlot(name, r.slot, kRootConstantBuffers, "constant buffer");
						constantBuffers[var.result] = r;
						v.place.kind = Place::Kind::ConstantBuffer;
						v.place.slot = r.slot;
						values[var.result] = v;
						return;
					}
					if (m.Has(type, BufferBlock) || m.Has(type, spirv::Block))
					{
						// Storage buffers are byte-address buffers: the shader's own
						// offsets and strides address them.
						bool readWrite = binding >= uint32_t(kReadWriteOffset);
						// The range the binding lies in decides between a read-only and a
						// read-write view. A NonWritable decoration is not looked at here.
						Resource r{&var, type, binding - uint32_t(readWrite ? kReadWriteOffset : kReadOnlyOffset), false};
						CheckSlot(name, r.slot, readWrite ? kRootUnorderedAccess : kRootShaderResources,
								  readWrite ? "read-write buffer" : "buffer");
						(readWrite ? rwBuffers : buffers)[var.result] = r;
						v.place.kind = Place::Kind::Memory;
						v.place.operandType = readWrite ? OperandType::UnorderedAccessView : OperandType::Resource;
						v.place.reg = r.slot;
						// The chains made from this pointer carry the id along, so that
						// AccessChain and ArrayLength can mark the buffer as used.
						v.image = var.result;
						values[var.result] = v;
						return;
					}
					throw Refusal("the buffer '" + name + "' (neither a uniform block nor a storage buffer)");
				case Workgroup:
				{
					v.place.kind = Place::Kind::Memory;
					v.place.operandType = OperandType::ThreadGroupSharedMemory;
					// Numbered in order of declaration. The index into groupShared is the register
					// number, and Declare relies on that when it writes out the sizes.
					v.place.reg = uint32_t(groupShared.size());
					v.place.packed = true;
					groupShared.push_back(PackedSize(type));
					values[var.result] = v;
					return;
				}
				case Input:
				case Output:
					DeclareStageVariable(var, storage == Input, type, v);
					return;
				case Private:
					values[var.result] = LocalVariable(var);
					return;
				default:
					throw Refusal("the variable '" + name + "' in storage class " + std::to_string(storage));
				}
			}

			// Registers for a private or function variable: a temp for a vector,
			// a tree of temps for an aggregate, an indexable temp for one that is
			// indexed by a computed value.
			Value LocalVariable(const Instruction &var)
			{
				Value v;
				v.kind = Value::Kind::Pointer;
				Place &p = v.place;
				p.type = Pointee(var.resultType);
				// A vector stays in one temp even when it is indexed by a computed value:
				// ElementAt picks its component by comparison, not by an indexed register.
				if (!IsAggregate(p.type))
				{
					p.reg = NewTemp();
					p.count = Count(p.type, "a variable");
				}
				else if (computedBases.count(var.result))
				{
					// The whole aggregate becomes one indexable temp with a row for each leaf
					// vector. A computed index needs consecutive rows, which separate temps cannot
					// offer.
					p.kind = Place::Kind::Indexable;
					p.operandType = OperandType::IndexableTemp;
					p.reg = uint32_t(indexables.size());
					indexables.push_back(Rows(p.type));
				}
				else
					p.tree = &variableRegisters.emplace_back(Fresh(p.type));
				// The moves are emitted wherever the variable is declared. For a function's
				// variable that is at each place the function is inlined, so a call inside a loop
				// initialises it again on each pass.
				if (var.ArgCount() > 1)
					StorePlace(p, Get(var.Arg(1)));
				return v;
			}

			// Stage inputs and outputs -----------------------------------------

			struct StageRegister
			{
				SignatureElement element;
				// MarkRead sets declared on an input that is read. Declare writes a signature
				// element for an unread input as well, but no declaration of its register.
				bool declared = false, systemValue = false;
				uint32_t interpolation = kInterpolationLinear;
			};

			void DeclareStageVariable(const Instruction &var, bool input, uint32_t type, Value &v)
			{
				const Instruction &t = Type(type);
				Place &p = v.place;
				if (t.opcode == OpTypeStruct)
				{
					// gl_PerVertex: its members are reached through access chains.
					perVertex[var.result] = type;
					// The block is not bound to a register as a whole. AccessChain takes the
					// member index, binds the position and ignores the other members.
					values[var.result] = v;
					return;
				}
				if (m.Has(var.result, BuiltIn))
				{
					BindBuiltIn(m.Decor(var.result, BuiltIn), type, p);
					values[var.result] = v;
					return;
				}
				uint32_t location = m.Decor(var.result, Location, 0);
				uint32_t count = Count(type, "a stage variable");
				StageRegister reg;
				// Direct3D matches the outputs of one stage to the inputs of the next by semantic
				// name and index. Location n is TEXCOORDn on both sides, and SV_Targetn on the way
				// out of the pixel stage.
				reg.element.semantic = input && m.model == Fragment ? "TEXCOORD" : !input && m.model == Fragment ? "SV_Target" : "TEXCOORD";
				reg.element.semanticIndex = location;
				reg.element.componentType = ComponentOf(type);
				reg.element.mask = uint8_t((1u << count) - 1);
				if (!input && m.model == Fragment)
					reg.element.systemValue = SystemValue::Target;
				// An integer cannot be interpolated, so it is passed on constant even without the
				// Flat decoration.
				if (m.Has(var.result, Flat) || reg.element.componentType != ComponentType::Float32)
					reg.interpolation = kInterpolationConstant;
				else if (m.Has(var.result, NoPerspective))
					reg.interpolation = kInterpolationNoPerspective;
				// The vertex stage hands location n on in o(n+1), after the
				// position, and the pixel stage reads it from v(n+1).
				uint32_t r = location + ((m.model == Vertex && !input) || (m.model == Fragment && input) ? 1 : 0);
				// Location 2 of a vertex output is written to o3 and read from v3 in the pixel
				// stage, while its semantic stays TEXCOORD2. Vertex attributes and render targets
				// keep their location as the register number.
				reg.element.reg = r;
				p.kind = input ? Place::Kind::Input : Place::Kind::Output;
				p.operandType = input ? OperandType::Input : OperandType::Output;
				p.reg = r;
				p.count = count;
				(input ? inputs : outputs)[r] = reg;
				values[var.result] = v;
			}

			void BindBuiltIn(uint32_t builtIn, uint32_t type, Place &p)
			{
				p.count = Count(type, "a built-in variable");
				// Registers a system value in the map of inputs or outputs and points the place at
				// it. An earlier entry for the same register is replaced, so binding the position
				// again at each access chain gives the same result.
				auto system = [&](std::map<uint32_t, StageRegister> &regs, uint32_t r, const char *semantic, SystemValue sv) {
					StageRegister s;
					s.element = {semantic, 0, sv, ComponentOf(type), r, uint8_t((1u << p.count) - 1), 0};
					s.systemValue = true;
					s.interpolation = kInterpolationNoPerspective;
					regs[r] = s;
					p.reg = r;
				};
				switch (builtIn)
				{
				case Position:
					p.kind = Place::Kind::Output;
					p.operandType = OperandType::Output;
					// Marks the place so that StorePlace negates y on the way out and LoadPlace
					// negates it back.
					p.negateY = true;
					system(outputs, 0, "SV_Position", SystemValue::Position);
					return;
				case PointSize:
					p.kind = Place::Kind::Ignored;
					return;
				case FragCoord:
					p.kind = Place::Kind::Input;
					p.operandType = OperandType::Input;
					system(inputs, 0, "SV_Position", SystemValue::Position);
					return;
				case FrontFacing:
					// A boolean of ~0 or 0, as the translator's booleans are.
					p.kind = Place::Kind::Input;
					p.operandType = OperandType::Input;
					system(inputs, kFrontFaceRegister, "SV_IsFrontFace", SystemValue::IsFrontFace);
					// Set after system(), which gives its entries no-perspective interpolation. A
					// boolean must reach the pixel unchanged.
					inputs[kFrontFaceRegister].interpolation = kInterpolationConstant;
					return;
				case FragDepth:
					p.kind = Place::Kind::OutputDepth;
					p.operandType = OperandType::OutputDepth;
					// Depth has no numbered register and no entry in outputs, so Declare goes by
					// this flag to write its declaration and signature element.
					writesDepth = true;
					return;
				case VertexIndex:
				case InstanceIndex:
					p.kind = Place::Kind::Input;
					p.operandType = OperandType::Input;
					// Registers 16 and 17 lie clear of vertex attributes at locations 0 to 15,
					// which use their location as the register.
					system(inputs, 16 + (builtIn == InstanceIndex), builtIn == VertexIndex ? "SV_VertexID" : "SV_InstanceID",
						   builtIn == VertexIndex ? SystemValue::VertexId : SystemValue::InstanceId);
					return;
				case GlobalInvocationId:
				case LocalInvocationId:
				case WorkgroupId:
				case LocalInvocationIndex:
				{
					p.kind = Place::Kind::ThreadId;
					p.operandType = builtIn == GlobalInvocationId  ? OperandType::InputThreadId
									: builtIn == LocalInvocationId ? OperandType::InputThreadIdInGroup
									: builtIn == WorkgroupId	   ? OperandType::InputThreadGroupId
																   : OperandType::InputThreadIdInGroupFlattened;
					// Kept as a set, so that several variables reading the same thread id lead to
					// one declaration.
					threadInputs.insert(uint32_t(p.operandType));
					return;
				}
				default:
					throw Refusal("the built-in variable " + std::to_string(builtIn) + " (not one the effects' stages use)");
				}
			}

			// The row of a place, with its computed part.
			static Operand::Index RowIndex(const Place &p, uint32_t row)
			{
				// The row is a constant plus, for a computed place, x of a temp. a[i + 1] can
				// reach here as either form, but a constant step after a computed one only raises
				// the constant.
				Operand::Index i{row};
				if (p.computed)
				{
					i.relative = true;
					i.relativeTemp = p.dynamic;
				}
				return i;
			}

			// A place's register as a source (its components from first on).
			Operand PlaceSrc(const Place &p) const
			{
				// As in Src, lanes past the last component repeat it, but counted from first: the
				// y of an input reads as y in all four lanes.
				auto lane = [&](uint32_t i) { return uint8_t(p.first + std::min(p.count - 1, i)); };
				switch (p.kind)
				{
				case Place::Kind::Temp:
				case Place::Kind::Input:
				case Place::Kind::Output:
					return Operand::Src(p.operandType, {{p.reg}}, lane(0), lane(1), lane(2), lane(3));
				case Place::Kind::Indexable:
					return Operand::Src(OperandType::IndexableTemp, {{p.reg}, RowIndex(p, p.offset)}, lane(0), lane(1), lane(2), lane(3));
				case Place::Kind::ThreadId:
				{
					if (p.operandType == OperandType::InputThreadIdInGroupFlattened)
					{
						// The flattened index is a single scalar register, so its operand has one
						// component and no swizzle.
						Operand o = Operand::Src(p.operandType, {});
						o.components = 1;
						return o;
					}
					return Operand::Src(p.operandType, {}, lane(0), lane(1), lane(2), lane(3));
				}
				case Place::Kind::ConstantBuffer:
				{
					// Constant buffers are read by rows of 16 bytes. A vec2 at byte 40 is in row
					// 40 / 16 = 2, starting at component (40 % 16) / 4 = 2, so it reads z and w.
					uint32_t c = (p.offset % 16) / 4;
					// One operand can name one row. A vec3 at byte 8 would need components 2 to 4
					// and is refused.
					if (c + p.count > 4)
						throw Refusal("a constant-buffer member that straddles a 16-byte row");
					auto cl = [&](uint32_t i) { return uint8_t(c + std::min(p.count - 1, i)); };
					// Declare leaves out any block whose slot is not recorded here, so a read of a
					// constant buffer has to pass through this function.
					readConstantBuffers.insert(p.slot);
					if (p.computed)
						computedConstantBuffers.insert(p.slot);
					return Operand::Src(OperandType::ConstantBuffer, {{p.slot}, RowIndex(p, p.offset / 16)}, cl(0), cl(1), cl(2), cl(3));
				}
				default:
					throw Refusal("a read of an output");
				}
			}

			static Value TempOf(uint32_t reg)
			{
				Value v;
				v.kind = Value::Kind::Temp;
				v.reg = reg;
				return v;
			}

			// The byte address of a place in memory.
			Operand Address(const Place &p)
			{
				if (!p.computed)
					return Operand::Imm(p.offset);
				if (p.offset == 0)
					return Scalar1(TempOf(p.dynamic));
				// Both parts are in bytes. For a[i].v.y with an array stride of 32 and v at byte
				// 16, dynamic holds i * 32 and offset is 16 + 4 = 20, so the address is i * 32 +
				// 20.
				Value a = TempValue(1);
				program.Emit(Op::IAdd, {Dst(a), Scalar1(TempOf(p.dynamic)), Operand::Imm(p.offset)});
				return Scalar1(a);
			}

			uint32_t ArrayStride(const Place &p) const
			{
				// Group-shared memory is laid out by PackedSize, so the stride there is the packed
				// size of an element. Buffers have to follow the stride the module declares,
				// because the application fills them.
				return p.packed ? PackedSize(Type(p.type).Arg(0)) : m.Decor(p.type, spirv::ArrayStride, 16);
			}

			uint32_t ColumnStride(const Place &p) const { return p.packed ? PackedSize(Type(p.type).Arg(0)) : p.matrixStride; }

			// The place of member, element, column or component i.
			Place Element(Place p, uint32_t i)
			{
				const Instruction &t = Type(p.type);
				bool vector = t.opcode == OpTypeVector;
				if (t.opcode == OpTypeRuntimeArray)
				{
					if (p.kind != Place::Kind::Memory)
						throw Refusal("a runtime array outside a buffer");
					// There is no end to check against: the length of a runtime array depends on
					// the buffer that is bound.
					p.offset += i * ArrayStride(p);
					p.type = t.Arg(0);
					if (!IsAggregate(p.type))
						p.count = Count(p.type, "OpAccessChain");
					return p;
				}
				if (!vector && !IsAggregate(p.type))
					throw Refusal("OpAccessChain into a scalar");
				// A constant index is known now, so one past the end is refused and not left to
				// reach a neighbouring register or member.
				if (i >= (vector ? t.Arg(1) : Elements(p.type)))
					throw Refusal("OpAccessChain with a constant index beyond the end");
				uint32_t element = vector ? t.Arg(0) : ElementType(p.type, i);
				bool addressed = p.kind == Place::Kind::ConstantBuffer || p.kind == Place::Kind::Memory;
				if (vector)
				{
					// In memory and constant buffers a component is 4 bytes further on. In
					// registers it is a lane, and the address stays the same.
					if (addressed)
						p.offset += 4 * i;
					else
						p.first += i;
				}
				else if (p.kind == Place::Kind::Temp && p.tree)
				{
					// Steps one level down the register tree. While the part is an aggregate, tree
					// goes on pointing into it; at a leaf it becomes null and reg takes over.
					const Value &part = p.tree->parts.at(i);
					p.tree = part.kind == Value::Kind::Aggregate ? &part : nullptr;
					p.reg = part.reg;
					p.first = 0;
				}
				else if (p.kind == Place::Kind::Indexable)
				{
					// Skips the rows of the members before this one: behind a float and a vec3[2],
					// the third member starts 3 rows on. Array elements and matrix columns are all
					// the same size, so a product is enough.
					if (t.opcode == OpTypeStruct)
						for (uint32_t j = 0; j < i; ++j)
							p.offset += Rows(t.Arg(j));
					else
						p.offset += i * Rows(element);
				}
				else if (addressed)
				{
					if (t.opcode == OpTypeStruct)
					{
						// Columns are read as consecutive vectors, each a stride apart. A
						// row-major matrix would come out transposed, so it is refused.
						if (m.MemberHas(p.type, i, RowMajor))
							throw Refusal("a row-major matrix in a buffer");
						p.offset += p.packed ? PackedOffset(p.type, i) : m.MemberDecor(p.type, i, Offset, 0);
						p.matrixStride = m.MemberDecor(p.type, i, MatrixStride, 16);
					}
					else
						p.offset += i * (t.opcode == OpTypeArray ? ArrayStride(p) : ColumnStride(p));
				}
				else
					throw Refusal("OpAccessChain into a structure, array or matrix of the stage's inputs or outputs");
				p.type = element;
				// Once the step lands on a scalar or vector, count has to match it, or the masks
				// and swizzles would still follow the previous type. An aggregate has no count of
				// its own.
				if (!IsAggregate(element) && Type(element).opcode != OpTypeRuntimeArray)
					p.count = Count(element, "OpAccessChain");
				return p;
			}

			// The place of element i, a computed index.
			Place ElementAt(Place p, const Value &index)
			{
				const Instruction &t = Type(p.type);
				bool indexed = t.opcode == OpTypeArray || t.opcode == OpTypeMatrix || t.opcode == OpTypeRuntimeArray;
				uint32_t stride = 0;
				// For a vector in a plain temp the index is kept as a lane number. LoadPlace and
				// StorePlace compare it with each lane, since DXBC cannot select a component by a
				// register's value.
				if (p.kind == Place::Kind::Temp && !p.tree && t.opcode == OpTypeVector && !p.computedLane)
				{
					Value lane = TempValue(1);
					program.Emit(Op::IAdd, {Dst(lane), Scalar1(index), Operand::Imm(p.first)});
					p.computedLane = true;
					p.dynamic = lane.reg;
					p.first = 0;
					p.count = 1;
					p.type = t.Arg(0);
					return p;
				}
				switch (p.kind)
				{
				case Place::Kind::Indexable:
					if (indexed)
						stride = Rows(t.Arg(0));
					break;
				case Place::Kind::ConstantBuffer:
					// From here on stride is in rows. Only whole rows can be indexed by a computed
					// value: an array of mat4 with a stride of 64 steps by 4 rows, while a stride
					// of 4 or 8 is refused.
					if (indexed)
						stride = t.opcode == OpTypeMatrix ? p.matrixStride : m.Decor(p.type, spirv::ArrayStride, 16);
					if (stride % 16)
						throw Refusal("OpAccessChain with a computed index into a constant-buffer array whose elements are not whole rows");
					stride /= 16;
					break;
				case Place::Kind::Memory:
					// Raw memory is addressed in bytes, so even a vector's component can be
					// indexed by a computed value here, at 4 bytes a step.
					stride = t.opcode == OpTypeVector ? 4 : t.opcode == OpTypeMatrix ? ColumnStride(p) : indexed ? ArrayStride(p) : 0;
					break;
				default:
					break;
				}
				if (!stride)
					throw Refusal(std::string("OpAccessChain with a computed index into ") +
								  (t.opcode == OpTypeVector ? "a vector" : t.opcode == OpTypeStruct ? "a structure" : "an array") +
								  (p.kind == Place::Kind::Temp ? " kept in registers" : " of this storage class"));
				// The computed parts add up in a new temp, because the old one may still serve
				// another chain made from the same base. For m[i][j] on an array of mat4 in a
				// constant buffer, the first step gives i * 4 and the second j * 1 + i * 4.
				Value d = TempValue(1);
				if (p.computed)
					program.Emit(Op::IMad, {Dst(d), Scalar1(index), Operand::Imm(stride), Scalar1(TempOf(p.dynamic))});
				else
					program.Emit(Op::IMul, {Operand::Null(), Dst(d), Scalar1(index), Operand::Imm(stride)});
				p.computed = true;
				p.dynamic = d.reg;
				p.type = t.Arg(0);
				if (!IsAggregate(p.type) && Type(p.type).opcode != OpTypeRuntimeArray)
					p.count = Count(p.type, "OpAccessChain");
				return p;
			}

			// Instructions -----------------------------------------------------

			// inPlace: the value may be the variable's own registers (FindReadInPlaceLoads).
			Value LoadPlace(const Place &p, bool inPlace = false)
			{
				if (IsAggregate(p.type))
				{
					Value v;
					v.kind = Value::Kind::Aggregate;
					// An aggregate is loaded leaf by leaf, and the result has the shape of its
					// type.
					for (uint32_t i = 0, n = Elements(p.type); i < n; ++i)
						v.parts.push_back(LoadPlace(Element(p, i), inPlace));
					return v;
				}
				// The variable's register can stand for the value only if the value starts in lane
				// x and needs no change on the way. A single y, a component chosen by a computed
				// index or the negated position must be copied.
				if (inPlace && p.kind == Place::Kind::Temp && p.operandType == OperandType::Temp && !p.computedLane && p.first == 0 && !p.negateY)
				{
					Value v = TempOf(p.reg);
					v.count = p.count;
					return v;
				}
				Value v = TempValue(p.count);
				if (p.kind == Place::Kind::Memory)
				{
					program.Emit(Op::LdRaw, {Dst(v), Address(p), Operand::Src(p.operandType, {{p.reg}})});
					return v;
				}
				if (p.kind == Place::Kind::Input || p.kind == Place::Kind::ThreadId)
					MarkRead(p);
				if (p.computedLane)
				{
					// The component a computed index picks, lane by lane.
					Value whole = TempOf(p.reg), same = TempValue(1);
					program.Emit(Op::Mov, {Dst(v), Component(whole, 0)});
					// Component 0 is the starting value, and each match replaces it. An index of 2
					// fails against 1, takes z at 2 and keeps it at 3; an index outside the vector
					// leaves x.
					for (uint32_t c = 1; c < 4; ++c)
					{
						program.Emit(Op::IEq, {Dst(same), Scalar1(TempOf(p.dynamic)), Operand::Imm(c)});
						program.Emit(Op::Movc, {Dst(v), Scalar1(same), Component(whole, c), Src(v)});
					}
					return v;
				}
				program.Emit(Op::Mov, {Dst(v), PlaceSrc(p)});
				// The position's y is kept negated (see Store): read back, it is
				// the shader's own again, or a shader that flips it in place
				// (gl_Position.y = -gl_Position.y) would end up flipped twice.
				if (p.negateY && p.first <= 1 && 1 < p.first + p.count)
				{
					// The lane of the loaded value that holds the position's y: 1 when the whole
					// vector is loaded, 0 when only y is.
					const uint32_t y = 1 - p.first;
					program.Emit(Op::Mov, {Operand::Dst(OperandType::Temp, {{v.reg}}, uint8_t(1u << y)), Component(v, y).Neg()});
				}
				return v;
			}

			void Load(const Instruction &in)
			{
				Value &ptr = Get(in.Arg(0));
				if (ptr.kind != Value::Kind::Pointer)
					throw Refusal("OpLoad through something that is not a pointer");
				// A parameter's pointer is the caller's: the variable it reaches.
				uint32_t var = ptr.image ? ptr.image : ptr.sampler ? ptr.sampler : in.Arg(0);
				// Loading an image or a sampler emits nothing. The result remembers which variable
				// it came from, and the sampling instruction names the slot.
				if (textures.count(var) || uavs.count(var))
				{
					(textures.count(var) ? textures : uavs)[var].used = true;
					Value v;
					v.kind = Value::Kind::Image;
					v.image = var;
					values[in.result] = v;
					return;
				}
				if (samplers.count(var))
				{
					samplers[var].used = true;
					Value v;
					v.kind = Value::Kind::Sampler;
					v.sampler = var;
					values[in.result] = v;
					return;
				}
				Place p = ptr.place;
				// Applies to constant buffers alone. The other storage classes are read as they
				// are, even when a branch depends on the value.
				if (p.kind == Place::Kind::ConstantBuffer && branchFeeds.count(in.result))
					p = ThroughZeroRow(p);
				values[in.result] = LoadPlace(p, readInPlace.count(in.result) > 0);
			}

			// The place read through a computed row that adds the zero the back
			// end keeps in a root constant: a value a branch depends on is then
			// not at a fixed offset for lavapipe to collect (BranchFeeds.h).
			Place ThroughZeroRow(Place p)
			{
				// z holds the zero, or the place's own computed row plus the zero, so the row that
				// is read does not change. Only the form of the operand does, from a fixed row to
				// a computed one.
				Value z = TempValue(1);
				Operand zero = Operand::Src(OperandType::ConstantBuffer, {{kZeroRootConstantRegister}, {0}}, 0, 0, 0, 0);
				if (p.computed)
					program.Emit(Op::IAdd, {Dst(z), Scalar1(TempOf(p.dynamic)), zero});
				else
					program.Emit(Op::Mov, {Dst(z), zero});
				// Makes Declare add the declaration of the root constant's register.
				readsZeroRow = true;
				p.computed = true;
				p.dynamic = z.reg;
				return p;
			}

			void MarkRead(const Place &p)
			{
				if (p.kind == Place::Kind::Input && inputs.count(p.reg))
				{
					StageRegister &r = inputs[p.reg];
					r.declared = true;
					// Gathers the components actually read. Reading y alone has first 1 and count
					// 1, and adds 0x2.
					r.element.usedMask |= uint8_t(((1u << p.count) - 1) << p.first);
				}
			}

			void Store(const Instruction &in)
			{
				// OpStore has no result, so its operands start at words[0]: the pointer, then the
				// value.
				const Value &pointer = Get(in.words[0]);
				if (pointer.kind != Value::Kind::Pointer)
					throw Refusal("OpStore through something that is not a pointer");
				Place p = pointer.place;
				StorePlace(p, Get(in.words[1]));
			}

			void StorePlace(const Place &p, const Value &value)
			{
				// Point size and clip distances have no place in the output, so a store to them
				// vanishes without an instruction.
				if (p.kind == Place::Kind::Ignored)
					return;
				if (IsAggregate(p.type))
				{
					uint32_t n = Elements(p.type);
					if (value.kind != Value::Kind::Aggregate || value.parts.size() != n)
						throw Refusal("OpStore of a value whose shape differs from its variable's");
					for (uint32_t i = 0; i < n; ++i)
						StorePlace(Element(p, i), value.parts[i]);
					return;
				}
				if (value.kind != Value::Kind::Temp && value.kind != Value::Kind::Immediate)
					throw Refusal("OpStore of a resource or aggregate into a vector");
				if (p.computedLane)
				{
					Value same = TempValue(1);
					// Each lane is rewritten with either the new value or its own old one. With an
					// index of 2 only z changes, and an index outside the vector changes nothing.
					for (uint32_t c = 0; c < 4; ++c)
					{
						program.Emit(Op::IEq, {Dst(same), Scalar1(TempOf(p.dynamic)), Operand::Imm(c)});
						program.Emit(Op::Movc, {Operand::Dst(OperandType::Temp, {{p.reg}}, uint8_t(1u << c)), Scalar1(same), Component(value, 0),
												Component(TempOf(p.reg), c)});
					}
					return;
				}
				uint8_t mask = uint8_t(((1u << p.count) - 1) << p.first);
				Operand dst;
				switch (p.kind)
				{
				case Place::Kind::Temp:
					dst = Operand::Dst(OperandType::Temp, {{p.reg}}, mask);
					break;
				case Place::Kind::Indexable:
					dst = Operand::Dst(OperandType::IndexableTemp, {{p.reg}, RowIndex(p, p.offset)}, mask);
					break;
				case Place::Kind::Output:
					dst = Operand::Dst(OperandType::Output, {{p.reg}}, mask);
					outputs[p.reg].declared = true;
					break;
				case Place::Kind::OutputDepth:
					dst = Operand::Dst(OperandType::OutputDepth, {});
					dst.components = 1;
					break;
				case Place::Kind::Memory:
				{
					if (p.operandType == OperandType::Resource)
						throw Refusal("OpStore into a read-only buffer");
					Operand address = Address(p);
					// The mask starts at x whatever component is stored, because the address
					// already includes the component's byte offset.
					program.Emit(Op::StoreRaw, {Operand::Dst(p.operandType, {{p.reg}}, uint8_t((1u << p.count) - 1)), address, Src(value)});
					return;
				}
				default:
					throw Refusal("OpStore to an input or a constant buffer");
				}
				// Lanes of the value land on the place's lanes.
				uint8_t sw[4] = {0, 0, 0, 0};
				// Lines the value up with the lanes written. A scalar stored to z has mask 0x4,
				// and lane z must then read component 0 of the value, not component 2; lanes
				// outside the mask do not matter.
				for (uint32_t i = 0; i < 4; ++i)
					if (i >= p.first)
						sw[i] = uint8_t(std::min(value.count - 1, i - p.first));
				Operand src = value.kind == Value::Kind::Temp ? Operand::Src(OperandType::Temp, {{value.reg}}, sw[0], sw[1], sw[2], sw[3])
															  : Operand::Imm(value.imm[sw[0]], value.imm[sw[1]], value.imm[sw[2]], value.imm[sw[3]]);
				if (p.negateY && (mask & 0x2))
				{
					// Vulkan's clip y points down, Direct3D's up.
					if (mask & ~0x2)
						program.Emit(Op::Mov, {Operand::Dst(OperandType::Output, {{p.reg}}, uint8_t(mask & ~0x2)), src});
					Operand y = src;
					program.Emit(Op::Mov, {Operand::Dst(OperandType::Output, {{p.reg}}, 0x2), y.Neg()});
					return;
				}
				program.Emit(Op::Mov, {dst, src});
			}

			uint32_t ConstantIndex(uint32_t id, const char *what)
			{
				Value &v = Get(id);
				if (v.kind != Value::Kind::Immediate)
					throw Refusal(std::string("a computed index into ") + what + " (only constant indices translate here)");
				return v.imm[0];
			}

			void AccessChain(const Instruction &in)
			{
				Value base = Get(in.Arg(0));
				if (base.kind != Value::Kind::Pointer)
					throw Refusal("OpAccessChain on something that is not a pointer");
				// Buffers are marked here because their memory is reached through chains. Images
				// and samplers are marked by Load.
				for (auto *resources : {&buffers, &rwBuffers})
					if (resources->count(base.image))
						(*resources)[base.image].used = true;
				Place p = base.place;
				size_t first = 1;
				// The first index picks a member of the built-in block and is used up here, so the
				// loop below starts one further on. Its decoration, not its position in the
				// structure, decides what the member is.
				if (perVertex.count(in.Arg(0)))
				{
					uint32_t member = ConstantIndex(in.Arg(1), "gl_PerVertex");
					uint32_t builtIn = m.MemberDecor(p.type, member, BuiltIn);
					uint32_t type = ElementType(p.type, member);
					if (builtIn != Position)
						p.kind = Place::Kind::Ignored;
					else
						BindBuiltIn(builtIn, type, p);
					p.type = type;
					first = 2;
				}
				for (size_t i = first; i < in.ArgCount() && p.kind != Place::Kind::Ignored; ++i)
				{
					const Value &index = Get(in.Arg(i));
					// Each index narrows the place by one level. Only computed ones emit
					// instructions, so a chain of constants costs nothing in the shader.
					p = index.kind == Value::Kind::Immediate ? Element(p, index.imm[0]) : ElementAt(p, index);
				}
				Value v;
				v.kind = Value::Kind::Pointer;
				v.place = p;
				v.image = base.image;
				values[in.result] = v;
			}

			Value Binary(const Instruction &in, Op op, bool swap = false, bool negateSecond = false)
			{
				Value a = Get(in.Arg(0)), b = Get(in.Arg(1));
				Value r = Define(in, Count(in.resultType, "arithmetic"));
				Operand sb = Src(b);
				if (negateSecond)
					sb.Neg();
				// For the swapped form the operands change places: a > b with a = 3 and b = 2 is
				// emitted as 2 < 3.
				program.Emit(op, swap ? std::vector<Operand>{Dst(r), sb, Src(a)} : std::vector<Operand>{Dst(r), Src(a), sb});
				return r;
			}

			Value Unary(const Instruction &in, Op op, uint32_t arg = 0)
			{
				Value a = Get(in.Arg(arg));
				Value r = Define(in, Count(in.resultType, "arithmetic"));
				program.Emit(op, {Dst(r), Src(a)});
				return r;
			}

			// Combines the lanes of a vector of booleans into one.
			void Reduce(const Instruction &in, Op op)
			{
				Value a = Get(in.Arg(0));
				Value r = Define(in, 1);
				// The any or all of a single boolean is the boolean itself.
				if (a.count == 1)
				{
					program.Emit(Op::Mov, {Dst(r), Src(a)});
					return;
				}
				// For three lanes this gives r = a.x op a.y, then r = r op a.z. Since lanes are
				// all ones or all zeros, the result is a boolean of the same kind.
				program.Emit(op, {Dst(r), Component(a, 0), Component(a, 1)});
				for (uint32_t c = 2; c < a.count; ++c)
					program.Emit(op, {Dst(r), Component(r, 0), Component(a, c)});
			}

			Op DotOp(uint32_t count) const { return count == 2 ? Op::Dp2 : count == 3 ? Op::Dp3 : Op::Dp4; }

			// DXBC's lt, ge and eq are false where an operand is NaN, its ne
			// true: an unordered order is the negation of the ordered opposite.
			void Compare(const Instruction &in, Op floatOp, Op signedOp, Op unsignedOp, bool swap, bool negate = false)
			{
				// The result is a boolean, so the type to compare in has to come from the first
				// operand.
				const Instruction *def = m.Def(in.Arg(0));
				uint32_t operandType = def ? def->resultType : 0;
				Op op = IsFloat(operandType) ? floatOp : IsSigned(operandType) ? signedOp : unsignedOp;
				Value r = Binary(in, op, swap);
				// With a NaN operand the ordered opposite is false, so its negation is true, which
				// is what the unordered comparison requires.
				if (negate)
					program.Emit(Op::Not, {Dst(r), Src(r)});
			}

			// Ordered inequality holds where one of a < b and b < a does (ine),
			// unordered equality where neither does (ieq): both cannot.
			void CompareStrictOrders(const Instruction &in, Op combine)
			{
				Value a = Get(in.Arg(0)), b = Get(in.Arg(1));
				Value r = Define(in, Count(in.resultType, "arithmetic"));
				Value other = TempValue(r.count);
				// With a = 1 and b = 2 the two tests give true and false, so ine is true and ieq
				// false. With equal operands, or with a NaN, both are false, so ine is false and
				// ieq true.
				program.Emit(Op::Lt, {Dst(r), Src(a), Src(b)});
				program.Emit(Op::Lt, {Dst(other), Src(b), Src(a)});
				program.Emit(combine, {Dst(r), Src(r), Src(other)});
			}

			void ExtInst(const Instruction &in)
			{
				if (in.Arg(0) != m.GlslImport())
					throw Refusal("an extended instruction set other than GLSL.std.450");
				uint32_t fn = in.Arg(1);
				// Taken out before the Count below, which refuses a matrix result.
				if (fn == 34) // MatrixInverse
					return Inverse(in);
				// Arguments follow the id of the instruction set and the instruction's number, so
				// argument 0 is operand 2.
				auto arg = [&](uint32_t i) { return Get(in.Arg(2 + i)); };
				uint32_t n = Count(in.resultType, "GLSL.std.450");
				auto unary = [&](Op op) {
					Value r = Define(in, n);
					program.Emit(op, {Dst(r), Src(arg(0))});
				};
				auto binary = [&](Op op) {
					Value r = Define(in, n);
					program.Emit(op, {Dst(r), Src(arg(0)), Src(arg(1))});
				};
				if (const LaneWise *lane = LaneWiseOf(kGlslLaneWise, fn))
					return lane->form == LaneWise::Unary ? unary(lane->dxbc) : binary(lane->dxbc);
				switch (fn)
				{
				case 4: // FAbs
				{
					Value r = Define(in, n);
					Operand a = Src(arg(0));
					program.Emit(Op::Mov, {Dst(r), a.Abs()});
					return;
				}
				case 5: // SAbs
				{
					Value r = Define(in, n);
					Operand neg = Src(arg(0));
					// The larger of x and -x: for -5 that is max(-5, 5) = 5.
					program.Emit(Op::IMax, {Dst(r), Src(arg(0)), neg.Neg()});
					return;
				}
				case 6: // FSign
				{
					Value x = arg(0);
					Value r = Define(in, n);
					Value gt = TempValue(n), lt = TempValue(n);
					// A true comparison is -1 as an integer, so lt - gt is 0 - (-1) = 1 for a
					// positive x and -1 - 0 = -1 for a negative one. For zero and NaN both tests
					// are false and the result is 0.
					program.Emit(Op::Lt, {Dst(gt), Operand::Imm(0, 0, 0, 0), Src(x)});
					program.Emit(Op::Lt, {Dst(lt), Src(x), Operand::Imm(0, 0, 0, 0)});
					Operand g = Src(gt);
					program.Emit(Op::IAdd, {Dst(r), Src(lt), g.Neg()});
					program.Emit(Op::Itof, {Dst(r), Src(r)});
					return;
				}
				case 13: // Sin
				case 14: // Cos
				{
					Value r = Define(in, n);
					// sincos writes the sine to its first destination and the cosine to its
					// second. The one that is not wanted goes to null.
					if (fn == 13)
						program.Emit(Op::SinCos, {Dst(r), Operand::Null(), Src(arg(0))});
					else
						program.Emit(Op::SinCos, {Operand::Null(), Dst(r), Src(arg(0))});
					return;
				}
				case 15: // Tan
				{
					Value r = Define(in, n), c = TempValue(n);
					program.Emit(Op::SinCos, {Dst(r), Dst(c), Src(arg(0))});
					program.Emit(Op::Div, {Dst(r), Src(r), Src(c)});
					return;
				}
				case 16: // Asin
				case 17: // Acos
					return ArcCosine(in, fn == 16);
				case 18: // Atan
				case 25: // Atan2
					return ArcTangent(in, fn == 25);
				case 26: // Pow: exp2(y log2 x)
				{
					Value r = Define(in, n);
					// For 8 to the power 2: log2 gives 3, the product is 6, and exp2 gives 64.
					program.Emit(Op::Log, {Dst(r), Src(arg(0))});
					program.Emit(Op::Mul, {Dst(r), Src(r), Src(arg(1))});
					program.Emit(Op::Exp, {Dst(r), Src(r)});
					return;
				}
				case 27: // Exp
				case 28: // Log
				{
					Value r = Define(in, n);
					const float log2e = 1.44269504088896341f, ln2 = 0.693147180559945309f;
					// DXBC has only base-2 forms: e^x is 2^(x log2 e), and ln x is log2 x times ln
					// 2. The factor goes in before the exponential and after the logarithm.
					uint32_t k = FloatBits(fn == 27 ? log2e : ln2);
					if (fn == 27)
					{
						program.Emit(Op::Mul, {Dst(r), Src(arg(0)), Operand::Imm(k, k, k, k)});
						program.Emit(Op::Exp, {Dst(r), Src(r)});
					}
					else
					{
						program.Emit(Op::Log, {Dst(r), Src(arg(0))});
						program.Emit(Op::Mul, {Dst(r), Src(r), Operand::Imm(k, k, k, k)});
					}
					return;
				}
				case 43: // FClamp
				case 44: // UClamp
				case 45: // SClamp
				{
					Op mx = fn == 43 ? Op::Max : fn == 44 ? Op::UMax : Op::IMax;
					Op mn = fn == 43 ? Op::Min : fn == 44 ? Op::UMin : Op::IMin;
					Value r = Define(in, n);
					// The lower bound is applied first and the upper one last: for 5 in 0 to 3,
					// max gives 5 and min then gives 3.
					program.Emit(mx, {Dst(r), Src(arg(0)), Src(arg(1))});
					program.Emit(mn, {Dst(r), Src(r), Src(arg(2))});
					return;
				}
				case 46: // FMix: x + a (y - x)
				{
					Value r = Define(in, n);
					Operand x = Src(arg(0));
					// r holds y - x until the second instruction overwrites it. With x = 2, y = 10
					// and a = 0.25 it is 8, and the result 0.25 * 8 + 2 = 4.
					program.Emit(Op::Add, {Dst(r), Src(arg(1)), x.Neg()});
					program.Emit(Op::Mad, {Dst(r), Src(arg(2)), Src(r), Src(arg(0))});
					return;
				}
				case 48: // Step: x >= edge
				{
					Value r = Define(in, n);
					program.Emit(Op::Ge, {Dst(r), Src(arg(1)), Src(arg(0))});
					// Masks the boolean with the bits of 1.0f, which leaves 1.0 for true and 0.0
					// for false.
					program.Emit(Op::And, {Dst(r), Src(r), Operand::Imm(kOne, kOne, kOne, kOne)});
					return;
				}
				case 49: // SmoothStep
				{
					Value r = Define(in, n), d = TempValue(n);
					Operand e0 = Src(arg(0));
					program.Emit(Op::Add, {Dst(d), Src(arg(1)), Operand(e0).Neg()});
					program.Emit(Op::Add, {Dst(r), Src(arg(2)), Operand(e0).Neg()});
					// The saturate flag clamps t to 0..1. With edges 0 and 4 and x = 1, t is 0.25,
					// the factor 3 - 2t is 2.5, and the result 0.25 * 0.25 * 2.5 = 0.15625.
					program.Emit(Op::Div, {Dst(r), Src(r), Src(d)}, kSaturate);
					uint32_t m2 = FloatBits(-2.0f), three = FloatBits(3.0f);
					program.Emit(Op::Mad, {Dst(d), Src(r), Operand::Imm(m2, m2, m2, m2), Operand::Imm(three, three, three, three)});
					program.Emit(Op::Mul, {Dst(r), Src(r), Src(r)});
					program.Emit(Op::Mul, {Dst(r), Src(r), Src(d)});
					return;
				}
				case 50:
				{
					Value r = Define(in, n);
					program.Emit(Op::Mad, {Dst(r), Src(arg(0)), Src(arg(1)), Src(arg(2))});
					return;
				}
				case 66: // Length
				case 67: // Distance
				{
					Value a = arg(0);
					Value r = Define(in, 1);
					Value d = a;
					if (fn == 67)
					{
						d = TempValue(a.count);
						Operand b = Src(arg(1));
						program.Emit(Op::Add, {Dst(d), Src(a), b.Neg()});
					}
					// The length of a scalar is its absolute value, and there is no dot product of
					// one component to use instead.
					if (d.count == 1)
					{
						Operand s = Src(d);
						program.Emit(Op::Mov, {Dst(r), s.Abs()});
						return;
					}
					program.Emit(DotOp(d.count), {Dst(r), Src(d), Src(d)});
					program.Emit(Op::Sqrt, {Dst(r), Src(r)});
					return;
				}
				case 68: // Cross: a.yzx b.zxy - a.zxy b.yzx
				{
					Value a = arg(0), b = arg(1);
					Value r = Define(in, 3), t = TempValue(3);
					auto sw = [&](const Value &v, uint8_t x, uint8_t y, uint8_t z) {
						if (v.kind == Value::Kind::Immediate)
							return Operand::Imm(v.imm[x], v.imm[y], v.imm[z], v.imm[z]);
						return Operand::Src(OperandType::Temp, {{v.reg}}, x, y, z, z);
					};
					// The subtracted product is computed first, so that one mad can do the other
					// multiplication and the subtraction.
					program.Emit(Op::Mul, {Dst(t), sw(a, 2, 0, 1), sw(b, 1, 2, 0)});
					program.Emit(Op::Mad, {Dst(r), sw(a, 1, 2, 0), sw(b, 2, 0, 1), Src(t).Neg()});
					return;
				}
				case 69: // Normalize
				{
					Value a = arg(0);
					Value r = Define(in, n), len = TempValue(1);
					program.Emit(DotOp(std::max(2u, n)), {Dst(len), Src(a), Src(a)});
					program.Emit(Op::Rsq, {Dst(len), Src(len)});
					program.Emit(Op::Mul, {Dst(r), Src(a), Component(len, 0)});
					return;
				}
				case 71: // Reflect: i - 2 dot(n, i) n
				{
					Value i = arg(0), nn = arg(1);
					Value r = Define(in, n), d = TempValue(1);
					program.Emit(DotOp(n), {Dst(d), Src(nn), Src(i)});
					program.Emit(Op::Add, {Dst(d), Src(d), Src(d)});
					program.Emit(Op::Mad, {Dst(r), Component(d, 0).Neg(), Src(nn), Src(i)});
					return;
				}
				default:
					throw Refusal("GLSL.std.450 instruction " + std::to_string(fn) + " (not translated yet)");
				}
			}

			// Images -------------------------------------------------------------

			Operand ResourceOperand(uint32_t image)
			{
				if (textures.count(image))
					return Operand::Src(OperandType::Resource, {{textures[image].slot}});
				// An image in neither map makes at() throw std::out_of_range, which TranslateSpirv
				// turns into an error text.
				return Operand::Src(OperandType::UnorderedAccessView, {{uavs.at(image).slot}});
			}

			Operand SamplerOperand(uint32_t sampler) { return Operand::Bare(OperandType::Sampler, {{samplers.at(sampler).slot}}); }

			const Value &ImageOf(uint32_t id, bool sampled)
			{
				const Value &v = Get(id);
				if (v.kind != (sampled ? Value::Kind::SampledImage : Value::Kind::Image))
					throw Refusal(sampled ? "an image instruction without a sampled image" : "an image instruction on something that is not an image");
				return v;
			}

			// An integer texel address with the mip level in w.
			Value FetchAddress(const Value &coord, const Value &lod)
			{
				// The coordinate fills the first lanes and the level the rest: a 2D texel becomes
				// x, y, lod, lod and one of an array x, y, layer, lod. The level is thus in w
				// whatever the dimension.
				Value a = TempValue(4);
				program.Emit(Op::Mov, {Operand::Dst(OperandType::Temp, {{a.reg}}, uint8_t((1u << coord.count) - 1)), Src(coord)});
				for (uint32_t c = coord.count; c < 4; ++c)
					program.Emit(Op::Mov, {DstLane(a, c), Src(lod)});
				return a;
			}

			void Image(const Instruction &in)
			{
				switch (in.opcode)
				{
				case OpSampledImage:
				{
					// Pairs the two ids without an instruction, since DXBC names the texture and
					// the sampler separately in the sample instruction itself.
					Value v;
					v.kind = Value::Kind::SampledImage;
					v.image = ImageOf(in.Arg(0), false).image;
					const Value &s = Get(in.Arg(1));
					if (s.kind != Value::Kind::Sampler)
						throw Refusal("OpSampledImage without a sampler");
					v.sampler = s.sampler;
					values[in.result] = v;
					return;
				}
				case OpImageSampleImplicitLod:
				case OpImageSampleExplicitLod:
				{
					Value si = ImageOf(in.Arg(0), true);
					Value coord = Get(in.Arg(1));
					uint32_t operands = in.ArgCount() > 2 ? in.Arg(2) : 0;
					Value r = Define(in, 4);
					std::vector<Operand> ops = {Dst(r), Src(coord), ResourceOperand(si.image), SamplerOperand(si.sampler)};
					// Bits 0x1 (bias) and 0x2 (level) are the image operands handled below. Either
					// one has its value in operand 3.
					if (operands & ~0x3u)
						throw Refusal(Describe(in.opcode) + " with offsets or gradients");
					if (in.opcode == OpImageSampleExplicitLod)
					{
						if (operands != 0x2)
							throw Refusal("OpImageSampleExplicitLod without a level");
						ops.push_back(Scalar1(Get(in.Arg(3))));
						program.Emit(Op::SampleL, ops);
						return;
					}
					// An implicit level comes from screen-space derivatives, which exist in the
					// pixel stage alone.
					if (m.model != Fragment)
						throw Refusal("OpImageSampleImplicitLod outside the pixel stage");
					if (operands & 0x1)
					{
						ops.push_back(Scalar1(Get(in.Arg(3))));
						program.Emit(Op::SampleB, ops);
						return;
					}
					program.Emit(Op::Sample, ops);
					return;
				}
				case OpImageFetch:
				{
					Value image = ImageOf(in.Arg(0), false);
					Value coord = Get(in.Arg(1));
					uint32_t operands = in.ArgCount() > 2 ? in.Arg(2) : 0;
					if (operands & ~0x42u)
						throw Refusal("OpImageFetch with offsets");
					Value lod;
					lod.kind = Value::Kind::Immediate;
					if (operands & 0x2)
						lod = Get(in.Arg(3));
					// A multisampled texture has no mip levels, so the lanes after the coordinate
					// are zero and the sample index goes in an operand of its own.
					Value a = FetchAddress(coord, (operands & 0x40) ? Zero(in.resultType) : lod);
					Value r = Define(in, 4);
					if (operands & 0x40) // the sample of a multisampled texture
						program.Emit(Op::LdMs, {Dst(r), Src(a), ResourceOperand(image.image), Scalar1(Get(in.Arg(3)))});
					else
						program.Emit(Op::Ld, {Dst(r), Src(a), ResourceOperand(image.image)});
					return;
				}
				case OpImageRead:
				{
					Value image = ImageOf(in.Arg(0), false);
					Value r = Define(in, 4);
					program.Emit(Op::LdUavTyped, {Dst(r), Src(Get(in.Arg(1))), ResourceOperand(image.image)});
					return;
				}
				case OpImageWrite:
				{
					Value image = ImageOf(in.words[0], false);
					Operand u = Operand::Dst(OperandType::UnorderedAccessView, {{uavs.at(image.image).slot}});
					program.Emit(Op::StoreUavTyped, {u, Src(Get(in.words[1])), Src(Get(in.words[2]))});
					return;
				}
				case OpImageQuerySize:
				case OpImageQuerySizeLod:
				case OpImageQueryLevels:
				{
					Value image = ImageOf(in.Arg(0), false);
					Value lod;
					lod.kind = Value::Kind::Immediate;
					if (in.opcode == OpImageQuerySizeLod)
						lod = Get(in.Arg(1));
					Value all = TempValue(4);
					// resinfo gives the sizes in the first lanes and the number of mip levels in
					// w, as integers with this flag. The level count therefore reads lane 3, and a
					// size takes as many lanes as its result type has.
					program.Emit(Op::ResInfo, {Dst(all), Scalar1(lod), ResourceOperand(image.image)}, kResInfoUint);
					Value r = Define(in, Count(in.resultType, "an image query"));
					if (in.opcode == OpImageQueryLevels)
						program.Emit(Op::Mov, {Dst(r), Component(all, 3)});
					else
						program.Emit(Op::Mov, {Dst(r), Src(all)});
					return;
				}
				case OpImageQuerySamples:
				{
					Value image = ImageOf(in.Arg(0), false);
					Value r = Define(in, 1);
					program.Emit(Op::SampleInfo, {Dst(r), ResourceOperand(image.image)}, kSampleInfoUint);
					return;
				}
				case OpImageGather:
				{
					Value si = ImageOf(in.Arg(0), true);
					uint32_t component = ConstantIndex(in.Arg(2), "a gather's component");
					Value r = Define(in, 4);
					Operand s = SamplerOperand(si.sampler);
					// gather4 takes the channel to gather as a selected component on the sampler
					// operand. It is part of the encoding, so it has to be a constant.
					s.components = 4;
					s.selection = Operand::Selection::Select1;
					s.swizzle[0] = uint8_t(component);
					program.Emit(Op::Gather4, {Dst(r), Src(Get(in.Arg(1))), ResourceOperand(si.image), s});
					return;
				}
				default:
					throw Refusal(Describe(in.opcode));
				}
			}

			void Composite(const Instruction &in)
			{
				switch (in.opcode)
				{
				case OpCompositeConstruct:
				{
					if (IsAggregate(in.resultType))
					{
						Value r;
						r.kind = Value::Kind::Aggregate;
						// The parts are shared and not copied, so building a structure or matrix
						// emits nothing. This is also why FindReadInPlaceLoads treats the
						// instruction as one that keeps its operands.
						for (size_t i = 0; i < in.ArgCount(); ++i)
							r.parts.push_back(Get(in.Arg(i)));
						values[in.result] = r;
						return;
					}
					Value r = Define(in, Count(in.resultType, "OpCompositeConstruct"));
					uint32_t lane = 0;
					for (size_t i = 0; i < in.ArgCount(); ++i)
					{
						Value part = Get(in.Arg(i));
						// The parts are laid side by side: for a vec4 built from a vec2 and two
						// floats the masks are 0x3, 0x4 and 0x8. The swizzle moves each part's x
						// to the first lane it writes.
						uint8_t mask = uint8_t(((1u << part.count) - 1) << lane);
						uint8_t sw[4] = {0, 0, 0, 0};
						for (uint32_t c = 0; c < 4; ++c)
							sw[c] = uint8_t(c >= lane ? std::min(part.count - 1, c - lane) : 0);
						Operand src = part.kind == Value::Kind::Immediate
										  ? Operand::Imm(part.imm[sw[0]], part.imm[sw[1]], part.imm[sw[2]], part.imm[sw[3]])
										  : Operand::Src(OperandType::Temp, {{part.reg}}, sw[0], sw[1], sw[2], sw[3]);
						program.Emit(Op::Mov, {Operand::Dst(OperandType::Temp, {{r.reg}}, mask), src});
						lane += part.count;
					}
					return;
				}
				case OpCompositeExtract:
				{
					Value v = Get(in.Arg(0));
					size_t i = 1;
					for (; i < in.ArgCount() && v.kind == Value::Kind::Aggregate; ++i)
					{
						if (in.Arg(i) >= v.parts.size())
							throw Refusal("OpCompositeExtract beyond the end of a composite");
						Value part = v.parts[in.Arg(i)];
						v = part;
					}
					if (i == in.ArgCount())
					{
						// The indices ended at a whole part, so its registers serve as the result
						// and nothing is emitted. Only a component of a vector needs a move.
						values[in.result] = v;
						return;
					}
					if (i + 1 != in.ArgCount() || in.Arg(i) >= v.count)
						throw Refusal("OpCompositeExtract beyond the end of a vector");
					Value r = Define(in, 1);
					program.Emit(Op::Mov, {Dst(r), Component(v, in.Arg(i))});
					return;
				}
				case OpCompositeInsert:
				{
					Value object = Get(in.Arg(0));
					// The composite is copied first, because the original id keeps its old
					// contents. The entry in values and r name the same registers, so what is
					// written through target below changes the result.
					Value r = Copy(Get(in.Arg(1)), in.resultType);
					values[in.result] = r;
					const Value *target = &r;
					size_t i = 2;
					for (; i < in.ArgCount() && target->kind == Value::Kind::Aggregate; ++i)
					{
						if (in.Arg(i) >= target->parts.size())
							throw Refusal("OpCompositeInsert beyond the end of a composite");
						target = &target->parts[in.Arg(i)];
					}
					if (i == in.ArgCount())
						CopyInto(*target, object);
					else if (i + 1 == in.ArgCount() && in.Arg(i) < target->count)
						program.Emit(Op::Mov, {DstLane(*target, in.Arg(i)), Src(object)});
					else
						throw Refusal("OpCompositeInsert beyond the end of a vector");
					return;
				}
				case OpVectorShuffle:
				{
					Value a = Get(in.Arg(0)), b = Get(in.Arg(1));
					Value r = Define(in, Count(in.resultType, "OpVectorShuffle"));
					for (uint32_t c = 0; c < r.count; ++c)
					{
						uint32_t pick = in.Arg(2 + c);
						// This index means that the lane's value does not matter, so it is left
						// unwritten.
						if (pick == 0xffffffffu)
							continue;
						// The indices run on from the first vector into the second: with two vec3
						// operands, 4 is the second one's y.
						const Value &from = pick < a.count ? a : b;
						program.Emit(Op::Mov, {DstLane(r, c), Component(from, pick < a.count ? pick : pick - a.count)});
					}
					return;
				}
				default:
					throw Refusal(Describe(in.opcode));
				}
			}

			// Signed quotient and remainder through the unsigned division of the
			// magnitudes; the remainder takes the dividend's sign (GLSL leaves
			// % of negative operands undefined, so OpSMod is the same).
			void SignedDivide(const Instruction &in)
			{
				Value a = Get(in.Arg(0)), b = Get(in.Arg(1));
				uint32_t n = Count(in.resultType, "a signed division");
				Value r = Define(in, n), ma = TempValue(n), mb = TempValue(n), sign = TempValue(n);
				// For -7 / 2 the magnitudes 7 and 2 give a quotient of 3 and a remainder of 1.
				program.Emit(Op::IMax, {Dst(ma), Src(a), Src(a).Neg()});
				program.Emit(Op::IMax, {Dst(mb), Src(b), Src(b).Neg()});
				bool quotient = in.opcode == OpSDiv;
				program.Emit(Op::UDiv, quotient ? std::vector<Operand>{Dst(r), Operand::Null(), Src(ma), Src(mb)}
												: std::vector<Operand>{Operand::Null(), Dst(r), Src(ma), Src(mb)});
				if (quotient)
					program.Emit(Op::Xor, {Dst(sign), Src(a), Src(b)});
				else
					program.Emit(Op::Mov, {Dst(sign), Src(a)});
				// The arithmetic shift spreads the sign bit over the word: -1 for a negative
				// result, 0 otherwise. With -1, the xor and the subtraction together negate: 3
				// becomes -4, then -4 + 1 = -3. With 0 they change nothing.
				program.Emit(Op::IShr, {Dst(sign), Src(sign), Operand::Imm(31, 31, 31, 31)});
				program.Emit(Op::Xor, {Dst(r), Src(r), Src(sign)});
				program.Emit(Op::IAdd, {Dst(r), Src(r), Src(sign).Neg()});
			}

			// acos(|x|) = sqrt(1 - |x|) p(|x|) with the polynomial of degree 7
			// of Abramowitz and Stegun 4.4.46 (error below 2e-8), mirrored for
			// negative x; asin(x) = pi/2 - acos(x).
			void ArcCosine(const Instruction &in, bool sine)
			{
				static const float kA[8] = {1.5707963050f,	-0.2145988016f, 0.0889789874f,	-0.0501743046f,
											0.0308918810f,	-0.0170881256f, 0.0066700901f,	-0.0012624911f};
				Value x = Get(in.Arg(2));
				uint32_t n = Count(in.resultType, "acos");
				Value r = Define(in, n), ax = TempValue(n), root = TempValue(n), negative = TempValue(n);
				auto k = [](float f) {
					uint32_t u = FloatBits(f);
					return Operand::Imm(u, u, u, u);
				};
				program.Emit(Op::Mov, {Dst(ax), Src(x).Abs()});
				// Horner's scheme from the highest coefficient down, so seven multiply-adds
				// evaluate the polynomial.
				program.Emit(Op::Mov, {Dst(r), k(kA[7])});
				for (int i = 6; i >= 0; --i)
					program.Emit(Op::Mad, {Dst(r), Src(r), Src(ax), k(kA[i])});
				program.Emit(Op::Add, {Dst(root), k(1.0f), Src(ax).Neg()});
				program.Emit(Op::Sqrt, {Dst(root), Src(root)});
				program.Emit(Op::Mul, {Dst(r), Src(r), Src(root)});
				// x < 0: pi - acos(|x|)
				program.Emit(Op::Lt, {Dst(negative), Src(x), k(0.0f)});
				// root is free again once it has been multiplied in, so it holds the mirrored
				// value here. For x = -1 the square root is 0, r is 0, and the result is pi.
				program.Emit(Op::Add, {Dst(root), k(3.14159265358979f), Src(r).Neg()});
				program.Emit(Op::Movc, {Dst(r), Src(negative), Src(root), Src(r)});
				if (sine)
					program.Emit(Op::Add, {Dst(r), k(1.57079632679490f), Src(r).Neg()});
			}

			// A matrix's columns.
			const std::vector<Value> &Columns(uint32_t id)
			{
				const Value &v = Get(id);
				if (v.kind != Value::Kind::Aggregate || v.parts.empty())
					throw Refusal("a matrix instruction on something that is not a matrix");
				return v.parts;
			}

			// The sum of the columns weighted by the vector's components.
			Value Combine(const std::vector<Value> &columns, const Value &v, uint32_t rows)
			{
				Value r = TempValue(rows);
				// Matrices are kept as columns, so the product is column 0 times v.x plus column 1
				// times v.y, and so on. That takes one instruction for each column and no
				// transposition.
				program.Emit(Op::Mul, {Dst(r), Src(columns[0]), Component(v, 0)});
				for (uint32_t j = 1; j < columns.size(); ++j)
					program.Emit(Op::Mad, {Dst(r), Src(columns[j]), Component(v, j), Src(r)});
				return r;
			}

			void Matrix(const Instruction &in)
			{
				const Instruction &type = Type(in.resultType);
				Value r;
				r.kind = Value::Kind::Aggregate;
				switch (in.opcode)
				{
				case OpMatrixTimesVector:
					values[in.result] = Combine(Columns(in.Arg(0)), Get(in.Arg(1)), Count(in.resultType, "OpMatrixTimesVector"));
					return;
				case OpVectorTimesMatrix:
				{
					Value v = Get(in.Arg(0));
					const std::vector<Value> columns = Columns(in.Arg(1));
					Value d = Define(in, uint32_t(columns.size()));
					// A row vector times a matrix is its dot product with each column, written to
					// the lane of that column.
					for (uint32_t j = 0; j < columns.size(); ++j)
						program.Emit(DotOp(v.count), {DstLane(d, j), Src(v), Src(columns[j])});
					return;
				}
				case OpMatrixTimesMatrix:
				{
					const std::vector<Value> a = Columns(in.Arg(0)), b = Columns(in.Arg(1));
					// Column j of a * b is a times column j of b, so the same weighted sum gives
					// each column of the result.
					for (const Value &column : b)
						r.parts.push_back(Combine(a, column, Count(type.Arg(0), "a matrix")));
					break;
				}
				case OpMatrixTimesScalar:
				{
					Value k = Get(in.Arg(1));
					for (const Value &column : Columns(in.Arg(0)))
					{
						Value c = TempValue(column.count);
						program.Emit(Op::Mul, {Dst(c), Src(column), Component(k, 0)});
						r.parts.push_back(c);
					}
					break;
				}
				case OpOuterProduct:
				{
					Value a = Get(in.Arg(0)), b = Get(in.Arg(1));
					// Column j is the first vector scaled by component j of the second, so the
					// result has as many columns as the second has components.
					for (uint32_t j = 0; j < b.count; ++j)
					{
						Value c = TempValue(a.count);
						program.Emit(Op::Mul, {Dst(c), Src(a), Component(b, j)});
						r.parts.push_back(c);
					}
					break;
				}
				default: // OpTranspose
				{
					const std::vector<Value> a = Columns(in.Arg(0));
					// Row i of the source becomes column i of the result, gathered one component
					// at a time from the source's columns.
					for (uint32_t i = 0; i < type.Arg(1); ++i)
					{
						Value c = TempValue(uint32_t(a.size()));
						for (uint32_t j = 0; j < a.size(); ++j)
							program.Emit(Op::Mov, {DstLane(c, j), Component(a[j], i)});
						r.parts.push_back(c);
					}
					break;
				}
				}
				values[in.result] = r;
			}

			// The inverse of a 4x4 matrix: the transposed cofactors over the
			// determinant, each cofactor the determinant of a 3x3 minor.
			void Inverse(const Instruction &in)
			{
				const std::vector<Value> a = Columns(in.Arg(2));
				// The loops below have the size 4 built in, so a smaller matrix is refused here.
				if (a.size() != 4 || a[0].count != 4)
					throw Refusal("GLSL.std.450 MatrixInverse of a matrix that is not 4x4");
				// Takes row and column in the usual mathematical order, while the storage is by
				// column.
				auto e = [&](uint32_t row, uint32_t column) { return Component(a[column], row); };
				Value cofactors[4][4];
				Value u = TempValue(1);
				for (uint32_t i = 0; i < 4; ++i)
					for (uint32_t j = 0; j < 4; ++j)
					{
						uint32_t r[3], c[3];
						// Lists the three rows other than i and the three columns other than j.
						// For i = 1 and j = 2 they are 0, 2, 3 and 0, 1, 3.
						for (uint32_t k = 0, nr = 0, nc = 0; k < 4; ++k)
						{
							if (k != i)
								r[nr++] = k;
							if (k != j)
								c[nc++] = k;
						}
						Value &t = cofactors[i][j] = TempValue(1);
						// Leaves in u the 2x2 determinant of the last two remaining rows in
						// columns c0 and c1. u is shared, so each call's result has to be used
						// before the next call.
						auto minor2 = [&](uint32_t c0, uint32_t c1) {
							program.Emit(Op::Mul, {Dst(u), e(r[1], c0), e(r[2], c1)});
							program.Emit(Op::Mad, {Dst(u), e(r[1], c1).Neg(), e(r[2], c0), Src(u)});
						};
						minor2(c[1], c[2]);
						// Expands the 3x3 determinant along its first row, with the signs plus,
						// minus, plus.
						program.Emit(Op::Mul, {Dst(t), e(r[0], c[0]), Src(u)});
						minor2(c[0], c[2]);
						program.Emit(Op::Mad, {Dst(t), e(r[0], c[1]).Neg(), Src(u), Src(t)});
						minor2(c[0], c[1]);
						program.Emit(Op::Mad, {Dst(t), e(r[0], c[2]), Src(u), Src(t)});
						// The signs of cofactors alternate like a chessboard: where i + j is odd
						// the minor is negated.
						if ((i + j) & 1)
							program.Emit(Op::Mov, {Dst(t), Src(t).Neg()});
					}
				// det = sum over j of a(0, j) C(0, j); inverse(r, c) = C(c, r) / det.
				Value det = TempValue(1);
				program.Emit(Op::Mul, {Dst(det), e(0, 0), Src(cofactors[0][0])});
				for (uint32_t j = 1; j < 4; ++j)
					program.Emit(Op::Mad, {Dst(det), e(0, j), Src(cofactors[0][j]), Src(det)});
				program.Emit(Op::Div, {Dst(det), Operand::Imm(kOne), Src(det)});
				Value r;
				r.kind = Value::Kind::Aggregate;
				for (uint32_t c = 0; c < 4; ++c)
				{
					// The indices of the cofactors are exchanged here, which does the
					// transposition: column c of the inverse takes the cofactors of row c.
					Value column = TempValue(4);
					for (uint32_t row = 0; row < 4; ++row)
						program.Emit(Op::Mul, {DstLane(column, row), Component(cofactors[c][row], 0), Component(det, 0)});
					r.parts.push_back(column);
				}
				values[in.result] = r;
			}

			uint32_t ConstantOf(uint32_t id, const char *what)
			{
				const Value &v = Get(id);
				if (v.kind != Value::Kind::Immediate)
					throw Refusal(std::string(what) + " that is not a constant");
				return v.imm[0];
			}

			void Barrier(const Instruction &in)
			{
				if (m.model != GLCompute)
					throw Refusal("a barrier outside the compute stage");
				bool control = in.opcode == OpControlBarrier;
				// The control barrier has an execution scope in front, so its memory scope and
				// semantics are one operand further on.
				uint32_t scope = ConstantOf(in.Arg(control ? 1 : 0), "a barrier's scope");
				uint32_t semantics = ConstantOf(in.Arg(control ? 2 : 1), "a barrier's semantics");
				uint32_t flags = control ? kSyncThreadsInGroup : 0;
				if (semantics & 0x100) // workgroup memory
					flags |= kSyncGroupSharedMemory;
				// A scope of 0 or 1 reaches beyond the workgroup, so writes must be visible to the
				// whole dispatch. A narrower scope needs only the group's fence.
				if (semantics & 0x840) // uniform (buffer) or image memory
					flags |= scope <= 1 ? kSyncUavGlobal : kSyncUavGroup;
				// Neither threads nor memory to wait for, so no instruction is needed.
				if (!flags)
					return;
				program.Emit(Op::Sync, {}, flags);
			}

			// The elements of a buffer's runtime array: the bytes after its offset over its stride.
			void ArrayLength(const Instruction &in)
			{
				const Value &buffer = Get(in.Arg(0));
				// Group-shared memory is a Memory place too, but its size is fixed and there is no
				// view to ask, hence the test for packed.
				if (buffer.kind != Value::Kind::Pointer || buffer.place.kind != Place::Kind::Memory || buffer.place.packed)
					throw Refusal("OpArrayLength of something that is not a storage buffer");
				for (auto *resources : {&buffers, &rwBuffers})
					if (resources->count(buffer.image))
						(*resources)[buffer.image].used = true;
				const Place &p = buffer.place;
				uint32_t member = in.Arg(1);
				uint32_t offset = m.MemberDecor(p.type, member, Offset, 0);
				uint32_t stride = m.Decor(ElementType(p.type, member), spirv::ArrayStride, 0);
				if (!stride)
					throw Refusal("OpArrayLength of an array without a stride");
				Value r = Define(in, 1);
				// bufinfo gives the bytes of a raw buffer. With 116 bytes, an array offset of 16
				// and a stride of 20, the result is (116 - 16) / 20 = 5; the division drops an
				// incomplete last element.
				program.Emit(Op::BufInfo, {Dst(r), Operand::Src(p.operandType, {{p.reg}}, 0, 0, 0, 0)});
				program.Emit(Op::IAdd, {Dst(r), Scalar1(r), Operand::Imm(uint32_t(-int32_t(offset)))});
				program.Emit(Op::UDiv, {Dst(r), Operand::Null(), Scalar1(r), Operand::Imm(stride)});
			}

			// atan(t) for t in [0, 1] with the polynomial of degree 17 of
			// Abramowitz and Stegun 4.4.49 (error below 1e-7), then the octant:
			// atan2(y, x) from t = min(|x|, |y|) / max(|x|, |y|), atan(x) as
			// atan2(x, 1).
			void ArcTangent(const Instruction &in, bool twoArguments)
			{
				static const float kA[8] = {-0.3333314528f, 0.1999355085f, -0.1420889944f, 0.1065626393f,
											-0.0752896400f, 0.0429096138f, -0.0161657367f, 0.0028662257f};
				uint32_t n = Count(in.resultType, "atan");
				Value y = Get(in.Arg(2));
				Value x = twoArguments ? Get(in.Arg(3)) : Zero(in.resultType);
				auto k = [](float f) {
					uint32_t u = FloatBits(f);
					return Operand::Imm(u, u, u, u);
				};
				// Without a second argument x is 1, so t = min(1, |y|) / max(1, |y|) stays in the
				// range of the polynomial for any y.
				Operand ax = twoArguments ? Src(x).Abs() : k(1.0f);
				Value r = Define(in, n), lo = TempValue(n), hi = TempValue(n), t = TempValue(n), t2 = TempValue(n), flag = TempValue(n);
				program.Emit(Op::Min, {Dst(lo), ax, Src(y).Abs()});
				program.Emit(Op::Max, {Dst(hi), ax, Src(y).Abs()});
				program.Emit(Op::Div, {Dst(t), Src(lo), Src(hi)});
				// When both arguments are 0 the division is 0 / 0. The test replaces its result
				// with 0, so atan2(0, 0) gives 0 and not NaN.
				program.Emit(Op::Eq, {Dst(flag), Src(hi), k(0.0f)});
				program.Emit(Op::Movc, {Dst(t), Src(flag), k(0.0f), Src(t)});
				program.Emit(Op::Mul, {Dst(t2), Src(t), Src(t)});
				program.Emit(Op::Mov, {Dst(r), k(kA[7])});
				for (int i = 6; i >= 0; --i)
					program.Emit(Op::Mad, {Dst(r), Src(r), Src(t2), k(kA[i])});
				// The series is t times (1 + a polynomial in t squared), so the leading 1 is added
				// by one more step and t multiplied in last.
				program.Emit(Op::Mad, {Dst(r), Src(r), Src(t2), k(1.0f)});
				program.Emit(Op::Mul, {Dst(r), Src(r), Src(t)});
				// |y| > |x|: pi/2 - r; x < 0: pi - r; y < 0: -r.
				program.Emit(Op::Lt, {Dst(flag), ax, Src(y).Abs()});
				program.Emit(Op::Add, {Dst(t), k(1.57079632679490f), Src(r).Neg()});
				// The three corrections have to come in this order, since each one widens the
				// range of angles the next starts from. For atan2(2, 1), t is 0.5 and r about
				// 0.4636, and |y| > |x| turns it into 1.5708 - 0.4636 = 1.1071.
				program.Emit(Op::Movc, {Dst(r), Src(flag), Src(t), Src(r)});
				if (twoArguments)
				{
					// Only with two arguments can x be negative. For atan2(1, -1), r is pi/4 here
					// and becomes 3 pi/4.
					program.Emit(Op::Lt, {Dst(flag), Src(x), k(0.0f)});
					program.Emit(Op::Add, {Dst(t), k(3.14159265358979f), Src(r).Neg()});
					program.Emit(Op::Movc, {Dst(r), Src(flag), Src(t), Src(r)});
				}
				program.Emit(Op::Lt, {Dst(flag), Src(y), k(0.0f)});
				program.Emit(Op::Movc, {Dst(r), Src(flag), Src(r).Neg(), Src(r)});
			}

			void FMod(const Instruction &in)
			{
				// x - y floor(x / y), as GLSL's mod.
				Value x = Get(in.Arg(0)), y = Get(in.Arg(1));
				Value r = Define(in, Count(in.resultType, "OpFMod"));
				// The floor makes the result follow the sign of y: for mod(-1, 3) the quotient
				// -0.333 rounds down to -1, and -1 + 3 = 2.
				program.Emit(Op::Div, {Dst(r), Src(x), Src(y)});
				program.Emit(Op::RoundNi, {Dst(r), Src(r)});
				program.Emit(Op::Mul, {Dst(r), Src(r), Src(y)});
				program.Emit(Op::Add, {Dst(r), Src(x), Src(r).Neg()});
			}

			void Instruction1(const Instruction &in)
			{
				if (const LaneWise *lane = LaneWiseOf(kLaneWise, in.opcode))
				{
					if (lane->form == LaneWise::Unary)
						Unary(in, lane->dxbc);
					else
						Binary(in, lane->dxbc, lane->form == LaneWise::Swapped, lane->form == LaneWise::SecondNegated);
					return;
				}
				switch (in.opcode)
				{
				case OpLoad:
					return Load(in);
				case OpStore:
					return Store(in);
				case OpAccessChain:
				case OpInBoundsAccessChain:
					return AccessChain(in);
				case OpVariable:
					return; // declared with the function
				case OpCopyObject:
				{
					// The copy names the same registers as the original, which costs no
					// instruction.
					values[in.result] = Get(in.Arg(0));
					return;
				}
				case OpFunctionCall:
					return Call(in);
				case OpExtInst:
					return ExtInst(in);
				case OpFMod:
					return FMod(in);
				case OpFNegate:
				{
					Value a = Get(in.Arg(0));
					Value r = Define(in, a.count);
					program.Emit(Op::Mov, {Dst(r), Src(a).Neg()});
					return;
				}
				case OpIMul:
				{
					Value a = Get(in.Arg(0)), b = Get(in.Arg(1));
					Value r = Define(in, Count(in.resultType, "OpIMul"));
					// imul writes the high half of the product first and the low half second. The
					// low half is the same for signed and unsigned operands.
					program.Emit(Op::IMul, {Operand::Null(), Dst(r), Src(a), Src(b)});
					return;
				}
				case OpUDiv:
				case OpUMod:
				{
					Value a = Get(in.Arg(0)), b = Get(in.Arg(1));
					Value r = Define(in, Count(in.resultType, "OpUDiv"));
					if (in.opcode == OpUDiv)
						program.Emit(Op::UDiv, {Dst(r), Operand::Null(), Src(a), Src(b)});
					else
						program.Emit(Op::UDiv, {Operand::Null(), Dst(r), Src(a), Src(b)});
					return;
				}
				case OpSDiv:
				case OpSRem:
				case OpSMod:
					return SignedDivide(in);
				case OpDot:
				{
					Value a = Get(in.Arg(0)), b = Get(in.Arg(1));
					Value r = Define(in, 1);
					program.Emit(DotOp(a.count), {Dst(r), Src(a), Src(b)});
					return;
				}
				case OpIsNan:
				{
					Value a = Get(in.Arg(0));
					Value r = Define(in, a.count);
					// NaN is the one value that differs from itself.
					program.Emit(Op::Ne, {Dst(r), Src(a), Src(a)});
					return;
				}
				case OpIsInf:
				{
					Value a = Get(in.Arg(0));
					Value r = Define(in, a.count);
					const uint32_t inf = 0x7f800000u;
					// The absolute value lets one comparison cover both infinities, and a NaN
					// fails it.
					program.Emit(Op::Eq, {Dst(r), Src(a).Abs(), Operand::Imm(inf, inf, inf, inf)});
					return;
				}
				case OpFOrdLessThan:
					return Compare(in, Op::Lt, Op::ILt, Op::ULt, false);
				case OpFUnordLessThan: // not a >= b
					return Compare(in, Op::Ge, Op::IGe, Op::UGe, false, true);
				case OpFOrdGreaterThan:
					return Compare(in, Op::Lt, Op::ILt, Op::ULt, true);
				case OpFUnordGreaterThan: // not b >= a
					return Compare(in, Op::Ge, Op::IGe, Op::UGe, true, true);
				case OpFOrdLessThanEqual:
					return Compare(in, Op::Ge, Op::IGe, Op::UGe, true);
				case OpFUnordLessThanEqual: // not b < a
					return Compare(in, Op::Lt, Op::ILt, Op::ULt, true, true);
				case OpFOrdGreaterThanEqual:
					return Compare(in, Op::Ge, Op::IGe, Op::UGe, false);
				case OpFUnordGreaterThanEqual: // not a < b
					return Compare(in, Op::Lt, Op::ILt, Op::ULt, false, true);
				case OpFOrdNotEqual:
					return CompareStrictOrders(in, Op::INe);
				case OpFUnordEqual:
					return CompareStrictOrders(in, Op::IEq);
				case OpAny:
					return Reduce(in, Op::Or);
				case OpAll:
					return Reduce(in, Op::And);
				case OpSelect:
				{
					Value c = Get(in.Arg(0)), a = Get(in.Arg(1)), b = Get(in.Arg(2));
					Value r = Define(in, Count(in.resultType, "OpSelect"));
					// A scalar condition spreads over all lanes, so the whole vector is chosen at
					// once; a vector of conditions chooses lane by lane.
					program.Emit(Op::Movc, {Dst(r), Src(c), Src(a), Src(b)});
					return;
				}
				case OpDPdx:
				case OpDPdy:
				case OpFwidth:
				{
					if (m.model != Fragment)
						throw Refusal("a derivative outside the pixel stage");
					if (in.opcode != OpFwidth)
					{
						Unary(in, in.opcode == OpDPdx ? Op::DerivRtx : Op::DerivRty);
						return;
					}
					Value a = Get(in.Arg(0));
					Value r = Define(in, a.count), t = TempValue(a.count);
					program.Emit(Op::DerivRtx, {Dst(r), Src(a)});
					program.Emit(Op::DerivRty, {Dst(t), Src(a)});
					program.Emit(Op::Add, {Dst(r), Src(r).Abs(), Src(t).Abs()});
					return;
				}
				case OpCompositeConstruct:
				case OpCompositeExtract:
				case OpCompositeInsert:
				case OpVectorShuffle:
					return Composite(in);
				case OpSampledImage:
				case OpImageSampleImplicitLod:
				case OpImageSampleExplicitLod:
				case OpImageFetch:
				case OpImageRead:
				case OpImageWrite:
				case OpImageQuerySize:
				case OpImageQuerySizeLod:
				case OpImageQueryLevels:
				case OpImageQuerySamples:
				case OpImageGather:
					return Image(in);
				case OpPhi:
					Phi(in);
					return;
				case OpTranspose:
				case OpMatrixTimesScalar:
				case OpVectorTimesMatrix:
				case OpMatrixTimesVector:
				case OpMatrixTimesMatrix:
				case OpOuterProduct:
					return Matrix(in);
				case OpImage:
				{
					Value v;
					v.kind = Value::Kind::Image;
					v.image = ImageOf(in.Arg(0), true).image;
					values[in.result] = v;
					return;
				}
				case OpVectorExtractDynamic:
				{
					Value v = Get(in.Arg(0)), index = Get(in.Arg(1));
					Value r = Define(in, 1), same = TempValue(1);
					// Works like the computed-lane read in LoadPlace: start from component 0 and
					// replace it on a match, so an index beyond the vector gives component 0.
					program.Emit(Op::Mov, {Dst(r), Component(v, 0)});
					for (uint32_t c = 1; c < v.count; ++c)
					{
						program.Emit(Op::IEq, {Dst(same), Scalar1(index), Operand::Imm(c)});
						program.Emit(Op::Movc, {Dst(r), Scalar1(same), Component(v, c), Src(r)});
					}
					return;
				}
				case OpControlBarrier:
				case OpMemoryBarrier:
					return Barrier(in);
				case OpArrayLength:
					return ArrayLength(in);
				default:
					throw Refusal(Describe(in.opcode));
				}
			}

			// Control flow -------------------------------------------------------

			const FunctionBody *function = nullptr;
			// The loops open in the function being emitted, outermost first. Call swaps in an
			// empty list for the callee, so a branch or return in it cannot be taken for one that
			// leaves a loop of the caller.
			std::vector<Loop> loops;
			// Call sets this to 0 for the callee. A return at depth 0 ends the inlined body with
			// nothing behind it to skip, while a deeper one needs the flag.
			int depth = 0;		  // constructs open within the function
			bool inlined = false; // the function is a callee, emitted in its caller
			bool wrapped = false;		// the callee returns early: what follows a return is skipped by the flag
			Value returnFlag;			// set by a return from inside the callee's constructs
			// EmitRegion and EmitBlock compare this before and after a construct to learn whether
			// it contained a return, and emit tests of the flag only if it did.
			uint32_t returnsTaken = 0; // returns from inside constructs emitted so far in the callee
			std::set<uint32_t> readInPlace; // loads whose value is the variable's registers
			// Where the callee's returns copy their value. It is a single set of registers, so it
			// does not matter which return is taken.
			Value returned;

			void Phi(const Instruction &in)
			{
				// Its register was made when a predecessor branched here.
				PhiRegister(in);
			}

			Value PhiRegister(const Instruction &in)
			{
				auto it = values.find(in.result);
				if (it != values.end() && phiIds.count(in.result))
					return it->second;
				Value v = Fresh(in.resultType);
				values[in.result] = v;
				phiIds.insert(in.result);
				return v;
			}

			// Copies the values a branch from `from` hands to the phis of `to`.
			void PhiMoves(uint32_t from, uint32_t to)
			{
				auto target = function->blocks.find(to);
				if (target == function->blocks.end())
					return;
				for (const Instruction *in : target->second.body)
				{
					// Phis stand at the head of a block, but the whole body is scanned, so other
					// instructions are passed over.
					if (in->opcode != OpPhi)
						continue;
					Value r = PhiRegister(*in);
					// A phi's operands come in pairs of a value and the block it arrives from.
					// Only the pair for this predecessor applies, and its copy has to be emitted
					// before control leaves that block.
					for (size_t i = 0; i + 1 < in->ArgCount(); i += 2)
						if (in->Arg(i + 1) == from)
							CopyInto(r, Get(in->Arg(i)));
				}
			}

			const BasicBlock &BlockOf(uint32_t id) const
			{
				auto it = function->blocks.find(id);
				if (it == function->blocks.end())
					throw Refusal("a branch to a block outside the function");
				return it->second;
			}

			// Takes the branch from block `from` to `to` within a region ending
			// at `stop`; gives the block to go on with, or 0 when control left.
			uint32_t Branch(uint32_t from, uint32_t to, uint32_t stop)
			{
				PhiMoves(from, to);
				// Tested before the loop's own targets, because the body of a loop is a region
				// that stops at its continue block. Reaching it there just ends the region, and
				// EmitBlock emits the continue block once behind it.
				if (to == stop)
					return to;
				if (!loops.empty() && to == loops.back().merge)
				{
					program.Emit(Op::Break);
					return 0;
				}
				if (!loops.empty() && to == loops.back().cont)
				{
					// DXBC's continue jumps to the top of the loop and skips what stands at its
					// end. The increment in the continue block therefore has to be repeated in
					// front of each early continue.
					EmitContinueBlock(loops.back());
					program.Emit(Op::Continue);
					return 0;
				}
				return to;
			}

			void EmitContinueBlock(const Loop &loop)
			{
				// A loop whose header is its own continue block has nothing extra to run.
				if (loop.cont == loop.header)
					return;
				const BasicBlock &c = BlockOf(loop.cont);
				// The block is emitted anew at each place that needs it, and its results get new
				// registers each time.
				for (const Instruction *in : c.body)
					Instruction1(*in);
				// The translator adds no exit test of its own here, so the block must end in a
				// plain branch to the header.
				if (c.terminator->opcode != OpBranch || c.terminator->words[0] != loop.header)
					throw Refusal("a loop whose continue block does not branch straight back");
				PhiMoves(loop.cont, loop.header);
			}

			void EmitRegion(uint32_t from, uint32_t start, uint32_t stop)
			{
				if (start == stop)
				{
					// An empty side, such as an if without an else, still hands its values to the
					// phis of the merge block.
					PhiMoves(from, stop);
					return;
				}
				// Outside the callee's loops, what follows a construct that may
				// have returned runs only while the flag is clear: ifs, where a
				// loop around the whole callee left Mesa loops it could not
				// remove. Inside them a return breaks out instead.
				uint32_t b = start;
				int guards = 0;
				while (b && b != stop)
				{
					const uint32_t before = returnsTaken;
					// Gives the block to go on with, which after a construct is its merge block,
					// or 0 when control has left through a return, break, continue or discard.
					b = EmitBlock(b, stop);
					if (b && b != stop && returnsTaken != before && loops.empty())
					{
						// Without kTestNonZero the if is taken when the flag is zero, that is,
						// while the callee has not returned. It stays open over the rest of the
						// region, so a second construct with a return nests another if inside it.
						program.Emit(Op::If, {Scalar1(returnFlag)});
						++guards;
					}
				}
				// Closes the ifs opened above, one for each construct that might have returned.
				for (; guards > 0; --guards)
					program.Emit(Op::EndIf);
			}

			uint32_t EmitBlock(uint32_t id, uint32_t stop)
			{
				const BasicBlock &b = BlockOf(id);
				bool loopHeader = b.merge && b.merge->opcode == OpLoopMerge;
				if (loopHeader)
				{
					// Opened before the header's own instructions are emitted, because they run on
					// each pass, and because the header's branch may already leave the loop.
					Loop loop{id, b.merge->words[0], b.merge->words[1]};
					loops.push_back(loop);
					++depth;
					const uint32_t before = returnsTaken;
					program.Emit(Op::Loop);
					for (const Instruction *in : b.body)
						Instruction1(*in);
					// The continue block is where the body ends. If the header branches straight
					// to it, only the increment is left to emit; if the header's control leaves,
					// nothing is.
					uint32_t next = Terminate(b, loop.cont);
					if (next && next == loop.cont)
						EmitContinueBlock(loop);
					else if (next)
						EmitRegion(id, next, loop.cont), EmitContinueBlock(loop);
					program.Emit(Op::EndLoop);
					// Popped before the flag is tested, so that loops now tells whether another
					// loop of the callee lies around this one. If so, a taken return has to break
					// out of that one as well.
					loops.pop_back();
					--depth;
					// A return inside went on out of every loop around it in the callee.
					if (returnsTaken != before && !loops.empty())
						program.Emit(Op::BreakC, {Scalar1(returnFlag)}, kTestNonZero);
					(void)stop;
					return loop.merge;
				}
				for (const Instruction *in : b.body)
					Instruction1(*in);
				return Terminate(b, stop);
			}

			uint32_t Terminate(const BasicBlock &b, uint32_t stop)
			{
				const Instruction &t = *b.terminator;
				switch (t.opcode)
				{
				case OpBranch:
					return Branch(b.label, t.words[0], stop);
				case OpBranchConditional:
				{
					Value c = Get(t.words[0]);
					uint32_t yes = t.words[1], no = t.words[2];
					// With a selection merge the branch is a plain if: both sides are emitted as
					// regions that end at the merge block, and emission goes on from there.
					if (b.merge && b.merge->opcode == OpSelectionMerge)
					{
						uint32_t merge = b.merge->words[0];
						++depth;
						if (yes == merge)
						{
							// The true side is empty, so the if is taken on zero and holds the
							// false side. The else still has to copy the values that the direct
							// branch brings to the merge block's phis.
							program.Emit(Op::If, {Scalar1(c)});
							EmitRegion(b.label, no, merge);
							program.Emit(Op::Else);
							PhiMoves(b.label, merge);
							program.Emit(Op::EndIf);
						}
						else
						{
							program.Emit(Op::If, {Scalar1(c)}, kTestNonZero);
							EmitRegion(b.label, yes, merge);
							program.Emit(Op::Else);
							EmitRegion(b.label, no, merge);
							program.Emit(Op::EndIf);
						}
						--depth;
						return merge == stop ? merge : merge;
					}
					// A loop's exit test: one side leaves the loop or goes on to
					// its continue block, the other stays.
					if (loops.empty())
						throw Refusal("OpBranchConditional without a merge outside a loop");
					const Loop &loop = loops.back();
					bool yesLeaves = yes == loop.merge || yes == loop.cont;
					bool noLeaves = no == loop.merge || no == loop.cont;
					// Exactly one side may leave. If both stayed there would be no merge block to
					// bring them together again, and if both left nothing would remain to go on
					// with.
					if (yesLeaves == noLeaves)
						throw Refusal("OpBranchConditional without a merge whose sides both stay in or leave the loop");
					uint32_t leave = yesLeaves ? yes : no, stay = yesLeaves ? no : yes;
					// The side that leaves goes inside the if, tested for nonzero when it is the
					// true side and for zero when it is the false one. The side that stays follows
					// after the endif, so the loop body does not nest deeper with each exit test.
					program.Emit(Op::If, {Scalar1(c)}, yesLeaves ? kTestNonZero : 0);
					++depth;
					// A stop of 0 matches no block, since SPIR-V ids start at 1. The branch is
					// therefore taken as a break or a continue.
					Branch(b.label, leave, 0);
					--depth;
					program.Emit(Op::EndIf);
					return Branch(b.label, stay, stop);
				}
				case OpReturn:
				case OpReturnValue:
					if (inlined)
					{
						// Without the flag nothing would skip the code behind the construct, so
						// the function would run on after its return.
						if (depth > 0 && !wrapped)
							throw Refusal("a return from inside a branch or loop of the function '" + m.Name(function->id) + "'");
						if (t.opcode == OpReturnValue)
							CopyInto(returned, Get(t.words[0]));
						if (depth > 0)
						{
							// Out of the callee's own loops (each tests the flag
							// after it); the code after them tests it too.
							program.Emit(Op::Mov, {Dst(returnFlag), Operand::Imm(kTrue)});
							if (!loops.empty())
								program.Emit(Op::Break);
							++returnsTaken;
						}
						// An inlined function must not emit ret, which would end the whole shader.
						// Emission just stops here and goes on after the call.
						return 0;
					}
					program.Emit(Op::Ret);
					return 0;
				case OpKill:
					// The test is on a constant that is always true, so the discard is
					// unconditional. The conditions around it are the ifs already open.
					program.Emit(Op::Discard, {Operand::Imm(kTrue)}, kTestNonZero);
					return 0;
				case OpSwitch:
					return Switch(b);
				case OpUnreachable:
					return 0;
				default:
					throw Refusal(Describe(t.opcode));
				}
			}

			// A switch as a chain of ifs, one for each target with the literals
			// that lead to it, the default last: breaks inside it then still
			// leave the loops around it, and a case that falls through repeats
			// the cases it falls into.
			uint32_t Switch(const BasicBlock &b)
			{
				const Instruction &t = *b.terminator;
				if (!b.merge || b.merge->opcode != OpSelectionMerge)
					throw Refusal("OpSwitch without a selection merge");
				uint32_t merge = b.merge->words[0], fallback = t.words[1];
				Value selector = Get(t.words[0]);
				// Targets stay in the order they appear in, each with all of its literals. With
				// cases 1 and 2 leading to A, case 3 to B and D as the default, the result is: if
				// 1 or 2 then A, else if 3 then B, else D.
				std::vector<std::pair<uint32_t, std::vector<uint32_t>>> targets;
				for (size_t i = 2; i + 1 < t.words.size(); i += 2)
				{
					uint32_t label = t.words[i + 1];
					// Literals that lead to the default need no test, because the last else
					// catches whatever matched nothing.
					if (label == fallback)
						continue;
					auto it = std::find_if(targets.begin(), targets.end(), [&](const auto &e) { return e.first == label; });
					if (it == targets.end())
						targets.push_back({label, {t.words[i]}});
					else
						it->second.push_back(t.words[i]);
				}
				++depth;
				Value test = TempValue(1), same = TempValue(1);
				for (const auto &[label, literals] : targets)
				{
					program.Emit(Op::IEq, {Dst(test), Scalar1(selector), Operand::Imm(literals[0])});
					for (size_t i = 1; i < literals.size(); ++i)
					{
						program.Emit(Op::IEq, {Dst(same), Scalar1(selector), Operand::Imm(literals[i])});
						program.Emit(Op::Or, {Dst(test), Scalar1(test), Scalar1(same)});
					}
					program.Emit(Op::If, {Scalar1(test)}, kTestNonZero);
					EmitRegion(b.label, label, merge);
					program.Emit(Op::Else);
				}
				// If the switch has no default of its own, fallback is the merge block, and this
				// copies only the values for its phis.
				EmitRegion(b.label, fallback, merge);
				// Each target opened its if inside the else of the one before, so they all close
				// together here.
				for (size_t i = 0; i < targets.size(); ++i)
					program.Emit(Op::EndIf);
				--depth;
				return merge;
			}

			// Whether a function returns from more than one place (or from
			// anywhere but its last block): it is then inlined inside a loop
			// that its returns break out of.
			static bool ReturnsEarly(const FunctionBody &f)
			{
				int returns = 0;
				for (const auto &[label, b] : f.blocks)
					if (b.terminator && (b.terminator->opcode == OpReturn || b.terminator->opcode == OpReturnValue))
					{
						// A return outside the last block counts twice, so that even a single one
						// passes the test below. Call then gives the callee a return flag, and the
						// tests of it in EmitRegion and EmitBlock skip what follows a return.
						++returns;
						if (label != f.order.back())
							++returns;
					}
				return returns > 1;
			}

			void DeclareLocals(const FunctionBody &f)
			{
				for (const Instruction *var : f.variables)
					values[var->result] = LocalVariable(*var);
			}

			void EmitFunction(const FunctionBody &f)
			{
				const FunctionBody *outer = function;
				function = &f;
				DeclareLocals(f);
				if (f.order.empty())
					throw Refusal("a function without a body");
				// There is no block before the first and none to stop at, so both ids are 0. The
				// region ends when control leaves the function.
				EmitRegion(0, f.order.front(), 0);
				// Restored because branches and phis look up their blocks in the current function,
				// and after a call that is the caller again.
				function = outer;
			}

			void Call(const Instruction &in)
			{
				auto it = m.functions.find(in.Arg(0));
				if (it == m.functions.end())
					throw Refusal("OpFunctionCall of a function without a body");
				const FunctionBody &callee = it->second;
				if (callee.parameters.size() + 1 != in.ArgCount())
					throw Refusal("OpFunctionCall with the wrong number of arguments");
				// Inlining a function that calls itself would never end, so the nesting has a
				// limit.
				if (++callDepth > 32)
					throw Refusal("OpFunctionCall nested deeper than 32 calls");
				// Parameters take the arguments themselves: a pointer argument
				// is the caller's variable, so writes through it land there.
				for (size_t i = 0; i < callee.parameters.size(); ++i)
					values[callee.parameters[i]->result] = Get(in.Arg(1 + i));
				Value saveReturned = returned;
				int saveDepth = depth;
				bool saveInlined = inlined;
				std::vector<Loop> saveLoops;
				saveLoops.swap(loops);
				const Instruction &voidType = Type(in.resultType);
				// Taken before the register mark below, so the result outlives the callee's own
				// registers.
				if (voidType.opcode != OpTypeVoid)
					returned = Fresh(in.resultType);
				// Every register the inlined body takes from here on is its own
				// (SPIR-V ids are local to a function, and the caller's values and
				// variables are older): they are free again once it returns, so a
				// shader that calls small functions in many places stays within
				// the registers a shader may have.
				const uint32_t calleeTemps = nextTemp;
				depth = 0;
				inlined = true;
				bool saveWrapped = wrapped;
				Value saveFlag = returnFlag;
				const uint32_t saveReturnsTaken = returnsTaken;
				wrapped = ReturnsEarly(callee);
				if (wrapped)
				{
					// Cleared at each inlining, before the body. A call inside a caller's loop
					// would otherwise start with the flag left set by the previous pass.
					returnFlag = TempValue(1);
					program.Emit(Op::Mov, {Dst(returnFlag), Operand::Imm(0)});
				}
				EmitFunction(callee);
				wrapped = saveWrapped;
				returnFlag = saveFlag;
				// The callee's returns are no concern of the caller. Without this the caller's
				// region would test a flag for a return it never took.
				returnsTaken = saveReturnsTaken;
				if (voidType.opcode != OpTypeVoid)
					values[in.result] = returned;
				// Has to come before nextTemp falls back, or the registers used by the callee
				// would be missing from the declared count.
				mostTemps = std::max(mostTemps, nextTemp);
				nextTemp = calleeTemps;
				loops.swap(saveLoops);
				inlined = saveInlined;
				depth = saveDepth;
				returned = saveReturned;
				--callDepth;
			}

			// Declarations ---------------------------------------------------------

			static TokenDimension TokenDimensionOf(const Instruction &image)
			{
				bool arrayed = image.Arg(3) != 0, ms = image.Arg(4) != 0;
				switch (image.Arg(1))
				{
				case 0:
					return arrayed ? TokenDimension::Texture1DArray : TokenDimension::Texture1D;
				case 1:
					return ms ? (arrayed ? TokenDimension::Texture2DMSArray : TokenDimension::Texture2DMS)
							  : (arrayed ? TokenDimension::Texture2DArray : TokenDimension::Texture2D);
				case 2:
					return TokenDimension::Texture3D;
				case 3:
					return arrayed ? TokenDimension::TextureCubeArray : TokenDimension::TextureCube;
				default:
					throw Refusal("an image of dimension " + std::to_string(image.Arg(1)));
				}
			}

			static ResourceDimension ReflectedDimension(TokenDimension d)
			{
				switch (d)
				{
				case TokenDimension::Texture1D:
					return ResourceDimension::Texture1D;
				case TokenDimension::Texture1DArray:
					return ResourceDimension::Texture1DArray;
				case TokenDimension::Texture2D:
					return ResourceDimension::Texture2D;
				case TokenDimension::Texture2DArray:
					return ResourceDimension::Texture2DArray;
				case TokenDimension::Texture2DMS:
					return ResourceDimension::Texture2DMS;
				case TokenDimension::Texture2DMSArray:
					return ResourceDimension::Texture2DMSArray;
				case TokenDimension::Texture3D:
					return ResourceDimension::Texture3D;
				case TokenDimension::TextureCube:
					return ResourceDimension::TextureCube;
				case TokenDimension::TextureCubeArray:
					return ResourceDimension::TextureCubeArray;
				default:
					return ResourceDimension::Unknown;
				}
			}

			ReturnType ReturnOf(const Instruction &image) const
			{
				const Instruction &s = Type(image.Arg(0));
				if (s.opcode == OpTypeFloat)
					return ReturnType::Float;
				return s.Arg(1) ? ReturnType::Sint : ReturnType::Uint;
			}

			void DeclareImages(std::map<uint32_t, Resource> &images, bool readWrite)
			{
				for (auto &[id, r] : images)
				{
					// The flag was set by Load, so an image that the module declares but the code
					// never loads gets neither a declaration nor a binding.
					if (!r.used)
						continue;
					const Instruction &t = Type(r.type);
					TokenDimension d = TokenDimensionOf(t);
					ReturnType rt = ReturnOf(t);
					Operand reg = Operand::Bare(readWrite ? OperandType::UnorderedAccessView : OperandType::Resource, {{r.slot}});
					// The low 11 bits of a DXBC instruction's first word hold the opcode, so the
					// dimension goes in above them.
					program.Declare(readWrite ? Op::DclUavTyped : Op::DclResource, {reg}, uint32_t(d) << 11, {ReturnTypeWord(uint32_t(rt))});
					BoundResource b;
					b.name = m.Name(id);
					b.type = readWrite ? InputType::ReadWriteTyped : InputType::Texture;
					b.returnType = rt;
					b.dimension = ReflectedDimension(d);
					b.numSamples = ~0u;
					b.bindPoint = r.slot;
					b.flags = kUserPacked | kFourComponents;
					parts.resources.boundResources.push_back(b);
				}
			}

			void DeclareBuffers(std::map<uint32_t, Resource> &resources, bool readWrite)
			{
				for (auto &[id, r] : resources)
				{
					if (!r.used)
						continue;
					Operand reg = Operand::Bare(readWrite ? OperandType::UnorderedAccessView : OperandType::Resource, {{r.slot}});
					program.Declare(readWrite ? Op::DclUavRaw : Op::DclResourceRaw, {reg});
					BoundResource b;
					b.name = m.Name(id).empty() ? m.Name(r.type) : m.Name(id);
					b.type = readWrite ? InputType::ReadWriteByteAddress : InputType::ByteAddress;
					b.returnType = ReturnType::Mixed;
					b.dimension = readWrite ? ResourceDimension::Buffer : ResourceDimension::BufferEx;
					b.bindPoint = r.slot;
					b.flags = kUserPacked;
					parts.resources.boundResources.push_back(b);
				}
			}

			ConstantVariable VariableOf(uint32_t block, uint32_t member, uint32_t nextOffset)
			{
				// Describes one member for the reflection data. It does not affect the code, which
				// reads by the offsets in the Places.
				ConstantVariable v;
				v.name = m.MemberName(block, member);
				v.offset = m.MemberDecor(block, member, Offset, 0);
				// Runs up to the next member, padding included: a vec3 at 0 followed by a vec4 at
				// 16 gets 16 bytes. The last member has no successor and gets its size from its
				// type in Declare.
				v.size = nextOffset > v.offset ? nextOffset - v.offset : 0;
				uint32_t type = Type(block).Arg(member);
				const Instruction *t = &Type(type);
				if (t->opcode == OpTypeArray)
				{
					// The length goes into elements, and the class and columns below then describe
					// a single element.
					const Instruction *len = m.Def(t->Arg(1));
					v.elements = uint16_t(len ? len->Arg(0) : 0);
					type = t->Arg(0);
					t = &Type(type);
				}
				if (t->opcode == OpTypeStruct)
				{
					v.varClass = VariableClass::Struct;
					v.varType = VariableType::Void;
					return v;
				}
				if (t->opcode == OpTypeMatrix)
				{
					v.varClass = VariableClass::MatrixColumns;
					// SPIR-V counts a matrix type by its columns, each a vector whose length is
					// the number of rows.
					v.columns = uint16_t(t->Arg(1));
					v.rows = uint16_t(Type(t->Arg(0)).Arg(1));
					type = Type(t->Arg(0)).Arg(0);
				}
				else if (t->opcode == OpTypeVector)
				{
					v.varClass = VariableClass::Vector;
					v.columns = uint16_t(t->Arg(1));
				}
				const Instruction &s = Type(Scalar(type));
				v.varType = s.opcode == OpTypeFloat ? VariableType::Float
							: s.opcode == OpTypeBool ? VariableType::Bool
							: s.Arg(1)				 ? VariableType::Int
													 : VariableType::Uint;
				return v;
			}

			void Declare()
			{
				program.Declare(Op::DclGlobalFlags, {}, kRefactoringAllowed);
				for (auto &[id, r] : constantBuffers)
				{
					// A block the entry point never reads is left out, as from the
					// other back ends' reflection: its slot needs no binding.
					if (!readConstantBuffers.count(r.slot))
						continue;
					const Instruction &block = Type(r.type);
					uint32_t members = uint32_t(block.ArgCount());
					// The block's size up to the end of its last member, in rows of 16 bytes.
					ConstantBuffer cb;
					cb.name = m.Name(r.type).empty() ? m.Name(id) : m.Name(r.type);
					std::vector<uint32_t> offsets;
					for (uint32_t i = 0; i < members; ++i)
						offsets.push_back(m.MemberDecor(r.type, i, Offset, 0));
					uint32_t end = 0;
					for (uint32_t i = 0; i < members; ++i)
					{
						uint32_t next = i + 1 < members ? offsets[i + 1] : 0;
						ConstantVariable v = VariableOf(r.type, i, next);
						if (!next)
						{
							// The last member: its size from its type.
							uint32_t rows = v.varClass == VariableClass::MatrixColumns ? v.columns : 1;
							// A mat4 at the end of the block takes 16 * 4 = 64 bytes and a vec3
							// 12. In an array each element fills whole rows, so vec4[3] takes 48.
							uint32_t one = v.varClass == VariableClass::Struct ? 16 : 4 * (v.varClass == VariableClass::MatrixColumns ? 4 : v.columns);
							v.size = v.elements ? 16 * v.elements * rows : one * rows;
						}
						end = std::max(end, v.offset + v.size);
						cb.variables.push_back(v);
					}
					// Rounds up to whole rows, since the declaration counts rows: a block that
					// ends at byte 76 is 80 bytes, or 5 rows.
					cb.size = (end + 15) / 16 * 16;
					parts.resources.constantBuffers.push_back(cb);
					program.Declare(Op::DclConstantBuffer, {Operand::Src(OperandType::ConstantBuffer, {{r.slot}, {cb.size / 16}})},
									computedConstantBuffers.count(r.slot) ? kDynamicIndexed : 0);
					BoundResource b;
					b.name = cb.name;
					b.type = InputType::ConstantBuffer;
					b.bindPoint = r.slot;
					b.flags = kUserPacked;
					parts.resources.boundResources.push_back(b);
				}
				// The root constant is the back end's, not a slot: it stays out of
				// the resource definitions, so no slot mask asks for it.
				if (readsZeroRow)
					program.Declare(Op::DclConstantBuffer, {Operand::Src(OperandType::ConstantBuffer, {{kZeroRootConstantRegister}, {1}})});
				for (auto &[id, r] : samplers)
				{
					if (!r.used)
						continue;
					program.Declare(Op::DclSampler, {Operand::Bare(OperandType::Sampler, {{r.slot}})});
					BoundResource b;
					b.name = m.Name(id);
					b.type = InputType::Sampler;
					b.bindPoint = r.slot;
					b.flags = kUserPacked;
					parts.resources.boundResources.push_back(b);
				}
				DeclareImages(textures, false);
				DeclareImages(uavs, true);
				DeclareBuffers(buffers, false);
				DeclareBuffers(rwBuffers, true);
				// The index is the register number that DeclareGlobal gave out in the same order.
				for (uint32_t g = 0; g < groupShared.size(); ++g)
				{
					if (groupShared[g] > 32768)
						throw Refusal("group-shared memory of " + std::to_string(groupShared[g]) + " bytes, more than 32768");
					program.Declare(Op::DclTgsmRaw, {Operand::Bare(OperandType::ThreadGroupSharedMemory, {{g}})}, 0, {groupShared[g]});
				}
				for (uint32_t x = 0; x < indexables.size(); ++x)
					program.Declare(Op::DclIndexableTemp, {}, 0, {x, indexables[x], 4});
				for (auto &[reg, s] : inputs)
				{
					// Each input goes into the signature, with the mask of what is read, while the
					// register itself is declared only if the code reads it.
					parts.inputs.push_back(s.element);
					if (!s.declared)
						continue;
					Operand o = Operand::Dst(OperandType::Input, {{reg}}, s.element.mask);
					if (m.model == Fragment)
					{
						if (s.element.systemValue == SystemValue::IsFrontFace)
							program.Declare(Op::DclInputPsSgv, {o}, s.interpolation << 11, {uint32_t(s.element.systemValue)});
						else if (s.systemValue)
							program.Declare(Op::DclInputPsSiv, {o}, s.interpolation << 11, {uint32_t(s.element.systemValue)});
						else
							program.Declare(Op::DclInputPs, {o}, s.interpolation << 11);
					}
					else if (s.systemValue)
						program.Declare(Op::DclInputSgv, {o}, 0, {uint32_t(s.element.systemValue)});
					else
						program.Declare(Op::DclInput, {o});
				}
				for (uint32_t t : threadInputs)
				{
					// The thread ids have three components, and the flattened index has one.
					Operand o = Operand::Dst(OperandType(t), {}, t == uint32_t(OperandType::InputThreadIdInGroupFlattened) ? 0x1 : 0x7);
					if (t == uint32_t(OperandType::InputThreadIdInGroupFlattened))
						o.components = 1;
					program.Declare(Op::DclInput, {o});
				}
				for (auto &[reg, s] : outputs)
				{
					parts.outputs.push_back(s.element);
					Operand o = Operand::Dst(OperandType::Output, {{reg}}, s.element.mask);
					if (s.systemValue)
						program.Declare(Op::DclOutputSiv, {o}, 0, {uint32_t(s.element.systemValue)});
					else
						program.Declare(Op::DclOutput, {o});
				}
				if (writesDepth)
				{
					Operand o = Operand::Dst(OperandType::OutputDepth, {});
					o.components = 1;
					program.Declare(Op::DclOutput, {o});
					parts.outputs.push_back({"SV_Depth", 0, SystemValue::Depth, ComponentType::Float32, ~0u, 0x1, 0x0e});
				}
				// DXBC needs the number of temps up front, which is known only now that all the
				// code has been emitted. A shader without temps has no such declaration.
				if (TempsUsed())
					program.Declare(Op::DclTemps, {}, 0, {TempsUsed()});
				if (m.model == GLCompute)
					program.Declare(Op::DclThreadGroup, {}, 0, {m.localSize[0], m.localSize[1], m.localSize[2]});
			}

			const Module &m;
			Program program;
			ShaderParts parts;
			std::map<uint32_t, Value> values;
			std::set<uint32_t> phiIds;
			std::map<uint32_t, Resource> constantBuffers, textures, uavs, samplers, buffers, rwBuffers;
			// Mutable because PlaceSrc is const, as a function that only builds an operand, but
			// has to record which slots it names.
			mutable std::set<uint32_t> readConstantBuffers; // the slots of the blocks the code reads
			mutable std::set<uint32_t> computedConstantBuffers; // those read through a computed row
			std::set<uint32_t> branchFeeds;						// loads a branch condition depends on
			bool readsZeroRow = false;
			std::vector<uint32_t> groupShared; // bytes of each g register
			std::vector<uint32_t> indexables;  // rows of each x register
			// A deque, because Places keep pointers into it: adding an element at the end of a
			// deque does not move the others, as it could in a vector.
			std::deque<Value> variableRegisters; // the registers of aggregate variables
			std::set<uint32_t> computedBases;  // variables indexed by a computed value
			std::map<uint32_t, StageRegister> inputs, outputs;
			// Maps the id of a variable that is a built-in block to its structure type.
			// AccessChain uses it to recognise such a base.
			std::map<uint32_t, uint32_t> perVertex;
			std::set<uint32_t> threadInputs;
			bool writesDepth = false;
			uint32_t nextTemp = 0;
			uint32_t mostTemps = 0; // the high-water mark of nextTemp over inlined calls
			int callDepth = 0;
		};
	}

	bool TranslateSpirv(const std::vector<uint32_t> &words, Bytes &blob, std::string &error)
	{
		Module module;
		if (!module.Parse(words, error))
			return false;
		try
		{
			// The blob is assigned only when the whole translation has succeeded. After a refusal
			// it holds what it held before.
			blob = Translator(module).Run();
			return true;
		}
		catch (const Refusal &r)
		{
			error = std::string("cannot translate ") + r.what();
			return false;
		}
		catch (const std::out_of_range &)
		{
			// The at() lookups end here, for instance a store to an image that is not a read-write
			// one, or an entry function without a body in the module.
			error = "cannot translate: an instruction refers to a resource that is not declared";
			return false;
		}
	}
}

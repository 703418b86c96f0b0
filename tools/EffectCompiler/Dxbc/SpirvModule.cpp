/*
 * Parses a SPIR-V word stream into an indexed module in two passes. The first splits the stream
 * into instructions; the second files pointers to them under ids, names, decorations, functions
 * and blocks. The pointers refer to elements of the instructions vector, so it must not change
 * once the second pass begins. The lookups at the end read these tables, and the entry point and
 * block endings are checked before Parse succeeds.
 */
#include "tools/EffectCompiler/Dxbc/SpirvModule.h"

#include <tuple>

namespace vanto::dxbc::spirv
{
	namespace
	{
		constexpr uint32_t kMagic = 0x07230203;

		// Whether an opcode has a result type and a result id, as the
		// translator reads them (everything else it meets has neither or
		// is handled by name).
		bool HasTypeAndResult(uint16_t op)
		{
			switch (op)
			{
			case OpUndef: case OpExtInst: case OpConstantTrue: case OpConstantFalse: case OpConstant: case OpConstantComposite:
			case OpConstantNull: case OpFunction: case OpFunctionParameter: case OpFunctionCall: case OpVariable: case OpLoad:
			case OpAccessChain: case OpInBoundsAccessChain: case OpArrayLength: case OpPhi:
				return true;
			default:
				// From OpVectorExtractDynamic to OpFwidth the opcodes carry a type and a result,
				// with OpImageWrite as the exception.
				if (op >= 77 && op <= 209)
					return op != OpImageWrite;
				return op >= 227 && op <= 242 && op != 228; // atomics but OpAtomicStore
			}
		}

		// An opcode in neither list keeps result 0 and can't be found through Def; a new one the
		// translator looks up by id must be added to the right list.
		bool HasResultOnly(uint16_t op)
		{
			switch (op)
			{
			case OpExtInstImport: case OpTypeVoid: case OpTypeBool: case OpTypeInt: case OpTypeFloat: case OpTypeVector:
			case OpTypeMatrix: case OpTypeImage: case OpTypeSampler: case OpTypeSampledImage: case OpTypeArray:
			case OpTypeRuntimeArray: case OpTypeStruct: case OpTypePointer: case OpTypeFunction: case OpLabel:
				return true;
			default:
				return false;
			}
		}

		// Characters are packed lowest byte first: 0x6e69616d reads as "main". Text ends at the
		// first zero byte or, failing that, with the words; a start past the end gives an empty
		// string.
		std::string LiteralString(const std::vector<uint32_t> &words, size_t from)
		{
			std::string s;
			for (size_t i = from; i < words.size(); ++i)
				for (int b = 0; b < 4; ++b)
				{
					char c = char(words[i] >> (8 * b));
					if (!c)
						return s;
					s += c;
				}
			return s;
		}
	}

	bool Module::Parse(const std::vector<uint32_t> &words, std::string &error)
	{
		// The header is five words, so instructions start at word 5. A module in the opposite byte
		// order fails the magic test.
		if (words.size() < 5 || words[0] != kMagic)
		{
			error = "not a SPIR-V module (no magic number)";
			return false;
		}
		instructions.clear();
		// An estimate that saves reallocations. Growing past it is harmless here, as no pointer is
		// taken until this loop has ended.
		instructions.reserve(words.size() / 2);
		for (size_t at = 5; at < words.size();)
		{
			uint32_t count = words[at] >> 16;
			// A count of 0 would never advance, and one past the end would copy words that don't
			// exist.
			if (count == 0 || at + count > words.size())
			{
				error = "the SPIR-V module is cut short or holds an instruction of length 0 at word " + std::to_string(at);
				return false;
			}
			Instruction in;
			// The low half is the opcode, the high half the length including this word. 0x0004003b
			// is OpVariable with 4 words, of which 3 are kept, so words[0] is the first operand.
			in.opcode = uint16_t(words[at] & 0xffff);
			in.words.assign(words.begin() + long(at) + 1, words.begin() + long(at + count));
			// firstArg marks where the operands after type and result begin. An instruction too
			// short for its ids keeps result 0.
			if (HasTypeAndResult(in.opcode) && in.words.size() >= 2)
				in.resultType = in.words[0], in.result = in.words[1], in.firstArg = 2;
			else if (HasResultOnly(in.opcode) && !in.words.empty())
				in.result = in.words[0], in.firstArg = 1;
			instructions.push_back(std::move(in));
			at += count;
		}

		// Both pointers track the place in the stream: function is set between OpFunction and
		// OpFunctionEnd, block from a label to its terminator.
		FunctionBody *function = nullptr;
		BasicBlock *block = nullptr;
		bool haveEntry = false;
		for (const Instruction &in : instructions)
		{
			// SPIR-V does not use id 0, so 0 means no result.
			if (in.result)
				defs[in.result] = &in;
			const std::vector<uint32_t> &w = in.words;
			switch (in.opcode)
			{
			case OpName:
				if (!w.empty())
					names[w[0]] = LiteralString(w, 1);
				break;
			case OpMemberName:
				if (w.size() >= 2)
					memberNames[{w[0], w[1]}] = LiteralString(w, 2);
				break;
			case OpExtInstImport:
				if (LiteralString(w, 1) == "GLSL.std.450")
					glslImport = in.result;
				break;
			case OpEntryPoint:
				if (haveEntry)
				{
					error = "the module has more than one entry point";
					return false;
				}
				// A truncated entry point is passed over here and ends in the missing entry point
				// error below.
				if (w.size() < 3)
					break;
				haveEntry = true;
				model = ExecutionModel(w[0]);
				entryFunction = w[1];
				break;
			case OpExecutionMode:
				if (w.size() >= 5 && w[1] == 17) // LocalSize
					localSize[0] = w[2], localSize[1] = w[3], localSize[2] = w[4];
				break;
			case OpDecorate:
				// Keeps the first literal, or 1 for a decoration without one: Location 3 stores 3,
				// NonWritable stores 1. A repeated decoration overwrites the earlier value.
				if (w.size() >= 2)
					decorations[{w[0], w[1]}] = w.size() >= 3 ? w[2] : 1;
				break;
			case OpMemberDecorate:
				if (w.size() >= 3)
					memberDecorations[{w[0], w[1], w[2]}] = w.size() >= 4 ? w[3] : 1;
				break;
			case OpVariable:
				// Outside a function it is a global. Locals are listed apart and do not appear in
				// the block's body.
				if (!function)
					globals.push_back(&in);
				else if (block)
					function->variables.push_back(&in);
				break;
			case OpFunction:
				function = &functions[in.result];
				function->id = in.result;
				break;
			case OpFunctionParameter:
				if (function)
					function->parameters.push_back(&in);
				break;
			case OpFunctionEnd:
				function = nullptr;
				block = nullptr;
				break;
			case OpLabel:
				if (!function)
				{
					error = "a block lies outside any function";
					return false;
				}
				block = &function->blocks[in.result];
				block->label = in.result;
				// Blocks are looked up by label, so order keeps the sequence in which they appear.
				function->order.push_back(in.result);
				break;
			case OpLoopMerge:
			case OpSelectionMerge:
				// Held beside the body, so a walk over the body meets neither the merge nor the
				// terminator.
				if (block)
					block->merge = &in;
				break;
			case OpBranch: case OpBranchConditional: case OpSwitch: case OpKill: case OpReturn: case OpReturnValue: case OpUnreachable:
				if (block)
					block->terminator = &in;
				// Anything between a terminator and the next label belongs to no block.
				block = nullptr;
				break;
			default:
				// Types and constants at module scope arrive here without a block; they remain
				// reachable through defs.
				if (block)
					block->body.push_back(&in);
				break;
			}
		}
		// Tested after the pass because OpEntryPoint comes before the function it names.
		if (!haveEntry || !functions.count(entryFunction))
		{
			error = "the module has no entry point with a body";
			return false;
		}
		// A label or function end reached without a branch leaves the terminator null. Refusing
		// that here lets users of a parsed module follow it without a test.
		for (const auto &[id, f] : functions)
			for (const auto &[label, b] : f.blocks)
				if (!b.terminator)
				{
					error = "block %" + std::to_string(label) + " has no terminator";
					return false;
				}
		return true;
	}

	// Null for an id nothing defines; otherwise a pointer into instructions, owned by the module.
	const Instruction *Module::Def(uint32_t id) const
	{
		auto it = defs.find(id);
		return it == defs.end() ? nullptr : it->second;
	}

	std::string Module::Name(uint32_t id) const
	{
		auto it = names.find(id);
		return it == names.end() ? std::string() : it->second;
	}

	// Unnamed members get a name from their index, such as member2, so they stay distinct within a
	// struct.
	std::string Module::MemberName(uint32_t type, uint32_t member) const
	{
		auto it = memberNames.find({type, member});
		return it == memberNames.end() ? "member" + std::to_string(member) : it->second;
	}

	// Tests for presence, not value, so Binding 0 counts as decorated.
	bool Module::Has(uint32_t id, Decoration d) const { return decorations.count({id, d}) != 0; }

	// A stored 0 is returned as 0; the fallback is for a missing decoration.
	uint32_t Module::Decor(uint32_t id, Decoration d, uint32_t fallback) const
	{
		auto it = decorations.find({id, d});
		return it == decorations.end() ? fallback : it->second;
	}

	bool Module::MemberHas(uint32_t type, uint32_t member, Decoration d) const { return memberDecorations.count({type, member, d}) != 0; }

	// Keyed by the struct type and member index, so variables of the same struct type share the
	// result.
	uint32_t Module::MemberDecor(uint32_t type, uint32_t member, Decoration d, uint32_t fallback) const
	{
		auto it = memberDecorations.find({type, member, d});
		return it == memberDecorations.end() ? fallback : it->second;
	}
}

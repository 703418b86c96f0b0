#pragma once
// Writes the program chunk (SHEX): declarations and instructions as tokens.
// Operand builds one register reference (its type, indices, components,
// modifier); Program appends instructions and counts them for the
// statistics chunk.
#include "tools/EffectCompiler/Dxbc/DxbcContainer.h"
#include "tools/EffectCompiler/Dxbc/DxbcResourceDefinitions.h"
#include "tools/EffectCompiler/Dxbc/DxbcTokens.h"

#include <cstdint>
#include <vector>

namespace vanto::dxbc
{
	struct Operand
	{
		enum class Selection : uint8_t
		{
			Mask,
			Swizzle,
			Select1
		};
		struct Index
		{
			uint32_t value = 0;
			bool relative = false; // value plus a temp register's component
			uint32_t relativeTemp = 0;
			uint8_t relativeComponent = 0;
		};

		OperandType type = OperandType::Temp;
		uint32_t components = 4; // 0, 1 or 4
		Selection selection = Selection::Mask;
		uint8_t mask = 0xf;
		uint8_t swizzle[4] = {0, 1, 2, 3};
		std::vector<Index> indices;
		bool negate = false, absolute = false;
		uint32_t immediate[4] = {0, 0, 0, 0};

		// A destination with a write mask.
		static Operand Dst(OperandType type, std::vector<Index> indices, uint8_t mask = 0xf);
		// A source read through a swizzle (x y z w = 0 1 2 3).
		static Operand Src(OperandType type, std::vector<Index> indices, uint8_t x = 0, uint8_t y = 1, uint8_t z = 2, uint8_t w = 3);
		// A register with no components (samplers, resources in declarations, labels).
		static Operand Bare(OperandType type, std::vector<Index> indices);
		static Operand Imm(uint32_t x);
		static Operand Imm(uint32_t x, uint32_t y, uint32_t z, uint32_t w);
		static Operand Null();

		Operand &Neg()
		{
			negate = !negate;
			return *this;
		}
		Operand &Abs()
		{
			absolute = true;
			negate = false;
			return *this;
		}
		void Encode(std::vector<uint32_t> &out) const;
	};

	class Program
	{
	public:
		explicit Program(ShaderStage programStage) : stage(programStage) {}
		// One instruction: opcode with its controls, then operands, then
		// any extra words (declaration values).
		void Emit(Op op, const std::vector<Operand> &operands = {}, uint32_t controls = 0, const std::vector<uint32_t> &extra = {});
		// Declarations appear before every instruction; they are collected
		// apart so that the translator can add them as it finds the need.
		void Declare(Op op, const std::vector<Operand> &operands = {}, uint32_t controls = 0, const std::vector<uint32_t> &extra = {});
		// The chunk's bytes: version, length, declarations, instructions.
		Bytes Finish() const;
		uint32_t InstructionCount() const { return instructionCount; }
		uint32_t DeclarationCount() const { return declarationCount; }
		// The last instruction emitted (Nop before any).
		Op LastOp() const { return lastOp; }

	private:
		static void Encode(std::vector<uint32_t> &out, Op op, const std::vector<Operand> &operands, uint32_t controls,
						   const std::vector<uint32_t> &extra);
		ShaderStage stage;
		std::vector<uint32_t> declarations, body;
		uint32_t instructionCount = 0, declarationCount = 0;
		Op lastOp = Op::Nop;
	};

	// The statistics chunk (STAT) of a program.
	Bytes WriteStatistics(uint32_t instructions, uint32_t temps, uint32_t declarations);
}

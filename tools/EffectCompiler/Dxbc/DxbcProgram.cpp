/*
 * Encodes shader instructions into 32-bit words. The Operand factories set only the fields their
 * kind needs and leave the rest at the defaults; Program::Encode writes an opcode word, the
 * operands and the extra words, then fills in the length. Emit and Declare send these to separate
 * streams, so a declaration can be made after instructions have been emitted, and Finish still
 * puts the declarations first.
 */
#include "tools/EffectCompiler/Dxbc/DxbcProgram.h"

namespace vanto::dxbc
{
	Operand Operand::Dst(OperandType type, std::vector<Index> indices, uint8_t mask)
	{
		Operand o;
		o.type = type;
		o.indices = std::move(indices);
		o.mask = mask;
		return o;
	}

	Operand Operand::Src(OperandType type, std::vector<Index> indices, uint8_t x, uint8_t y, uint8_t z, uint8_t w)
	{
		Operand o;
		o.type = type;
		o.indices = std::move(indices);
		o.selection = Selection::Swizzle;
		o.swizzle[0] = x, o.swizzle[1] = y, o.swizzle[2] = z, o.swizzle[3] = w;
		return o;
	}

	Operand Operand::Bare(OperandType type, std::vector<Index> indices)
	{
		Operand o;
		o.type = type;
		// With zero components Encode leaves out the mask and swizzle bits.
		o.components = 0;
		o.indices = std::move(indices);
		return o;
	}

	Operand Operand::Imm(uint32_t x)
	{
		Operand o;
		o.type = OperandType::Immediate32;
		// With one component Encode writes a single immediate word instead of four.
		o.components = 1;
		o.immediate[0] = x;
		return o;
	}

	Operand Operand::Imm(uint32_t x, uint32_t y, uint32_t z, uint32_t w)
	{
		Operand o;
		o.type = OperandType::Immediate32;
		o.selection = Selection::Swizzle;
		o.immediate[0] = x, o.immediate[1] = y, o.immediate[2] = z, o.immediate[3] = w;
		return o;
	}

	Operand Operand::Null()
	{
		Operand o;
		o.type = OperandType::Null;
		o.components = 0;
		return o;
	}

	void Operand::Encode(std::vector<uint32_t> &out) const
	{
		uint32_t token = 0;
		token |= components == 0 ? 0u : components == 1 ? 1u : 2u;
		if (components == 4)
		{
			token |= uint32_t(selection) << 2;
			// The component bits start at bit 4: the mask 0xF gives 0xF0, and the swizzle 0, 1, 2,
			// 3 gives 0xE40.
			if (selection == Selection::Mask)
				token |= uint32_t(mask) << 4;
			else if (selection == Selection::Swizzle)
				token |= uint32_t(swizzle[0]) << 4 | uint32_t(swizzle[1]) << 6 | uint32_t(swizzle[2]) << 8 | uint32_t(swizzle[3]) << 10;
			else
				token |= uint32_t(swizzle[0]) << 4;
		}
		token |= uint32_t(type) << 12;
		// The count has two bits and each index three from bit 22 on, so three indices reach bit
		// 30, just below the flag in bit 31.
		token |= uint32_t(indices.size()) << 20;
		for (size_t i = 0; i < indices.size(); ++i)
			token |= (indices[i].relative ? 3u : 0u) << (22 + 3 * i);
		// The flag announces a second word: 0x41 for negation, 0x81 for the absolute value, 0xC1
		// for both.
		bool modified = negate || absolute;
		if (modified)
			token |= 1u << 31;
		out.push_back(token);
		if (modified)
			out.push_back(1u | (uint32_t(negate) | uint32_t(absolute) << 1) << 6);
		if (type == OperandType::Immediate32)
		{
			for (uint32_t i = 0; i < (components == 1 ? 1u : 4u); ++i)
				out.push_back(immediate[i]);
			return;
		}
		for (const Index &index : indices)
		{
			// The constant part goes first, then the register that is added to it, as an operand
			// of its own.
			out.push_back(index.value);
			if (index.relative)
			{
				Operand rel;
				rel.type = OperandType::Temp;
				rel.selection = Selection::Select1;
				rel.swizzle[0] = index.relativeComponent;
				rel.indices = {{index.relativeTemp}};
				rel.Encode(out);
			}
		}
	}

	void Program::Encode(std::vector<uint32_t> &out, Op op, const std::vector<Operand> &operands, uint32_t controls,
						 const std::vector<uint32_t> &extra)
	{
		size_t start = out.size();
		out.push_back(uint32_t(op) | controls);
		for (const Operand &o : operands)
			o.Encode(out);
		out.insert(out.end(), extra.begin(), extra.end());
		// The length counts the opcode word too: with two operands of two words each it is 5,
		// which adds 0x05000000. It is ORed in, so controls must leave the top byte clear.
		out[start] |= uint32_t(out.size() - start) << 24;
	}

	void Program::Emit(Op op, const std::vector<Operand> &operands, uint32_t controls, const std::vector<uint32_t> &extra)
	{
		Encode(body, op, operands, controls, extra);
		++instructionCount;
		lastOp = op;
	}

	void Program::Declare(Op op, const std::vector<Operand> &operands, uint32_t controls, const std::vector<uint32_t> &extra)
	{
		Encode(declarations, op, operands, controls, extra);
		++declarationCount;
	}

	Bytes Program::Finish() const
	{
		ChunkWriter w;
		w.Word(uint32_t(stage) << 16 | 0x50);
		// The length includes these two leading words: 10 words of declarations and 20 of body
		// give 32.
		w.Word(uint32_t(2 + declarations.size() + body.size()));
		for (uint32_t t : declarations)
			w.Word(t);
		for (uint32_t t : body)
			w.Word(t);
		return w.Take();
	}

	Bytes WriteStatistics(uint32_t instructions, uint32_t temps, uint32_t declarations)
	{
		ChunkWriter w;
		w.Word(instructions);
		w.Word(temps);
		w.Word(0);
		w.Word(declarations);
		// Fills up to 37 words, 148 bytes in all, whatever the counts passed in.
		for (int i = 4; i < 37; ++i)
			w.Word(0);
		return w.Take();
	}
}

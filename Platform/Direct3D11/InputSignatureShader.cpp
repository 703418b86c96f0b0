/*
 * Builds a minimal vertex shader in memory whose input signature mirrors a list of input elements.
 * A table maps each supported format to its type name, component mask and component type;
 * WriteInputSignatureShader turns the elements into signature entries, adds a position output and
 * a two-instruction program, and serialises them.
 */
#include "Platform/Direct3D11/InputSignatureShader.h"

#include "tools/EffectCompiler/Dxbc/DxbcShader.h"

#include <cstring>

namespace vanto::dx11
{
	namespace
	{
		struct InputType
		{
			DXGI_FORMAT format;
			const char *name;
			// One bit per component from x upwards, so float3 is 0x7 for x, y and z.
			uint8_t mask;
			dxbc::ComponentType type;
		};
		constexpr InputType kInputTypes[] = {
			{DXGI_FORMAT_R32G32B32A32_FLOAT, "float4", 0xf, dxbc::ComponentType::Float32},
			{DXGI_FORMAT_R32G32B32_FLOAT, "float3", 0x7, dxbc::ComponentType::Float32},
			{DXGI_FORMAT_R32G32_FLOAT, "float2", 0x3, dxbc::ComponentType::Float32},
			{DXGI_FORMAT_R32_FLOAT, "float", 0x1, dxbc::ComponentType::Float32},
			{DXGI_FORMAT_R32_UINT, "uint", 0x1, dxbc::ComponentType::Uint32},
		};

		const InputType *Find(DXGI_FORMAT format)
		{
			for (const InputType &t : kInputTypes)
				if (t.format == format)
					return &t;
			return nullptr;
		}
	}

	const char *InputTypeName(DXGI_FORMAT format)
	{
		const InputType *t = Find(format);
		return t ? t->name : "";
	}

	UINT InputSemanticIndex(const D3D11_INPUT_ELEMENT_DESC &element)
	{
		return element.SemanticName && std::strcmp(element.SemanticName, "POSITION") == 0 ? 0 : element.SemanticIndex;
	}

	// On failure error is set and bytecode is left untouched. An empty element list is accepted
	// and gives a shader without inputs.
	bool WriteInputSignatureShader(const std::vector<D3D11_INPUT_ELEMENT_DESC> &elements, std::vector<uint8_t> &bytecode, std::string &error)
	{
		using namespace dxbc;
		ShaderParts parts;
		parts.resources.stage = ShaderStage::Vertex;
		for (size_t i = 0; i < elements.size(); ++i)
		{
			const D3D11_INPUT_ELEMENT_DESC &e = elements[i];
			const InputType *type = Find(e.Format);
			if (!type || !e.SemanticName)
			{
				// The position in the list is counted from zero, so a bad third element is
				// reported as element 2.
				error = std::string("element ") + std::to_string(i) + " (" + (e.SemanticName ? e.SemanticName : "no semantic") +
						"): no input type for its format";
				return false;
			}
			SignatureElement in;
			in.semantic = e.SemanticName;
			in.semanticIndex = InputSemanticIndex(e);
			in.componentType = type->type;
			// Registers follow list order, one per element, whatever the semantic index.
			in.reg = uint32_t(i);
			in.mask = type->mask;
			in.usedMask = 0; // the shader reads none of them
			parts.inputs.push_back(in);
		}
		SignatureElement position;
		position.semantic = "SV_POSITION";
		position.systemValue = SystemValue::Position;
		position.reg = 0;
		position.mask = 0xf;
		parts.outputs.push_back(position);

		// o0 = (1, 1, 1, 1), as the shader the layout needs says nothing more.
		Program program(ShaderStage::Vertex);
		program.Declare(Op::DclOutputSiv, {Operand::Dst(OperandType::Output, {{0}}, 0xf)}, 0, {uint32_t(SystemValue::Position)});
		// The bit pattern of 1.0f, since immediates are given as raw 32-bit words.
		const uint32_t one = 0x3f800000u;
		program.Emit(Op::Mov, {Operand::Dst(OperandType::Output, {{0}}, 0xf), Operand::Imm(one, one, one, one)});
		program.Emit(Op::Ret);
		bytecode = WriteShader(parts, program);
		return true;
	}
}

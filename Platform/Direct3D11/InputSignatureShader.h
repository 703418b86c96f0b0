#pragma once
// The vertex shader an input layout is created against. Direct3D 11 makes a
// layout only from a compiled vertex shader's input signature, and the
// cross-platform layouts come without a shader: this one reads nothing and
// declares exactly the described elements as its inputs, written as DXBC
// by the effect compiler's writer.
#include "Platform/Direct3D11/D3D11Api.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vanto::dx11
{
	// The HLSL type an element's format is declared with: float, float2,
	// float3, float4 or uint; empty for any other format.
	const char *InputTypeName(DXGI_FORMAT format);

	// The signature's semantic of an element: its name and index, except
	// that "POSITION" is always index 0.
	UINT InputSemanticIndex(const D3D11_INPUT_ELEMENT_DESC &element);

	// The shader's bytes; false with the first element whose format has no
	// type (its name in the error).
	bool WriteInputSignatureShader(const std::vector<D3D11_INPUT_ELEMENT_DESC> &elements, std::vector<uint8_t> &bytecode, std::string &error);
}

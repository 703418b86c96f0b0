#pragma once
// What the platform's debug drawing builds on the fly: the input elements
// of line vertices (a position and a colour, 28 bytes) and of bare
// positions, and the description of a line draw's vertex buffer.
//
// Our shaders come from GLSL, whose vertex inputs have locations rather than
// semantics: the effect compiler names location n "TEXCOORD" n, so every
// element here takes the name of the location it feeds. (A "POSITION"
// element would match no input of the shader, and a colour named TEXCOORD0
// would be read as the position.)
#include "Platform/Direct3D11/D3D11Api.h"

namespace vanto::dx11
{
	inline constexpr UINT kLineVertexStride = 28;
	inline constexpr UINT kLineVertexElementCount = 2;
	extern const D3D11_INPUT_ELEMENT_DESC kLineVertexElements[kLineVertexElementCount];
	extern const D3D11_INPUT_ELEMENT_DESC kPositionElement;

	// A vertex buffer of count line vertices that lives for one draw: dynamic
	// with CPU write while the host's state is saved; under the type without
	// saving, default usage without CPU access, since the buffer is only ever
	// filled at creation and a default buffer with CPU access is refused.
	// False, leaving desc unset, for no vertices or a size past 32 bits.
	bool LineVertexBufferDesc(int count, bool stateSaved, D3D11_BUFFER_DESC &desc);
}

#pragma once
// Reads a compiled shader back: its stage, resource definitions and
// signatures, and the six slot masks a Direct3D back end keeps per shader
// (textures, structured buffers, read-write textures, read-write structured
// buffers, constant buffers, samplers; bit n for register n).
#include "Platform/CrossPlatform/SlotMasks.h"
#include "tools/EffectCompiler/Dxbc/DxbcResourceDefinitions.h"
#include "tools/EffectCompiler/Dxbc/DxbcSignature.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vanto::dxbc
{
	struct ShaderReflection
	{
		ResourceDefinitions resources;
		std::vector<SignatureElement> inputs, outputs;
		uint32_t programVersion = 0; // the program chunk's version token
		uint32_t programWords = 0;	 // the program chunk's length in words
	};

	// Parses a whole blob; false with a reason for a malformed one or one
	// without RDEF, ISGN, OSGN and SHEX (or SHDR) chunks.
	bool ReflectShader(const uint8_t *data, size_t size, ShaderReflection &out, std::string &error);

	// The engine's record of them, which a back end's shader holds.
	using crossplatform::SlotMasks;

	// The masks of a shader's bound resources. A constant buffer counts only
	// when its flags are non-zero; a byte-address buffer (the form our
	// translator gives a storage buffer) counts as a structured buffer of its
	// access. Kinds the engine does not bind by slot add a warning: "Check
	// this" for texture buffers, an empty text for append, consume and
	// counter buffers, "Unknown slot type." for anything else.
	SlotMasks SlotMasksOf(const ResourceDefinitions &defs, std::vector<std::string> &warnings);
}

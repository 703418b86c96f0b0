#pragma once
// Input and output signatures (ISGN, OSGN): one element per register a
// stage reads or writes, with its semantic, system value and components.
#include "tools/EffectCompiler/Dxbc/DxbcContainer.h"

#include <string>
#include <vector>

namespace vanto::dxbc
{
	// System values as signatures number them.
	enum class SystemValue : uint32_t
	{
		None = 0,
		Position = 1,
		ClipDistance = 2,
		VertexId = 6,
		PrimitiveId = 7,
		InstanceId = 8,
		IsFrontFace = 9,
		SampleIndex = 10,
		Target = 64,
		Depth = 65,
	};

	enum class ComponentType : uint32_t
	{
		Unknown = 0,
		Uint32 = 1,
		Sint32 = 2,
		Float32 = 3
	};

	struct SignatureElement
	{
		std::string semantic; // "TEXCOORD", "SV_Position", "SV_Target" ...
		uint32_t semanticIndex = 0;
		SystemValue systemValue = SystemValue::None;
		ComponentType componentType = ComponentType::Float32;
		uint32_t reg = 0;
		uint8_t mask = 0xf;	  // components the element has
		uint8_t usedMask = 0; // inputs: components read; outputs: components never written
	};

	Bytes WriteSignature(const std::vector<SignatureElement> &elements);
	bool ReadSignature(const Bytes &chunk, std::vector<SignatureElement> &elements, std::string &error);
}

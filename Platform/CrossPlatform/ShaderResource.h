#pragma once

#include "Platform/CrossPlatform/BindingOffsets.h"
#include <cstdint>
#include <string>

namespace vanto::crossplatform
{
	// What a declared shader resource is: one shape value combined with flag bits.
	enum ShaderResourceType : uint32_t
	{
		SRT_RW = 1,
		SRT_ARRAY = 2,
		SRT_MS = 4,
		SRT_TEXTURE_1D = 8,
		SRT_TEXTURE_2D = 16,
		SRT_TEXTURE_3D = 32,
		SRT_TEXTURE_CUBE = 64,
		SRT_SAMPLER = 128,
		SRT_BUFFER = 256,
		SRT_CBUFFER = 512,
		SRT_TBUFFER = 1024,
		SRT_BYTE_ADDRESS_BUFFER = 2048,
		SRT_STRUCTURED_BUFFER = 4096,
		SRT_APPEND_STRUCTURED_BUFFER = 8192,
		SRT_CONSUME_STRUCTURED_BUFFER = 16384,
		SRT_UNKNOWN = 36 // reported for a name the effect does not declare
	};

	// A handle to one named resource of an effect, returned by value.
	struct ShaderResource
	{
		ShaderResourceType shaderResourceType = SRT_UNKNOWN;
		void *platform_shader_resource = nullptr;
		int slot = -1; // read-write slots keep the file's numbering (bindings::kReadWriteSlotOffset and above)
		int dimensions = -1;
		bool valid = false;
		std::string name = "none";
	};

	// Slots of read-write resources may carry the read-write offset.
	using bindings::SlotIndex;
}

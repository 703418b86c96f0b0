#pragma once
// Where each slot kind binds on Vulkan, the one definition for the effect
// compiler, the run time and the shaders: every resource of a pass is one
// binding of descriptor set 0, its slot plus its kind's offset. The effect
// compiler hands kGlslBindingDefines to every shader it compiles, which is
// how GLSL/Bindings.glsl knows them.
#include "Platform/CrossPlatform/BindingOffsets.h"

namespace vanto::vulkan::bindings
{
	using namespace crossplatform::bindings;

	inline constexpr int kConstantBufferOffset = 0;
	inline constexpr int kReadOnlyOffset = 100;  // textures and structured buffers
	inline constexpr int kReadWriteOffset = 200; // read-write textures and structured buffers
	inline constexpr int kSamplerOffset = 300;

	struct GlslDefine
	{
		const char *name;
		int value;
	};
	inline constexpr GlslDefine kGlslBindingDefines[] = {
		{"VANTO_CONSTANT_BUFFER_BINDING", kConstantBufferOffset},
		{"VANTO_READ_ONLY_BINDING", kReadOnlyOffset},
		{"VANTO_READ_WRITE_BINDING", kReadWriteOffset},
		{"VANTO_SAMPLER_BINDING", kSamplerOffset},
	};
}

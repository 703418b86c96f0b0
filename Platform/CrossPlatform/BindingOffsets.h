#pragma once
// Where each kind of shader resource binds, the one definition for the effect
// compiler, the run time and the shaders. Compiled effect files number
// read-write resources from kReadWriteSlotOffset; on Vulkan every resource of
// a pass is one binding of descriptor set 0, its slot plus its kind's offset.
// The effect compiler hands kGlslBindingDefines to every shader it compiles,
// which is how GLSL/Bindings.glsl knows them.
namespace vanto::crossplatform::bindings
{
	inline constexpr int kSlotCount = 32; // slots 0 to 31 of each kind

	inline constexpr int kConstantBufferOffset = 0;
	inline constexpr int kReadOnlyOffset = 100;  // textures and structured buffers
	inline constexpr int kReadWriteOffset = 200; // read-write textures and structured buffers
	inline constexpr int kSamplerOffset = 300;

	// Read-write slots in compiled effect files.
	inline constexpr int kReadWriteSlotOffset = 1000;

	constexpr bool IsReadWriteSlot(int slot) { return slot >= kReadWriteSlotOffset; }
	// The plain slot (0 to 31) of a slot that may carry the read-write offset.
	constexpr int SlotIndex(int slot) { return IsReadWriteSlot(slot) ? slot - kReadWriteSlotOffset : slot; }
	constexpr int ReadWriteSlot(int slot) { return kReadWriteSlotOffset + slot; }
	// Whether binding b is one of the slots of the kind at offset.
	constexpr bool InKind(int binding, int offset) { return binding >= offset && binding < offset + kSlotCount; }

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

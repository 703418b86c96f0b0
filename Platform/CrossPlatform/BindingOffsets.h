#pragma once
// The engine's slot kinds, the same on every API: each kind (constant
// buffers, read-only resources, read-write resources, samplers) has slots 0
// to 31, and compiled effect files number read-write resources from
// kReadWriteSlotOffset. Where a slot binds on a device is the back end's
// (Platform/Vulkan/BindingOffsets.h).
namespace vanto::crossplatform::bindings
{
	inline constexpr int kSlotCount = 32; // slots 0 to 31 of each kind

	// Read-write slots in compiled effect files.
	inline constexpr int kReadWriteSlotOffset = 1000;

	constexpr bool IsReadWriteSlot(int slot) { return slot >= kReadWriteSlotOffset; }
	// The plain slot (0 to 31) of a slot that may carry the read-write offset.
	constexpr int SlotIndex(int slot) { return IsReadWriteSlot(slot) ? slot - kReadWriteSlotOffset : slot; }
	constexpr int ReadWriteSlot(int slot) { return kReadWriteSlotOffset + slot; }
	// Whether binding b is one of the slots of the kind at offset.
	constexpr bool InKind(int binding, int offset) { return binding >= offset && binding < offset + kSlotCount; }
}

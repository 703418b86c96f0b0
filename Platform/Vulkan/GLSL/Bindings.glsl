// Descriptor bindings of every effect: all resources in set 0, each at its
// slot plus its kind's offset. The offsets are the back end's
// (Platform/Vulkan/BindingOffsets.h); the effect compiler defines them
// for every shader it compiles.
#ifndef VANTO_BINDINGS_GLSL
#define VANTO_BINDINGS_GLSL

#if !defined(VANTO_CONSTANT_BUFFER_BINDING) || !defined(VANTO_READ_ONLY_BINDING) || !defined(VANTO_READ_WRITE_BINDING) || !defined(VANTO_SAMPLER_BINDING)
#error "the binding offsets are missing: compile shaders through the effect compiler"
#endif

#define CONSTANT_BUFFER(name, slot) layout(std140, set = 0, binding = VANTO_CONSTANT_BUFFER_BINDING + slot) uniform name
#define TEXTURE_BINDING(slot) layout(set = 0, binding = VANTO_READ_ONLY_BINDING + slot)
#define RW_TEXTURE_BINDING(slot, format) layout(set = 0, binding = VANTO_READ_WRITE_BINDING + slot, format)
// A write-only image of whatever format the bound texture has (needs the
// device feature shaderStorageImageWriteWithoutFormat).
#define RW_TEXTURE_BINDING_ANY_FORMAT(slot) layout(set = 0, binding = VANTO_READ_WRITE_BINDING + slot)
#define STRUCTURED_BUFFER_BINDING(slot) layout(std430, set = 0, binding = VANTO_READ_ONLY_BINDING + slot) readonly buffer
#define RW_STRUCTURED_BUFFER_BINDING(slot) layout(std430, set = 0, binding = VANTO_READ_WRITE_BINDING + slot) buffer
#define SAMPLER_BINDING(slot) layout(set = 0, binding = VANTO_SAMPLER_BINDING + slot)

#endif

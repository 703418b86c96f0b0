// Descriptor bindings of every effect: all resources in set 0; a constant
// buffer at its slot, textures and structured buffers at 100 + slot,
// read-write ones at 200 + slot, samplers at 300 + slot.
#ifndef VANTO_BINDINGS_GLSL
#define VANTO_BINDINGS_GLSL

#define CONSTANT_BUFFER(name, slot) layout(std140, set = 0, binding = slot) uniform name
#define TEXTURE_BINDING(slot) layout(set = 0, binding = 100 + slot)
#define RW_TEXTURE_BINDING(slot, format) layout(set = 0, binding = 200 + slot, format)
// A write-only image of whatever format the bound texture has (needs the
// device feature shaderStorageImageWriteWithoutFormat).
#define RW_TEXTURE_BINDING_ANY_FORMAT(slot) layout(set = 0, binding = 200 + slot)
#define STRUCTURED_BUFFER_BINDING(slot) layout(std430, set = 0, binding = 100 + slot) readonly buffer
#define RW_STRUCTURED_BUFFER_BINDING(slot) layout(std430, set = 0, binding = 200 + slot) buffer
#define SAMPLER_BINDING(slot) layout(set = 0, binding = 300 + slot)

#endif

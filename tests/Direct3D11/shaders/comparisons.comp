#version 450
#extension GL_GOOGLE_include_directive : require
// The DXBC translator's float comparison fixture as a shader of its own, with
// the effect compiler's binding offsets; the build translates it also with
// each comparison turned into its twin of the other kind (comparison_twins).
#define VANTO_CONSTANT_BUFFER_BINDING 0
#define VANTO_READ_ONLY_BINDING 100
#define VANTO_READ_WRITE_BINDING 200
#define VANTO_SAMPLER_BINDING 300
#define VANTO_COMPUTE_SHADER 1
#define CS_Comparisons main
#include "dxbc_comparisons.glsl"

#version 450
#extension GL_GOOGLE_include_directive : require
#include "Bindings.glsl"

RW_TEXTURE_BINDING(1, rgba16f) uniform writeonly image2DArray layerTexture;

#ifdef VANTO_COMPUTE_SHADER
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

void CS_FillLayers()
{
	ivec3 p = ivec3(gl_GlobalInvocationID);
	if (any(greaterThanEqual(p, imageSize(layerTexture))))
		return;
	imageStore(layerTexture, p, vec4(p, 1.0));
}
#endif

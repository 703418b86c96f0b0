#version 450
#extension GL_GOOGLE_include_directive : require
#include "Bindings.glsl"

RW_TEXTURE_BINDING(0, r32f) uniform writeonly image3D volumeTexture;

#ifdef VANTO_COMPUTE_SHADER
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;

void CS_FillVolume()
{
	ivec3 p = ivec3(gl_GlobalInvocationID);
	if (any(greaterThanEqual(p, imageSize(volumeTexture))))
		return;
	imageStore(volumeTexture, p, vec4(float(p.x + 10 * p.y + 100 * p.z)));
}
#endif

// Storage-image writes: a volume, and the layers of one mip of an array, each
// texel a value of its coordinate.
#include "Bindings.glsl"

RW_TEXTURE_BINDING(0, r32f) uniform writeonly image3D volumeTexture;
RW_TEXTURE_BINDING(1, rgba16f) uniform writeonly image2DArray layerTexture;

#ifdef VANTO_COMPUTE_SHADER
#ifdef CS_FillVolume
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;
#else
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
#endif

// The invocation's texel of an image of that size; false past its edge.
bool TexelOfInvocation(ivec3 size, out ivec3 p)
{
	p = ivec3(gl_GlobalInvocationID);
	return all(lessThan(p, size));
}

void CS_FillVolume()
{
	ivec3 p;
	if (TexelOfInvocation(imageSize(volumeTexture), p))
		imageStore(volumeTexture, p, vec4(float(p.x + 10 * p.y + 100 * p.z)));
}

void CS_FillLayers()
{
	ivec3 p;
	if (TexelOfInvocation(imageSize(layerTexture), p))
		imageStore(layerTexture, p, vec4(p, 1.0));
}
#endif

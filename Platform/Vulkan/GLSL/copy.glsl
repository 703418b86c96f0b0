// Texture copies: a full-target quad that reads the source texel for texel,
// and a compute copy between textures of the same size.
#include "Bindings.glsl"
#include "QuadPass.glsl"

TEXTURE_BINDING(0) uniform texture2D sourceTexture;
RW_TEXTURE_BINDING(0, rgba32f) uniform writeonly image2D targetTexture;

#ifdef VANTO_PIXEL_SHADER
layout(location = 0) out vec4 colour;

void PS_Copy()
{
	colour = texelFetch(sourceTexture, ivec2(gl_FragCoord.xy), 0);
}
#endif

#ifdef VANTO_COMPUTE_SHADER
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

void CS_Copy()
{
	ivec2 pos = ivec2(gl_GlobalInvocationID.xy);
	if (any(greaterThanEqual(pos, imageSize(targetTexture))))
		return;
	imageStore(targetTexture, pos, texelFetch(sourceTexture, pos, 0));
}
#endif

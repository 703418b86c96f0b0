// Exercises every resource kind the compiler writes into an effect file.
#include "Bindings.glsl"
#include "Quad.glsl"

CONSTANT_BUFFER(FixtureConstants, 3)
{
	vec4 tint;
};
TEXTURE_BINDING(0) uniform texture2D inputTexture;
TEXTURE_BINDING(2) uniform textureCube cubeArrayless;
TEXTURE_BINDING(4) uniform texture2DArray layers;
RW_TEXTURE_BINDING(1, rgba16f) uniform image3D volumeOut;
STRUCTURED_BUFFER_BINDING(5) Points { vec4 points[]; };
RW_STRUCTURED_BUFFER_BINDING(6) Results { vec4 results[]; };
SAMPLER_BINDING(2) uniform sampler wrapSampler;

#ifdef VANTO_VERTEX_SHADER
void VS_Main()
{
	gl_Position = QuadClipPosition(QuadCorner(gl_VertexIndex), vec4(-1.0, -1.0, 2.0, 2.0));
}
#endif

#ifdef VANTO_PIXEL_SHADER
layout(location = 0) out vec4 colour;
void PS_Main()
{
	colour = tint * texture(sampler2D(inputTexture, wrapSampler), gl_FragCoord.xy / 64.0);
#ifdef BRIGHT
	colour *= 2.0;
#endif
}
#endif

#ifdef VANTO_COMPUTE_SHADER
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;
void CS_Main()
{
	imageStore(volumeOut, ivec3(gl_GlobalInvocationID), points[0] + texture(sampler2DArray(layers, wrapSampler), vec3(0.0)));
	results[gl_GlobalInvocationID.x] = vec4(1.0);
}
#endif

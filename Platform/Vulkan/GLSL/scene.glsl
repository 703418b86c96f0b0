// Shaders of the scene effect; see scene.ekt.
#include "Bindings.glsl"
#include "Quad.glsl"
#include "StageInterface.glsl"

// Triangle-list vertices: clip-space position (z is the depth) and colour.
struct SceneVertex
{
	vec4 position;
	vec4 colour;
};
STRUCTURED_BUFFER_BINDING(0) SceneVertices { SceneVertex sceneVertices[]; };
TEXTURE_BINDING(1) uniform texture3D volumeTexture;
RW_TEXTURE_BINDING(0, rgba8) uniform writeonly image3D volumeOut;

// The colour that CS_FillVolume writes at texel p of a volume of size n.
vec4 VolumeColour(ivec3 p, ivec3 n)
{
	return vec4(vec3(p) / vec3(max(n - ivec3(1), ivec3(1))), 1.0);
}

#ifdef VARYING
layout(location = 0) VARYING vec4 vertexColour;
#endif

#ifdef VANTO_VERTEX_SHADER

// Only the entry point that reads vertex buffers declares inputs, so the
// others need no vertex input in their pipelines.
#ifdef VERTEX_INPUT
layout(location = 0) in vec2 position;
layout(location = 1) in vec4 colourIn;
void VS_VertexColours()
{
	gl_Position = vec4(position.x, -position.y, 0.0, 1.0);
	vertexColour = colourIn;
}
#endif

void VS_BufferTriangles()
{
	SceneVertex v = sceneVertices[gl_VertexIndex];
	gl_Position = vec4(v.position.x, -v.position.y, v.position.z, 1.0);
	vertexColour = v.colour;
}

// A full-target quad at depth 0.5.
void VS_HalfDepthQuad()
{
	gl_Position = QuadClipPosition(QuadCorner(gl_VertexIndex), vec4(-1.0, -1.0, 2.0, 2.0));
	gl_Position.z = 0.5;
	vertexColour = vec4(1.0);
}
#endif

#ifdef VANTO_PIXEL_SHADER
layout(location = 0) out vec4 colour;

void PS_Colour()
{
	colour = vertexColour;
}

#ifdef TWO_TARGETS
layout(location = 1) out vec4 secondColour;
void PS_TwoTargets()
{
	colour = vec4(1.0, 0.5, 0.0, 1.0);
	secondColour = vec4(0.0, 0.25, 1.0, 1.0);
}
#endif

// The volume laid out as its z slices side by side: target pixel (x, y)
// shows texel (x mod w, y, x / w) of a w x h x d volume, one texel a pixel.
void PS_ShowVolume()
{
	ivec3 n = textureSize(volumeTexture, 0);
	ivec2 p = ivec2(gl_FragCoord.xy);
	colour = texelFetch(volumeTexture, ivec3(p.x % n.x, p.y % n.y, (p.x / n.x) % n.z), 0);
}
#endif

#ifdef VANTO_COMPUTE_SHADER
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;
void CS_FillVolume()
{
	ivec3 p = ivec3(gl_GlobalInvocationID);
	ivec3 n = imageSize(volumeOut);
	if (any(greaterThanEqual(p, n)))
		return;
	imageStore(volumeOut, p, VolumeColour(p, n));
}
#endif

// Full-target quads drawn as a four-vertex triangle strip without vertex
// buffers: the corner comes from the vertex index.
#ifndef VANTO_QUAD_GLSL
#define VANTO_QUAD_GLSL

// Corner of vertex i in [0,1]^2: (0,0), (1,0), (0,1), (1,1).
vec2 QuadCorner(int vertexIndex)
{
	return vec2(float(vertexIndex & 1), float((vertexIndex >> 1) & 1));
}

// Clip position of a corner inside rect = (left, bottom, width, height) in
// clip space. Vulkan's clip y points down, so bottom maps to the larger y.
vec4 QuadClipPosition(vec2 corner, vec4 rect)
{
	vec2 xy = rect.xy + corner * rect.zw;
	return vec4(xy.x, -xy.y, 0.0, 1.0);
}

// Texture coordinate with v down the target.
vec2 QuadTexCoord(vec2 corner)
{
	return vec2(corner.x, 1.0 - corner.y);
}

// The rect of the whole target.
const vec4 kQuadFullTarget = vec4(-1.0, -1.0, 2.0, 2.0);

// Clip position of vertex i of a quad over rect, and its texture coordinate.
vec4 QuadVertex(int vertexIndex, vec4 rect, out vec2 texCoord)
{
	vec2 corner = QuadCorner(vertexIndex);
	texCoord = QuadTexCoord(corner);
	return QuadClipPosition(corner, rect);
}

#endif

// A recognisable picture for checking the back end on a device: four
// coloured quadrants with a white disc in the middle.
#include "Bindings.glsl"
#include "Quad.glsl"
#include "StageInterface.glsl"

layout(location = 0) VARYING vec2 texCoords;

#ifdef VANTO_VERTEX_SHADER

void VS_Pattern()
{
	gl_Position = QuadVertex(gl_VertexIndex, kQuadFullTarget, texCoords);
}
#endif

#ifdef VANTO_PIXEL_SHADER
layout(location = 0) out vec4 colour;

void PS_Pattern()
{
	// Top left red, top right green, bottom left blue, bottom right yellow.
	bool right = texCoords.x >= 0.5;
	bool bottom = texCoords.y >= 0.5;
	vec3 c = bottom ? (right ? vec3(1.0, 1.0, 0.0) : vec3(0.0, 0.0, 1.0)) : (right ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0));
	if (length(texCoords - vec2(0.5)) < 0.125)
		c = vec3(1.0);
	colour = vec4(c, 1.0);
}
#endif

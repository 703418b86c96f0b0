#version 450
// A full-screen quad as a four-vertex strip, made from the vertex ids.
layout(location = 0) out vec2 texCoord;
void main()
{
	vec2 corner = vec2(gl_VertexIndex & 1, gl_VertexIndex >> 1);
	texCoord = corner;
	gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}

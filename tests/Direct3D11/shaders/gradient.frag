#version 450
// Red grows with x, green with y: a texel shows where it was drawn.
layout(location = 0) in vec2 texCoord;
layout(location = 0) out vec4 colour;
void main()
{
	colour = vec4(texCoord, 0.5, 1.0);
}

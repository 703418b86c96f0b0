#version 450
// Draws the gradient and also marks its texel in a read-write image: the
// texel's place and 2 in blue.
layout(location = 0) in vec2 texCoord;
layout(location = 0) out vec4 colour;
layout(rgba32f, binding = 201) uniform writeonly image2D marks;
void main()
{
	ivec2 p = ivec2(gl_FragCoord.xy);
	imageStore(marks, p, vec4(float(p.x), float(p.y), 2.0, 1.0));
	colour = vec4(texCoord, 0.5, 1.0);
}

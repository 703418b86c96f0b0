#version 450
// Each thread writes its texel's coordinates, scaled into 0..1.
layout(local_size_x = 8, local_size_y = 8) in;
layout(rgba32f, binding = 200) uniform writeonly image2D target;
void main()
{
	ivec2 p = ivec2(gl_GlobalInvocationID.xy);
	imageStore(target, p, vec4(float(p.x) / 64.0, float(p.y) / 64.0, 0.25, 1.0));
}

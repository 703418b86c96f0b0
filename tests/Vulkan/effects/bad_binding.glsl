// A texture at a constant-buffer binding and a combined sampler.
layout(set = 0, binding = 5) uniform texture2D misplaced;
layout(set = 0, binding = 101) uniform sampler2D combined;
#ifdef VANTO_VERTEX_SHADER
void VS() { gl_Position = vec4(0.0); }
#endif
#ifdef VANTO_PIXEL_SHADER
layout(location = 0) out vec4 colour;
void PS() { colour = texelFetch(misplaced, ivec2(0), 0) + texture(combined, vec2(0.0)); }
#endif

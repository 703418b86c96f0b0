// What the vertex stage hands the pixel stage, declared once for both:
// VARYING is out in the vertex shader and in in the pixel shader, so the
// two ends of a location cannot disagree. Other stages have none.
#ifndef VANTO_STAGE_INTERFACE_GLSL
#define VANTO_STAGE_INTERFACE_GLSL

#if defined(VANTO_VERTEX_SHADER)
#define VARYING out
#elif defined(VANTO_PIXEL_SHADER)
#define VARYING in
#endif

#endif

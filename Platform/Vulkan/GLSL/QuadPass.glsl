// The vertex stages of effects drawn as quads (Quad.glsl) and the texture
// coordinate they hand the pixel stage at location 0, v down the target.
#ifndef VANTO_QUAD_PASS_GLSL
#define VANTO_QUAD_PASS_GLSL

#include "Quad.glsl"
#include "StageInterface.glsl"

#ifdef VARYING
layout(location = 0) VARYING vec2 texCoords;
#endif

#ifdef VANTO_VERTEX_SHADER

// The whole target, whatever rect holds.
void VS_FullQuad()
{
	gl_Position = QuadVertex(gl_VertexIndex, kQuadFullTarget, texCoords);
}

// The rect the platform's quad drawing sets in the debug constants; built
// only as this entry point, since only some effects' constants hold a rect.
#ifdef VS_Rect
void VS_Rect()
{
	gl_Position = QuadVertex(gl_VertexIndex, rect, texCoords);
}
#endif
#endif

#endif

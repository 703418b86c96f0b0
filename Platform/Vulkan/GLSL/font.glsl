// Debug text: a background quad for the line, then two triangles per
// character placed from the character's record in "fontChars".
#include "Bindings.glsl"
#include "Quad.glsl"
#include "TextConstants.sl"
#include "StageInterface.glsl"

struct FontChar
{
	vec4 rect; // clip space: left, bottom, width, height
	vec4 texc; // left u, top v, width in u, height in v
};

STRUCTURED_BUFFER_BINDING(1) fontChars { FontChar fontCharRecords[]; };
TEXTURE_BINDING(0) uniform texture2D fontTexture;
SAMPLER_BINDING(2) uniform sampler fontSamplerState;

layout(location = 0) VARYING vec2 texCoords;

#ifdef VANTO_VERTEX_SHADER

void VS_Background()
{
	vec2 corner = QuadCorner(gl_VertexIndex);
	texCoords = corner;
	gl_Position = QuadClipPosition(corner, rect);
}

// Six vertices per character: two triangles over the corners of its quad.
void VS_Text()
{
	const int corners[6] = int[6](0, 1, 2, 2, 1, 3);
	FontChar c = fontCharRecords[gl_VertexIndex / 6];
	vec2 corner = QuadCorner(corners[gl_VertexIndex % 6]);
	texCoords = vec2(c.texc.x + corner.x * c.texc.z, c.texc.y + (1.0 - corner.y) * c.texc.w);
	gl_Position = QuadClipPosition(corner, c.rect);
}
#endif

#ifdef VANTO_PIXEL_SHADER
layout(location = 0) out vec4 outColour;

void PS_Background()
{
	outColour = background;
}

void PS_Text()
{
	float coverage = texture(sampler2D(fontTexture, fontSamplerState), texCoords).a;
	outColour = vec4(colour.rgb, colour.a * coverage);
}
#endif

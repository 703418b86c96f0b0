// The lens flare: one camera-facing sprite a draw, of angular radius
// `radius` about `direction`, its texture's colour (sRGB) times `colour`.
// worldViewProj carries the sprite's frame (local z along the direction,
// local y up, local x to the viewer's left: Sky/Celestial.cpp,
// PlanetOrientation) onto the view.
#include "Bindings.glsl"
#include "Quad.glsl"
#include "OpticsConstants.sl"
#include "Srgb.glsl"
#include "StageInterface.glsl"

TEXTURE_BINDING(0) uniform texture2D flareTexture;
SAMPLER_BINDING(1) uniform sampler clampSamplerState;

layout(location = 0) VARYING vec2 texCoords;

#ifdef VANTO_VERTEX_SHADER

void VS_Flare()
{
	vec2 q = 2.0 * QuadCorner(gl_VertexIndex) - 1.0;
	vec4 clip = worldViewProj * vec4(q * tan(min(radius, 1.5)), 1.0, 0.0);
	clip.z = 0.0;
	clip.y = -clip.y;
	gl_Position = clip;
	// The texture's u runs to the viewer's right, v down.
	texCoords = vec2(0.5 - 0.5 * q.x, 0.5 - 0.5 * q.y);
}
#endif

#ifdef VANTO_PIXEL_SHADER
layout(location = 0) out vec4 outColour;

void PS_Flare()
{
	vec3 c = SrgbToLinear(texture(sampler2D(flareTexture, clampSamplerState), texCoords).rgb);
	outColour = vec4(colour.rgb * c, 0.0);
}
#endif

#version 450
#extension GL_GOOGLE_include_directive : require
// Lit solid meshes: one directional light and a little ambient.
#include "Bindings.glsl"
#include "SolidConstants.sl"

#ifdef VANTO_VERTEX_SHADER
// Locations follow the mesh vertex: position, texture coordinates, normal.
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 texCoordsIn;
layout(location = 2) in vec3 normal;
layout(location = 0) out vec3 worldNormal;
layout(location = 1) out vec2 texCoords;

void VS_Solid()
{
	// The engine writes transposed row-major matrices, so column-vector maths applies.
	gl_Position = worldViewProj * vec4(position, 1.0);
	gl_Position.y = -gl_Position.y;
	worldNormal = (world * vec4(normal, 0.0)).xyz;
	texCoords = texCoordsIn;
}
#endif

#ifdef VANTO_PIXEL_SHADER
layout(location = 0) in vec3 worldNormal;
layout(location = 1) in vec2 texCoords;
layout(location = 0) out vec4 colour;

vec3 SolidRadiance()
{
	vec3 n = normalize(worldNormal);
	float lambert = max(dot(n, normalize(lightDir)), 0.0);
	return lightIrradiance * lambert + vec3(0.05);
}

void PS_Solid()
{
	colour = vec4(SolidRadiance(), 1.0);
}

// Premultiplied by its coverage of one half.
void PS_Transparent()
{
	colour = vec4(0.5 * SolidRadiance(), 0.5);
}
#endif

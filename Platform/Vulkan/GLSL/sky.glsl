// The sky renderer's passes. The ring tables hold, per texel (altitude k,
// elevation j, distance i), the loss, inscatter or skylight along a view ray
// in the radiometric units of the sun's irradiance; they are read here
// exactly as the sky keyframer reads its CPU tables (Sky/SkyKeyframerTables.cpp:
// trilinear between cells placed at i / N, clamped at the edges), so a fade
// equals the keyframer's lookup at the same altitude, distance and elevation.
#include "Bindings.glsl"
#include "SkyConstants.sl"
#include "EarthShadowConstants.sl"
#include "DebugConstants.sl"
#include "QuadPass.glsl"
#include "SkyScattering.glsl"
#include "SkyTables.glsl"

// Ring slots of a table: texel (altitude, elevation, distance). The light
// tables of the three slots: texel (altitude, slot, row).
TEXTURE_BINDING(0) uniform texture3D fadeTexture1;
TEXTURE_BINDING(1) uniform texture3D fadeTexture2;
TEXTURE_BINDING(2) uniform texture3D sourceTexture;
// The blended light table: texel (altitude, row); rows sunlight, moonlight,
// ambient light, transmittance toward the sun.
TEXTURE_BINDING(3) uniform texture2D lightTable2DTexture;
// The illumination buffer, shown by the debug view.
TEXTURE_BINDING(4) uniform texture2D inscTexture;
RW_TEXTURE_BINDING(0, rgba32f) uniform writeonly image2D targetTexture;

struct LightingQueryResult
{
	vec4 pos; // metres; w carries the dispatch's serial through
	vec4 sunlight;
	vec4 moonlight;
	vec4 ambient;
	vec3 extra; // transmittance toward the sun
	int valid;
};
STRUCTURED_BUFFER_BINDING(9) lightingQueryInputs { vec4 queryPositions[]; };
RW_STRUCTURED_BUFFER_BINDING(1) lightingQueryResults { LightingQueryResult queryResults[]; };

// The blend of the two ring slots at a fade coordinate and the camera's altitude.
vec4 FadeAt(vec2 uv, float blend)
{
	vec3 uvw = vec3(uv, altitudeTexCoord);
	return mix(TableLookup(fadeTexture1, uvw), TableLookup(fadeTexture2, uvw), blend);
}

// Texel x of a light table row at coordinate u (texel centres at (x + 0.5) / W).
vec4 LightTableRow(float u, int row)
{
	int width = textureSize(lightTable2DTexture, 0).x;
	float s = clamp(u * float(width) - 0.5, 0.0, float(width - 1));
	int x0 = int(floor(s));
	int x1 = min(x0 + 1, width - 1);
	return mix(texelFetch(lightTable2DTexture, ivec2(x0, row), 0), texelFetch(lightTable2DTexture, ivec2(x1, row), 0), s - float(x0));
}

// Irradiance to a displayable value.
vec3 Display(vec3 c)
{
	return vec3(1.0) - exp(-max(c, vec3(0.0)));
}

#ifdef VANTO_PIXEL_SHADER
layout(location = 0) out vec4 outColour;

// Pixel (x, y) of a W x H fade: the tables at u = x / W along sqrt(distance /
// max distance), v = y / H along (1 - sin(elevation)) / 2, where their cells
// lie (SkyFade.glsl). The pixel's centre is (x + 0.5, y + 0.5), its texture
// coordinate that over (W, H).
void PS_Fade3DTo2D()
{
	vec2 halfTexel = 0.5 * texCoords / gl_FragCoord.xy;
	outColour = FadeAt(texCoords - halfTexel, interpolation);
}

// The line along the sun through this texel's point of the plane across the
// sun at the camera (Sky/EarthShadow.cpp, GetIlluminationTexel): does it
// cross the planet's shadow cylinder, where behind the planet does the
// shadow end, its distance from the axis, and the fade.
void PS_IlluminationBuffer()
{
	float maxFadeKm = maxFadeDistanceKm;
	float planetRadiusKm = max(maxFadeKm / max(maxFadeDistanceOverRadius, 1e-9), 1e-3);
	vec3 x = worldViewProj[0].xyz, y = worldViewProj[1].xyz, z = worldViewProj[2].xyz;
	vec3 centre = vec3(0.0, 0.0, -(planetRadiusKm + max(cameraPosition.z / 1000.0, 0.0)));
	float ox = (2.0 * texCoords.x - 1.0) * maxFadeKm - dot(centre, x);
	float oy = (2.0 * texCoords.y - 1.0) * maxFadeKm - dot(centre, y);
	float rho = sqrt(ox * ox + oy * oy) / planetRadiusKm;
	if (rho >= 1.0)
	{
		outColour = vec4(0.0, -1000.0, rho, illuminationFade);
		return;
	}
	float back = dot(centre, z) - planetRadiusKm * sqrt(1.0 - rho * rho);
	outColour = vec4(1.0, back / max(maxFadeKm, 1e-3), rho, illuminationFade);
}

void PS_Colour()
{
	outColour = colour;
}

// Sunlit where the plane across the sun at the camera lies beyond the shadow
// (warm, dimmed by the fade), shadowed dark blue; lines that miss the shadow
// cylinder are lighter.
void PS_ShowIlluminationBuffer()
{
	vec4 t = texelFetch(inscTexture, ivec2(texCoords * vec2(textureSize(inscTexture, 0))), 0);
	bool lit = t.y < 0.0;
	vec3 c = lit ? vec3(1.0, 0.85, 0.6) * t.w : vec3(0.05, 0.05, 0.25);
	outColour = vec4(t.x > 0.5 ? c * 0.8 : c, 1.0);
}

// A ring slot's table at altitudeTexCoord: distance across, elevation down.
void PS_ShowCrossSection()
{
	outColour = vec4(Display(FadeAt(texCoords, 0.0).rgb), 1.0);
}

// A slot's light table: altitude up the strip, the four rows across it.
void PS_ShowLightTable()
{
	ivec3 n = textureSize(fadeTexture1, 0);
	int x = clamp(int((1.0 - texCoords.y) * float(n.x)), 0, n.x - 1);
	int row = clamp(int(texCoords.x * 4.0), 0, 3);
	outColour = vec4(Display(texelFetch(fadeTexture1, ivec3(x, clamp(cycled, 0, n.y - 1), row), 0).rgb), 1.0);
}

void PS_Show2DLightTable()
{
	ivec2 n = textureSize(lightTable2DTexture, 0);
	int x = clamp(int((1.0 - texCoords.y) * float(n.x)), 0, n.x - 1);
	int row = clamp(int(texCoords.x * 4.0), 0, n.y - 1);
	outColour = vec4(Display(texelFetch(lightTable2DTexture, ivec2(x, row), 0).rgb), 1.0);
}
#endif

#ifdef VANTO_COMPUTE_SHADER
// interp_light_table: a thread a texel in rows of LIGHT_TABLE_GROUP_WIDTH
// (BaseSkyRenderer::kLightTableGroupWidth), a CPU rasterizer paying for each
// group as for a vector of lanes; lighting_queries one group a query.
#ifdef LIGHT_TABLE_GROUP_WIDTH
layout(local_size_x = LIGHT_TABLE_GROUP_WIDTH, local_size_y = 1, local_size_z = 1) in;
#else
layout(local_size_x = 1, local_size_y = 1, local_size_z = 1) in;
#endif

// The light table of the current subdivision's slot blended toward the next one's.
void CS_InterpLightTable()
{
	ivec3 n = textureSize(sourceTexture, 0);
	ivec2 texel = ivec2(gl_GlobalInvocationID.xy);
	if (texel.x >= n.x || texel.y >= n.z || n.y < 1)
		return;
	int first = clamp(cycled, 0, n.y - 1), second = (first + 1) % n.y;
	vec4 a = texelFetch(sourceTexture, ivec3(texel.x, first, texel.y), 0);
	vec4 b = texelFetch(sourceTexture, ivec3(texel.x, second, texel.y), 0);
	imageStore(targetTexture, texel, mix(a, b, interpolation));
}

// The light at a position from the blended light table: its altitude (the
// position's z, metres) maps onto the table between its base altitude
// (minAltitudeKm) and the top of the sky tables, as the sky keyframer's
// shadow-altitude transform does.
void CS_LightingQueries()
{
	uint i = gl_GlobalInvocationID.x;
	if (i >= uint(queryPositions.length()) || i >= uint(queryResults.length()))
		return;
	vec4 p = queryPositions[i];
	float altitudeKm = p.z / 1000.0;
	float u = (altitudeKm - minAltitudeKm) / max(1.0, maxAltitudeKm - minAltitudeKm);
	LightingQueryResult r;
	r.pos = p;
	r.sunlight = vec4(LightTableRow(u, 0).rgb, 0.0);
	r.moonlight = vec4(LightTableRow(u, 1).rgb, 0.0);
	r.ambient = vec4(LightTableRow(u, 2).rgb, 0.0);
	r.extra = LightTableRow(u, 3).rgb;
	bool finite = !any(isnan(r.sunlight)) && !any(isinf(r.sunlight)) && !any(isnan(r.ambient)) && !any(isnan(r.moonlight));
	r.valid = finite ? 1 : 0;
	queryResults[i] = r;
}
#endif

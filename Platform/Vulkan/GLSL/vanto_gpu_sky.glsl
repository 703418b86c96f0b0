#version 450
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_samplerless_texture_functions : require
// The sky's scattering tables of one ring slot, computed as the sky model
// computes them on the CPU (Sky/CpuSkyGenerator.cpp and the integrals of
// Sky/AtmosphericScatteringIntegrals.cpp): per texel the loss (transmittance)
// of the view ray's segment, the sun- and moonlight scattered into it, and
// the skylight scattered into it, in the radiometric units of the sun's
// irradiance. One thread owns one (altitude, elevation) column of a table and
// walks its distances. The light table holds, per altitude, the sunlight, the
// moonlight, the ambient light and the transmittance toward the sun.
#include "Bindings.glsl"
#include "GpuSkyConstants.sl"
#include "SkyScattering.glsl"

// The atmosphere model's tables, texel for texel: density by altitude
// (air, ozone, 0, temperature ratio) and the light path to space by
// (elevation, altitude) (air length, visible fraction of the sun, 0, ozone length).
TEXTURE_BINDING(0) uniform texture2D density_texture;
TEXTURE_BINDING(1) uniform texture2D optical_depth_texture;
RW_TEXTURE_BINDING(0, rgba32f) uniform writeonly image3D targetTexture;

#ifdef VANTO_COMPUTE_SHADER
layout(local_size_x = 8, local_size_y = 1, local_size_z = 1) in;

// Local optics at an altitude: relative air density, ozone factor, haze factor.
struct Density
{
	float air, ozone, haze;
};

// The density table is read with a zero border past its last cell.
vec4 DensityCell(int i)
{
	int n = int(tableSize.x);
	return (i >= 0 && i < n) ? texelFetch(density_texture, ivec2(i, 0), 0) : vec4(0.0);
}

Density LookupDensity(float altitudeKm)
{
	int n = int(tableSize.x);
	AxisSample a = FloorIndex(DensityTableCoordinate(altitudeKm, n, tableAtmosphereThicknessKm), n);
	vec4 c = DensityCell(a.i1) * (1.0 - a.weight) + DensityCell(a.i2) * a.weight;
	Density d;
	d.air = c.x;
	d.ozone = c.y;
	d.haze = GetHazeFactor(altitudeKm, hazeBaseKm, hazeScaleKm);
	return d;
}

// The light-path table is read clamped to its edges.
vec4 LightPathCell(int i, int j)
{
	ivec2 n = ivec2(tableSize);
	return texelFetch(optical_depth_texture, clamp(ivec2(i, j), ivec2(0), n - 1), 0);
}

// (air length, visible fraction of the light's disc, ozone length) toward a
// light at an elevation; the visible part is exact, not from the table.
vec3 LookupLightPath(float elevation, float altitudeKm)
{
	float thickness = tableAtmosphereThicknessKm;
	float horizon = HorizonElevation(planetRadiusKm, altitudeKm);
	float u = LightPathColumnCoordinate(elevation, int(tableSize.x), horizon);
	float v = thickness > 0.0 ? clamp(altitudeKm / thickness, 0.0, 1.0) : 1.0;
	AxisSample a = FloorIndex(u, int(tableSize.x));
	AxisSample b = FloorIndex(v, int(tableSize.y));
	vec4 r = (LightPathCell(a.i2, b.i1) - LightPathCell(a.i1, b.i1)) * a.weight + LightPathCell(a.i1, b.i1);
	vec4 s = (LightPathCell(a.i2, b.i2) - LightPathCell(a.i1, b.i2)) * a.weight + LightPathCell(a.i1, b.i2);
	vec4 cell = (s - r) * b.weight + r;
	return vec3(cell.x, VisibleDiscFraction(elevation, horizon, sunRadiusRadians), cell.w);
}

// Transmittance from a point (km, relative to the point below the viewer;
// the planet's centre lies R below that) toward a light above the
// atmosphere; w is the visible fraction of the light's disc.
vec4 GetTransmittance(vec3 positionKm, vec3 direction)
{
	vec3 P = vec3(positionKm.xy, positionKm.z + planetRadiusKm);
	vec3 up = P / sqrt(dot(P, P));
	float altitudeKm = dot(P, up) - planetRadiusKm;
	float elevation = kHalfPi - acos(clamp(dot(up, direction), -1.0, 1.0));
	vec3 path = LookupLightPath(elevation, altitudeKm);
	float hazeColumn = HazeColumnKm(planetRadiusKm, altitudeKm, elevation, hazeBaseKm, hazeScaleKm);
	vec3 opticalDepth = -rayleigh * path.x - hazeMie * hazeColumn - ozone * path.z;
	return vec4(path.y * ExpClamped(opticalDepth), path.y);
}

vec4 GetTransmittanceToLight(float altitudeKm, vec3 direction)
{
	return GetTransmittance(vec3(0.0, 0.0, altitudeKm), direction);
}

vec3 GetSunlight(vec3 positionKm)
{
	return sunIrradiance * GetTransmittance(positionKm, sunDirection).xyz;
}

// Sunlight reflected by the moon's lit part, dimmed on its way down.
vec3 GetMoonlight(vec3 positionKm)
{
	return GetTransmittance(positionKm, moonDirection).xyz * moonIrradiance * sunIrradiance;
}

// Where a sample of a view ray lies: the rays head north (+y), so a sample
// d km away sees the sun and moon over its own horizon.
vec3 SamplePosition(float distanceKm, float altitudeKm, float sinElevation, float cosElevation)
{
	return vec3(0.0, distanceKm * cosElevation, altitudeKm + distanceKm * sinElevation);
}

vec3 ScatteringPerKm(Density d)
{
	return rayleigh * d.air + hazeMie * d.haze;
}

vec3 ExtinctionPerKm(Density d)
{
	return ScatteringPerKm(d) + ozone * d.ozone;
}

int IntegrationSteps()
{
	return max(1, int(texCoordRange.z));
}

vec4 GetLoss(float altitudeKm, float elevation, float startKm, float endKm)
{
	int n = IntegrationSteps();
	float sinE = sin(elevation), cosE = cos(elevation);
	endKm = min(endKm, GetDistanceToSphere(elevation, altitudeKm, atmosphereThicknessKm, planetRadiusKm));
	if (startKm > endKm)
		return vec4(1.0);
	vec3 transmittance = vec3(1.0);
	for (int i = 0; i < n; i++)
	{
		vec2 s = GetSamplePlacement(i, n, true, startKm, endKm);
		Density d = LookupDensity(GetSampleAltitude(s.x, altitudeKm, sinE, cosE, planetRadiusKm));
		transmittance *= ExpV(-ExtinctionPerKm(d) * s.y);
	}
	return vec4(transmittance, (transmittance.x + transmittance.y + transmittance.z) / 3.0);
}

// The sun- and moonlight scattered into a segment of a view ray; steps 0
// selects the model's quadratic spacing.
vec3 IntegrateInscatter(float altitudeKm, float elevation, float startKm, float endKm, int steps)
{
	bool quadratic = steps == 0;
	int n = quadratic ? IntegrationSteps() : steps;
	endKm = min(endKm, GetDistanceToSphere(elevation, altitudeKm, atmosphereThicknessKm, planetRadiusKm));
	if (startKm > endKm)
		return vec3(0.0);
	float sinE = sin(elevation), cosE = cos(elevation);
	vec3 radiance = vec3(0.0);
	// Far to near: each new sample lies in front of everything gathered so far.
	for (int i = 0; i < n; i++)
	{
		vec2 s = GetSamplePlacement(i, n, quadratic, startKm, endKm);
		float h = GetSampleAltitude(s.x, altitudeKm, sinE, cosE, planetRadiusKm);
		Density d = LookupDensity(h);
		vec3 scattered = vec3(1.0) - ExpV(-ScatteringPerKm(d) * s.y);
		vec3 at = SamplePosition(s.x, altitudeKm, sinE, cosE);
		radiance = radiance * ExpV(-ExtinctionPerKm(d) * s.y) + (GetSunlight(at) + GetMoonlight(at)) * scattered;
	}
	return radiance;
}

// The column straight up from an altitude in one step: the light scattered
// down toward a point there by the sky above it.
vec3 GetInscatterUp(float altitudeKm)
{
	return IntegrateInscatter(altitudeKm, kHalfPi, 0.0, 100000.0, 1);
}

// The sky above a sample as a source of skylight: the one-step column above
// it, isotropic through the Rayleigh phase, plus the secondary light.
vec3 SkylightSource(float altitudeKm)
{
	return GetInscatterUp(max(altitudeKm, 0.0)) * RayleighPhase(0.0) + secondaryIrradiance;
}

// The skylight scattered into a segment of a view ray (the C++ Integrate in
// its skylight mode).
vec3 IntegrateSkylight(float altitudeKm, float elevation, float startKm, float endKm, int steps)
{
	bool quadratic = steps == 0;
	int n = quadratic ? IntegrationSteps() : steps;
	endKm = min(endKm, GetDistanceToSphere(elevation, altitudeKm, atmosphereThicknessKm, planetRadiusKm));
	if (startKm > endKm)
		return vec3(0.0);
	float sinE = sin(elevation), cosE = cos(elevation);
	vec3 radiance = vec3(0.0);
	for (int i = 0; i < n; i++)
	{
		vec2 s = GetSamplePlacement(i, n, quadratic, startKm, endKm);
		float h = GetSampleAltitude(s.x, altitudeKm, sinE, cosE, planetRadiusKm);
		Density d = LookupDensity(h);
		vec3 scattered = vec3(1.0) - ExpV(-ScatteringPerKm(d) * s.y);
		radiance = radiance * ExpV(-ExtinctionPerKm(d) * s.y) + SkylightSource(h) * scattered;
	}
	return radiance;
}

ivec3 TableTexels()
{
	// tableDimensions are (altitudes, elevations, distances).
	return ivec3(tableDimensions.z, tableDimensions.y, tableDimensions.x);
}

// The column of this thread, or false past the table's last column.
bool ColumnOf(out int altitudeIndex, out int elevationIndex)
{
	uint column = threadOffset.x + gl_GlobalInvocationID.x;
	uint columns = tableDimensions.x * tableDimensions.y;
	altitudeIndex = int(column % max(tableDimensions.x, 1u));
	elevationIndex = int(column / max(tableDimensions.x, 1u));
	return column < columns;
}

#if defined(CS_Loss) || defined(CS_Inscatter) || defined(CS_Skylight)
void WalkColumn(int table)
{
	int k, j;
	if (!ColumnOf(k, j))
		return;
	ivec3 n = TableTexels();
	for (int i = 0; i < n.x; i++)
	{
		vec3 ray = TableCellRay(ivec3(i, j, k), n, maxDistanceKm, minAltitudeKm, maxAltitudeKm);
		vec4 value;
		if (table == 0)
			value = GetLoss(ray.z, ray.y, 0.0, ray.x);
		else if (table == 1)
			value = vec4(IntegrateInscatter(ray.z, ray.y, 0.0, ray.x, 0), 0.0);
		else
			value = vec4(IntegrateSkylight(ray.z, ray.y, 0.0, ray.x, 0), 0.0);
		imageStore(targetTexture, ivec3(k, j, i), value);
	}
}
#endif

#if defined(CS_Loss)
void CS_Loss()
{
	WalkColumn(0);
}
#elif defined(CS_Inscatter)
void CS_Inscatter()
{
	WalkColumn(1);
}
#elif defined(CS_Skylight)
void CS_Skylight()
{
	WalkColumn(2);
}
#elif defined(CS_LightTable)
// Rows: 0 sunlight, 1 moonlight, 2 ambient (the light from the sky above,
// as the sky model's ambient light), 3 transmittance toward the sun with the
// sun's visible fraction in w. The ring slot is the second coordinate.
void CS_LightTable()
{
	uint x = threadOffset.x + gl_GlobalInvocationID.x;
	uint width = tableDimensions.x;
	if (x >= width)
		return;
	float h = LightTableAltitudeKm(int(x), int(width), lightTableAltitudeKm, maxAltitudeKm);
	int slot = int(threadOffset.y);
	vec3 inscatterUp = GetInscatterUp(h);
	vec3 skylightUp = IntegrateSkylight(h, kHalfPi, 0.0, 100000.0, 1);
	vec3 at = vec3(0.0, 0.0, h);
	imageStore(targetTexture, ivec3(x, slot, 0), vec4(GetSunlight(at), 0.0));
	imageStore(targetTexture, ivec3(x, slot, 1), vec4(GetMoonlight(at), 0.0));
	imageStore(targetTexture, ivec3(x, slot, 2), vec4(inscatterUp * RayleighPhase(0.0) + skylightUp, 0.0));
	imageStore(targetTexture, ivec3(x, slot, 3), GetTransmittanceToLight(h, sunDirection));
}
#endif
#endif

// The sky's scattering tables of one ring slot, computed as the sky model
// computes them on the CPU (Sky/CpuSkyGenerator.cpp and the integrals of
// Sky/AtmosphericScatteringIntegrals.cpp): per texel the loss (transmittance)
// of the view ray's segment, the sun- and moonlight scattered into it, and
// the skylight scattered into it, in the radiometric units of the sun's
// irradiance. One thread owns one (altitude, elevation) column of a table and
// walks its distances; inscatter and skylight are the mean over view
// azimuths, as the CPU tables are. The skylight's source is the light
// scattered more than once, tabled by altitude and light elevation in a pass
// of its own. The light table holds, per altitude, the sunlight, the
// moonlight, the ambient light and the transmittance toward the sun.
#include "Bindings.glsl"
#include "GpuSkyConstants.sl"
#include "SkyScattering.glsl"

// The atmosphere model's tables, texel for texel: density by altitude
// (air, ozone, 0, temperature ratio) and the light path to space by
// (elevation, altitude) (air length, visible fraction of the sun, 0, ozone
// length); and the light scattered more than once by (light elevation's
// sine, altitude), made by CS_MultipleScattering: its mean in layer 0 and
// its shape's terms in layers 1 to 5.
TEXTURE_BINDING(0) uniform texture2D density_texture;
TEXTURE_BINDING(1) uniform texture2D optical_depth_texture;
TEXTURE_BINDING(2) uniform texture3D multiple_scattering_texture;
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

// (air length, ozone length) toward a light at an elevation over the horizon
// of a point at an altitude, from the light-path table.
vec2 LookupLightPath(float elevation, float altitudeKm, float horizon)
{
	float thickness = tableAtmosphereThicknessKm;
	float u = LightPathColumnCoordinate(elevation, int(tableSize.x), horizon);
	float v = thickness > 0.0 ? clamp(altitudeKm / thickness, 0.0, 1.0) : 1.0;
	AxisSample a = FloorIndex(u, int(tableSize.x));
	AxisSample b = FloorIndex(v, int(tableSize.y));
	vec4 cell = BlendCells(LightPathCell(a.i1, b.i1), LightPathCell(a.i2, b.i1), LightPathCell(a.i1, b.i2),
						   LightPathCell(a.i2, b.i2), a.weight, b.weight);
	return cell.xw;
}

// Transmittance toward a light above the atmosphere at an elevation over the
// local horizon of a point at an altitude, times the visible fraction of the
// light's disc (exact, not from the table), which w holds. A light wholly
// below the horizon gives 0 without the lookups.
vec4 GetTransmittanceAt(float elevation, float altitudeKm)
{
	float horizon = HorizonElevation(planetRadiusKm, altitudeKm);
	float visible = VisibleDiscFraction(elevation, horizon, sunRadiusRadians);
	if (!(visible > 0.0))
		return vec4(0.0);
	vec2 path = LookupLightPath(elevation, altitudeKm, horizon);
	float hazeColumn = HazeColumnKm(planetRadiusKm, altitudeKm, elevation, hazeBaseKm, hazeScaleKm);
	vec3 opticalDepth = -rayleigh * path.x - hazeMie * hazeColumn - ozone * path.y;
	return vec4(visible * ExpClamped(opticalDepth), visible);
}

// Unit vector up at a point (km, relative to the point below the viewer; the
// planet's centre lies R below that).
vec3 LocalUp(vec3 positionKm)
{
	vec3 P = vec3(positionKm.xy, positionKm.z + planetRadiusKm);
	return P / sqrt(dot(P, P));
}

// The same from a point toward a direction.
vec4 GetTransmittance(vec3 positionKm, vec3 direction)
{
	vec3 up = LocalUp(positionKm);
	float altitudeKm = dot(vec3(positionKm.xy, positionKm.z + planetRadiusKm), up) - planetRadiusKm;
	float elevation = kHalfPi - ArcCos(clamp(dot(up, direction), -1.0, 1.0));
	return GetTransmittanceAt(elevation, altitudeKm);
}

vec4 GetTransmittanceToLight(float altitudeKm, vec3 direction)
{
	return GetTransmittance(vec3(0.0, 0.0, altitudeKm), direction);
}

vec3 GetSunlight(vec3 positionKm, vec3 toSun)
{
	return sunIrradiance * GetTransmittance(positionKm, toSun).xyz;
}

// Sunlight reflected by the moon's lit part, dimmed on its way down.
vec3 GetMoonlight(vec3 positionKm, vec3 toMoon)
{
	return GetTransmittance(positionKm, toMoon).xyz * moonIrradiance * sunIrradiance;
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

// Mean radiance of the light scattered once or more at a point, per unit
// irradiance of a light at the elevation of the given sine: directions over
// the sphere (midpoints in the cosine of the zenith angle and in azimuth,
// the half toward +y mirrored), each marched to space or the ground with
// steps crowding toward the point; the orders after the first are taken as
// isotropic. The first pass (gathers false) sums the orders as a geometric
// series of the fraction scattered back to the point; the second adds to the
// light scattered once what the air all around scatters toward the point
// from the first pass's table (bound as multiple_scattering_texture) at each
// point's own altitude and light elevation. The C++ twin is
// AtmosphericScattering::ComputeMultipleScattering.
// The light's shape, as the C++ MultipleScatteringShape: the terms of the
// second order of spherical harmonics in the light's frame (z up, x toward
// its azimuth), each phase function's share passed on.
struct SkylightShape
{
	vec3 x, z, xz, zz, xy;
};
vec3 GetMultipleScattering(float altitudeKm, float sinLightElevation);
vec3 ComputeMultipleScattering(float altitudeKm, float sinLightElevation, bool gathers, out SkylightShape shape)
{
	const int kZenith = 16, kBelowHorizon = 4, kAzimuth = 4, kSteps = 10;
	const float kPi = 3.1415927;
	float sinL = clamp(sinLightElevation, -1.0, 1.0);
	vec3 light = vec3(sqrt(1.0 - sinL * sinL), 0.0, sinL);
	float azimuthWeight = (2.0 * kPi / float(kAzimuth)) / (4.0 * kPi);
	// The rings crowd toward the point's horizon from above and below; its
	// zenith angle's cosine is -sqrt(1 - (R / r)^2).
	float heightKm = max(altitudeKm, 0.0), rAt = planetRadiusKm + heightKm;
	float horizonMu = -sqrt(heightKm * (2.0 * planetRadiusKm + heightKm)) / rAt;
	int below = altitudeKm > 0.0 ? kBelowHorizon : 0, above = kZenith - below;
	vec3 once = vec3(0.0), back = vec3(0.0), gathered = vec3(0.0);
	// The light's moments of the shape's basis.
	SkylightShape moments;
	moments.x = vec3(0.0);
	moments.z = vec3(0.0);
	moments.xz = vec3(0.0);
	moments.zz = vec3(0.0);
	moments.xy = vec3(0.0);
	for (int iz = 0; iz < kZenith; iz++)
	{
		// Ring i of n on its side, its cosine (i + 1/2)^2 / n^2 of the side's width from the horizon.
		bool up = iz >= below;
		int i = up ? iz - below : below - 1 - iz, n = up ? above : below;
		float u = (float(i) + 0.5) / float(n), width = up ? 1.0 - horizonMu : 1.0 + horizonMu;
		float mu = up ? horizonMu + width * u * u : horizonMu - width * u * u;
		float weight = width * float(2 * i + 1) / float(n * n) * azimuthWeight;
		float sinZ = sqrt(1.0 - mu * mu);
		float elevation = ArcSin(mu);
		float lengthKm = GetDistanceToSphere(elevation, altitudeKm, atmosphereThicknessKm, planetRadiusKm);
		// From a point on the ground a ray down meets it at once.
		float groundKm = altitudeKm > 0.0 ? GetDistanceToSphere(elevation, altitudeKm, 0.0, planetRadiusKm) : 0.0;
		if (mu < 0.0 && groundKm >= 0.0 && groundKm < lengthKm)
			lengthKm = groundKm;
		if (!(lengthKm > 0.0))
			continue;
		for (int ia = 0; ia < kAzimuth; ia++)
		{
			float phi = (float(ia) + 0.5) * kPi / float(kAzimuth);
			vec3 dir = vec3(sinZ * cos(phi), sinZ * sin(phi), mu);
			float cosine = dot(dir, light);
			float phaseR = RayleighPhase(cosine), phaseM = HenyeyGreenstein(hazeEccentricity, cosine);
			vec3 depth = vec3(0.0);
			for (int k = 0; k < kSteps; k++)
			{
				float a = float(k) / float(kSteps), b = float(k + 1) / float(kSteps), m = 0.5 * (a + b);
				float t = lengthKm * m * m, ds = lengthKm * (b * b - a * a);
				vec3 at = vec3(dir.xy * t, altitudeKm + dir.z * t);
				float horizontal = sqrt(at.x * at.x + at.y * at.y), vertical = planetRadiusKm + at.z;
				float h = sqrt(horizontal * horizontal + vertical * vertical) - planetRadiusKm;
				Density d = LookupDensity(h);
				vec3 rayleighHere = rayleigh * d.air, mieHere = hazeMie * d.haze;
				vec3 halfDepth = (rayleighHere + mieHere + ozone * d.ozone) * (0.5 * ds);
				depth += halfDepth;
				vec3 view = ExpV(-depth);
				float sinLight = (at.x * light.x + at.y * light.y + vertical * light.z) / (h + planetRadiusKm);
				vec3 sun = GetTransmittanceAt(kHalfPi - ArcCos(clamp(sinLight, -1.0, 1.0)), h).xyz;
				vec3 here = view * (rayleighHere * phaseR + mieHere * phaseM) * sun * (weight * ds);
				once += here;
				back += view * (rayleighHere + mieHere) * (weight * ds);
				if (gathers)
				{
					vec3 more = view * (rayleighHere + mieHere) * GetMultipleScattering(h, sinLight) * (weight * ds);
					gathered += more;
					here += more;
				}
				moments.x += here * dir.x;
				moments.z += here * dir.z;
				moments.xz += here * (dir.x * dir.z);
				moments.zz += here * (1.5 * dir.z * dir.z - 0.5);
				moments.xy += here * (dir.x * dir.x - dir.y * dir.y);
				depth += halfDepth;
			}
		}
	}
	// Each phase function's share of the light scattered at the point.
	Density d = LookupDensity(altitudeKm);
	vec3 air = rayleigh * d.air, haze = hazeMie * d.haze, all = air + haze;
	vec3 mieShare = vec3(all.x > 0.0 ? haze.x / all.x : 0.0, all.y > 0.0 ? haze.y / all.y : 0.0,
						 all.z > 0.0 ? haze.z / all.z : 0.0);
	vec3 airShare = vec3(all.x > 0.0 ? air.x / all.x : 0.0, all.y > 0.0 ? air.y / all.y : 0.0,
						 all.z > 0.0 ? air.z / all.z : 0.0);
	float g = hazeEccentricity;
	vec3 first = mieShare * g, second = mieShare * (g * g) + airShare * 0.1;
	// Divided by the mean of each basis function's square over the sphere.
	shape.x = first * moments.x / (1.0 / 3.0);
	shape.z = first * moments.z / (1.0 / 3.0);
	shape.xz = second * moments.xz / (1.0 / 15.0);
	shape.zz = second * moments.zz / (1.0 / 5.0);
	shape.xy = second * moments.xy / (4.0 / 15.0);
	return gathers ? once + gathered : SumScatteringOrders(once, back);
}

// The multiple-scattering table, read clamped to its edges, in a layer.
vec4 MultipleScatteringCell(int i, int j, ivec2 n, int layer)
{
	return texelFetch(multiple_scattering_texture, ivec3(clamp(ivec2(i, j), ivec2(0), n - 1), layer), 0);
}

// Where a lookup falls in the table: its two sine columns and two altitude
// rows. texCoordRange.w is the sine of the table's lowest light elevation.
struct MultipleScatteringSample
{
	AxisSample sines, rows;
	ivec2 n;
};

MultipleScatteringSample FindMultipleScattering(float altitudeKm, float sinLightElevation)
{
	MultipleScatteringSample m;
	m.n = textureSize(multiple_scattering_texture, 0).xy;
	vec2 uv = MultipleScatteringCoordinates(sinLightElevation, altitudeKm, m.n, texCoordRange.w, atmosphereThicknessKm);
	m.sines = FloorIndex(uv.x, m.n.x);
	m.rows = FloorIndex(uv.y, m.n.y);
	return m;
}

// A layer's cells of sine column i blended in altitude.
vec3 MultipleScatteringColumn(MultipleScatteringSample m, int i, int layer)
{
	vec4 low = MultipleScatteringCell(i, m.rows.i1, m.n, layer), high = MultipleScatteringCell(i, m.rows.i2, m.n, layer);
	return ((high - low) * m.rows.weight + low).xyz;
}

// Between two sines the light is blended geometrically where both are lit
// (in twilight it falls about exponentially as the light sinks), else
// linearly (MultipleScatteringSineBlend).
float SineBlend(float p, float q, float w)
{
	return p > 0.0 && q > 0.0 ? exp2((log2(q) - log2(p)) * w + log2(p)) : (q - p) * w + p;
}

vec3 MultipleScatteringMean(MultipleScatteringSample m)
{
	vec3 p = MultipleScatteringColumn(m, m.sines.i1, 0), q = MultipleScatteringColumn(m, m.sines.i2, 0);
	float w = m.sines.weight;
	return vec3(SineBlend(p.x, q.x, w), SineBlend(p.y, q.y, w), SineBlend(p.z, q.z, w));
}

// A shape layer blended linearly between the sines, scaled as the mean was.
vec3 MultipleScatteringTerm(MultipleScatteringSample m, int layer, vec3 scale)
{
	vec3 p = MultipleScatteringColumn(m, m.sines.i1, layer), q = MultipleScatteringColumn(m, m.sines.i2, layer);
	return ((q - p) * m.sines.weight + p) * scale;
}

vec3 GetMultipleScattering(float altitudeKm, float sinLightElevation)
{
	return MultipleScatteringMean(FindMultipleScattering(altitudeKm, sinLightElevation));
}

// The skylight's source toward a view from a light over the local vertical
// up: the mean and the shape's terms at the view's direction in the light's
// frame, at least 0 (AtmosphericScattering::DirectedSkylightSource).
vec3 DirectedSkylightSource(float altitudeKm, vec3 view, vec3 up, vec3 toLight)
{
	float sine = dot(up, toLight);
	float z = dot(view, up);
	vec3 across = toLight - up * sine;
	float acrossLength = sqrt(dot(across, across));
	// A light straight overhead has no azimuth; its shape has no terms in x.
	float x = acrossLength > 1.0e-6 ? dot(view, across) / acrossLength : 0.0;
	float y2 = max(0.0, 1.0 - x * x - z * z);
	MultipleScatteringSample m = FindMultipleScattering(altitudeKm, sine);
	vec3 mean = MultipleScatteringMean(m);
	vec3 p = MultipleScatteringColumn(m, m.sines.i1, 0), q = MultipleScatteringColumn(m, m.sines.i2, 0);
	vec3 linear = (q - p) * m.sines.weight + p;
	vec3 scale = vec3(linear.x > 0.0 ? mean.x / linear.x : 1.0, linear.y > 0.0 ? mean.y / linear.y : 1.0,
					  linear.z > 0.0 ? mean.z / linear.z : 1.0);
	vec3 r = mean + MultipleScatteringTerm(m, 1, scale) * x + MultipleScatteringTerm(m, 2, scale) * z +
			 MultipleScatteringTerm(m, 3, scale) * (x * z) + MultipleScatteringTerm(m, 4, scale) * (1.5 * z * z - 0.5) +
			 MultipleScatteringTerm(m, 5, scale) * (x * x - y2);
	return max(r, vec3(0.0));
}

// The light of every order scattered at a point from the sun and the moon
// over the point's own horizon: the mean over the sphere.
vec3 ScatteredSkylight(vec3 positionKm, float altitudeKm, vec3 toSun, vec3 toMoon)
{
	vec3 up = LocalUp(positionKm);
	return GetMultipleScattering(altitudeKm, dot(up, toSun)) * sunIrradiance +
		   GetMultipleScattering(altitudeKm, dot(up, toMoon)) * moonIrradiance * sunIrradiance;
}

// The same scattered toward a view.
vec3 ScatteredSkylightToward(vec3 view, vec3 positionKm, float altitudeKm, vec3 toSun, vec3 toMoon)
{
	vec3 up = LocalUp(positionKm);
	return DirectedSkylightSource(altitudeKm, view, up, toSun) * sunIrradiance +
		   DirectedSkylightSource(altitudeKm, view, up, toMoon) * moonIrradiance * sunIrradiance;
}

// How much of the light the cloud deck takes at an altitude: all of its
// amount below the base, fading to none over the thickness. The C++ twin is
// AtmosphereModel::GetLayerFactor.
float GetLayerFactor(float altitudeKm)
{
	float amount = overcastAmount, base = overcastBaseKm, thickness = overcastThicknessKm;
	if (!(thickness > 0.0))
		return altitudeKm <= base ? amount : 0.0;
	return amount * clamp((base + thickness - altitudeKm) / thickness, 0.0, 1.0);
}

// The exact mean of GetLayerFactor between two altitudes (AtmosphereModel::GetLayerAverage).
float GetLayerAverage(float h1Km, float h2Km)
{
	float amount = overcastAmount, base = overcastBaseKm, thickness = overcastThicknessKm;
	float lo = min(h1Km, h2Km), hi = max(h1Km, h2Km);
	if (hi == lo)
		return GetLayerFactor(lo);
	float tLo = clamp(lo - base, 0.0, max(thickness, 0.0)), tHi = clamp(hi - base, 0.0, max(thickness, 0.0));
	float fadeCorrection = thickness > 0.0 ? (tLo * tLo - tHi * tHi) / (2.0 * thickness) : 0.0;
	return amount * ((min(hi, base) - min(lo, base)) + (tHi - tLo) + fadeCorrection) / (hi - lo);
}

// The skylight straight up from an altitude of a source of one at every
// sample: what the column above sends down per unit of the secondary light
// (AtmosphericScattering::GetSkylightUpPerUnitSource).
vec3 GetSkylightUpPerUnitSource(float altitudeKm)
{
	int n = IntegrationSteps();
	float endKm = GetDistanceToSphere(kHalfPi, altitudeKm, atmosphereThicknessKm, planetRadiusKm);
	vec3 radiance = vec3(0.0);
	if (!(endKm > 0.0))
		return radiance;
	for (int i = 0; i < n; i++)
	{
		vec2 s = GetSamplePlacement(i, n, 0.0, endKm);
		Density d = LookupDensity(GetSampleAltitude(s.x, altitudeKm, 1.0, 0.0, planetRadiusKm));
		radiance = radiance * ExpV(-ExtinctionPerKm(d) * s.y) + (vec3(1.0) - ExpV(-ScatteringPerKm(d) * s.y));
	}
	return radiance;
}

// The ambient light at an altitude: the scattered light straight below the
// sun and moon, and of the secondary light, which lights the air, what the
// air above scatters down (the C++ GetAmbientLight).
vec3 GetAmbientLight(float altitudeKm)
{
	return ScatteredSkylight(vec3(0.0, 0.0, altitudeKm), altitudeKm, sunDirection, moonDirection) +
		   secondaryIrradiance * GetSkylightUpPerUnitSource(altitudeKm);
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
		vec2 s = GetSamplePlacement(i, n, startKm, endKm);
		Density d = LookupDensity(GetSampleAltitude(s.x, altitudeKm, sinE, cosE, planetRadiusKm));
		transmittance *= ExpV(-ExtinctionPerKm(d) * s.y);
	}
	return vec4(transmittance, (transmittance.x + transmittance.y + transmittance.z) / 3.0);
}

// What Integrate gathers, as the C++ IntegrationMode.
const int kInscatter = 0, kSkylight = 1;

// The light scattered into a segment of a view ray: the sun- and moonlight
// (with the Mie part of red in w) or the skylight (with the Mie part of blue
// of the sun- and moonlight in w); the mean over the two table azimuths' sun
// and moon directions. The sum is linear in the light, so the mean of the
// lights in one march is the mean of the C++ marches. The cloud deck shades
// the direct light over the stretch of the layer from the sample's height to
// the ray's end, and the scattered light at the sample.
vec4 Integrate(int mode, float altitudeKm, float elevation, float startKm, float endKm, vec3 suns[2], vec3 moons[2])
{
	int n = IntegrationSteps();
	endKm = min(endKm, GetDistanceToSphere(elevation, altitudeKm, atmosphereThicknessKm, planetRadiusKm));
	if (startKm > endKm)
		return vec4(0.0);
	float sinE = sin(elevation), cosE = cos(elevation);
	vec3 radiance = vec3(0.0);
	float mieOnce = 0.0;
	// The channel whose Mie part w keeps: red in the inscatter, blue in the skylight.
	bool red = mode == kInscatter;
	// Far to near: each new sample lies in front of everything gathered so far.
	for (int i = 0; i < n; i++)
	{
		vec2 s = GetSamplePlacement(i, n, startKm, endKm);
		float h = GetSampleAltitude(s.x, altitudeKm, sinE, cosE, planetRadiusKm);
		Density d = LookupDensity(h);
		vec3 at = SamplePosition(s.x, altitudeKm, sinE, cosE);
		vec3 direct = vec3(0.0), sky = vec3(0.0);
		for (int k = 0; k < 2; k++)
		{
			direct += GetSunlight(at, suns[k]) + GetMoonlight(at, moons[k]);
			if (mode != kInscatter)
				sky += ScatteredSkylightToward(vec3(0.0, cosE, sinE), at, h, suns[k], moons[k]);
		}
		float v = planetRadiusKm + at.z;
		float rayEndKm = sqrt(endKm * cosE * endKm * cosE + v * v) - planetRadiusKm;
		direct *= 0.5 * (1.0 - GetLayerAverage(v - planetRadiusKm, rayEndKm));
		vec3 light = mode == kInscatter ? direct : 0.5 * sky * (1.0 - GetLayerFactor(h)) + secondaryIrradiance;
		vec3 scatteringPerKm = ScatteringPerKm(d);
		vec3 scattered = vec3(1.0) - ExpV(-scatteringPerKm * s.y);
		// What the haze scatters forward out of the view leaves it: the
		// skylight's source, shaped about the light, passes it on.
		vec3 loss = ExpV(-ExtinctionPerKm(d) * s.y);
		vec4 channel = red ? vec4(scatteringPerKm.x, direct.x * scattered.x, hazeMie.x, loss.x)
						   : vec4(scatteringPerKm.z, direct.z * scattered.z, hazeMie.z, loss.z);
		float mieHere = channel.x > 0.0 ? channel.y * (channel.z * d.haze) / channel.x : 0.0;
		mieOnce = mieOnce * channel.w + mieHere;
		radiance = radiance * loss + light * scattered;
	}
	return vec4(radiance, mieOnce);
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
// Loss (table 0) has no azimuth; inscatter (1) and skylight (2) are the mean
// over the view azimuths of GetTableLightDirections.
void WalkColumn(int table)
{
	int k, j;
	if (!ColumnOf(k, j))
		return;
	ivec3 n = TableTexels();
	vec3 suns[2], moons[2];
	GetTableLightDirections(sunDirection, moonDirection, suns, moons);
	for (int i = 0; i < n.x; i++)
	{
		vec3 ray = TableCellRay(ivec3(i, j, k), n, maxDistanceKm, minAltitudeKm, maxAltitudeKm);
		vec4 value;
		if (table == 0)
			value = GetLoss(ray.z, ray.y, 0.0, ray.x);
		else
			value = Integrate(table == 1 ? kInscatter : kSkylight, ray.z, ray.y, 0.0, ray.x, suns, moons);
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
#elif defined(CS_MultipleScattering)
// One cell of the multiple-scattering table (its size is the target's) per
// thread; threadOffset.y is the pass (1: the second, from the first's table).
void CS_MultipleScattering()
{
	ivec2 n = imageSize(targetTexture).xy;
	int cell = int(threadOffset.x + gl_GlobalInvocationID.x);
	if (cell >= n.x * n.y)
		return;
	int i = cell % n.x, j = cell / n.x;
	float sine = MultipleScatteringCellSine(i, n.x, texCoordRange.w);
	float altitudeKm = MultipleScatteringCellAltitudeKm(j, n.y, atmosphereThicknessKm);
	SkylightShape shape;
	imageStore(targetTexture, ivec3(i, j, 0), vec4(ComputeMultipleScattering(altitudeKm, sine, threadOffset.y != 0u, shape), 0.0));
	imageStore(targetTexture, ivec3(i, j, 1), vec4(shape.x, 0.0));
	imageStore(targetTexture, ivec3(i, j, 2), vec4(shape.z, 0.0));
	imageStore(targetTexture, ivec3(i, j, 3), vec4(shape.xz, 0.0));
	imageStore(targetTexture, ivec3(i, j, 4), vec4(shape.zz, 0.0));
	imageStore(targetTexture, ivec3(i, j, 5), vec4(shape.xy, 0.0));
}
#elif defined(CS_LightTable)
// Rows: 0 sunlight, 1 moonlight, 2 ambient light, 3 transmittance toward the
// sun with the sun's visible fraction in w. The ring slot is the second coordinate.
void CS_LightTable()
{
	uint x = threadOffset.x + gl_GlobalInvocationID.x;
	uint width = tableDimensions.x;
	if (x >= width)
		return;
	float h = LightTableAltitudeKm(int(x), int(width), lightTableAltitudeKm, maxAltitudeKm);
	int slot = int(threadOffset.y);
	vec3 at = vec3(0.0, 0.0, h);
	imageStore(targetTexture, ivec3(x, slot, 0), vec4(GetSunlight(at, sunDirection), 0.0));
	imageStore(targetTexture, ivec3(x, slot, 1), vec4(GetMoonlight(at, moonDirection), 0.0));
	imageStore(targetTexture, ivec3(x, slot, 2), vec4(GetAmbientLight(h), 0.0));
	imageStore(targetTexture, ivec3(x, slot, 3), GetTransmittanceToLight(h, sunDirection));
}
#endif
#endif

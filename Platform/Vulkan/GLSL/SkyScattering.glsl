// Pure functions of the sky model's scattering integrals, named as their
// C++ twins in Sky/AtmosphericScattering*.cpp, Sky/AtmosphereModel.cpp and
// Sky/AtmosphericFormulas.cpp so the two can be read side by side. Units:
// km, radians, coefficients per km. Nothing here reads a resource.
#ifndef VANTO_SKY_SCATTERING_GLSL
#define VANTO_SKY_SCATTERING_GLSL
#include "InverseTrigonometry.glsl"

const float kHalfPi = 1.5707963;

// 0 below -10 (thin layers vanish exactly), e^10 above 10.
float ClampedExp(float x)
{
	if (x < -10.0)
		return 0.0;
	return exp(min(x, 10.0));
}

// ClampedExp of each component (the C++ ExpV, whose w is 0).
vec3 ExpV(vec3 x)
{
	return vec3(ClampedExp(x.x), ClampedExp(x.y), ClampedExp(x.z));
}

// The four-float exponential: the argument clamped to [-10, 10], never 0.
vec3 ExpClamped(vec3 x)
{
	return exp(clamp(x, vec3(-10.0), vec3(10.0)));
}

#include "Phase.glsl"

// Full haze below the base, an exponential fall above it.
float GetHazeFactor(float altitudeKm, float hazeBaseKm, float hazeScaleKm)
{
	if (!(hazeScaleKm > 0.0))
		return altitudeKm <= hazeBaseKm ? 1.0 : 0.0;
	float h = max(altitudeKm, hazeBaseKm);
	return min(ClampedExp((hazeBaseKm - h) / hazeScaleKm), 1.0);
}

// Distance along a ray to a sphere sphereAltitudeKm above the surface: the
// far crossing, or the near one when the sphere lies wholly ahead; -1 on a
// miss. The C++ twin works in double precision; here the differences of
// large squares are factored so that single precision keeps the result.
// Taken at the elevation's sine, which a view direction's z is: no asin and
// sin for every pixel.
float GetDistanceToSphereAtSine(float sineElevation, float altitudeKm, float sphereAltitudeKm, float planetRadiusKm)
{
	float r = planetRadiusKm + altitudeKm;
	float Rs = planetRadiusKm + sphereAltitudeKm;
	float B = 2.0 * r * sineElevation;
	float C = (r - Rs) * (r + Rs);
	float D = B * B - 4.0 * C;
	if (D < 0.0)
		return -1.0;
	float q = sqrt(D);
	if (B + q >= 0.0)
		return B > 0.0 ? -2.0 * C / (q + B) : 0.5 * (q - B);
	return -0.5 * (B + q);
}

// The same at an elevation (radians).
float GetDistanceToSphere(float elevation, float altitudeKm, float sphereAltitudeKm, float planetRadiusKm)
{
	return GetDistanceToSphereAtSine(sin(elevation), altitudeKm, sphereAltitudeKm, planetRadiusKm);
}

// Where sample i of n lies on [startKm, endKm] (far end first) and its
// length: the quadratic spacing of the model's step arrays, crowding toward the start.
vec2 GetSamplePlacement(int i, int n, float startKm, float endKm)
{
	float segmentKm = endKm - startKm;
	float a = 1.0 - float(i) / float(n), b = 1.0 - float(i + 1) / float(n);
	float mid = 1.0 - (float(i) + 0.5) / float(n);
	return vec2(startKm + segmentKm * (mid * mid), segmentKm * (a * a - b * b));
}

float GetSampleAltitude(float distanceKm, float altitudeKm, float sinElevation, float cosElevation, float planetRadiusKm)
{
	float v = planetRadiusKm + altitudeKm + distanceKm * sinElevation;
	float w = distanceKm * cosElevation;
	return sqrt(v * v + w * w) - planetRadiusKm;
}

// The C++ twins of the functions below are in Sky/AtmosphereOptics.cpp.

// exp of a non-positive argument, 0 well before it would underflow.
float DecayExp(float x)
{
	return x < -80.0 ? 0.0 : exp(x);
}

// Density table: cell i of n holds altitude thickness * i / (n - 1); the
// coordinate puts cell i at i / n.
float DensityTableCoordinate(float altitudeKm, int n, float thicknessKm)
{
	if (n < 1)
		return 0.0;
	float f = thicknessKm > 0.0 ? clamp(altitudeKm / thicknessKm, 0.0, 1.0) : 1.0;
	return f * float(n - 1) / float(n);
}

// Light-path table columns crowd toward each row's horizon and reach the zenith.
float LightPathColumnCoordinate(float elevation, int n, float horizonElevation)
{
	if (n < 1)
		return 0.0;
	float span = kHalfPi - horizonElevation;
	float f = span > 0.0 ? clamp((elevation - horizonElevation) / span, 0.0, 1.0) : 0.0;
	return sqrt(f) * float(n - 1) / float(n);
}

float HorizonElevation(float planetRadiusKm, float altitudeKm)
{
	if (!(altitudeKm > 0.0))
		return 0.0;
	return -ArcCos(min(planetRadiusKm / (planetRadiusKm + altitudeKm), 1.0));
}

// The part of a light's disc above the horizon, a linear fade over its diameter.
float VisibleDiscFraction(float elevation, float horizonElevation, float discRadius)
{
	float d = elevation - horizonElevation;
	if (d < -discRadius)
		return 0.0;
	if (d < discRadius)
		return max(1.0 - (discRadius - d) / (2.0 * discRadius), 0.0);
	return 1.0;
}

// exp(y^2) erfc(y) for y >= 0.
float ScaledErfc(float y)
{
	y = max(y, 0.0);
	if (y < 2.5)
	{
		float t = 1.0 / (1.0 + 0.3275911 * y);
		return t * (0.254829592 + t * (-0.284496736 + t * (1.421413741 + t * (-1.453152027 + t * 1.061405429))));
	}
	float s = 1.0 / (y * y);
	return 0.56418958 / y * (1.0 - 0.5 * s * (1.0 - 1.5 * s * (1.0 - 2.5 * s)));
}

// Distance from radius r along cosine m (inside the base sphere) out to it.
float ToBaseSphere(float r, float m, float rBase)
{
	float disc = (rBase - r) * (rBase + r) + r * r * m * m;
	return -r * m + sqrt(max(disc, 0.0));
}

// Column of the exponential haze from radius r (at or above the base) up
// along cosine m >= 0: the Chapman function of a large sphere.
float UpwardHazeColumn(float r, float m, float rBase, float H)
{
	const float kPi = 3.1415927;
	float x = r / (2.0 * H);
	return H * DecayExp(-(r - rBase) / H) * sqrt(kPi * x) * ScaledErfc(m * sqrt(x));
}

// Haze column (km at full density) from a point to space over the curved
// planet; rays below the geometric horizon are taken along it.
float HazeColumnKm(float planetRadiusKm, float altitudeKm, float elevation, float baseKm, float scaleKm)
{
	const float kPi = 3.1415927;
	float R = planetRadiusKm;
	float r0 = R + altitudeKm, rBase = R + baseKm;
	float mu = sin(max(elevation, HorizonElevation(R, altitudeKm)));
	float H = scaleKm;
	if (!(H > 0.0))
		return r0 < rBase ? ToBaseSphere(r0, mu, rBase) : 0.0;
	if (r0 < rBase)
	{
		float d = ToBaseSphere(r0, mu, rBase);
		float muExit = clamp((r0 * mu + d) / rBase, 0.0, 1.0);
		return d + UpwardHazeColumn(rBase, muExit, rBase, H);
	}
	if (mu >= 0.0)
		return UpwardHazeColumn(r0, mu, rBase, H);
	float m = -mu;
	float tangentAboveBase = (r0 - rBase) - r0 * m * m / (1.0 + sqrt(max(1.0 - m * m, 0.0)));
	if (tangentAboveBase >= 0.0)
	{
		float rt = rBase + tangentAboveBase;
		float level = H * DecayExp(-tangentAboveBase / H) * sqrt(kPi * rt / (2.0 * H));
		return 2.0 * level - UpwardHazeColumn(r0, m, rBase, H);
	}
	float rt = rBase + tangentAboveBase;
	float halfChord = sqrt(max((rBase - rt) * (rBase + rt), 0.0));
	float muBase = halfChord / rBase;
	return 2.0 * UpwardHazeColumn(rBase, muBase, rBase, H) - UpwardHazeColumn(r0, m, rBase, H) + 2.0 * halfChord;
}

// Cell pair and weight of a table coordinate: cell i sits at i / n.
struct AxisSample
{
	int i1, i2;
	float weight;
};

AxisSample FloorIndex(float u, int n)
{
	float s = clamp(u * float(n), -1.0e9, 1.0e9);
	float f = floor(s);
	AxisSample a;
	a.i1 = int(f);
	a.i2 = a.i1 + 1;
	a.weight = s - f;
	return a;
}

// Bilinear blend of the four cells around a sample, (x1, y1), (x2, y1),
// (x1, y2), (x2, y2), in the order the C++ tables blend them.
vec4 BlendCells(vec4 c11, vec4 c21, vec4 c12, vec4 c22, float wx, float wy)
{
	vec4 r = (c21 - c11) * wx + c11;
	vec4 s = (c22 - c12) * wx + c12;
	return (s - r) * wy + r;
}

// The multiple-scattering table (the C++ twins are in Sky/AtmosphereOptics.cpp):
// cell (i, j) of n = (sines, altitudes) holds the light at the altitude
// thickness * (j / (n.y - 1))^2 with the light at the elevation of sine
// minSine + (1 - minSine) * i / (n.x - 1); the coordinates put cell (i, j) at (i, j) / n.
float MultipleScatteringCellSine(int i, int n, float minSine)
{
	return minSine + (1.0 - minSine) * float(i) / float(max(n - 1, 1));
}

float MultipleScatteringCellAltitudeKm(int j, int n, float thicknessKm)
{
	float f = float(j) / float(max(n - 1, 1));
	return thicknessKm * f * f;
}

vec2 MultipleScatteringCoordinates(float sinLightElevation, float altitudeKm, ivec2 n, float minSine, float thicknessKm)
{
	float s = clamp((sinLightElevation - minSine) / (1.0 - minSine), 0.0, 1.0);
	float a = thicknessKm > 0.0 ? clamp(altitudeKm / thicknessKm, 0.0, 1.0) : 0.0;
	return vec2(s * float(n.x - 1) / float(n.x), sqrt(a) * float(n.y - 1) / float(n.y));
}

// Every order of scattering after the first adds the fraction scattered back
// of the one before: a geometric series, the fraction kept below 0.99.
vec3 SumScatteringOrders(vec3 first, vec3 fraction)
{
	return first / (vec3(1.0) - min(fraction, vec3(0.99)));
}

// The sun and moon turned together about the zenith so that the sun stands
// 45 and 135 degrees in azimuth from a view heading north (+y): the
// two-point rule for the tables' mean over view azimuths (the C++ twin is
// CpuSkyGenerator::GetTableLightDirections).
void GetTableLightDirections(vec3 sun, vec3 moon, out vec3 suns[2], out vec3 moons[2])
{
	// The zenith (where atan2 is undefined) at azimuth 0.
	float sunAzimuth = ArcTan2(sun.x, sun.y);
	const float relative[2] = float[2](0.78539816, 2.3561945);
	for (int k = 0; k < 2; k++)
	{
		float turn = relative[k] - sunAzimuth, c = cos(turn), s = sin(turn);
		suns[k] = vec3(sun.x * c + sun.y * s, -sun.x * s + sun.y * c, sun.z);
		moons[k] = vec3(moon.x * c + moon.y * s, -moon.x * s + moon.y * c, moon.z);
	}
}

// The lit fraction of the moon's disc times its solid angle over pi (the
// C++ GetMoonIlluminationFactor).
float GetMoonIlluminationFactor(vec3 moonDirection, vec3 sunDirection, float moonRadiusRadians)
{
	float solidAngle = 6.2831855 * (1.0 - cos(moonRadiusRadians));
	return solidAngle / 3.1415927 * 0.5 * (1.0 - dot(sunDirection, moonDirection));
}

// The table cell (distance, elevation, altitude) of texel (i, j, k) of
// tables of n = (distances, elevations, altitudes): distance and altitude
// grow with the square of the coordinate, elevation runs from up to down.
vec3 TableCellRay(ivec3 ijk, ivec3 n, float maxDistanceKm, float minAltitudeKm, float maxAltitudeKm)
{
	float u = float(ijk.x) / float(n.x), v = float(ijk.y) / float(n.y), w = float(ijk.z) / float(n.z);
	return vec3(u * u * maxDistanceKm, ArcSin(clamp(1.0 - 2.0 * v, -1.0, 1.0)),
				minAltitudeKm + w * w * (maxAltitudeKm - minAltitudeKm));
}

// Altitude of light-table texel x of width texels: the table spans from its
// base altitude to the top of the sky tables (at least 1 km), texel centres.
float LightTableAltitudeKm(int x, int width, float baseAltitudeKm, float maxAltitudeKm)
{
	float range = max(1.0, maxAltitudeKm - baseAltitudeKm);
	return baseAltitudeKm + range * (float(x) + 0.5) / float(width);
}

#endif

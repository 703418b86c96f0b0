// The cloud dynamics programs of "vanto_gpu_clouds", included by
// vanto_gpu_clouds.glsl in its compute stage. A stable-fluids step on the
// density grid:
// - velocity (xyz, m/s) and a reserved channel (w) in the velocity volume;
//   velocity component a of cell c sits on the cell's lower face along a,
//   so divergence (forward differences), pressure gradient (backward
//   differences) and the pressure Laplacian are consistent: a solved
//   pressure leaves exactly no divergence;
// - cloud density, water vapour (kg/kg) and heat (kelvin above the
//   surroundings) in the properties volume.
// Across x and y the grid wraps when the layer does, else it has walls; it
// always has walls below and above. Every pass runs whole 8 x 8 x 8 groups
// over the grid; threads past its sides do nothing.
#ifndef VANTO_CLOUD_DYNAMICS_GLSL
#define VANTO_CLOUD_DYNAMICS_GLSL

// Condensed water per unit of cloud density (kg/kg), latent heat over the
// heat capacity of air (K per kg/kg), and the time scales (s) of
// condensation and of the heat's exchange with the surroundings.
const float kWaterPerDensity = 0.001;
const float kLatentHeating = 2.5e6 / 1005.0;
const float kCondensationSeconds = 60.0;
const float kHeatSeconds = 600.0;
// Pressure: red-black over-relaxed sweeps over each group's region.
const int kInnerSweeps = 8;
const float kOverRelaxation = 1.6;

bool DynamicsCell(ivec3 grid, out ivec3 c)
{
	c = ivec3(gl_GlobalInvocationID);
	return all(lessThan(c, grid));
}

vec3 CellMetres(ivec3 grid)
{
	return extentKm * 1000.0 / vec3(grid);
}

// The cell at an offset: wrapped across x and y when the layer wraps; false outside the grid.
bool NeighbourCell(ivec3 c, ivec3 d, ivec3 grid, out ivec3 n)
{
	n = c + d;
	if (wrap != 0)
		n.xy = ((n.xy % grid.xy) + grid.xy) % grid.xy;
	return all(greaterThanEqual(n, ivec3(0))) && all(lessThan(n, grid));
}

// A neighbour's value, or the cell's own outside the grid (no flux through walls).
vec4 NeighbourOrSelf(texture3D t, ivec3 c, ivec3 d, ivec3 grid, vec4 self)
{
	ivec3 n;
	return NeighbourCell(c, d, grid, n) ? texelFetch(t, n, 0) : self;
}

// Trilinear sample at p in cell units (cell centres at .5), wrapped or clamped like the grid.
vec4 SampleCells(texture3D t, vec3 p, ivec3 grid)
{
	p -= 0.5;
	ivec3 i = ivec3(floor(p));
	vec3 f = p - vec3(i);
	vec4 v[8];
	for (int k = 0; k < 8; k++)
	{
		ivec3 q = i + ivec3(k & 1, (k >> 1) & 1, (k >> 2) & 1);
		if (wrap != 0)
			q.xy = ((q.xy % grid.xy) + grid.xy) % grid.xy;
		q = clamp(q, ivec3(0), grid - 1);
		v[k] = texelFetch(t, q, 0);
	}
	vec4 x00 = mix(v[0], v[1], f.x), x10 = mix(v[2], v[3], f.x);
	vec4 x01 = mix(v[4], v[5], f.x), x11 = mix(v[6], v[7], f.x);
	return mix(mix(x00, x10, f.y), mix(x01, x11, f.y), f.z);
}

float AltitudeKm(ivec3 c, ivec3 grid)
{
	return baseAltitudeKm + (float(c.z) + 0.5) / float(grid.z) * layerHeightKm;
}

vec3 CellPositionKm(ivec3 c, ivec3 grid)
{
	return originKm + (vec3(c) + 0.5) / vec3(grid) * extentKm;
}

// The saturation mixing ratio (kg/kg) at an altitude for the sea-level temperature.
float SaturationMixingRatio(float altitudeKm)
{
	float T0 = temperature > 0.0 ? temperature : 288.15;
	float T = T0 - 10.0 * altitudeKm;
	float p = 100.0 * pow(T / T0, 0.00981 / (10.0 * 0.000287));
	return (0.38016 / p) * exp(17.67 - 4302.645 / (T - 29.5));
}

#if defined(CS_JacobiClear)
// Zero: still air on a reset, and the pressure's first guess.
void CS_JacobiClear()
{
	ivec3 grid = imageSize(outputTexture), c;
	if (DynamicsCell(grid, c))
		imageStore(outputTexture, c, vec4(0.0));
}
#elif defined(CS_JacobiIterate)
// One pressure iteration, solving sum over neighbours of (p(n) - p(c)) =
// divergence (grid units; walls have no neighbour). Each group relaxes a
// region in shared memory, its own 8 x 8 x 8 block and kHalo cells around
// it, against the last iteration's pressure on the region's outer layer,
// then keeps its own block. The overlap carries the solution from block to
// block far faster than neighbours alone would.
const int kHalo = 2;
const int kRegion = 8 + 2 * kHalo;
const int kRegionCells = kRegion * kRegion * kRegion;
const int kPerThread = (kRegionCells + 511) / 512;
shared float regionPressure[kRegionCells];

void CS_JacobiIterate()
{
	ivec3 grid = imageSize(outputTexture);
	ivec3 corner = ivec3(gl_WorkGroupID) * 8 - kHalo;
	float divergence[kPerThread];
	// Per cell: bit 6 it is relaxed; bits 0 to 5 its neighbours (-x, +x, -y, +y, -z, +z) exist.
	int flags[kPerThread];
	for (int r = 0; r < kPerThread; r++)
	{
		int i = int(gl_LocalInvocationIndex) + 512 * r;
		flags[r] = 0;
		if (i >= kRegionCells)
			continue;
		ivec3 l = ivec3(i % kRegion, (i / kRegion) % kRegion, i / (kRegion * kRegion));
		ivec3 g = corner + l;
		if (wrap != 0)
			g.xy = ((g.xy % grid.xy) + grid.xy) % grid.xy;
		bool inside = all(greaterThanEqual(g, ivec3(0))) && all(lessThan(g, grid));
		regionPressure[i] = inside ? texelFetch(inputTexture3D, g, 0).x : 0.0;
		divergence[r] = inside ? jacobiParameterB * texelFetch(inputTexture3DB, g, 0).x : 0.0;
		if (!inside || any(equal(l, ivec3(0))) || any(equal(l, ivec3(kRegion - 1))))
			continue;
		// Parity of the cell before wrapping: the colours stay a checkerboard inside the region.
		ivec3 u = corner + l;
		int mask = (((u.x + u.y + u.z) & 1) << 7) | 64;
		for (int a = 0; a < 3; a++)
		{
			bool periodic = wrap != 0 && a < 2;
			if (periodic || g[a] > 0)
				mask |= 1 << (2 * a);
			if (periodic || g[a] < grid[a] - 1)
				mask |= 2 << (2 * a);
		}
		flags[r] = mask;
	}
	barrier();
	const int strides[3] = int[3](1, kRegion, kRegion * kRegion);
	for (int s = 0; s < kInnerSweeps; s++)
		for (int colour = 0; colour < 2; colour++)
		{
			for (int r = 0; r < kPerThread; r++)
			{
				int f = flags[r];
				if ((f & 64) == 0 || ((f >> 7) & 1) != colour)
					continue;
				int i = int(gl_LocalInvocationIndex) + 512 * r;
				float sum = 0.0, weights = 0.0;
				for (int a = 0; a < 3; a++)
				{
					if ((f & (1 << (2 * a))) != 0)
					{
						sum += regionPressure[i - strides[a]];
						weights += 1.0;
					}
					if ((f & (2 << (2 * a))) != 0)
					{
						sum += regionPressure[i + strides[a]];
						weights += 1.0;
					}
				}
				if (weights > 0.0)
					regionPressure[i] = mix(regionPressure[i], (jacobiParameterA * sum - divergence[r]) / (jacobiParameterA * weights), kOverRelaxation);
			}
			barrier();
		}
	ivec3 c = ivec3(gl_GlobalInvocationID);
	ivec3 l = ivec3(gl_LocalInvocationID) + kHalo;
	if (all(lessThan(c, grid)))
		imageStore(outputTexture, c, vec4(regionPressure[l.x + kRegion * (l.y + kRegion * l.z)], 0.0, 0.0, 0.0));
}
#elif defined(CS_Init)
// The properties from the target's cloud: saturated air at rest, no heat.
void CS_Init()
{
	ivec3 grid = imageSize(outputTexture), c;
	if (!DynamicsCell(grid, c))
		return;
	float cloud = all(lessThan(c, textureSize(inputTexture3D, 0))) ? texelFetch(inputTexture3D, c, 0).x : 0.0;
	imageStore(outputTexture, c, vec4(cloud, SaturationMixingRatio(AltitudeKm(c, grid)), 0.0, 0.0));
}
#elif defined(CS_Advection)
// Semi-Lagrangian: the value that the velocity (inputTexture3DB) brings to
// the cell's centre over the time step, from inputTexture3D.
void CS_Advection()
{
	ivec3 grid = imageSize(outputTexture), c;
	if (!DynamicsCell(grid, c))
		return;
	vec3 v = texelFetch(inputTexture3DB, c, 0).xyz;
	vec3 back = vec3(c) + 0.5 - v * timeStepSeconds / CellMetres(grid);
	imageStore(outputTexture, c, SampleCells(inputTexture3D, back, grid));
}
#elif defined(CS_Diffusion)
// One of twelve explicit viscous steps over the time step, kept stable.
void CS_Diffusion()
{
	ivec3 grid = imageSize(outputTexture), c;
	if (!DynamicsCell(grid, c))
		return;
	vec4 v = texelFetch(inputTexture3D, c, 0);
	vec3 h = CellMetres(grid);
	vec3 w = 1.0 / (h * h);
	float k = min(viscosityTerm * timeStepSeconds / 12.0, 0.25 / (w.x + w.y + w.z));
	vec3 laplacian = vec3(0.0);
	for (int a = 0; a < 3; a++)
	{
		ivec3 d = ivec3(0);
		d[a] = 1;
		laplacian += w[a] * (NeighbourOrSelf(inputTexture3D, c, d, grid, v).xyz + NeighbourOrSelf(inputTexture3D, c, -d, grid, v).xyz - 2.0 * v.xyz);
	}
	imageStore(outputTexture, c, vec4(v.xyz + k * laplacian, v.w));
}
#elif defined(CS_Vorticity)
// The curl of the velocity (1/s) and its magnitude.
void CS_Vorticity()
{
	ivec3 grid = imageSize(outputTexture), c;
	if (!DynamicsCell(grid, c))
		return;
	vec4 v = texelFetch(inputTexture3D, c, 0);
	vec3 h = CellMetres(grid);
	vec3 dx = (NeighbourOrSelf(inputTexture3D, c, ivec3(1, 0, 0), grid, v).xyz - NeighbourOrSelf(inputTexture3D, c, ivec3(-1, 0, 0), grid, v).xyz) / (2.0 * h.x);
	vec3 dy = (NeighbourOrSelf(inputTexture3D, c, ivec3(0, 1, 0), grid, v).xyz - NeighbourOrSelf(inputTexture3D, c, ivec3(0, -1, 0), grid, v).xyz) / (2.0 * h.y);
	vec3 dz = (NeighbourOrSelf(inputTexture3D, c, ivec3(0, 0, 1), grid, v).xyz - NeighbourOrSelf(inputTexture3D, c, ivec3(0, 0, -1), grid, v).xyz) / (2.0 * h.z);
	vec3 curl = vec3(dy.z - dz.y, dz.x - dx.z, dx.y - dy.x);
	imageStore(outputTexture, c, vec4(curl, length(curl)));
}
#elif defined(CS_VorticityField)
// The confinement direction: toward stronger vortices, across the vortex axis.
void CS_VorticityField()
{
	ivec3 grid = imageSize(outputTexture), c;
	if (!DynamicsCell(grid, c))
		return;
	vec4 o = texelFetch(inputTexture3D, c, 0);
	vec3 h = CellMetres(grid);
	vec3 eta = vec3(0.0);
	for (int a = 0; a < 3; a++)
	{
		ivec3 d = ivec3(0);
		d[a] = 1;
		eta[a] = (NeighbourOrSelf(inputTexture3D, c, d, grid, o).w - NeighbourOrSelf(inputTexture3D, c, -d, grid, o).w) / (2.0 * h[a]);
	}
	float n = length(eta);
	vec3 f = n > 1e-12 ? cross(eta / n, o.xyz) : vec3(0.0);
	imageStore(outputTexture, c, vec4(f, 0.0));
}
#elif defined(CS_Force)
// Vorticity confinement, the affectors and buoyancy.
void CS_Force()
{
	ivec3 grid = imageSize(outputTexture), c;
	if (!DynamicsCell(grid, c))
		return;
	vec4 v = texelFetch(inputTexture3D, c, 0);
	vec4 properties = texelFetch(inputTexture3DB, c, 0);
	vec3 h = CellMetres(grid);
	float dt = timeStepSeconds;
	vec3 f = texelFetch(inputTexture3DD, c, 0).xyz;
	v.xyz += dt * vorticityConfinement * min(h.x, min(h.y, h.z)) * f;
	vec3 position = CellPositionKm(c, grid);
	for (int i = 0; i < affectorCount; i++)
	{
		CloudAffector a = cloudAffectorList[i];
		vec3 d = position - a.position;
		float r = length(d);
		if (r >= a.radius)
			continue;
		if (a.type == 0)
			v.xyz += (a.velocity - v.xyz) * clamp(a.strength * dt, 0.0, 1.0);
		else if (a.type == 1 && r > 0.0)
			v.xyz += d / r * a.strength * dt * (1.0 - r / a.radius);
	}
	float T0 = temperature > 0.0 ? temperature : 288.15;
	v.z += dt * dynamicsConstant * properties.z / T0;
	imageStore(outputTexture, c, v);
}
#elif defined(CS_Divergence)
// Outflow minus inflow over the cell's faces, per second; walls carry none.
void CS_Divergence()
{
	ivec3 grid = imageSize(outputTexture), c;
	if (!DynamicsCell(grid, c))
		return;
	vec3 h = CellMetres(grid);
	vec3 here = texelFetch(inputTexture3D, c, 0).xyz;
	float divergence = 0.0;
	for (int a = 0; a < 3; a++)
	{
		ivec3 d = ivec3(0), n;
		d[a] = 1;
		float outflow = NeighbourCell(c, d, grid, n) ? texelFetch(inputTexture3D, n, 0)[a] : 0.0;
		float inflow = (c[a] > 0 || (wrap != 0 && a < 2)) ? here[a] : 0.0;
		divergence += (outflow - inflow) / h[a];
	}
	imageStore(outputTexture, c, vec4(divergence, 0.0, 0.0, 0.0));
}
#elif defined(CS_SubtractGradient)
// The pressure gradient taken away: what remains has no divergence. The
// gradient is taken in grid units (times the cell's side along each axis),
// so that the pressure equation is that of cubic cells whatever the cells'
// shape, and its iterations converge as fast across the layer as through
// it; the divergence removed is the same physical divergence. Lower faces on
// walls carry nothing.
void CS_SubtractGradient()
{
	ivec3 grid = imageSize(outputTexture), c;
	if (!DynamicsCell(grid, c))
		return;
	vec4 v = texelFetch(inputTexture3D, c, 0);
	float p = texelFetch(inputTexture3DB, c, 0).x;
	vec3 h = CellMetres(grid);
	for (int a = 0; a < 3; a++)
	{
		ivec3 d = ivec3(0), n;
		d[a] = 1;
		if (NeighbourCell(c, -d, grid, n))
			v[a] -= (p - texelFetch(inputTexture3DB, n, 0).x) * h[a];
		else
			v[a] = 0.0;
	}
	imageStore(outputTexture, c, v);
}
#elif defined(CS_CloudUpdate)
// Vapour above saturation condenses into cloud and warms the air; cloud in
// air below saturation evaporates and cools it; the heat is exchanged with
// the surroundings. Affectors of type 2 add vapour.
void CS_CloudUpdate()
{
	ivec3 grid = imageSize(outputTexture), c;
	if (!DynamicsCell(grid, c))
		return;
	vec4 q = texelFetch(inputTexture3D, c, 0);
	float dt = timeStepSeconds;
	vec3 position = CellPositionKm(c, grid);
	for (int i = 0; i < affectorCount; i++)
	{
		CloudAffector a = cloudAffectorList[i];
		if (a.type == 2 && length(position - a.position) < a.radius)
			q.y += a.strength * dt;
	}
	float excess = q.y - SaturationMixingRatio(AltitudeKm(c, grid));
	float rate = clamp(dt / kCondensationSeconds, 0.0, 1.0);
	float change = excess > 0.0 ? excess * rate : -min(q.x * kWaterPerDensity, -excess * rate);
	q.x += change / kWaterPerDensity;
	q.y -= change;
	q.z = (q.z + change * kLatentHeating) * exp(-dt / kHeatSeconds);
	q.x = max(q.x, 0.0);
	imageStore(outputTexture, c, q);
}
#elif defined(CS_Output)
// The target volume: the cloud density with the light through it, as the generator writes keyframe volumes.
void CS_Output()
{
	ivec3 grid = textureSize(inputTexture3D, 0), c;
	if (!DynamicsCell(grid, c) || any(greaterThanEqual(c, imageSize(targetTexture))))
		return;
	imageStore(targetTexture, c, VolumeTexel(inputTexture3D, c, grid));
}
#endif

#endif

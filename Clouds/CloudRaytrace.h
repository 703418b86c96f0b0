#pragma once
// The CPU twin of the cloud raytrace (Platform/Vulkan/GLSL/CloudRaytrace.glsl
// and CS_Raytrace in clouds.glsl): the same functions under the same names,
// reading the same constant records and the texels of the same textures, so
// that a device test can compare the GPU's cube faces with them texel for
// texel, and so that the lighting can be reasoned about on the CPU.
#include "Clouds/CloudConstants.h"
#include "Sky/AtmosphericFormulas.h"
#include "Sky/Float4.h"

#include <cstdint>

namespace vanto::clouds
{
	// A texture's texels as the shader sees them through a linear sampler.
	struct TexelView
	{
		enum class Format
		{
			Unorm8, // four bytes a texel, 0 to 1
			Snorm8, // four signed bytes a texel, -1 to 1
			Float32 // four floats a texel
		};
		const void *texels = nullptr;
		Format format = Format::Float32;
		int width = 0, length = 1, depth = 1;
		bool wrap = false; // across x and y (and z for a periodic volume)
		bool wrapDepth = false;

		bool Empty() const { return !texels || width <= 0 || length <= 0 || depth <= 0; }
		vec4 Texel(int x, int y, int z) const;
		// Trilinear at texture coordinates (texel centres at (i + 0.5) / n);
		// zero when empty, as an unbound texture reads.
		vec4 Sample(vec3 uvw) const;
	};

	// What one raytrace reads: its constants and textures, and the defines of its technique.
	struct CloudRaytraceScene
	{
		const CloudConstants *constants = nullptr;
		const CloudPerViewConstants *perView = nullptr;
		TexelView cloudDensity, noiseTexture3D, smallWorleyTexture3D, lightTable, loss, inscatter, skylight, rainMap;
		bool rain = false;		  // RAIN
		bool gridCells = false;	  // GRID_CELLS
		bool skylightSteps = false; // SKYLIGHT: half the steps
	};

	struct CloudRay
	{
		vec3 radiance;
		float transmittance = 1.0f;
		float nearKm = 0.0f;
		float meanKm = 0.0f;
	};

	// The phase functions are the sky model's, as the shaders share theirs (Phase.glsl).
	using sky::HenyeyGreenstein;
	using sky::RayleighPhase;
	// The sky's radiance of its tables' inscatter toward a view; the composite adds the air with it too.
	using sky::PhaseWeightedInscatter;
	float DualLobePhase(float g, float cosine);
	// Per unit of the sun's irradiance and of scattering, after sunOpticalDepth of cloud toward the sun:
	// single scattering and three octaves of multiple scattering, and the light thick cloud diffuses.
	float SunScattering(float cosine, float g, float sunOpticalDepth, float direct, float indirect);
	// The phase functions of that single scattering and of its octaves (each times its weight): they
	// depend on the ray alone, so a march works them out once and passes them to each step's sum.
	vec4 SunScatteringLobes(float cosine, float g, float indirect);
	float SunScattering(const vec4 &lobes, float g, float sunOpticalDepth, float direct, float indirect);
	// The light whose optical depth the layer's volumes hold, the sky's light direction: the sun until it
	// is 0.2 below the horizon, then the moon (the sky turns between them over 0.01 of the sun's height;
	// the switch lies half way). Its light is the table's sunlight and moonlight together.
	constexpr float kSunToMoonHeight = -0.195f;
	vec3 CloudLightDirection(const vec3 &toSun, const vec3 &toMoon);
	// The first sample's offset in a texel of a face, in (0, 1), the same on
	// every frame: a 4x4 ordered pattern, so that any 2x2 texels spread their
	// offsets over the step and a filter over them averages the march's
	// error out, where white noise left single-texel speckles at thin edges.
	float DitherOffset(uint32_t x, uint32_t y, uint32_t face);
	bool LayerSegment(vec3 cameraKm, vec3 direction, float baseKm, float topKm, float &t0, float &t1);
	float NaturalStepKm(vec3 direction, vec3 stepScalesKm);
	// A path within this fraction of a step over a whole number of natural steps takes that
	// number: paths through a layer's whole depth are a whole number of steps long, and the
	// rounding of the ratio, which differs from device to device, left one step more or less.
	constexpr float kMarchStepSlack = 1e-3f;
	int MarchStepCount(float lengthKm, float naturalStepKm, int maxSteps);
	// Whether the n steps are longer than the natural step (n was capped), so that they crowd toward the camera.
	bool MarchCrowded(float lengthKm, float naturalStepKm, int n);
	void MarchStep(int i, int n, float dither, bool crowded, float t0, float lengthKm, float &t, float &ds);
	float ErodeDensity(float density, float worley, float strength);

	vec4 CloudSample(const CloudRaytraceScene &scene, vec3 pointKm);
	CloudRay MarchCloudRay(const CloudRaytraceScene &scene, vec3 cameraKm, vec3 direction, float limitKm, float dither, int maxSteps);
	vec3 AerialPerspective(const CloudRaytraceScene &scene, const CloudRay &ray, vec3 direction);
	// The colour CS_Raytrace writes to texel (x, y) of a face (no host depth):
	// radiance times exposure, and the transmittance.
	vec4 RaytraceTexel(const CloudRaytraceScene &scene, int face, int x, int y);
}

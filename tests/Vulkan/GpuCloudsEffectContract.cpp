// The tables of the GPU cloud generator's effect and constant record (see EffectContract.h).
#include "EffectContract.h"

#include "Clouds/GpuCloudConstants.h"

namespace
{
	using namespace vanto::test;
	using vanto::clouds::GpuCloudConstants;

	// 8 x 8 x 8 cells a group: BaseGpuCloudGenerator's work ranges and dynamics
	// dispatches count whole groups of kGroupEdge a side.
	const bool kGpuClouds = RegisterEffectContract({
		"vanto_gpu_clouds",
		Passes({
			Computes({8, 8, 8}, {"advection", "cloud_update", "diffusion", "divergence", "force", "gpu_transform_compute",
				"init_vantoation", "subtract_gradient", "vantoated_to_target", "vorticity", "vorticity_field"}),
			Quads({"cloud_placement_texture", "density_mask"}),
			Computes({8, 8, 8}, {"gpu_density_compute"}, {"dont_wrap", "wrap"}),
			Computes({8, 8, 8}, {"jacobi"}, {"clear", "iterate"}),
		}),
		Resources({
			{ResourceKind::StructuredBuffer, {"cloudAffectors", "cloudVolumes"}},
			{ResourceKind::Texture3D, {"densityTexture", "inputTexture3D", "inputTexture3DB", "inputTexture3DC", "inputTexture3DD",
				"volumeNoiseTexture", "worleyTexture3D"}},
			{ResourceKind::Texture2D, {"maskTexture"}},
			{ResourceKind::RwTexture3D, {"outputTexture", "targetTexture", "targetTexture1"}},
		}),
		{
			{"GpuCloudConstants", 8},
		},
	});

	// The call runs during static initialisation, after kGpuClouds because definitions in one
	// source file initialise from top to bottom; the bool only gives it a place at namespace
	// scope. The quoted record name is the one the effect's table above lists, so a rename has to
	// touch both. VANTO_FIELDS enters members under their own names, while VANTO_FIELD_AS pairs a
	// member with another: reserved0 goes in as gpuCloudReserved0, a prefix that keeps this
	// record's padding distinct from another's. The reserved members keep their places between the
	// named fields, so a member added, moved or removed in the struct needs the same edit here.
	const bool kGpuCloudConstants = RegisterRecordLayout(LayoutOf<GpuCloudConstants>("GpuCloudConstants", {
		VANTO_FIELDS(GpuCloudConstants, transformMatrix, zRange, noiseScale, noiseDimension, extinctions, stepLength,
			baseAltitudeKm),
		VANTO_FIELD_AS(GpuCloudConstants, reserved0, "gpuCloudReserved0"),
		VANTO_FIELDS(GpuCloudConstants, octaves, threadOffset),
		VANTO_FIELD_AS(GpuCloudConstants, reserved1, "gpuCloudReserved1"),
		VANTO_FIELDS(GpuCloudConstants, noisePhase, persistence, cloudiness, inverseSecondaryGridDepth, inverseGridDepth,
			gridDepth, baseLayer, transition, upperDensity, diffusivity, octaveNormalisation, maskThickness, maskCentre,
			maskRadius, maskHalfRadius, extentKm, timeStepSeconds, lightDirection, jacobiParameterA, jacobiParameterB, wrap,
			viscosityTerm, temperature, originKm, vorticityConfinement, worleyNoise, worleyScale),
		VANTO_FIELD_AS(GpuCloudConstants, reserved2, "gpuCloudReserved2"),
		VANTO_FIELDS(GpuCloudConstants, affectorCount, saturation, cloudVolumeCount, zeroTerm, dynamicsConstant, layerHeightKm),
	}));
}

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

	const bool kGpuCloudConstants = RegisterRecordLayout(LayoutOf<GpuCloudConstants>(
		"GpuCloudConstants", {
								 VANTO_FIELD(GpuCloudConstants, transformMatrix),
								 VANTO_FIELD(GpuCloudConstants, zRange),
								 VANTO_FIELD(GpuCloudConstants, noiseScale),
								 VANTO_FIELD(GpuCloudConstants, noiseDimension),
								 VANTO_FIELD(GpuCloudConstants, extinctions),
								 VANTO_FIELD(GpuCloudConstants, stepLength),
								 VANTO_FIELD(GpuCloudConstants, baseAltitudeKm),
								 VANTO_FIELD_AS(GpuCloudConstants, reserved0, "gpuCloudReserved0"),
								 VANTO_FIELD(GpuCloudConstants, octaves),
								 VANTO_FIELD(GpuCloudConstants, threadOffset),
								 VANTO_FIELD_AS(GpuCloudConstants, reserved1, "gpuCloudReserved1"),
								 VANTO_FIELD(GpuCloudConstants, noisePhase),
								 VANTO_FIELD(GpuCloudConstants, persistence),
								 VANTO_FIELD(GpuCloudConstants, cloudiness),
								 VANTO_FIELD(GpuCloudConstants, inverseSecondaryGridDepth),
								 VANTO_FIELD(GpuCloudConstants, inverseGridDepth),
								 VANTO_FIELD(GpuCloudConstants, gridDepth),
								 VANTO_FIELD(GpuCloudConstants, baseLayer),
								 VANTO_FIELD(GpuCloudConstants, transition),
								 VANTO_FIELD(GpuCloudConstants, upperDensity),
								 VANTO_FIELD(GpuCloudConstants, diffusivity),
								 VANTO_FIELD(GpuCloudConstants, octaveNormalisation),
								 VANTO_FIELD(GpuCloudConstants, maskThickness),
								 VANTO_FIELD(GpuCloudConstants, maskCentre),
								 VANTO_FIELD(GpuCloudConstants, maskRadius),
								 VANTO_FIELD(GpuCloudConstants, maskHalfRadius),
								 VANTO_FIELD(GpuCloudConstants, extentKm),
								 VANTO_FIELD(GpuCloudConstants, timeStepSeconds),
								 VANTO_FIELD(GpuCloudConstants, lightDirection),
								 VANTO_FIELD(GpuCloudConstants, jacobiParameterA),
								 VANTO_FIELD(GpuCloudConstants, jacobiParameterB),
								 VANTO_FIELD(GpuCloudConstants, wrap),
								 VANTO_FIELD(GpuCloudConstants, viscosityTerm),
								 VANTO_FIELD(GpuCloudConstants, temperature),
								 VANTO_FIELD(GpuCloudConstants, originKm),
								 VANTO_FIELD(GpuCloudConstants, vorticityConfinement),
								 VANTO_FIELD(GpuCloudConstants, worleyNoise),
								 VANTO_FIELD(GpuCloudConstants, worleyScale),
								 VANTO_FIELD_AS(GpuCloudConstants, reserved2, "gpuCloudReserved2"),
								 VANTO_FIELD(GpuCloudConstants, affectorCount),
								 VANTO_FIELD(GpuCloudConstants, saturation),
								 VANTO_FIELD(GpuCloudConstants, cloudVolumeCount),
								 VANTO_FIELD(GpuCloudConstants, zeroTerm),
								 VANTO_FIELD(GpuCloudConstants, dynamicsConstant),
								 VANTO_FIELD(GpuCloudConstants, layerHeightKm),
							 }));
}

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
		{
			{"advection", "p0", PassKind::Compute, {8, 8, 8}},
			{"cloud_placement_texture", "p0", PassKind::Quad},
			{"cloud_update", "p0", PassKind::Compute, {8, 8, 8}},
			{"density_mask", "p0", PassKind::Quad},
			{"diffusion", "p0", PassKind::Compute, {8, 8, 8}},
			{"divergence", "p0", PassKind::Compute, {8, 8, 8}},
			{"force", "p0", PassKind::Compute, {8, 8, 8}},
			{"gpu_density_compute", "dont_wrap", PassKind::Compute, {8, 8, 8}},
			{"gpu_density_compute", "wrap", PassKind::Compute, {8, 8, 8}},
			{"gpu_transform_compute", "p0", PassKind::Compute, {8, 8, 8}},
			{"init_vantoation", "p0", PassKind::Compute, {8, 8, 8}},
			{"jacobi", "clear", PassKind::Compute, {8, 8, 8}},
			{"jacobi", "iterate", PassKind::Compute, {8, 8, 8}},
			{"subtract_gradient", "p0", PassKind::Compute, {8, 8, 8}},
			{"vantoated_to_target", "p0", PassKind::Compute, {8, 8, 8}},
			{"vorticity", "p0", PassKind::Compute, {8, 8, 8}},
			{"vorticity_field", "p0", PassKind::Compute, {8, 8, 8}},
		},
		{
			{"cloudAffectors", ResourceKind::StructuredBuffer},
			{"cloudVolumes", ResourceKind::StructuredBuffer},
			{"densityTexture", ResourceKind::Texture3D},
			{"inputTexture3D", ResourceKind::Texture3D},
			{"inputTexture3DB", ResourceKind::Texture3D},
			{"inputTexture3DC", ResourceKind::Texture3D},
			{"inputTexture3DD", ResourceKind::Texture3D},
			{"maskTexture", ResourceKind::Texture2D},
			{"outputTexture", ResourceKind::RwTexture3D},
			{"targetTexture", ResourceKind::RwTexture3D},
			{"targetTexture1", ResourceKind::RwTexture3D},
			{"volumeNoiseTexture", ResourceKind::Texture3D},
			{"worleyTexture3D", ResourceKind::Texture3D},
		},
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

// The table of the GPU sky generator's effect and of its constant record
// (see EffectContract.h).
#include "EffectContract.h"

#include "Sky/GpuSkyConstants.h"

namespace
{
	using namespace vanto::test;
	using vanto::sky::GpuSkyConstants;

	// Eight threads along x, one (altitude, elevation) column, light-table
	// texel or multiple-scattering cell each: GpuSkyGenerator divides its column counts by GroupSize.
	const bool kGpuSky = RegisterEffectContract({
		"vanto_gpu_sky",
		Computes({8, 1, 1}, {"gpu_insc_compute", "gpu_light_table_compute", "gpu_loss_compute", "gpu_multiple_scattering_compute",
			"gpu_skyl_compute"}),
		Resources({
			{ResourceKind::Texture2D, {"density_texture", "optical_depth_texture"}},
			{ResourceKind::Texture3D, {"multiple_scattering_texture"}},
			{ResourceKind::RwTexture3D, {"targetTexture"}},
		}),
		{
			{"GpuSkyConstants", 8},
		},
	});

	const bool kGpuSkyConstants = RegisterRecordLayout(LayoutOf<GpuSkyConstants>(
		"GpuSkyConstants",
		{
			VANTO_FIELD(GpuSkyConstants, texSize),
			VANTO_FIELD(GpuSkyConstants, tableSize),
			VANTO_FIELD(GpuSkyConstants, threadOffset),
			VANTO_FIELD(GpuSkyConstants, emissivity),
			VANTO_FIELD(GpuSkyConstants, moonDirection),
			VANTO_FIELD(GpuSkyConstants, overcastAmount),
			VANTO_FIELD_AS(GpuSkyConstants, half, "halfConstant"),
			VANTO_FIELD(GpuSkyConstants, overcastBaseKm),
			VANTO_FIELD(GpuSkyConstants, maxAltitudeKm),
			VANTO_FIELD(GpuSkyConstants, planetRadiusKm),
			VANTO_FIELD(GpuSkyConstants, tableAtmosphereThicknessKm),
			VANTO_FIELD(GpuSkyConstants, hazeBaseKm),
			VANTO_FIELD(GpuSkyConstants, hazeScaleKm),
			VANTO_FIELD(GpuSkyConstants, seaLevelTemperatureK),
			VANTO_FIELD(GpuSkyConstants, rayleigh),
			VANTO_FIELD(GpuSkyConstants, atmosphereThicknessKm),
			VANTO_FIELD(GpuSkyConstants, hazeMie),
			VANTO_FIELD(GpuSkyConstants, overcastThicknessKm),
			VANTO_FIELD(GpuSkyConstants, ozone),
			VANTO_FIELD(GpuSkyConstants, sunRadiusRadians),
			VANTO_FIELD(GpuSkyConstants, sunIrradiance),
			VANTO_FIELD(GpuSkyConstants, maxDistanceKm),
			VANTO_FIELD(GpuSkyConstants, sunDirection),
			VANTO_FIELD(GpuSkyConstants, hazeEccentricity),
			VANTO_FIELD(GpuSkyConstants, secondaryIrradiance),
			VANTO_FIELD_AS(GpuSkyConstants, reserved3, "gpuSkyReserved3"),
			VANTO_FIELD(GpuSkyConstants, mieRayleighRatio),
			VANTO_FIELD(GpuSkyConstants, minAltitudeKm),
			VANTO_FIELD(GpuSkyConstants, texCoordRange),
			VANTO_FIELD_AS(GpuSkyConstants, reserved4, "gpuSkyReserved4"),
			VANTO_FIELD(GpuSkyConstants, storeAsColours),
			VANTO_FIELD_AS(GpuSkyConstants, reserved5, "gpuSkyReserved5"),
			VANTO_FIELD(GpuSkyConstants, lightTableAltitudeKm),
			VANTO_FIELD(GpuSkyConstants, tableDimensions),
			VANTO_FIELD_AS(GpuSkyConstants, reserved6, "gpuSkyReserved6"),
			VANTO_FIELD(GpuSkyConstants, moonIrradiance),
			VANTO_FIELD(GpuSkyConstants, moonRadiusRadians),
			VANTO_FIELD(GpuSkyConstants, zenith),
			VANTO_FIELD_AS(GpuSkyConstants, reserved7, "gpuSkyReserved7"),
			VANTO_FIELD(GpuSkyConstants, horizon),
			VANTO_FIELD_AS(GpuSkyConstants, reserved8, "gpuSkyReserved8"),
		}));
}

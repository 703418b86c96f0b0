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

	// A renamed member breaks the run of VANTO_FIELDS, which has no room for a second name; that
	// is why storeAsColours and horizon, each between two reserved members, stand alone in
	// VANTO_FIELD. The member half is entered as halfConstant, since half is a type name in HLSL.
	// The padding members reserved3 to reserved8 take the gpuSky prefix and keep their numbers, so
	// reserved5 is gpuSkyReserved5. The compiler checks the member names against the struct, but
	// not the quoted ones: a typing error in a string still builds, so change those with
	// particular care.
	const bool kGpuSkyConstants = RegisterRecordLayout(LayoutOf<GpuSkyConstants>("GpuSkyConstants", {
		VANTO_FIELDS(GpuSkyConstants, texSize, tableSize, threadOffset, emissivity, moonDirection, overcastAmount),
		VANTO_FIELD_AS(GpuSkyConstants, half, "halfConstant"),
		VANTO_FIELDS(GpuSkyConstants, overcastBaseKm, maxAltitudeKm, planetRadiusKm, tableAtmosphereThicknessKm, hazeBaseKm,
			hazeScaleKm, seaLevelTemperatureK, rayleigh, atmosphereThicknessKm, hazeMie, overcastThicknessKm, ozone,
			sunRadiusRadians, sunIrradiance, maxDistanceKm, sunDirection, hazeEccentricity, secondaryIrradiance),
		VANTO_FIELD_AS(GpuSkyConstants, reserved3, "gpuSkyReserved3"),
		VANTO_FIELDS(GpuSkyConstants, mieRayleighRatio, minAltitudeKm, texCoordRange),
		VANTO_FIELD_AS(GpuSkyConstants, reserved4, "gpuSkyReserved4"),
		VANTO_FIELD(GpuSkyConstants, storeAsColours),
		VANTO_FIELD_AS(GpuSkyConstants, reserved5, "gpuSkyReserved5"),
		VANTO_FIELDS(GpuSkyConstants, lightTableAltitudeKm, tableDimensions),
		VANTO_FIELD_AS(GpuSkyConstants, reserved6, "gpuSkyReserved6"),
		VANTO_FIELDS(GpuSkyConstants, moonIrradiance, moonRadiusRadians, zenith),
		VANTO_FIELD_AS(GpuSkyConstants, reserved7, "gpuSkyReserved7"),
		VANTO_FIELD(GpuSkyConstants, horizon),
		VANTO_FIELD_AS(GpuSkyConstants, reserved8, "gpuSkyReserved8"),
	}));
}

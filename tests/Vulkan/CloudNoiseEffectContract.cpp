// The tables of the cloud noise effect and its constant record (see EffectContract.h).
#include "EffectContract.h"

#include "Clouds/RendernoiseConstants.h"

namespace
{
	using namespace vanto::test;
	using vanto::clouds::RendernoiseConstants;

	// Eight texels a side per group: CloudNoiseVolumes rounds every volume up to whole groups.
	const bool kRendernoise = RegisterEffectContract({
		"vanto_rendernoise",
		{
			{"noise_3d_compute_8bit", "p0", PassKind::Compute, {8, 8, 8}},
			{"perlin_worley_3d_compute_8bit", "p0", PassKind::Compute, {8, 8, 8}},
			{"random_3d_compute", "p0", PassKind::Compute, {8, 8, 8}},
			{"worley_3d_compute_8bit", "p0", PassKind::Compute, {8, 8, 8}},
		},
		{
			{"random_texture_3d", ResourceKind::Texture3D},
			{"targetTexture32", ResourceKind::RwTexture3D},
			{"targetTexture8", ResourceKind::RwTexture3D},
			{"targetTextureU8", ResourceKind::RwTexture3D},
		},
		{
			{"RendernoiseConstants", 10},
		},
	});

	const bool kRendernoiseConstants = RegisterRecordLayout(LayoutOf<RendernoiseConstants>(
		"RendernoiseConstants", {
									VANTO_FIELD(RendernoiseConstants, octaves),
									VANTO_FIELD(RendernoiseConstants, persistence),
									VANTO_FIELD(RendernoiseConstants, volumeSize),
									VANTO_FIELD(RendernoiseConstants, mipLevel),
									VANTO_FIELD(RendernoiseConstants, frequency),
									VANTO_FIELD(RendernoiseConstants, amplitude),
									VANTO_FIELD_AS(RendernoiseConstants, reserved0, "rendernoiseReserved0"),
									VANTO_FIELD_AS(RendernoiseConstants, reserved1, "rendernoiseReserved1"),
								}));
}

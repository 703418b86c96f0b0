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
		Computes({8, 8, 8}, {"noise_3d_compute_8bit", "perlin_worley_3d_compute_8bit", "random_3d_compute", "worley_3d_compute_8bit"}),
		Resources({
			{ResourceKind::Texture3D, {"random_texture_3d"}},
			{ResourceKind::RwTexture3D, {"targetTexture32", "targetTexture8", "targetTextureU8"}},
		}),
		{
			{"RendernoiseConstants", 10},
		},
	});

	const bool kRendernoiseConstants = RegisterRecordLayout(LayoutOf<RendernoiseConstants>("RendernoiseConstants", {
		VANTO_FIELDS(RendernoiseConstants, octaves, persistence, volumeSize, mipLevel, frequency, amplitude),
		VANTO_FIELD_AS(RendernoiseConstants, reserved0, "rendernoiseReserved0"),
		VANTO_FIELD_AS(RendernoiseConstants, reserved1, "rendernoiseReserved1"),
	}));
}

// The tables of the terrain renderer's effect and constant record (see EffectContract.h).
#include "EffectContract.h"

#include "Terrain/TerrainConstants.h"

namespace
{
	using namespace vanto::test;
	using vanto::terrain::TerrainConstants;

	// The call is the initialiser of a namespace-scope constant, so the tables are registered
	// during static initialisation, without a test having to name them. The resource names are
	// plain strings, so renaming one in the effect needs the same change here.
	const bool kTerrain = RegisterEffectContract({
		"terrain",
		Draws({"terrain"}, {"forward_depth", "reverse_depth"}),
		Resources({
			{ResourceKind::Sampler, {"clampSamplerState", "wrapSamplerState"}},
			{ResourceKind::Texture2D, {"cloudShadowTexture", "inscatterTexture", "lossTexture"}},
			{ResourceKind::Texture2DArray, {"textureArray"}},
		}),
		{
			{"TerrainConstants", 10},
		},
	});

	// Reserved fields are listed beside the used ones. A field renamed in TerrainConstants has to
	// be renamed here too.
	const bool kTerrainLayout = RegisterRecordLayout(LayoutOf<TerrainConstants>("TerrainConstants", {
		VANTO_FIELDS(TerrainConstants, worldViewProj, eyePosition, lightDir, terrainReserved0, sunlight, terrainReserved1,
			ambientLight, terrainReserved2, cloudShadowOriginScale, aerialPerspective, textureScale, moonlight, sunShare,
			skyIrradiance, terrainReserved4, terrainReserved5, terrainReserved6, cloudShadowRange, cloudShadowStrength, lightningPosition,
			terrainReserved7, lightningColour, terrainReserved8),
	}));
}

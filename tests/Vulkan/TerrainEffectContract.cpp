// The tables of the terrain renderer's effect and constant record (see EffectContract.h).
#include "EffectContract.h"

#include "Terrain/TerrainConstants.h"

namespace
{
	using namespace vanto::test;
	using vanto::terrain::TerrainConstants;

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

	const bool kTerrainLayout = RegisterRecordLayout(LayoutOf<TerrainConstants>(
		"TerrainConstants", {
								VANTO_FIELD(TerrainConstants, worldViewProj),
								VANTO_FIELD(TerrainConstants, eyePosition),
								VANTO_FIELD(TerrainConstants, lightDir),
								VANTO_FIELD(TerrainConstants, terrainReserved0),
								VANTO_FIELD(TerrainConstants, sunlight),
								VANTO_FIELD(TerrainConstants, terrainReserved1),
								VANTO_FIELD(TerrainConstants, ambientLight),
								VANTO_FIELD(TerrainConstants, terrainReserved2),
								VANTO_FIELD(TerrainConstants, cloudShadowOriginScale),
								VANTO_FIELD(TerrainConstants, aerialPerspective),
								VANTO_FIELD(TerrainConstants, textureScale),
								VANTO_FIELD(TerrainConstants, terrainReserved3),
								VANTO_FIELD(TerrainConstants, terrainReserved4),
								VANTO_FIELD(TerrainConstants, terrainReserved5),
								VANTO_FIELD(TerrainConstants, terrainReserved6),
								VANTO_FIELD(TerrainConstants, cloudShadowRange),
								VANTO_FIELD(TerrainConstants, cloudShadowStrength),
								VANTO_FIELD(TerrainConstants, lightningPosition),
								VANTO_FIELD(TerrainConstants, terrainReserved7),
								VANTO_FIELD(TerrainConstants, lightningColour),
								VANTO_FIELD(TerrainConstants, terrainReserved8),
							}));
}

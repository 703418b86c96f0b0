// The cloud layer's shadow on the ground's sunlight: the map is read where
// the sun's beam toward a ground point crosses the cloud base, and the beam
// is whole where that crossing lies outside the layer's square.
#include "Sky/AtmosphericsMaths.h"
#include "Sky/GroundCloudShadow.h"
#include "support/LayerShadowMatrix.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vanto;
using crossplatform::vec2;
using crossplatform::vec3;

namespace
{
	// A 10 km layer from 2 to 3 km up, its lower corner at (-5, -5) km; its
	// map 2 x 2 texels, each of its own transmittance.
	constexpr float kWidthMetres = 10000.0f, kBaseKm = 2.0f, kTopKm = 3.0f;

	clouds::CloudShadowStruct Layer(bool wrap)
	{
		clouds::CloudShadowStruct record;
		// Only whether a map is given matters to the constants.
		record.cloudShadowTexture = reinterpret_cast<crossplatform::Texture *>(&record);
		record.baseKm = kBaseKm;
		record.topKm = kTopKm;
		record.wrap = wrap;
		record.shadowMatrix = test::LayerShadowMatrix(kWidthMetres, kBaseKm, kTopKm);
		return record;
	}

	sky::SampledTexture2D Map()
	{
		sky::SampledTexture2D map;
		map.width = map.height = 2;
		for (float t : {0.2f, 0.4f, 0.6f, 0.8f})
			map.texels.emplace_back(t, -std::log(t), 0.0f, 1.0f);
		return map;
	}
}

TEST(GroundCloudShadow, TheBeamTakesTheMapWhereItCrossesTheCloudBase)
{
	// The sun 45 degrees up in the east: the beam crosses the base 2 km east
	// of the ground point. The camera stands off the layer's centre.
	const vec3 toSun(std::sqrt(0.5f), 0.0f, std::sqrt(0.5f)), camera(1000.0f, -500.0f, 300.0f);
	const sky::SampledTexture2D map = Map();
	struct Case
	{
		const char *what;
		vec2 baseMetres; // where the beam crosses the base, world metres
		bool wrap;
		float visibility;
	};
	const Case cases[] = {
		{"south-west texel", vec2(-2500.0f, -2500.0f), false, 0.2f},
		{"south-east texel", vec2(2500.0f, -2500.0f), false, 0.4f},
		{"north-west texel", vec2(-2500.0f, 2500.0f), false, 0.6f},
		{"between the texels", vec2(0.0f, 2500.0f), false, 0.7f},
		{"east of the square: no layer, the whole beam", vec2(7500.0f, -2500.0f), false, 1.0f},
		{"north of the square", vec2(-2500.0f, 5200.0f), false, 1.0f},
		{"east of a repeating layer: its next period", vec2(7500.0f, -2500.0f), true, 0.2f},
	};
	for (const Case &c : cases)
	{
		const sky::GroundShadowConstants constants = sky::MakeGroundShadowConstants(Layer(c.wrap), camera, toSun);
		const vec2 offset(c.baseMetres.x - kBaseKm * 1000.0f - camera.x, c.baseMetres.y - camera.y);
		EXPECT_NEAR(sky::GroundSunVisibility(constants, offset, map), c.visibility, 1e-4f) << c.what;
	}
	// A record without a map: no layer casts a shadow.
	clouds::CloudShadowStruct none = Layer(false);
	none.cloudShadowTexture = nullptr;
	const sky::GroundShadowConstants constants = sky::MakeGroundShadowConstants(none, camera, toSun);
	EXPECT_EQ(constants.groundCloudShadow, 0.0f);
	EXPECT_EQ(sky::GroundSunVisibility(constants, vec2(-5500.0f, -2000.0f), map), 1.0f);
}

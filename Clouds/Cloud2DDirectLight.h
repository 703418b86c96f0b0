#pragma once
// The direct light (sun or moon) that reaches the 2D cloud layer, against
// the light's elevation at the point of the layer it lights: the sky's light
// at the layer's altitude through that point's own path of air. Far from
// the point above the viewer the layer's up direction tilts, so at dusk and
// dawn one side of the sheet still has the sun, reddened along a grazing
// path, while the other lies in the planet's shadow.
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

#include <vector>

namespace vanto::sky
{
	class SkyInterface;
}

namespace vanto::clouds
{
	struct Cloud2DDirectLightTable
	{
		static constexpr int kTexels = 512;
		// Below the layer's horizon by more than the sun's or moon's radius,
		// so the first texel holds no light from that body.
		static constexpr float kBelowHorizon = 0.01f;

		// Texel j lies at LightPathColumnElevation(j, texels, minElevation).
		std::vector<crossplatform::vec3> texels;
		float minElevation = 0.0f;
	};

	// The elevation (radians) of the light against up.
	float ElevationAgainst(const crossplatform::vec3 &direction, const crossplatform::vec3 &up);

	// An up direction, tilted from the zenith toward (or away from) the light
	// in its vertical plane, against which the light stands at elevation.
	crossplatform::vec3 UpForLightElevation(const crossplatform::vec3 &directionToLight, float elevation);

	// What the table at an altitude is made from, as far as the layer can see
	// it: the sky's time and ring records, the light's, sun's and moon's
	// directions and the layer's horizon, with the sky's sunlight and
	// moonlight for the table's last texel worked out afresh, which move with
	// whatever else the sky's light follows (its light-path table made ready,
	// its irradiance). A table made from the same inputs, bit for bit, is the same.
	struct Cloud2DDirectLightInputs
	{
		float timeDays = 0.0f;
		int subdivisionGeneration = 0;
		float altitudeKm = 0.0f;
		float horizonElevation = 0.0f;
		crossplatform::vec3 light, sun, moon;
		crossplatform::vec3 lastSunlight, lastMoonlight;
		bool SameAs(const Cloud2DDirectLightInputs &other) const;
	};
	// Throws as the sky does before its first update.
	Cloud2DDirectLightInputs Cloud2DDirectLightInputsOf(sky::SkyInterface &sky, float altitudeKm);

	// The table for the sky's light (SkyInterface::GetDirectionToLight) at
	// altitudeKm, each texel the sky's direct light for an up direction that
	// puts the light at the texel's elevation: the sun's while the light is
	// the sun, the moon's once it is the moon (never one's light from the
	// other's direction). Throws as the sky does before its first update.
	void MakeCloud2DDirectLightTable(sky::SkyInterface &sky, float altitudeKm, Cloud2DDirectLightTable &table);
}

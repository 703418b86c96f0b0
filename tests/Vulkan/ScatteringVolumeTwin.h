#pragma once
// What the scattering-volume device tests hold the GPU to: the sky model's
// own lookups of the air along a ray.
#include "Sky/AtmosphericFormulas.h"
#include "Sky/AtmosphericScattering.h"
#include "Sky/AtmosphericsConstants.h"
#include "Sky/AtmosphericsMaths.h"
#include "Sky/SkyKeyframer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vanto::test
{
	// The radiance the air between a camera at an altitude and a distance
	// along a direction scatters in: the keyframer's inscatter through its
	// phase functions, plus its skylight.
	inline crossplatform::vec3 ModelAirRadiance(sky::SkyKeyframer &keyframer, float altitudeKm, const crossplatform::vec3 &direction,
												float distanceKm)
	{
		const float elevation = std::asin(std::clamp(direction.z, -1.0f, 1.0f));
		const sky::float4 insc = keyframer.LookupInscatter(true, altitudeKm, elevation, distanceKm);
		const sky::float4 skyl = keyframer.LookupSkylight(altitudeKm, elevation, distanceKm);
		const float cosine = dot(direction, keyframer.GetDirectionToLight());
		const sky::HazeStruct haze = keyframer.MakeHazeStruct(keyframer.GetInterpolatedSkyKeyframe());
		const sky::float4 phase = keyframer.GetPhaseRatio(cosine, sky::AtmosphericScattering::GetMieMultiplier(insc, haze));
		return crossplatform::vec3(insc.x * phase.x + skyl.x, insc.y * phase.y + skyl.y, insc.z * phase.z + skyl.z);
	}

	// The same as the composite shows it from the fades: green's and blue's
	// Mie light from red's and from the skylight's Mie part of blue.
	inline crossplatform::vec3 ModelCompositeAirRadiance(sky::SkyKeyframer &keyframer, float altitudeKm,
														 const crossplatform::vec3 &direction, float distanceKm)
	{
		const float elevation = std::asin(std::clamp(direction.z, -1.0f, 1.0f));
		const sky::float4 insc = keyframer.LookupInscatter(true, altitudeKm, elevation, distanceKm);
		const sky::float4 skyl = keyframer.LookupSkylight(altitudeKm, elevation, distanceKm);
		const float cosine = dot(direction, keyframer.GetDirectionToLight());
		const sky::float4 ratio = keyframer.GetMieRayleighRatio();
		const crossplatform::vec2 mieRatioOverRed(ratio.y / ratio.x, ratio.z / ratio.x);
		const crossplatform::vec3 p = sky::PhaseWeightedInscatter(insc, skyl.w, cosine, mieRatioOverRed, keyframer.GetHazeEccentricity());
		return crossplatform::vec3(p.x + skyl.x, p.y + skyl.y, p.z + skyl.z);
	}
}

namespace vanto::test
{
	// The twin's god-ray volume of size r: the map of the cloud base, then
	// the visibility of every texel from it.
	inline sky::SampledTexture3D TwinGodraysVolume(const crossplatform::int3 &r, const sky::GodraysInputs &in)
	{
		sky::SampledTexture2D map;
		map.width = r.x;
		map.height = r.y;
		for (int y = 0; y < r.y; y++)
			for (int x = 0; x < r.x; x++)
			{
				const float v = sky::GodraysMapTexel(x, y, r.x, r.y, in);
				map.texels.emplace_back(v, v, v, v);
			}
		sky::SampledTexture3D godrays;
		godrays.width = r.x;
		godrays.height = r.y;
		godrays.depth = r.z;
		for (int z = 0; z < r.z; z++)
			for (int y = 0; y < r.y; y++)
				for (int x = 0; x < r.x; x++)
				{
					const crossplatform::vec3 t = sky::GodraysVolumeTexel(x, y, z, r, map, in);
					godrays.texels.emplace_back(t.x, t.y, t.z, 1.0f);
				}
		return godrays;
	}

	// The twin of one column of the scattering volume with god rays: at every
	// slice the radiance scattered in, the inscatter summed segment by segment
	// past the clouds (the twin's god-ray volume, with their diffuse light
	// where the sky's overcast is taken out) and the planet, through the
	// phase functions, plus the skylight.
	inline std::vector<crossplatform::vec3> TwinGodraysColumn(sky::SkyKeyframer &keyframer, float altitudeKm, const crossplatform::vec3 &direction,
															 int depth, const sky::SampledTexture3D &godrays, const sky::GodraysInputs &in,
															 const sky::AtmosphericsUniforms &u)
	{
		const float elevation = std::asin(std::clamp(direction.z, -1.0f, 1.0f)), maxKm = keyframer.GetMaxDistanceKm();
		auto table = [&](float d) { return keyframer.LookupInscatter(true, altitudeKm, elevation, d); };
		const crossplatform::vec3 overcast(u.overcastAmount, u.overcastBaseKm, u.overcastThicknessKm);
		auto light = [&](float distanceKm) {
			const crossplatform::vec3 offsetKm = direction * distanceKm;
			return sky::SegmentLight{sky::GodraysVisibility(offsetKm * 1000.0f, godrays, in),
									 sky::EarthShadowVisibility(offsetKm, altitudeKm, u.lightDirection, u.planetRadiusKm)};
		};
		sky::OvercastLookup shade;
		if (u.overcastAmount > 0.0f)
			shade = [&](float sampleKm, float tableKm) {
				return sky::FadesOvercastShade(overcast, altitudeKm, direction.z, sampleKm, tableKm, u.planetRadiusKm);
			};
		const std::vector<sky::GodraysInscatter> column = sky::GodraysInscatterColumn(depth, maxKm, table, light, shade);
		std::vector<crossplatform::vec3> radiance;
		for (int k = 0; k < depth; k++)
		{
			const float d = sky::ScatteringVolumeDistanceKm(k, depth, maxKm);
			radiance.push_back(sky::GodraysInscatterRadiance(column[size_t(k)], keyframer.LookupSkylight(altitudeKm, elevation, d),
															 dot(direction, u.lightDirection), u.mieRayleighRatio, u.hazeEccentricity));
		}
		return radiance;
	}
}

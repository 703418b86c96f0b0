#pragma once
// A reference for the sunlit air under a cloud deck, on the sky model's own
// coefficients: what the clear air along a view ray scatters toward the
// viewer when a plane-parallel deck (base, thickness, coverage, vertical
// optical depth, phase eccentricity) stands in the sun's beam. Below the
// deck the beam is what the deck lets through unscattered where it covers,
// and the deck's diffuse light (delta-Eddington, isotropic from the upper
// hemisphere) lights the air as well; above the deck the air is lit as in
// clear sky. The ray is cut into short segments, each the model's own
// inscatter of that stretch, brought to the viewer by the model's loss.
// Only the sun's single scattering is here: the skylight is the sky model's
// under every variant.
#include "Sky/AtmosphericFormulas.h"
#include "Sky/AtmosphericScattering.h"
#include "Sky/AtmosphericsMaths.h"

#include <algorithm>
#include <cmath>

namespace vanto::test
{
	struct CloudDeck
	{
		float baseKm = 1.0f, thicknessKm = 1.0f;
		float coverage = 1.0f;
		float opticalDepth = 0.0f; // vertical, where the deck covers
		float asymmetry = 0.87f;
	};

	// The sun's light at an altitude, per unit of the beam above the deck:
	// the beam's share (direct, with what the droplets scatter into their
	// forward peak) and the diffuse flux through a level surface; and the
	// share of the beam that no droplet scattered (what a cloud shadow of
	// transmittance exp(-depth) holds).
	struct DeckLight
	{
		float direct = 1.0f, diffuse = 0.0f, unscattered = 1.0f;
	};

	inline DeckLight LightThroughDeck(const CloudDeck &deck, float altitudeKm, float sunHeight)
	{
		const float topKm = deck.baseKm + deck.thicknessKm;
		if (altitudeKm >= topKm || !(deck.opticalDepth > 0.0f) || !(sunHeight > 0.0f))
			return {};
		const float above = deck.opticalDepth * std::clamp((topKm - altitudeKm) / std::max(deck.thicknessKm, 1e-6f), 0.0f, 1.0f);
		// Past 80 the beam is gone (and exp would underflow).
		const float slant = std::min(above / sunHeight, 80.0f);
		const float clear = 1.0f - deck.coverage;
		return {clear + deck.coverage * sky::DeckDirectTransmittance(slant, deck.asymmetry),
				deck.coverage * sky::DeckDiffuseFlux(slant, sunHeight, deck.asymmetry), clear + deck.coverage * std::exp(-slant)};
	}

	// The overcast layer (amount, base, thickness) the sky's fades take from
	// such a deck, as a cloud layer of that cloudiness reports it, times the
	// sky's overcast effect strength.
	inline crossplatform::vec3 DeckOvercastLayer(const CloudDeck &deck, float effectStrength)
	{
		const float depth = deck.coverage * deck.opticalDepth * 3.0f / 12.566371f;
		return crossplatform::vec3(effectStrength * (1.0f - std::exp(-depth)), deck.baseKm + 0.25f * deck.thicknessKm, 0.75f * deck.thicknessKm);
	}

	// The sky model and the light it integrates with.
	struct SunlitAir
	{
		sky::AtmosphereInterface *model = nullptr;
		sky::HazeStruct haze;
		sky::float4 irradiance{25.0f, 25.0f, 25.0f, 0.0f};
		sky::float4 wavelengths{630.0f, 540.0f, 450.0f, 0.0f};

		// The model marches a ray heading north (+y): the sun turned into that frame.
		static crossplatform::vec3 SunInRayFrame(const crossplatform::vec3 &direction, const crossplatform::vec3 &toSun)
		{
			const float azimuth = direction.x != 0.0f || direction.y != 0.0f ? std::atan2(direction.x, direction.y) : 0.0f;
			const float c = std::cos(azimuth), s = std::sin(azimuth);
			return crossplatform::vec3(c * toSun.x - s * toSun.y, s * toSun.x + c * toSun.y, toSun.z);
		}
		// The model's inscatter of [startKm, endKm] along the ray, seen from its start.
		sky::float4 Inscatter(float altitudeKm, const crossplatform::vec3 &direction, const crossplatform::vec3 &toSun, float startKm,
							  float endKm, const crossplatform::vec3 &overcast, int steps) const
		{
			const float elevation = std::asin(std::clamp(direction.z, -1.0f, 1.0f));
			return model->GetInscatter(true, altitudeKm, elevation, startKm, endKm, irradiance, crossplatform::vec3(0.0f, 0.0f, 0.0f),
									   sky::float4(0.0f, 0.0f, 0.0f, 0.0f), SunInRayFrame(direction, toSun), crossplatform::vec3(0.0f, 0.0f, -1.0f),
									   haze, wavelengths, overcast, false, steps);
		}
		// Inscatter through the phase functions toward the viewer.
		crossplatform::vec3 Radiance(const sky::float4 &inscatter, float cosine) const
		{
			const sky::float4 phase = model->GetPhaseRatio(cosine, sky::AtmosphericScattering::GetMieMultiplier(inscatter, haze), haze);
			return crossplatform::vec3(inscatter.x * phase.x, inscatter.y * phase.y, inscatter.z * phase.z);
		}
		float SampleAltitudeKm(float altitudeKm, const crossplatform::vec3 &direction, float distanceKm) const
		{
			const double r0 = double(model->GetPlanetRadiusKm()) + altitudeKm, s = distanceKm;
			return float(std::sqrt(r0 * r0 + s * s + 2.0 * r0 * s * direction.z) - model->GetPlanetRadiusKm());
		}
	};

	// The reference: the sun's light scattered once by the air between a
	// viewer at an altitude and a distance along a direction, under the deck.
	inline crossplatform::vec3 AirUnderDeckRadiance(const SunlitAir &air, const CloudDeck &deck, float altitudeKm,
													const crossplatform::vec3 &direction, const crossplatform::vec3 &toSun, float distanceKm,
													int segments = 400)
	{
		constexpr float kTwoPi = 6.2831853f;
		const crossplatform::vec3 none(0.0f, 0.0f, 1.0f);
		const float elevation = std::asin(std::clamp(direction.z, -1.0f, 1.0f));
		const float cosine = dot(direction, toSun);
		crossplatform::vec3 radiance(0.0f, 0.0f, 0.0f);
		sky::float4 loss(1.0f, 1.0f, 1.0f, 1.0f);
		for (int k = 0; k < segments; k++)
		{
			// Finer near the viewer, where the deck's base and top are crossed.
			const float a = distanceKm * float(k) * float(k) / float(segments * segments);
			const float b = distanceKm * float(k + 1) * float(k + 1) / float(segments * segments);
			const sky::float4 insc = air.Inscatter(altitudeKm, direction, toSun, a, b, none, 2);
			const DeckLight light = LightThroughDeck(deck, air.SampleAltitudeKm(altitudeKm, direction, 0.5f * (a + b)), toSun.z);
			const crossplatform::vec3 direct = air.Radiance(insc, cosine) * light.direct;
			const crossplatform::vec3 diffuse = crossplatform::vec3(insc.x, insc.y, insc.z) * (light.diffuse / kTwoPi);
			const crossplatform::vec3 segment = direct + diffuse;
			radiance = radiance + crossplatform::vec3(segment.x * loss.x, segment.y * loss.y, segment.z * loss.z);
			loss = loss * air.model->GetLoss(altitudeKm, elevation, a, b, air.haze, false, 2, false, 0.0f);
		}
		return radiance;
	}
}

#pragma once
// The parts of the atmosphere that need no tables: its settings, the
// geometry of rays against the planet and the atmosphere's top, the haze and
// layer profiles, and the light operations built on the transmittance.
#include "Math/FloatHelpers.h"
#include "Sky/AtmosphereInterface.h"
#include "Sky/AtmosphericFormulas.h"
#include "Sky/OpticalDepthInterface.h"

#include <algorithm>

namespace vanto::sky
{
	class AtmosphereModel : public OpticalDepthInterface, public AtmosphereInterface
	{
	public:
		AtmosphereModel() = default;
		~AtmosphereModel() override = default;
		AtmosphereModel(const AtmosphereModel &) = delete;
		AtmosphereModel &operator=(const AtmosphereModel &) = delete;

		// Setters clamp, and notify only when the stored value changes.
		float GetPlanetRadiusKm() const override { return planetRadiusKm; }
		void SetPlanetRadiusKm(float radiusKm) override;
		float GetAtmosphereThicknessKm() const override { return atmosphereThicknessKm; }
		void SetAtmosphereThicknessKm(float thicknessKm) override;
		int GetIntegrationSteps() const override { return integrationSteps; }
		void SetIntegrationSteps(int steps) override;
		float GetSunRadiusArcMinutes() const override { return sunRadiusArcMinutes; }
		void SetSunRadiusArcMinutes(float arcMinutes) override;
		float GetMoonRadiusArcMinutes() const override { return moonRadiusArcMinutes; }
		void SetMoonRadiusArcMinutes(float arcMinutes) override;

		vec3 GetDirectionToSunAt(double dayNumber, float latitude, float longitude) override;
		vec3 GetMoonlight(float altitudeKm, const vec3 &moonDirection, const vec3 &sunDirection,
						  const HazeStruct &haze) override;
		vec3 GetSunlight(float altitudeKm, const vec3 &irradiance, const vec3 &sunDirection,
						 const HazeStruct &haze) override;
		float4 GetAmbientLight(const float4 &wavelengthsNm, float altitudeKm, const float4 &irradiance,
							   const vec3 &moonColour, const float4 &ambient, const vec3 &sunDirection,
							   const vec3 &moonDirection, const HazeStruct &haze, const vec3 &overcastLayer) override;
		float GetHazeFactor(float altitudeKm, const HazeStruct &haze) override { return HazeFactor(altitudeKm, haze); }
		// What GetHazeFactor answers, for the integrals' inner loops.
		static float HazeFactor(float altitudeKm, const HazeStruct &haze)
		{
			const float base = haze.hazeBaseKm;
			// A zero scale height is a sharp top at the base.
			if (!(haze.hazeScaleKm > 0.0f))
				return altitudeKm <= base ? 1.0f : 0.0f;
			const float h = math::MaxOf(altitudeKm, base);
			return math::MinOf(ClampedExp((base - h) / haze.hazeScaleKm), 1.0f);
		}
		float GetLayerFactor(const vec3 &layer, float altitudeKm) override;
		float GetDistanceToSpace(float elevation, float altitudeKm) override;
		float GetDistanceToBelowGround(float elevation, float altitudeKm) override;
		float GetHazeLength(float elevation, float altitudeKm, const HazeStruct &haze) override;

		// Exact mean of GetLayerFactor over the altitudes between h1 and h2.
		static float GetLayerAverage(const vec3 &layer, float h1Km, float h2Km);

	protected:
		// Distance along a ray to the sphere at sphereAltitudeKm: the far
		// crossing when the viewer is inside it (or, with farWhenRising, on any
		// rising ray), the near one when the sphere lies wholly ahead, -1 when
		// the ray misses it.
		float GetDistanceToSphere(float elevation, float altitudeKm, float sphereAltitudeKm, bool farWhenRising) const;
		// Distance from the altitude to the top of the atmosphere along the
		// ray (0 when the ray never meets it from inside).
		double GetPathLengthToTopKm(float elevation, float altitudeKm) const;
		// Altitude of the point distanceKm along the ray.
		double GetAltitudeAlongRayKm(float elevation, float altitudeKm, double distanceKm) const;

		virtual void OnIntegrationStepsChanged() {}
		virtual void OnAtmosphereThicknessChanged() {}
		virtual void OnPlanetRadiusChanged() {}

		float atmosphereThicknessKm = 64.0f;
		float planetRadiusKm = 6378.0f;
		int integrationSteps = 0;
		float sunRadiusArcMinutes = 16.0f;
		float moonRadiusArcMinutes = 16.0f;
	};
}

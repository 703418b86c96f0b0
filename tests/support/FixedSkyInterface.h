/*
 * Answers sky queries from public fields and constants, so a test sets a field and the code under
 * test reads it back through the interface. SetTime changes the stored time alone and moves
 * neither sun nor moon. Most arguments are ignored; the altitude counts in the temperature, and
 * two of the queries leave a trace that a test can read afterwards.
 */
#pragma once
// A sky for renderer tests: fixed sun and moon directions, time and
// temperature, and neutral answers to every other question.
#include "Sky/SkyInterface.h"

namespace vanto::test
{
	class FixedSkyInterface final : public sky::SkyInterface
	{
	public:
		float GetTime() const override { return time; }
		void SetTime(float t) override { time = t; }
		sky::float4 GetColourWavelengthsNm() const override { return sky::float4(645.0f, 526.0f, 444.0f, 0.0f); }
		float GetHazeEccentricity() const override { return 0.85f; }
		crossplatform::vec3 GetDirectionToLight() override { return sun; }
		crossplatform::vec3 GetDirectionToLightAt(float) override { return sun; }
		crossplatform::vec3 GetDirectionToSunAt(float) override { return sun; }
		crossplatform::vec3 GetDirectionToSun() const override { return sun; }
		crossplatform::vec3 GetDirectionToMoonAt(float) override { return moon; }
		crossplatform::vec3 GetDirectionToMoon() const override { return moon; }
		crossplatform::vec3 GetSunlightAt(float, float) override { return crossplatform::vec3(1.0f, 1.0f, 1.0f); }
		crossplatform::vec3 GetMoonlightAt(float, float) override { return crossplatform::vec3(0.0f, 0.0f, 0.0f); }
		crossplatform::vec3 GetDirectLight(float) override { return crossplatform::vec3(1.0f, 1.0f, 1.0f); }
		// Either output may be null and is then skipped; one that is given must hold count
		// entries. The up vectors are not read. A call counts once however large count is, even
		// when it is zero.
		void GetDirectLightsWithUp(float, const crossplatform::vec3 *, crossplatform::vec3 *sunlight, crossplatform::vec3 *moonlight, int count) override
		{
			directLightQueries++;
			for (int i = 0; i < count; i++)
			{
				if (sunlight)
					sunlight[i] = directSunlight;
				if (moonlight)
					moonlight[i] = crossplatform::vec3(0.0f, 0.0f, 0.0f);
			}
		}
		sky::float4 GetAmbient(float) override { return sky::float4(0.1f, 0.1f, 0.1f, 0.0f); }
		crossplatform::vec3 GetSkyIrradiance(float) override { return skyIrradiance; }
		sky::float4 GetMieRayleighRatio() const override { return sky::float4(2.0f, 3.0f, 4.0f, 0.0f); }
		crossplatform::vec2 GetShadowAltitudeScaleOffset() override { return tableScaleOffset; }
		float GetHorizonElevation(float) override { return 0.0f; }
		sky::HorizonRayStruct GetHorizonRay(float, const crossplatform::vec3 &) override { return sky::HorizonRayStruct(); }
		sky::float4 GetPhaseRatio(float, float) override { return sky::float4(1.0f, 1.0f, 1.0f, 1.0f); }
		float GetVisibilityKm(float) override { return 100.0f; }
		float GetHazeForVisibility(float, float) override { return 1.0f; }
		// Hands out the member itself, so a change to state shows through references taken
		// earlier, and those last only as long as this object.
		const sky::SkyLightingState &GetLightingState() const override { return state; }
		// Falls by 6.5 K per kilometre from 288 K at altitude zero, so 2 km gives 275 K.
		float GetTemperatureK(float altitudeKm) const override { return 288.0f - 6.5f * altitudeKm; }
		int GetSubdivisionGeneration() const override { return 0; }
		// The time is stored for the test to check and has no effect on the factor.
		float GetBrightnessFactorAt(double t) override
		{
			brightnessTime = t;
			return brightnessFactor;
		}

		float time = 0.5f;
		crossplatform::vec3 sun{0.0f, 0.0f, 1.0f};
		crossplatform::vec3 moon{0.0f, 0.0f, -1.0f};
		crossplatform::vec2 tableScaleOffset{0.5f, 0.25f};
		// As a sky of the ambient's radiance over the upper hemisphere, dark below, gives.
		crossplatform::vec3 skyIrradiance{0.2f * 3.14159265f, 0.2f * 3.14159265f, 0.2f * 3.14159265f};
		sky::SkyLightingState state;
		crossplatform::vec3 directSunlight{1.0f, 1.0f, 1.0f}; // what GetDirectLightsWithUp gives for every up
		int directLightQueries = 0;							 // calls of GetDirectLightsWithUp
		float brightnessFactor = 1.0f;
		// Starts negative, so a test that asks at times from zero up can tell that no query came.
		double brightnessTime = -1.0; // the time the factor was last asked at
	};
}

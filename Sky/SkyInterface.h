#pragma once
// What the renderers (sky, clouds, lightning, atmospherics) ask of the sky:
// time, sun and moon, light at an altitude, haze and the horizon. The sky
// keyframer implements it; renderers hold only this interface.
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"
#include "Sky/Float4.h"
#include "Sky/HorizonRayStruct.h"

namespace vanto::sky
{
	// Directions (x east, y north, z up) of the sun and moon at the current time.
	struct SkyLightingState
	{
		crossplatform::vec3 DirectionToSun{0.0f, 0.0f, 0.0f};
		crossplatform::vec3 DirectionToMoon{0.0f, 0.0f, 0.0f};
	};

	// Times in days, altitudes in km; light as linear RGB in the colour wavelengths.
	class SkyInterface
	{
	public:
		virtual float GetTime() const = 0;
		virtual void SetTime(float t) = 0;
		virtual float4 GetColourWavelengthsNm() const = 0;
		virtual float GetHazeEccentricity() const = 0;
		// The sun by day, the moon by night, turning between them just below the horizon.
		// Throws RuntimeError before the first update.
		virtual crossplatform::vec3 GetDirectionToLight() = 0;
		virtual crossplatform::vec3 GetDirectionToLightAt(float t) = 0;
		virtual crossplatform::vec3 GetDirectionToSunAt(float t) = 0;
		virtual crossplatform::vec3 GetDirectionToSun() const = 0;
		virtual crossplatform::vec3 GetDirectionToMoonAt(float t) = 0;
		virtual crossplatform::vec3 GetDirectionToMoon() const = 0;
		virtual crossplatform::vec3 GetSunlightAt(float t, float altitudeKm) = 0;
		virtual crossplatform::vec3 GetMoonlightAt(float t, float altitudeKm) = 0;
		virtual crossplatform::vec3 GetDirectLight(float altitudeKm) = 0;
		// The sunlight and the moonlight of GetDirectLight at points whose up
		// directions are ups[0 .. count): the sun and moon stand at their
		// elevations against each, so a layer far from the point below the
		// viewer sees the light through its own path of air, or not at all
		// once the light is below its horizon. Up (0, 0, 1) gives
		// GetDirectLight as their sum. A null output is not worked out.
		virtual void GetDirectLightsWithUp(float altitudeKm, const crossplatform::vec3 *ups, crossplatform::vec3 *sunlight, crossplatform::vec3 *moonlight,
										   int count) = 0;
		crossplatform::vec3 GetDirectLightWithUp(float altitudeKm, const crossplatform::vec3 &up)
		{
			crossplatform::vec3 sunlight, moonlight;
			GetDirectLightsWithUp(altitudeKm, &up, &sunlight, &moonlight, 1);
			return sunlight + moonlight;
		}
		// The sky's mean radiance over the whole sphere at the altitude, the
		// ground below the horizon dark.
		virtual float4 GetAmbient(float altitudeKm) = 0;
		// The irradiance on a level surface facing up at the altitude: the
		// sky's radiance as it is drawn, over the upper hemisphere. Near the
		// ground it is 1.3 to 1.7 times pi times the ambient's.
		virtual crossplatform::vec3 GetSkyIrradiance(float altitudeKm) = 0;
		virtual float4 GetMieRayleighRatio() const = 0;
		// (scale, offset) mapping an altitude to 0 at the planet's shadow and 1 at the tables' top.
		virtual crossplatform::vec2 GetShadowAltitudeScaleOffset() = 0;
		virtual float GetHorizonElevation(float altitudeKm) = 0;
		virtual HorizonRayStruct GetHorizonRay(float altitudeKm, const crossplatform::vec3 &direction) = 0;
		virtual float4 GetPhaseRatio(float cosine, float mieMultiplier) = 0;
		virtual float GetVisibilityKm(float altitudeKm) = 0;
		virtual float GetHazeForVisibility(float altitudeKm, float visibilityKm) = 0;
		virtual const SkyLightingState &GetLightingState() const = 0;
		virtual float GetTemperatureK(float altitudeKm) const = 0;
		// Changes whenever a ring record the renderers use is regenerated.
		virtual int GetSubdivisionGeneration() const = 0;
		// The factor that scales every light the sky gives at the time (its
		// tables, sun, moon, stars and the light above): it keeps the night
		// sky visible. A light the renderers draw of their own takes it too,
		// so that it stands to the sky as it would without the factor.
		virtual float GetBrightnessFactorAt(double t) = 0;

	protected:
		~SkyInterface() = default;
	};
}

#pragma once
// Everything the sky asks about the air: geometry of the planet and its
// atmosphere, sun and moon directions and light, loss and inscatter along
// view rays, visibility. Units: km, radians (elevation up from the local
// horizontal), coefficients per km, wavelengths in nm. Directions are unit
// vectors with x east, y north, z up.
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"
#include "Sky/Float4.h"
#include "Sky/HazeStruct.h"
#include "Sky/HorizonRayStruct.h"

namespace vanto::sky
{
	using crossplatform::vec3;

	class AtmosphereInterface
	{
	public:
		virtual float GetPlanetRadiusKm() const = 0;
		virtual void SetPlanetRadiusKm(float radiusKm) = 0;
		virtual float GetAtmosphereThicknessKm() const = 0;
		virtual void SetAtmosphereThicknessKm(float thicknessKm) = 0;
		virtual int GetIntegrationSteps() const = 0;
		virtual void SetIntegrationSteps(int steps) = 0;
		virtual float GetSunRadiusArcMinutes() const = 0;
		virtual void SetSunRadiusArcMinutes(float arcMinutes) = 0;
		virtual float GetMoonRadiusArcMinutes() const = 0;
		virtual void SetMoonRadiusArcMinutes(float arcMinutes) = 0;

		// Same as GetDirectionToSun.
		virtual vec3 GetDirectionToSunAt(double dayNumber, float latitude, float longitude) = 0;
		virtual vec3 GetDirectionToSun(double dayNumber, float latitude, float longitude) = 0;
		virtual vec3 GetDirectionToMoon(double dayNumber, float latitude, float longitude) = 0;
		// Solid angle of the moon's disc times its lit fraction.
		virtual float GetMoonIlluminationFactor(const vec3 &moonDirection, const vec3 &sunDirection) = 0;
		// Moonlight reaching the altitude, per unit of sun irradiance.
		virtual vec3 GetMoonlight(float altitudeKm, const vec3 &moonDirection, const vec3 &sunDirection,
								  const HazeStruct &haze) = 0;
		// Sun irradiance (above the atmosphere) that reaches the altitude.
		virtual vec3 GetSunlight(float altitudeKm, const vec3 &irradiance, const vec3 &sunDirection,
								 const HazeStruct &haze) = 0;
		// Light arriving from the whole sky above the altitude; w = 0.
		virtual float4 GetAmbientLight(const float4 &wavelengthsNm, float altitudeKm, const float4 &irradiance,
									   const vec3 &moonColour, const float4 &ambient, const vec3 &sunDirection,
									   const vec3 &moonDirection, const HazeStruct &haze,
									   const vec3 &overcastLayer) = 0;
		// Changes when the model's integration changes.
		virtual int GetChecksum() = 0;
		virtual int GetChecksumValue() = 0;

		// Transmittance between two points (km, z the altitude); w = mean of x, y, z.
		virtual float4 GetLossBetweenPoints(const float4 &fromKm, const float4 &toKm, const HazeStruct &haze,
											bool fadeBelowGround, int steps) = 0;
		// Elevation of the geometric horizon seen from the altitude: 0 or negative.
		virtual float GetHorizonElevation(float altitudeKm) = 0;
		virtual HorizonRayStruct GetHorizonRay(float altitudeKm, const vec3 &direction) = 0;
		// Transmittance along a view ray from startKm to endKm; w = mean of x, y, z.
		// steps 0 uses the model's integration steps, crowded toward the viewer.
		virtual float4 GetLoss(float altitudeKm, float elevation, float startKm, float endKm, const HazeStruct &haze,
							   bool fadeBelowGround, int steps, bool extraAbsorption, float extraAbsorptionPerKm) = 0;
		// Sun- and moonlight scattered into a view ray (inscatter true), or
		// skylight (false). w: the Mie part of red of the sun- and moonlight
		// (inscatter) or of blue (skylight), for the phase functions; 0 where
		// unknown, and green and blue then follow red's share.
		virtual float4 GetInscatter(bool inscatter, float altitudeKm, float elevation, float startKm, float endKm,
									const float4 &irradiance, const vec3 &moonColour, const float4 &ambient,
									const vec3 &sunDirection, const vec3 &moonDirection, const HazeStruct &haze,
									const float4 &wavelengthsNm, const vec3 &overcastLayer, bool fadeBelowGround,
									int steps) = 0;
		virtual float4 GetSkylight(float altitudeKm, float elevation, float startKm, float endKm,
								   const float4 &irradiance, const vec3 &moonColour, const float4 &ambient,
								   const vec3 &sunDirection, const vec3 &moonDirection, const HazeStruct &haze,
								   const float4 &wavelengthsNm, const vec3 &overcastLayer, bool fadeBelowGround,
								   int steps) = 0;
		// Thermal emission of the air along a view ray, W / (m2 sr nm); w = 0.
		virtual float4 GetBlackBodyEmission(float altitudeKm, float elevation, float startKm, float endKm,
											const float4 &irradiance, const vec3 &moonColour, const float4 &ambient,
											const vec3 &sunDirection, const vec3 &moonDirection,
											const HazeStruct &haze, const float4 &wavelengthsNm,
											bool fadeBelowGround, int steps, float emissivity) = 0;
		// Combined Rayleigh and Mie phase function per channel, the Mie part scaled by mieMultiplier.
		virtual float4 GetPhaseRatio(float cosine, float mieMultiplier, const HazeStruct &haze) = 0;
		// Mean distance over which transmittance falls to one tenth.
		virtual float GetVisibilityKm(float altitudeKm, const HazeStruct &haze) = 0;
		// The haze amount that gives the visibility at the altitude; infinity
		// for a visibility of 0, 0 (with a report) for one below 0 or NaN.
		virtual float GetHazeForVisibility(float altitudeKm, float visibilityKm, const HazeStruct &haze) = 0;
		virtual float GetOzoneDensity(float altitudeKm) = 0;
		// Haze density relative to its density at the base.
		virtual float GetHazeFactor(float altitudeKm, const HazeStruct &haze) = 0;
		// layer = (amount, base km, thickness km): the amount below the base,
		// fading linearly to 0 at base + thickness.
		virtual float GetLayerFactor(const vec3 &layer, float altitudeKm) = 0;
		// Transmittance toward a light in the direction; w = visible fraction of the sun's disc.
		virtual float4 GetTransmittanceToLight(float altitudeKm, const vec3 &direction, const HazeStruct &haze) = 0;
		// Distance to the top of the atmosphere, or -1 when the ray misses it.
		virtual float GetDistanceToSpace(float elevation, float altitudeKm) = 0;
		// Distance to a sphere 1 km below the surface, or -1 when the ray misses it.
		virtual float GetDistanceToBelowGround(float elevation, float altitudeKm) = 0;

	protected:
		~AtmosphereInterface() = default;
	};
}

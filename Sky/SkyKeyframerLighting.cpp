// SkyKeyframer: the light the renderers ask for. Queries at a time blend
// what they compute for the two ring records around that time.
#include "Base/Reports.h"
#include "Base/RuntimeError.h"
#include "Sky/Ephemeris.h"
#include "Sky/SkyKeyframer.h"
#include "Sky/SkyKeyframerBodyTrack.h"
#include "Sky/SkyLightingMath.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace vanto::sky
{
	using crossplatform::vec2;
	using crossplatform::vec3;

	namespace
	{
		// f is the weight of b: 0 gives a, 1 gives b, and 0.25 between 2 and 6 gives 0.75 * 2 +
		// 0.25 * 6 = 3. It is not clamped, so a value outside 0 to 1 extrapolates.
		vec3 Blend(float f, const vec3 &a, const vec3 &b)
		{
			return (1.0f - f) * a + f * b;
		}

		float4 Blend(float f, const float4 &a, const float4 &b)
		{
			return a * (1.0f - f) + b * f;
		}

		// The dominant light: the sun down to just below the horizon, then the moon.
		vec3 LightFrom(const vec3 &sun, const vec3 &moon)
		{
			vec3 d = DominantLightDirection(sun, moon);
			// A zero vector divides to NaN here. The test below reports that and the vector is
			// still returned, so callers can receive NaN components.
			d = d / length(d);
			if (std::isnan(d.x) || std::isnan(d.y) || std::isnan(d.z))
				std::cerr << "Bad light vector" << std::endl;
			return d;
		}

		// d turned with the rotation that takes up to the model's zenith: its
		// elevation above the model's level ground is the one it has against
		// up, and the sun and moon keep the angle between them (the moon's
		// phase). Up (0, 0, 1) gives d itself.
		vec3 AgainstUp(const vec3 &d, const vec3 &up)
		{
			if (up.x == 0.0f && up.y == 0.0f && up.z == 1.0f)
				return d;
			// Axis up x z, of length sin(angle); cos(angle) = up.z.
			const float c = std::clamp(up.z, -1.0f, 1.0f);
			// The cross product's z is 0 because the other factor is the z axis, so the terms with
			// k.z are left out of the rotation below.
			vec3 k(up.y, -up.x, 0.0f);
			const float s = std::sqrt(k.x * k.x + k.y * k.y);
			// Too short to normalise: dividing by s would blow up rounding errors. The sign of c
			// tells upright, where d needs no turn, from upside down.
			if (s < 1e-7f)
				// Up is the nadir: half a turn about x.
				return c > 0.0f ? d : vec3(d.x, -d.y, -d.z);
			k = vec3(k.x / s, k.y / s, 0.0f);
			// Rodrigues' rotation: kd is k x d and along is (k . d)(1 - c). For up (1, 0, 0), k is
			// (0, -1, 0), c is 0 and s is 1, so d = (1, 0, 0) gives kd = (0, 0, 1) and the result
			// (0, 0, 1): a light straight along up lands on the model's zenith.
			const vec3 kd(k.y * d.z, -k.x * d.z, k.x * d.y - k.y * d.x);
			const float along = (k.x * d.x + k.y * d.y) * (1.0f - c);
			return vec3(d.x * c + kd.x * s + k.x * along, d.y * c + kd.y * s + k.y * along, d.z * c + kd.z * s);
		}
	}

	// Returns the weight of u2 and points u1 and u2 at the records to mix, in the argument order
	// Blend expects. The caller computes its quantity for each record and blends the results, not
	// the inputs.
	float SkyKeyframer::RingBlend(float t, bool warn, const SkySubdivision *&u1, const SkySubdivision *&u2)
	{
		SubdivisionState s = GetSubdivisionAtTime(t);
		if (warn)
			WarnIfInvalid(s, t);
		GetSubdivisionRecords(s, u1, u2);
		return s.interpolation;
	}

	vec3 SkyKeyframer::GetKeyframeDirectionToSun(int index)
	{
		return GetKeyframeDirectionToBody(index, sunTrack);
	}

	vec3 SkyKeyframer::GetKeyframeDirectionToMoon(int index)
	{
		return GetKeyframeDirectionToBody(index, moonTrack);
	}

	// The member pointers in body choose the sun's or the moon's fields and model function. The
	// keyframe is used without a null test, so index must name an existing one.
	vec3 SkyKeyframer::GetKeyframeDirectionToBody(int index, const BodyTrack &body)
	{
		const SkyKeyframe *k = GetSkyKeyframe(index);
		if (!(k->*body.automatic))
			return ToVec3(DirectionFromAzimuthElevation(k->*body.azimuth, k->*body.elevation));
		// A zero vector stands for no direction, so a caller must not normalise it unchecked.
		if (!atmosphereInterface)
			return vec3(0.0f, 0.0f, 0.0f);
		return (atmosphere.*body.direction)(GetDayNumber(GetKeyframeDaytime(index)), LatitudeRadians, LongitudeRadians);
	}

	vec3 SkyKeyframer::GetDirectionToLight()
	{
		if (!initialized)
			throw base::RuntimeError(
				"SkyKeyframer has not been initialized. Call environment Update at least once before calling this function.");
		const SkySubdivision *u1, *u2;
		// Called for the warning about an invalid state at the current time. The weight and
		// records it yields are not used, since the directions come from the current sun and moon.
		RingBlend(GetTime(), true, u1, u2);
		return LightFrom(GetDirectionToSun(), GetDirectionToMoon());
	}

	vec3 SkyKeyframer::GetDirectionToLightAt(float t)
	{
		return LightFrom(GetDirectionToSunAt(t), GetDirectionToMoonAt(t));
	}

	vec3 SkyKeyframer::GetSunlightAt(float t, float altitudeKm)
	{
		const SkySubdivision *u[2];
		float f = RingBlend(t, true, u[0], u[1]);
		vec3 light[2];
		for (int i = 0; i < 2; i++)
		{
			// Found per record from both directions and both angular radii, then multiplied into
			// the whole light, so an eclipse fades between records with the same weight as
			// everything else.
			float visible = CalcSunVisibleFraction(u[i]->directionToSun, atmosphere.GetSunRadiusArcMinutes(), u[i]->directionToMoon,
												   atmosphere.GetMoonRadiusArcMinutes());
			light[i] = atmosphere.GetSunlight(altitudeKm, SunIrradiance, u[i]->directionToSun, MakeHazeStruct(u[i]->keyframe)) *
					   (u[i]->brightnessFactor * visible);
		}
		return Blend(f, light[0], light[1]);
	}

	vec3 SkyKeyframer::GetMoonlightAt(float t, float altitudeKm)
	{
		const SkySubdivision *u[2];
		float f = RingBlend(t, true, u[0], u[1]);
		vec3 light[2];
		for (int i = 0; i < 2; i++)
			light[i] = atmosphere.GetMoonlight(altitudeKm, u[i]->directionToMoon, u[i]->directionToSun, MakeHazeStruct(u[i]->keyframe)) *
					   u[i]->brightnessFactor;
		// Colour, albedo and irradiance are the same for both records, so they can be applied once
		// after the blend.
		return Blend(f, light[0], light[1]) * (MoonColour * MoonAlbedo) * SunIrradiance;
	}

	vec3 SkyKeyframer::RecordSunlight(const SkySubdivision &r, const HazeStruct &haze, float altitudeKm, const vec3 &up)
	{
		return atmosphere.GetSunlight(altitudeKm, SunIrradiance, AgainstUp(r.directionToSun, up), haze) * r.brightnessFactor;
	}

	vec3 SkyKeyframer::RecordMoonlight(const SkySubdivision &r, const HazeStruct &haze, float altitudeKm, const vec3 &up)
	{
		return atmosphere.GetMoonlight(altitudeKm, AgainstUp(r.directionToMoon, up), r.directionToSun, haze) *
			   (SunIrradiance * (r.brightnessFactor * MoonAlbedo));
	}

	float4 SkyKeyframer::GetDirectLightAt(float t, float altitudeKm)
	{
		const SkySubdivision *u[2];
		float f = RingBlend(t, true, u[0], u[1]);
		// This up takes AgainstUp's early return, so the directions reach the model unturned.
		const vec3 zenith(0.0f, 0.0f, 1.0f);
		vec3 irradiance[2];
		for (int i = 0; i < 2; i++)
		{
			// Built once per record and shared by the sun and moon terms.
			const HazeStruct haze = MakeHazeStruct(u[i]->keyframe);
			irradiance[i] = RecordSunlight(*u[i], haze, altitudeKm, zenith) + RecordMoonlight(*u[i], haze, altitudeKm, zenith);
		}
		vec3 r = Blend(f, irradiance[0], irradiance[1]);
		return float4(r.x, r.y, r.z, 0.0f);
	}

	vec3 SkyKeyframer::GetDirectLight(float altitudeKm)
	{
		return ToVec3(GetDirectLightAt(GetTime(), altitudeKm));
	}

	// Fills one entry per up vector. Either output may be null to skip that light; the others need
	// room for count entries, and a count of 0 writes nothing. The ups must be unit vectors, as
	// AgainstUp reads up.z as a cosine.
	void SkyKeyframer::GetDirectLightsWithUp(float altitudeKm, const vec3 *ups, vec3 *sunlight, vec3 *moonlight, int count)
	{
		const SkySubdivision *u[2];
		const float f = RingBlend(GetTime(), true, u[0], u[1]);
		// The ring lookup and both haze structs do not depend on up, so they are made once for the
		// whole batch.
		const HazeStruct haze[2] = {MakeHazeStruct(u[0]->keyframe), MakeHazeStruct(u[1]->keyframe)};
		for (int k = 0; sunlight && k < count; k++)
			sunlight[k] = Blend(f, RecordSunlight(*u[0], haze[0], altitudeKm, ups[k]), RecordSunlight(*u[1], haze[1], altitudeKm, ups[k]));
		for (int k = 0; moonlight && k < count; k++)
			moonlight[k] = Blend(f, RecordMoonlight(*u[0], haze[0], altitudeKm, ups[k]), RecordMoonlight(*u[1], haze[1], altitudeKm, ups[k]));
	}

	float4 SkyKeyframer::GetAmbient(float altitudeKm)
	{
		// Black until regeneration has happened, returned before the ring records are read.
		if (needsRegeneration)
			return float4(0.0f, 0.0f, 0.0f, 0.0f);
		const SkySubdivision *u[2];
		float f = RingBlend(GetTime(), false, u[0], u[1]);
		const float4 irradiance(SunIrradiance.x, SunIrradiance.y, SunIrradiance.z, 0.0f);
		float4 ambient[2];
		for (int i = 0; i < 2; i++)
		{
			const HazeStruct haze = MakeHazeStruct(u[i]->keyframe);
			// The background makes a ring slot's multiple-scattering table before
			// its cells; until it has, the two points asked for are integrated
			// here rather than the whole table made on this thread.
			const int slot = int(u[i] - subdivisions);
			// All four conditions are needed: the interface is the internal model, the record is a
			// ring slot, the generator has not finished that slot, and no table exists yet for
			// this haze. Otherwise GetAmbientLight is used.
			const bool beingMade = atmosphereInterface == &atmosphere && slot < SubdivisionRing::kSlots &&
								   !cpuSkyGenerator.IsSlotComplete(slot) && !atmosphere.HasMultipleScattering(haze);
			// The outer parentheses make the brightness factor apply to whichever branch ran.
			ambient[i] = (beingMade ? atmosphere.ComputeAmbientLight(altitudeKm, irradiance, MoonColour * MoonAlbedo,
																	  starlightColour, u[i]->directionToSun,
																	  u[i]->directionToMoon, haze, overcast)
									: atmosphere.GetAmbientLight(ColourWavelengthsNm, altitudeKm, irradiance,
																 MoonColour * MoonAlbedo, starlightColour,
																 u[i]->directionToSun, u[i]->directionToMoon, haze,
																 overcast)) *
						 u[i]->brightnessFactor;
		}
		return Blend(f, ambient[0], ambient[1]);
	}

	vec3 SkyKeyframer::GetMoonIrradiance()
	{
		const SkySubdivision *u1, *u2;
		float f = RingBlend(GetTime(), true, u1, u2);
		// Only the brightness differs between the records, so blending it alone equals blending
		// the full products.
		float brightness = (1.0f - f) * u1->brightnessFactor + f * u2->brightnessFactor;
		return (MoonColour * MoonAlbedo) * SunIrradiance * brightness;
	}

	float4 SkyKeyframer::GetMoonlight()
	{
		const SkySubdivision *u[2];
		float f = RingBlend(GetTime(), true, u[0], u[1]);
		vec3 light[2];
		for (int i = 0; i < 2; i++)
			light[i] = SunIrradiance * (atmosphere.GetMoonIlluminationFactor(u[i]->directionToMoon, u[i]->directionToSun) *
										MoonAlbedo * u[i]->brightnessFactor);
		vec3 r = MoonColour * Blend(f, light[0], light[1]);
		return float4(r.x, r.y, r.z, 0.0f);
	}

	vec2 SkyKeyframer::GetShadowAltitudeScaleOffset()
	{
		const SkySubdivision &r1 = subdivisions[ring.Slot(0)];
		const SkySubdivision &r2 = subdivisions[ring.Slot(1)];
		SubdivisionState s = GetSubdivisionAtTime(GetTime());
		// The same weighting as Blend, on the shadow altitudes of the ring's first two slots.
		float b = (1.0f - s.interpolation) * r1.shadowAltitudeKm + s.interpolation * r2.shadowAltitudeKm;
		// The span from the shadow altitude to the top is held to at least 1 km, so the divisions
		// stay finite when b reaches or passes MaxAltitudeKm.
		float c = std::max(1.0f, MaxAltitudeKm - b);
		// Used as altitude * x + y, this gives 0 at b and 1 at b + c. With b = 3 and MaxAltitudeKm
		// = 15, c is 12, the offset is -0.25 and 9 km maps to 0.75 - 0.25 = 0.5.
		return vec2(1.0f / c, -b / c);
	}
}

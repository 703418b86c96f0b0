// SkyKeyframer: properties by name and the settings text.
#include "Base/Reports.h"
#include "Platform/CrossPlatform/TextInput.h"
#include "Platform/CrossPlatform/TextOutput.h"
#include "Sky/PropertyNames.h"
#include "Sky/SequenceLimits.h"
#include "Sky/SkyKeyframer.h"
#include "Sky/SkyLightingMath.h"

#include <cmath>
#include <cstring>

namespace vanto::sky
{
	using crossplatform::vec3;
	using crossplatform::vec4;

	namespace
	{
		const char *const directionNames[] = {"sunazimuth", "sunelevation", "moonazimuth", "moonelevation",
											  "sunazimuthdegrees", "sunelevationdegrees", "moonazimuthdegrees", "moonelevationdegrees"};
		bool IsOneOf(const char *name, const char *const *names, size_t count)
		{
			for (size_t i = 0; i < count; i++)
				if (NamesEqual(name, names[i]))
					return true;
			return false;
		}

		// The component text of a prefixed name: after the first "." (x, y,
		// z), else right after the prefix (Red, Green, Blue).
		int ComponentIndex(const char *name, size_t prefixLength, bool &dotted, const char *&component)
		{
			const char *dot = strchr(name, '.');
			dotted = dot != nullptr;
			component = dotted ? dot + 1 : name + prefixLength;
			const char *const dottedNames[] = {"x", "y", "z"};
			const char *const colourNames[] = {"Red", "Green", "Blue"};
			for (int i = 0; i < 3; i++)
				if (NamesEqual(component, dotted ? dottedNames[i] : colourNames[i]))
					return i;
			return -1;
		}
	}

	float *SkyKeyframer::ComponentOf(const char *name, float4 *wavelengths, vec3 *irradiance, bool warn) const
	{
		bool dotted;
		const char *component;
		if (NameStartsWith(name, "colourwavelengthsnm"))
		{
			// The whole vector (the settings text's own key) has no component.
			if (NamesEqual(name, "colourwavelengthsnm"))
				return nullptr;
			int i = ComponentIndex(name, 19, dotted, component);
			if (i < 0)
			{
				if (warn && !dotted)
					VANTO_WARN << "Unknown member " << component << std::endl;
				return nullptr;
			}
			return &(*wavelengths)[i];
		}
		if (NameStartsWith(name, "sunirradiance"))
		{
			if (NamesEqual(name, "sunirradiance"))
				return nullptr;
			int i = ComponentIndex(name, 13, dotted, component);
			if (i < 0)
			{
				if (warn && !dotted)
					VANTO_WARN << "Unknown member " << component << std::endl;
				return nullptr;
			}
			return &(*irradiance)[i];
		}
		return nullptr;
	}

	SkyKeyframer::PlainFloat SkyKeyframer::FindPlainFloat(const char *name)
	{
		struct Entry
		{
			const char *name;
			PlainFloat member;
		};
		static const Entry entries[] = {
			{"MaxStarMagnitude", &SkyKeyframer::MaxStarMagnitude},
			{"StarBrightness", &SkyKeyframer::StarBrightness},
			{"BackgroundBrightness", &SkyKeyframer::BackgroundBrightness},
			{"MaxDistanceKm", &SkyKeyframer::MaxDistanceKm},
			{"MaxAltitudeKm", &SkyKeyframer::MaxAltitudeKm},
			{"OvercastEffectStrength", &SkyKeyframer::OvercastEffectStrength},
			{"MaxSunRadiance", &SkyKeyframer::MaxSunRadiance},
			{"BrightnessPower", &SkyKeyframer::BrightnessPower},
			{"OzoneStrength", &SkyKeyframer::OzoneStrength},
			{"Emissivity", &SkyKeyframer::Emissivity},
			{"MoonAlbedo", &SkyKeyframer::MoonAlbedo},
			{"TimezoneHours", &SkyKeyframer::TimezoneHours},
			{"LatitudeRadians", &SkyKeyframer::LatitudeRadians},
			{"LongitudeRadians", &SkyKeyframer::LongitudeRadians},
		};
		for (const Entry &e : entries)
			if (NamesEqual(name, e.name))
				return e.member;
		return nullptr;
	}

	bool SkyKeyframer::HasFloat(const char *name) const
	{
		return FindPlainFloat(name) || NamesEqual(name, "LatitudeDegrees") ||
			   NamesEqual(name, "LongitudeDegrees") || NamesEqual(name, "atmosphereThicknessKm") ||
			   NamesEqual(name, "planetRadiusKm") || NamesEqual(name, "SunRadiusArcMinutes") ||
			   NamesEqual(name, "MoonRadiusArcMinutes") || IsOneOf(name, directionNames, std::size(directionNames)) ||
			   NameStartsWith(name, "sunirradiance") || NameStartsWith(name, "colourwavelengthsnm") ||
			   BaseKeyframer::HasFloat(name);
	}

	float SkyKeyframer::GetFloat(const char *name) const
	{
		if (PlainFloat member = FindPlainFloat(name))
			return this->*member;
		if (NamesEqual(name, "LatitudeDegrees"))
			return LatitudeRadians * 180.0f / 3.1415927f;
		if (NamesEqual(name, "LongitudeDegrees"))
			return LongitudeRadians * 180.0f / 3.1415927f;
		if (NamesEqual(name, "atmosphereThicknessKm"))
			return atmosphere.GetAtmosphereThicknessKm();
		if (NamesEqual(name, "planetRadiusKm"))
			return atmosphere.GetPlanetRadiusKm();
		if (NamesEqual(name, "SunRadiusArcMinutes"))
			return atmosphereInterface ? atmosphere.GetSunRadiusArcMinutes() : 0.0f;
		if (NamesEqual(name, "MoonRadiusArcMinutes"))
			return atmosphereInterface ? atmosphere.GetMoonRadiusArcMinutes() : 0.0f;
		if (IsOneOf(name, directionNames, std::size(directionNames)))
		{
			bool moon = NameStartsWith(name, "moon");
			vec3 d = moon ? GetDirectionToMoon() : GetDirectionToSun();
			bool azimuth = NameStartsWith(name + (moon ? 4 : 3), "azimuth");
			float angle = azimuth ? std::atan2(d.x, d.y) : std::asin(std::fmax(-1.0f, std::fmin(1.0f, d.z)));
			bool degrees = strlen(name) > (azimuth ? 11u : 13u);
			return degrees ? angle * 57.295776f : angle;
		}
		if (NameStartsWith(name, "colourwavelengthsnm") || NameStartsWith(name, "sunirradiance"))
		{
			float4 w = ColourWavelengthsNm;
			vec3 irradiance = SunIrradiance;
			const float *c = ComponentOf(name, &w, &irradiance, true);
			return c ? *c : 0.0f;
		}
		return BaseKeyframer::GetFloat(name);
	}

	void SkyKeyframer::SetFloat(const char *name, float value)
	{
		if (PlainFloat member = FindPlainFloat(name))
		{
			this->*member = value;
			return;
		}
		if (NamesEqual(name, "LatitudeDegrees"))
			LatitudeRadians = value * 0.017453292f;
		else if (NamesEqual(name, "LongitudeDegrees"))
			LongitudeRadians = value * 0.017453292f;
		else if (NamesEqual(name, "atmosphereThicknessKm"))
			atmosphere.SetAtmosphereThicknessKm(value);
		else if (NamesEqual(name, "planetRadiusKm"))
			atmosphere.SetPlanetRadiusKm(value);
		else if (NamesEqual(name, "SunRadiusArcMinutes"))
		{
			if (atmosphereInterface)
				atmosphere.SetSunRadiusArcMinutes(value);
		}
		else if (NamesEqual(name, "MoonRadiusArcMinutes"))
		{
			if (atmosphereInterface)
				atmosphere.SetMoonRadiusArcMinutes(value);
		}
		else if (float *c = ComponentOf(name, &ColourWavelengthsNm, &SunIrradiance, false))
			*c = value;
	}

	bool SkyKeyframer::HasInt(const char *name) const
	{
		return NamesEqual(name, "StartDayNumber") || NamesEqual(name, "NumAltitudes") || NamesEqual(name, "NumElevations") ||
			   NamesEqual(name, "NumDistances") || NamesEqual(name, "AdjustSunRadius") || BaseKeyframer::HasInt(name);
	}

	int SkyKeyframer::GetInt(const char *name, const float *params) const
	{
		if (NamesEqual(name, "StartDayNumber"))
			return StartDayNumber;
		if (NamesEqual(name, "NumAltitudes"))
			return NumAltitudes;
		if (NamesEqual(name, "NumElevations"))
			return NumElevations;
		if (NamesEqual(name, "NumDistances"))
			return NumDistances;
		if (NamesEqual(name, "AdjustSunRadius"))
			return AdjustSunRadius ? 1 : 0;
		return BaseKeyframer::GetInt(name, params);
	}

	void SkyKeyframer::SetInt(const char *name, int value)
	{
		if (NamesEqual(name, "StartDayNumber"))
			StartDayNumber = value;
		else if (NamesEqual(name, "NumAltitudes"))
			SetNumAltitudes(value);
		else if (NamesEqual(name, "NumElevations"))
			SetNumElevations(value);
		else if (NamesEqual(name, "NumDistances"))
			SetNumDistances(value);
		else if (NamesEqual(name, "AdjustSunRadius"))
			AdjustSunRadius = value != 0;
		else
			BaseKeyframer::SetInt(name, value);
	}

	float SkyKeyframer::GetDefaultFloat(const char *name) const
	{
		struct Entry
		{
			const char *name;
			float value;
		};
		const Entry entries[] = {
			{"MaxDistanceKm", 300.0f}, {"MaxAltitudeKm", 15.0f}, {"BrightnessPower", 0.25f}, {"StarBrightness", 2000.0f},
			{"BackgroundBrightness", 1e-5f}, {"MaxStarMagnitude", 6.0f}, {"OvercastEffectStrength", 0.5f},
			{"Emissivity", 0.0f}, {"LatitudeRadians", 0.0f}, {"LongitudeRadians", 0.0f}, {"LatitudeDegrees", 0.0f},
			{"LongitudeDegrees", 0.0f}, {"TimezoneHours", 0.0f}, {"OzoneStrength", 0.05f}, {"MaxSunRadiance", 150000.0f},
			{"MoonAlbedo", 0.136f}, {"atmosphereThicknessKm", 100.0f}, {"planetRadiusKm", 6378.0f},
			{"SunRadiusArcMinutes", 16.0f}, {"MoonRadiusArcMinutes", 16.0f},
		};
		for (const Entry &e : entries)
			if (NamesEqual(name, e.name))
				return e.value;
		if (NameStartsWith(name, "colourwavelengthsnm"))
		{
			float4 w = GetDefaultColourWavelengthsNm();
			vec3 unused;
			const float *c = ComponentOf(name, &w, &unused, true);
			return c ? *c : 0.0f;
		}
		if (NameStartsWith(name, "sunirradiance"))
		{
			float4 unused;
			vec3 irradiance = GetSolarIrradianceRgb(ColourWavelengthsNm);
			const float *c = ComponentOf(name, &unused, &irradiance, true);
			return c ? *c : 0.0f;
		}
		if (defaultKeyframe.HasFloat(name))
			return defaultKeyframe.GetFloat(name);
		return 0.0f;
	}

	int SkyKeyframer::GetDefaultInt(const char *name) const
	{
		if (NamesEqual(name, "StartDayNumber"))
			return 0;
		if (NamesEqual(name, "NumAltitudes"))
			return 4;
		if (NamesEqual(name, "NumElevations") || NamesEqual(name, "NumDistances"))
			return 32;
		if (NamesEqual(name, "AdjustSunRadius"))
			return 1;
		if (defaultKeyframe.HasInt(name))
			return defaultKeyframe.GetInt(name);
		return 0;
	}

	void SkyKeyframer::SaveToText(crossplatform::TextOutput &out, bool withKeyframes) const
	{
		BaseKeyframer::SaveToText(out, withKeyframes);
		out.Set("LatitudeRadians", LatitudeRadians);
		out.Set("LongitudeRadians", LongitudeRadians);
		out.Set("TimezoneHours", TimezoneHours);
		out.Set("OzoneStrength", OzoneStrength);
		out.Set("BaseOzone", vec4(BaseOzone.x, BaseOzone.y, BaseOzone.z, BaseOzone.w));
		out.Set("Emissivity", Emissivity);
		out.Set("StartDayNumber", StartDayNumber);
		out.Set("MaxDistanceKm", MaxDistanceKm);
		out.Set("NumAltitudes", NumAltitudes);
		out.Set("NumElevations", NumElevations);
		out.Set("NumDistances", NumDistances);
		out.Set("LinkKeyframeTimeAndDaytime", LinkKeyframeTimeAndDaytime);
		out.Set("MaxAltitudeKm", MaxAltitudeKm);
		out.Set("atmosphereThicknessKm", atmosphere.GetAtmosphereThicknessKm());
		out.Set("planetRadiusKm", atmosphere.GetPlanetRadiusKm());
		out.Set("MaxStarMagnitude", MaxStarMagnitude);
		out.Set("StarBrightness", StarBrightness);
		out.Set("BackgroundBrightness", BackgroundBrightness);
		out.Set("SunRadiusArcMinutes", atmosphere.GetSunRadiusArcMinutes());
		out.Set("MoonRadiusArcMinutes", atmosphere.GetMoonRadiusArcMinutes());
		out.Set("MoonTexture", MoonTexture.c_str());
		out.Set("SunTexture", SunTexture.c_str());
		out.Set("BackgroundTexture", BackgroundTexture.c_str());
		out.Set("OvercastEffectStrength", OvercastEffectStrength);
		out.Set("MaxSunRadiance", MaxSunRadiance);
		out.Set("BrightnessPower", BrightnessPower);
		out.Set("MoonAlbedo", MoonAlbedo);
		out.Set("MoonColour", MoonColour);
		out.Set("Time", GetTime());
		out.Set("ColourWavelengthsNm", vec4(ColourWavelengthsNm.x, ColourWavelengthsNm.y, ColourWavelengthsNm.z, ColourWavelengthsNm.w));
		out.Set("Rayleigh", vec3(Rayleigh.x, Rayleigh.y, Rayleigh.z));
		out.Set("SunIrradiance", SunIrradiance);
	}

	void SkyKeyframer::LoadFromText(crossplatform::TextInput &in)
	{
		if (!in.Good())
			return;
		SetLinkKeyframeTimeAndDaytime(in.Get("LinkKeyframeTimeAndDaytime", LinkKeyframeTimeAndDaytime));
		BaseKeyframer::LoadFromText(in);
		for (int i = 0; const char *name = in.GetNameAt(i); i++)
		{
			if (HasFloat(name))
				SetFloat(name, in.Get(name, GetFloat(name)));
			if (HasInt(name))
				SetInt(name, in.Get(name, GetInt(name, nullptr)));
		}
		LimitTableCells();
		float4 ozone;
		ozone = in.Get("BaseOzone", vec4(BaseOzone.x, BaseOzone.y, BaseOzone.z, BaseOzone.w));
		SetBaseOzone(ozone);
		for (const char *key : {"automaticSunPosition", "automaticMoonPosition"})
			if (in.Has(key))
			{
				bool value = in.Get(key, true);
				bool sun = key[9] == 'S';
				for (BaseKeyframe *k : keyframes)
					(sun ? static_cast<SkyKeyframe *>(k)->automaticSunPosition : static_cast<SkyKeyframe *>(k)->automaticMoonPosition) = value;
			}
		LinkKeyframeDaytimes();
		RefilterStars();
		SetMoonTexture(in.Get("MoonTexture", MoonTexture.c_str()));
		SetBackgroundTexture(in.Get("BackgroundTexture", BackgroundTexture.c_str()));
		SetSunTexture(in.Get("SunTexture", SunTexture.c_str()));
		SetOvercastEffectStrength(in.Get("OvercastEffectStrength", OvercastEffectStrength));
		SetOzoneStrength(in.Get("OzoneStrength", OzoneStrength));
		SetEmissivity(in.Get("Emissivity", Emissivity));
		SetBrightnessPower(in.Get("BrightnessPower", BrightnessPower));
		SetTime(TimeFromText(in, "Time", GetTime()));
		SetTimezoneHours(in.Get("TimezoneHours", TimezoneHours));
		ColourWavelengthsNm = in.Get("ColourWavelengthsNm", vec4(ColourWavelengthsNm.x, ColourWavelengthsNm.y, ColourWavelengthsNm.z, ColourWavelengthsNm.w));
		vec3 r = in.Get("Rayleigh", vec3(Rayleigh.x, Rayleigh.y, Rayleigh.z));
		Rayleigh.x = r.x;
		Rayleigh.y = r.y;
		Rayleigh.z = r.z;
		MoonColour = in.Get("MoonColour", MoonColour);
		SunIrradiance = in.Get("SunIrradiance", SunIrradiance);
		LinkKeyframeDaytimes();
	}
}

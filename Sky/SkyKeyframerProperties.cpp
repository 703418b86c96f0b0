// SkyKeyframer: properties by name and the settings text.
#include "Base/Reports.h"
#include "Math/Constants.h"
#include "Platform/CrossPlatform/Values/TextInput.h"
#include "Platform/CrossPlatform/Values/TextOutput.h"
#include "Sky/PropertyTable.h"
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
		// The component text of a prefixed name: after the first "." (x, y,
		// z), else right after the prefix (Red, Green, Blue).
		int ComponentIndex(const char *name, size_t prefixLength, bool &dotted, const char *&component)
		{
			// The name must already be known to start with the prefix, or the offset below could
			// pass its end. "sunirradiance.y" leaves "y" and "sunirradianceGreen", with prefix
			// length 13, leaves "Green"; both give 1. component points into name, so it lives no
			// longer than name does.
			const char *dot = strchr(name, '.');
			dotted = dot != nullptr;
			component = dotted ? dot + 1 : name + prefixLength;
			const char *const dottedNames[] = {"x", "y", "z"};
			const char *const colourNames[] = {"Red", "Green", "Blue"};
			// Only the set that matches the spelling is searched, so a dotted "Red" or an undotted
			// "x" is not found and gives -1.
			for (int i = 0; i < 3; i++)
				if (NamesEqual(component, dotted ? dottedNames[i] : colourNames[i]))
					return i;
			return -1;
		}
	}

	// Returns a pointer into the vectors passed in, not into this object. The caller thus decides
	// whether it reads copies, as the getters do, or writes the members, as SetFloat does. Null
	// means that the name picks no component.
	float *SkyKeyframer::ComponentOf(const char *name, float4 *wavelengths, vec3 *irradiance, bool warn) const
	{
		// The order matters: index 0 selects wavelengths and 1 selects irradiance in the final
		// return.
		const char *const vectors[] = {"colourwavelengthsnm", "sunirradiance"};
		for (int v = 0; v < 2; v++)
		{
			if (!NameStartsWith(name, vectors[v]))
				continue;
			// The whole vector (the settings text's own key) has no component.
			if (NamesEqual(name, vectors[v]))
				return nullptr;
			bool dotted;
			const char *component;
			int i = ComponentIndex(name, strlen(vectors[v]), dotted, component);
			if (i < 0)
			{
				// An unknown dotted component gives null without a message even when warn is set.
				if (warn && !dotted)
					VANTO_WARN << "Unknown member " << component << std::endl;
				return nullptr;
			}
			return v == 0 ? &(*wavelengths)[i] : &(*irradiance)[i];
		}
		return nullptr;
	}

	namespace
	{
		// The current direction to the sun or moon as a read-only property.
		template <bool moon, bool azimuth, bool degrees>
		PropertyTable<SkyKeyframer>::Property CurrentAngle(const char *name)
		{
			// The three choices are template arguments, so the lambda captures nothing. The null
			// setter is what makes the property read-only, and kNotSaved keeps a derived value out
			// of the settings text.
			return PropertyTable<SkyKeyframer>::Float(
				{name}, [](const SkyKeyframer &k) { return k.GetBodyAngle(moon, azimuth, degrees); }, nullptr,
				PropertyTable<SkyKeyframer>::kNotSaved);
		}

		// The sun's or moon's angular radius, held by the internal atmosphere
		// model and reached only with an atmosphere interface; the text holds
		// the model's value either way.
		template <float (AtmosphereModel::*get)() const, void (AtmosphereModel::*set)(float)>
		PropertyTable<SkyKeyframer>::Property BodyRadius(const char *name)
		{
			// Without an interface the getter answers 0 and the setter drops the value silently.
			// That is why SaveToText reads the radii from the model directly and not through this
			// property.
			return PropertyTable<SkyKeyframer>::Float(
				{name}, [](const SkyKeyframer &k) { return k.GetAtmosphereInterface() ? (k.GetAtmosphere().*get)() : 0.0f; },
				[](SkyKeyframer &k, float v) {
					if (k.GetAtmosphereInterface())
						(k.GetAtmosphere().*set)(v);
				},
				PropertyTable<SkyKeyframer>::kWithinOther);
		}
	}

	const PropertyTable<SkyKeyframer> &SkyKeyframer::Properties()
	{
		using Table = PropertyTable<SkyKeyframer>;
		using K = SkyKeyframer;
		using A = AtmosphericScattering;
		constexpr PropertyType F = PropertyType::Float, I = PropertyType::Int;
		// Built once, on the first call, and shared by all keyframers. Entries therefore hold no
		// object: each getter and setter is handed the one to work on. Names listed together in
		// one entry are spellings of the same value.
		static const Table table{
			Table::Float<&K::MaxStarMagnitude>({"MaxStarMagnitude"}),
			Table::Float<&K::StarBrightness>({"StarBrightness"}),
			Table::Float<&K::BackgroundBrightness>({"BackgroundBrightness"}),
			Table::Float<&K::MaxDistanceKm>({"MaxDistanceKm"}, Table::OwnKey(), Table::kPositive),
			Table::Float<&K::MaxAltitudeKm>({"MaxAltitudeKm"}),
			Table::Float<&K::OvercastEffectStrength>({"OvercastEffectStrength"}),
			Table::Float<&K::MaxSunRadiance>({"MaxSunRadiance"}),
			Table::Float<&K::BrightnessPower>({"BrightnessPower"}),
			Table::Float<&K::OzoneStrength>({"OzoneStrength"}),
			Table::Float<&K::Emissivity>({"Emissivity"}),
			Table::Float<&K::MoonAlbedo>({"MoonAlbedo"}),
			Table::Float<&K::TimezoneHours>({"TimezoneHours"}),
			Table::Float<&K::LatitudeRadians>({"LatitudeRadians"}),
			Table::Float<&K::LongitudeRadians>({"LongitudeRadians"}),
			Table::Float(
				{"LatitudeDegrees"}, [](const K &k) { return k.LatitudeRadians * 180.0f / math::kPiF; },
				[](K &k, float v) { k.LatitudeRadians = v * math::kRadiansPerDegreeF; }, Table::kWithinOther),
			Table::Float(
				{"LongitudeDegrees"}, [](const K &k) { return k.LongitudeRadians * 180.0f / math::kPiF; },
				[](K &k, float v) { k.LongitudeRadians = v * math::kRadiansPerDegreeF; }, Table::kWithinOther),
			// Held by the internal atmosphere model, which limits them.
			Table::Through<F, &A::GetAtmosphereThicknessKm, &A::SetAtmosphereThicknessKm, &K::atmosphere>({"atmosphereThicknessKm"}),
			Table::Through<F, &A::GetPlanetRadiusKm, &A::SetPlanetRadiusKm, &K::atmosphere>({"planetRadiusKm"}),
			BodyRadius<&AtmosphereModel::GetSunRadiusArcMinutes, &AtmosphereModel::SetSunRadiusArcMinutes>("SunRadiusArcMinutes"),
			BodyRadius<&AtmosphereModel::GetMoonRadiusArcMinutes, &AtmosphereModel::SetMoonRadiusArcMinutes>("MoonRadiusArcMinutes"),
			// The current directions, read-only.
			CurrentAngle<false, true, false>("sunazimuth"),
			CurrentAngle<false, false, false>("sunelevation"),
			CurrentAngle<true, true, false>("moonazimuth"),
			CurrentAngle<true, false, false>("moonelevation"),
			CurrentAngle<false, true, true>("sunazimuthdegrees"),
			CurrentAngle<false, false, true>("sunelevationdegrees"),
			CurrentAngle<true, true, true>("moonazimuthdegrees"),
			CurrentAngle<true, false, true>("moonelevationdegrees"),
			// Components of the colour wavelengths and the sun irradiance; the
			// by-name operations also answer the other spellings of the prefixes.
			Table::Float<&K::ColourWavelengthsNm, &float4::x>({"colourwavelengthsnm.x", "colourwavelengthsnmRed"},
															  Table::kWithinOther),
			Table::Float<&K::ColourWavelengthsNm, &float4::y>({"colourwavelengthsnm.y", "colourwavelengthsnmGreen"},
															  Table::kWithinOther),
			Table::Float<&K::ColourWavelengthsNm, &float4::z>({"colourwavelengthsnm.z", "colourwavelengthsnmBlue"},
															  Table::kWithinOther),
			Table::Float<&K::SunIrradiance, &vec3::x>({"sunirradiance.x", "sunirradianceRed"}, Table::kWithinOther),
			Table::Float<&K::SunIrradiance, &vec3::y>({"sunirradiance.y", "sunirradianceGreen"}, Table::kWithinOther),
			Table::Float<&K::SunIrradiance, &vec3::z>({"sunirradiance.z", "sunirradianceBlue"}, Table::kWithinOther),
			Table::Int<&K::StartDayNumber>({"StartDayNumber"}),
			Table::Through<I, &K::NumAltitudes, &K::SetNumAltitudes>({"NumAltitudes"}),
			Table::Through<I, &K::NumElevations, &K::SetNumElevations>({"NumElevations"}),
			Table::Through<I, &K::NumDistances, &K::SetNumDistances>({"NumDistances"}),
			Table::Bool<&K::AdjustSunRadius>({"AdjustSunRadius"}, Table::kNotSaved),
		};
		return table;
	}

	float SkyKeyframer::GetBodyAngle(bool moon, bool azimuth, bool degrees) const
	{
		// Angles are worked out from the current direction at each call, so nothing here can go
		// stale.
		vec3 d = moon ? GetDirectionToMoon() : GetDirectionToSun();
		// Azimuth is measured from +y towards +x: (0, 1, 0) gives 0 and (1, 0, 0) gives pi/2,
		// within -pi to pi. d.z is clamped because rounding can leave a unit vector's z slightly
		// above 1, for which asin would return NaN.
		float angle = azimuth ? std::atan2(d.x, d.y) : std::asin(std::fmax(-1.0f, std::fmin(1.0f, d.z)));
		// The factor is 180 / pi in single precision.
		return degrees ? angle * 57.295776f : angle;
	}

	bool SkyKeyframer::HasFloat(const char *name) const
	{
		// The two prefixes count whatever follows them, so a true answer does not promise a
		// component: "sunirradiance.w" passes here, while GetFloat returns 0 for it.
		return Properties().FindFloat(name) || NameStartsWith(name, "sunirradiance") ||
			   NameStartsWith(name, "colourwavelengthsnm") || BaseKeyframer::HasFloat(name);
	}

	float SkyKeyframer::GetFloat(const char *name) const
	{
		// The table is asked first, so a name it holds hides the same name in the base class.
		if (const auto *p = Properties().FindFloat(name))
			return p->getFloat(*this);
		if (NameStartsWith(name, "colourwavelengthsnm") || NameStartsWith(name, "sunirradiance"))
		{
			// Copies, because ComponentOf takes writable pointers and this method is const.
			float4 w = ColourWavelengthsNm;
			vec3 irradiance = SunIrradiance;
			const float *c = ComponentOf(name, &w, &irradiance, true);
			return c ? *c : 0.0f;
		}
		return BaseKeyframer::GetFloat(name);
	}

	void SkyKeyframer::SetFloat(const char *name, float value)
	{
		if (Properties().SetFloat(*this, name, value))
			return;
		// Reached for spellings of the vector components that the table does not list. The
		// members' own addresses are passed, so the write goes straight into this object.
		if (float *c = ComponentOf(name, &ColourWavelengthsNm, &SunIrradiance, false))
			*c = value;
	}

	bool SkyKeyframer::HasInt(const char *name) const
	{
		return Properties().FindInt(name) || BaseKeyframer::HasInt(name);
	}

	// params matters only to the base class; a property from the table ignores it.
	int SkyKeyframer::GetInt(const char *name, const float *params) const
	{
		if (const auto *p = Properties().FindInt(name))
			return p->getInt(*this);
		return BaseKeyframer::GetInt(name, params);
	}

	void SkyKeyframer::SetInt(const char *name, int value)
	{
		// The base class sees only names that the table did not accept.
		if (!Properties().SetInt(*this, name, value))
			BaseKeyframer::SetInt(name, value);
	}

	// Sources are tried in order: the fixed list, the two vectors by component, then the default
	// keyframe's own values. A name found in none of them gives 0, which cannot be told from a
	// real default of 0.
	float SkyKeyframer::GetDefaultFloat(const char *name) const
	{
		struct Entry
		{
			const char *name;
			float value;
		};
		// Degrees and radians of the same angle are separate entries, so a change to one default
		// needs the matching change to the other.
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
			// ComponentOf wants both vectors, but this prefix can only select from w. The bare
			// name without a component yields null and so 0.
			float4 w = GetDefaultColourWavelengthsNm();
			vec3 unused;
			const float *c = ComponentOf(name, &w, &unused, true);
			return c ? *c : 0.0f;
		}
		if (NameStartsWith(name, "sunirradiance"))
		{
			float4 unused;
			// Derived from the present wavelengths, not from their defaults, so this default moves
			// whenever ColourWavelengthsNm is changed.
			vec3 irradiance = GetSolarIrradianceRgb(ColourWavelengthsNm);
			const float *c = ComponentOf(name, &unused, &irradiance, true);
			return c ? *c : 0.0f;
		}
		// Names that belong to a keyframe rather than to the keyframer are answered from the
		// default keyframe.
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
		// A bool property, answered as an integer: 1 means true.
		if (NamesEqual(name, "AdjustSunRadius"))
			return 1;
		if (defaultKeyframe.HasInt(name))
			return defaultKeyframe.GetInt(name);
		return 0;
	}

	void SkyKeyframer::SaveToText(crossplatform::TextOutput &out, bool withKeyframes) const
	{
		// The base class writes first, then the table's saved properties. The lines after that add
		// values the table does not write itself, under keys that LoadFromText must match.
		BaseKeyframer::SaveToText(out, withKeyframes);
		Properties().Save(*this, out);
		out.Set("BaseOzone", vec4(BaseOzone.x, BaseOzone.y, BaseOzone.z, BaseOzone.w));
		out.Set("LinkKeyframeTimeAndDaytime", LinkKeyframeTimeAndDaytime);
		// Taken from the model itself, so the right value is saved even with no atmosphere
		// interface.
		out.Set("SunRadiusArcMinutes", atmosphere.GetSunRadiusArcMinutes());
		out.Set("MoonRadiusArcMinutes", atmosphere.GetMoonRadiusArcMinutes());
		out.Set("MoonTexture", MoonTexture.c_str());
		out.Set("SunTexture", SunTexture.c_str());
		out.Set("BackgroundTexture", BackgroundTexture.c_str());
		out.Set("MoonColour", MoonColour);
		out.Set("Time", GetTime());
		// Saved whole, with w, under one key; the table's component entries are marked
		// kWithinOther for that reason.
		out.Set("ColourWavelengthsNm", vec4(ColourWavelengthsNm.x, ColourWavelengthsNm.y, ColourWavelengthsNm.z, ColourWavelengthsNm.w));
		out.Set("Rayleigh", vec3(Rayleigh.x, Rayleigh.y, Rayleigh.z));
		out.Set("SunIrradiance", SunIrradiance);
	}

	void SkyKeyframer::LoadFromText(crossplatform::TextInput &in)
	{
		// Unusable text leaves the keyframer exactly as it was.
		if (!in.Good())
			return;
		// Set first, so the flag is already in force while the base class and the properties load.
		SetLinkKeyframeTimeAndDaytime(in.Get("LinkKeyframeTimeAndDaytime", LinkKeyframeTimeAndDaytime));
		BaseKeyframer::LoadFromText(in);
		SetPropertiesFromText(*this, in);
		// Runs after the properties are in, so it sees the final NumAltitudes, NumElevations and
		// NumDistances together rather than a half-loaded mix.
		LimitTableCells();
		float4 ozone;
		// The present value is passed as the fallback, here and in the reads below, so a key
		// missing from the text keeps what the keyframer had.
		ozone = in.Get("BaseOzone", vec4(BaseOzone.x, BaseOzone.y, BaseOzone.z, BaseOzone.w));
		SetBaseOzone(ozone);
		// A keyframer-wide key overrides the setting of every keyframe, so this has to follow the
		// base class's load. When the key is absent, each keyframe keeps its own flag.
		for (const char *key : {"automaticSunPosition", "automaticMoonPosition"})
			if (in.Has(key))
			{
				bool value = in.Get(key, true);
				// "automatic" has nine letters, so index 9 is the first letter after it: S for the
				// sun's key, M for the moon's.
				bool sun = key[9] == 'S';
				for (BaseKeyframe *k : keyframes)
					(sun ? static_cast<SkyKeyframe *>(k)->automaticSunPosition : static_cast<SkyKeyframe *>(k)->automaticMoonPosition) = value;
			}
		LinkKeyframeDaytimes();
		RefilterStars();
		SetMoonTexture(in.Get("MoonTexture", MoonTexture.c_str()));
		SetBackgroundTexture(in.Get("BackgroundTexture", BackgroundTexture.c_str()));
		SetSunTexture(in.Get("SunTexture", SunTexture.c_str()));
		// This and the next three are plain members in the table, so loading by name bypasses
		// their setters. Reading them again here sends the values through the setters too.
		SetOvercastEffectStrength(in.Get("OvercastEffectStrength", OvercastEffectStrength));
		SetOzoneStrength(in.Get("OzoneStrength", OzoneStrength));
		SetEmissivity(in.Get("Emissivity", Emissivity));
		SetBrightnessPower(in.Get("BrightnessPower", BrightnessPower));
		// Falls back to the current time when the text has no Time key.
		SetTime(TimeFromText(in, "Time", GetTime()));
		SetTimezoneHours(in.Get("TimezoneHours", TimezoneHours));
		ColourWavelengthsNm = in.Get("ColourWavelengthsNm", vec4(ColourWavelengthsNm.x, ColourWavelengthsNm.y, ColourWavelengthsNm.z, ColourWavelengthsNm.w));
		// Only three components are saved, so they are copied one by one and Rayleigh.w is left
		// alone.
		vec3 r = in.Get("Rayleigh", vec3(Rayleigh.x, Rayleigh.y, Rayleigh.z));
		Rayleigh.x = r.x;
		Rayleigh.y = r.y;
		Rayleigh.z = r.z;
		MoonColour = in.Get("MoonColour", MoonColour);
		SunIrradiance = in.Get("SunIrradiance", SunIrradiance);
		// Repeated because the time and the time zone have been set since the first call.
		LinkKeyframeDaytimes();
	}
}

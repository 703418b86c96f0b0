// SkyKeyframer: construction, settings and their setters, defaults, copying,
// direction overrides, calendar and constellation highlighting.
#include "Sky/SkyKeyframer.h"
#include "Base/Reports.h"
#include "Math/FloatHelpers.h"
#include "Sky/AtmosphericFormulas.h"
#include "Sky/Calendar.h"
#include "Sky/PropertyNames.h"
#include "Sky/SequenceChunks.h"
#include "Sky/SequenceLimits.h"
#include "Sky/SkyLightingMath.h"

#include <cerrno>
#include <cmath>
#include <cstring>

namespace vanto::sky
{
	namespace
	{
		template <typename T>
		T Limited(T v, T lo, T hi)
		{
			if (v > hi)
				v = hi;
			if (v < lo)
				v = lo;
			return v;
		}
	}

	// Besides zeroing the derived values, this clears both checksums, which marks the record to be
	// filled again; the keyframe's other values keep their old contents.
	void SkySubdivision::Clear()
	{
		directionToSun = {0.0f, 0.0f, 0.0f};
		directionToMoon = {0.0f, 0.0f, 0.0f};
		brightnessFactor = 0.0f;
		checksum = 0;
		keyframe.checksum = 0;
	}

	void SkyKeyframer::CheckErrno()
	{
		// Successful library calls do not reset errno, so it is cleared after the report;
		// otherwise one failure would be reported again at each later check.
		if (errno != 0)
		{
			VANTO_WARN << "WARNING: errno!=0: " << strerror(errno) << std::endl;
			errno = 0;
		}
	}

	SkyKeyframer::SkyKeyframer(base::MemoryInterface *memory, AtmosphereInterface *atmosphereArgument, int numElevations,
							   int numDistances, float maxDistanceKm)
		: BaseKeyframer(memory), MaxDistanceKm(maxDistanceKm), NumElevations(numElevations), NumDistances(numDistances),
		  interpolatedKeyframe(memory), atmosphere(memory), cpuSkyGenerator(memory)
	{
		// Takes whatever earlier code left in errno, so that the later checks report what happened
		// in this constructor.
		CheckErrno();
		ColourWavelengthsNm = GetDefaultColourWavelengthsNm();
		BaseOzone = float4(0.06f, 0.04f, 0.01f, 0.0f);
		OzoneStrength = 0.05f;
		Rayleigh = RayleighScatteringCoefficients(ColourWavelengthsNm);
		interpolatedKeyframe.time = 0.5f;
		for (int i = 0; i < SubdivisionRing::kSlots; i++)
			subdivisions[i].Clear();
		// The marker from NoAtmosphere() is the address 1, so it has to be recognised by
		// comparison and must not be dereferenced. Null selects the keyframer's own model; any
		// other pointer is kept as it is, and the destructor does not delete it.
		if (atmosphereArgument == NoAtmosphere())
			atmosphereInterface = nullptr;
		else if (!atmosphereArgument)
			atmosphereInterface = &atmosphere;
		else
			atmosphereInterface = atmosphereArgument;
		// Taken from the keyframer's own model even when another atmosphere, or none, was chosen
		// above, so sun and moon positions do not depend on that choice.
		ephemeris = &atmosphere.GetEphemeris();
		// A settings change must not stall the frame on the model's light paths.
		atmosphere.SetLightPathInBackground(true);
		// The background's model and this one make each multiple-scattering table once between them.
		auto shelf = std::make_shared<MultipleScatteringShelf>();
		atmosphere.ShareMultipleScattering(shelf);
		cpuSkyGenerator.ShareMultipleScattering(shelf);
		CheckErrno();
		StarBrightness = 2000.0f;
		BackgroundBrightness = 1e-5f;
		Emissivity = 0.0f;
		LatitudeRadians = 0.0f;
		LongitudeRadians = 0.0f;
		OzoneStrength = 0.05f;
		MoonAlbedo = 0.136f;
		// These equal the members' initial values, so the setters find no change and run no
		// follow-up; the settings change is therefore announced explicitly below.
		SetAltitudeRangeKm(0.0f, MaxAltitudeKm);
		SetNumAltitudes(4);
		OnSettingsChangedIfReady();
		if (atmosphereInterface)
			CreateDefaultKeyframes(8, 1.0f);
		// SetMaxStarMagnitude filters only on a change, so the initial limit is applied here.
		RefilterStars();
		CheckErrno();
	}

	SkyKeyframer::~SkyKeyframer() = default;

	SkyKeyframer &SkyKeyframer::operator=(const SkyKeyframer &other)
	{
		// Without this, deleting the keyframes below would empty the source as well.
		if (this == &other)
			return *this;
		int savedSubdivision = subdivisionNumber;
		// Parked at a far-off value while the keyframes are replaced and put back afterwards, so
		// the copy leaves the subdivision number as it was.
		subdivisionNumber = -100000;
		DeleteAllKeyframes();
		for (int i = 0; i < other.GetNumKeyframes(); i++)
		{
			const SkyKeyframe *source = other.GetSkyKeyframe(i);
			if (!source)
				continue;
			// Created at the source's time so that it takes its right place in the list; the
			// assignment then writes the same time again, along with the other values.
			SkyKeyframe *k = static_cast<SkyKeyframe *>(CreateKeyframe(source->time));
			*k = *source;
		}
		subdivisionNumber = savedSubdivision;
		CopyLoopSettings(other);
		atmosphere.SetPlanetRadiusKm(other.atmosphere.GetPlanetRadiusKm());
		atmosphere.SetAtmosphereThicknessKm(other.atmosphere.GetAtmosphereThicknessKm());
		atmosphere.SetIntegrationSteps(other.atmosphere.GetIntegrationSteps());
		atmosphere.SetSunRadiusArcMinutes(other.atmosphere.GetSunRadiusArcMinutes());
		atmosphere.SetMoonRadiusArcMinutes(other.atmosphere.GetMoonRadiusArcMinutes());
		SetNumAltitudes(other.NumAltitudes);
		SetStarBrightness(other.StarBrightness);
		SetBackgroundBrightness(other.BackgroundBrightness);
		SetMaxStarMagnitude(other.MaxStarMagnitude);
		SetBrightnessPower(other.BrightnessPower);
		return *this;
	}

	void SkyKeyframer::SetDefaults()
	{
		overrideFlags = OVERRIDE_NONE;
		// Recomputed from the wavelengths in force, which this method does not reset.
		Rayleigh = RayleighScatteringCoefficients(ColourWavelengthsNm);
		SetLatitudeRadians(0.0f);
		SetLongitudeRadians(0.0f);
		SetTimezoneHours(0.0f);
		SetStartDayNumber(0);
		SetMaxDistanceKm(300.0f);
		SetNumAltitudes(4);
		SetNumElevations(128);
		SetNumDistances(64);
		SetLinkKeyframeTimeAndDaytime(true);
		SetMaxAltitudeKm(15.0f);
		SetBrightnessPower(0.25f);
		SetMaxStarMagnitude(6.0f);
		SetStarBrightness(2000.0f);
		// Ten times the constructor's 0.00001; the default keyframes differ too, four here against
		// eight there.
		SetBackgroundBrightness(0.0001f);
		// 0.05 gives the base ozone a vertical depth of about 300 Dobson units
		// (0.044 at 630 nm, 0.029 at 540 nm); ten times that turns sunsets blue.
		SetOzoneStrength(0.05f);
		SetEmissivity(0.0f);
		atmosphere.SetSunRadiusArcMinutes(16.0f);
		atmosphere.SetMoonRadiusArcMinutes(16.0f);
		SunTexture = "Sun.png";
		MoonTexture = "Moon.png";
		SetOvercastEffectStrength(0.5f);
		CreateDefaultKeyframes(4, 1.0f);
		SetSubdivisionMethod(FIXED_GAMETIME);
		// In days: 0.01 is 14.4 minutes.
		SetGameTimeStep(0.01f);
	}

// The comparison is with the limited value: at 64 altitudes a request for 100 is limited to 64 and
// changes nothing. The follow-up runs after the store and so sees the new value. The value
// argument is expanded twice, so it must be free of side effects.
#define VANTO_CHANGED_ONLY(member, value, followUp) \
	do                                              \
	{                                               \
		if (member != (value))                      \
		{                                           \
			member = (value);                       \
			followUp;                               \
		}                                           \
	} while (0)

	void SkyKeyframer::SetMaxDistanceKm(float v) { VANTO_CHANGED_ONLY(MaxDistanceKm, Limited(v, 10.0f, 5000.0f), OnSettingsChanged()); }
	void SkyKeyframer::SetMinAltitudeKm(float v) { VANTO_CHANGED_ONLY(MinAltitudeKm, Limited(v, -1.0f, 100.0f), OnSettingsChanged()); }
	void SkyKeyframer::SetMaxAltitudeKm(float v) { VANTO_CHANGED_ONLY(MaxAltitudeKm, Limited(v, -1.0f, 100.0f), OnSettingsChanged()); }
	void SkyKeyframer::SetNumAltitudes(int v) { VANTO_CHANGED_ONLY(NumAltitudes, Limited(v, 1, 64), OnSettingsChanged()); }
	void SkyKeyframer::SetNumElevations(int v) { VANTO_CHANGED_ONLY(NumElevations, Limited(v, 2, 2048), OnSettingsChanged()); }
	void SkyKeyframer::SetNumDistances(int v) { VANTO_CHANGED_ONLY(NumDistances, Limited(v, 2, 512), OnSettingsChanged()); }
	// From 64 altitudes, 2048 elevations and 512 distances, the elevations are halved to 1024, 512
	// and 256, as they win ties, and then the distances to 256, stopping as soon as the product
	// fits.
	void SkyKeyframer::LimitTableCells()
	{
		const auto cells = [this] { return (long long)NumAltitudes * NumElevations * NumDistances; };
		if (cells() <= LargestSkyTableCells)
			return;
		const int altitudes = NumAltitudes, elevations = NumElevations, distances = NumDistances;
		// Elevations and distances go no lower than 2 and altitudes no lower than 1, so the loop
		// can end only if the limit is at least 4 cells.
		while (cells() > LargestSkyTableCells)
		{
			if (NumElevations >= NumDistances && NumElevations >= NumAltitudes && NumElevations > 2)
				SetNumElevations(NumElevations / 2);
			else if (NumDistances >= NumAltitudes && NumDistances > 2)
				SetNumDistances(NumDistances / 2);
			else
				SetNumAltitudes(NumAltitudes / 2);
		}
		SequenceReports() << "SkyKeyframer - sky tables of " << altitudes << " altitudes, " << elevations << " elevations and " << distances
				   << " distances exceed " << LargestSkyTableCells << " cells; reduced to " << NumAltitudes << ", "
				   << NumElevations << " and " << NumDistances << "." << std::endl;
	}

	void SkyKeyframer::SetBrightnessPower(float v) { VANTO_CHANGED_ONLY(BrightnessPower, Limited(v, 1e-5f, 1.0f), OnSettingsChanged()); }
	void SkyKeyframer::SetOvercastEffectStrength(float v) { VANTO_CHANGED_ONLY(OvercastEffectStrength, v, OnSettingsChanged()); }
	void SkyKeyframer::SetMaxStarMagnitude(float v) { VANTO_CHANGED_ONLY(MaxStarMagnitude, v, RefilterStars()); }
	void SkyKeyframer::SetLinkKeyframeTimeAndDaytime(bool v) { VANTO_CHANGED_ONLY(LinkKeyframeTimeAndDaytime, v, LinkKeyframeDaytimes()); }
	// No follow-up from here to the longitude: the value is just stored for later reads.
	void SkyKeyframer::SetStarBrightness(float v) { VANTO_CHANGED_ONLY(StarBrightness, Limited(v, 0.0f, 10000.0f), (void)0); }
	void SkyKeyframer::SetBackgroundBrightness(float v) { VANTO_CHANGED_ONLY(BackgroundBrightness, Limited(v, 0.0f, 1.0f), (void)0); }
	void SkyKeyframer::SetEmissivity(float v) { VANTO_CHANGED_ONLY(Emissivity, Limited(v, 0.0f, 2.0f), (void)0); }
	void SkyKeyframer::SetOzoneStrength(float v) { VANTO_CHANGED_ONLY(OzoneStrength, Limited(v, 0.0f, 0.5f), (void)0); }
	// 1.57 stops just short of the pole, at about 89.95 degrees.
	void SkyKeyframer::SetLatitudeRadians(float v) { VANTO_CHANGED_ONLY(LatitudeRadians, Limited(v, -1.57f, 1.57f), (void)0); }
	void SkyKeyframer::SetLongitudeRadians(float v) { VANTO_CHANGED_ONLY(LongitudeRadians, Limited(v, -3.14159f, 3.14159f), (void)0); }
	void SkyKeyframer::SetGameTimeStep(float d) { VANTO_CHANGED_ONLY(gameTimeStep, Limited(d, 0.0001f, 0.1f), OnSubdivisionMethodChanged()); }

#undef VANTO_CHANGED_ONLY

	void SkyKeyframer::SetAltitudeRangeKm(float minKm, float maxKm)
	{
		SetMinAltitudeKm(minKm);
		SetMaxAltitudeKm(maxKm);
	}

	// Sun and moon flags accumulate, so both bodies can be overridden at once. With null values or
	// an unknown name after the prefix, no flag or angle changes.
	void SkyKeyframer::SetOverride(const char *name, const float *values)
	{
		if (!NameStartsWith(name, "override:"))
			return;
		const char *rest = name + 9;
		if (values && NamesEqual(rest, "sundirection"))
		{
			overrideFlags |= OVERRIDE_SUN;
			overrideKeyframe.SunAzimuth = values[0];
			overrideKeyframe.SunElevation = values[1];
		}
		else if (values && NamesEqual(rest, "moondirection"))
		{
			overrideFlags |= OVERRIDE_MOON;
			overrideKeyframe.MoonAzimuth = values[0];
			overrideKeyframe.MoonElevation = values[1];
		}
		RebuildOverrideChecksum();
	}

	void SkyKeyframer::RebuildOverrideChecksum()
	{
		// Counts just the overridden bodies, so leftover angles of the other one have no
		// influence; with no override the result is 0.
		uint32_t sum = 0;
		if (overrideFlags & OVERRIDE_SUN)
			sum += math::Bits(overrideKeyframe.SunAzimuth) + math::Bits(overrideKeyframe.SunElevation);
		if (overrideFlags & OVERRIDE_MOON)
			sum += math::Bits(overrideKeyframe.MoonAzimuth) + math::Bits(overrideKeyframe.MoonElevation);
		overrideKeyframe.checksum = int(sum);
	}

	void SkyKeyframer::OverrideSunDirection(float azimuth, float elevation)
	{
		const float values[2] = {azimuth, elevation};
		SetOverride("override:sundirection", values);
	}

	void SkyKeyframer::OverrideMoonDirection(float azimuth, float elevation)
	{
		const float values[2] = {azimuth, elevation};
		SetOverride("override:moondirection", values);
	}

	double SkyKeyframer::GetDayNumber(float daytime) const
	{
		// Local time minus the zone offset gives UT: start day 100, daytime 0.5 and zone +6 hours
		// give 100.25. Doubles matter here, as a float near day 9000 moves in steps of about 84
		// seconds.
		return double(StartDayNumber) + double(daytime) - double(TimezoneHours) / 24.0;
	}

	float SkyKeyframer::GetDaytimeOfDayNumber(double dayNumber) const
	{
		// The inverse of GetDayNumber: 100.25 in its example gives 0.5 again. The start day is
		// subtracted in double, before the narrowing to float.
		return float(dayNumber + double(TimezoneHours) / 24.0 - double(StartDayNumber));
	}

	void SkyKeyframer::GetDate(int &year, int &month, int &day) const
	{
		DateFromDayNumber(double(StartDayNumber), year, month, day);
	}

	void SkyKeyframer::SetDate(int year, int month, int day)
	{
		double dayNumber = DayNumberFromDate(year, month, day);
		if (dayNumber != double(StartDayNumber))
		{
			// Rounded, because truncation would turn a result a hair under a whole positive day
			// number into the day before.
			StartDayNumber = int(std::lround(dayNumber));
			atmosphereChecksum = 0;
		}
		// An impossible date (30 February) lands on a real one: say so.
		int Y, M, D;
		DateFromDayNumber(double(StartDayNumber), Y, M, D);
		const int y = year, m = month, d = day;
		VANTO_ASSERT(y==Y&&m==M&&d==D);
	}

	float SkyKeyframer::GetSunriseTime()
	{
		if (!ephemeris)
			return 0.25f;
		// Asks with the start day's local noon, then turns the answer back into local time.
		// Without an ephemeris the fallback above is 0.25, or 06:00.
		double d = GetDayNumber(0.5f);
		return GetDaytimeOfDayNumber(ephemeris->GetSunriseDayNumber(d, LatitudeRadians, LongitudeRadians));
	}

	float SkyKeyframer::GetSunsetTime()
	{
		if (!ephemeris)
			return 0.75f;
		double d = GetDayNumber(0.5f);
		return GetDaytimeOfDayNumber(ephemeris->GetSunsetDayNumber(d, LatitudeRadians, LongitudeRadians));
	}

	void SkyKeyframer::SetSunIrradianceFromWavelengths()
	{
		SunIrradiance = GetSolarIrradianceRgb(ColourWavelengthsNm);
		// Results made with the old irradiance must not be taken as current.
		ClearChecksums();
	}

	void SkyKeyframer::RefilterStars()
	{
		starCatalogue.SetMaxMagnitude(MaxStarMagnitude);
	}

	void SkyKeyframer::HighlightConstellation(const std::string &name)
	{
		// Names the catalogue does not know are ignored, and the set keeps a repeated name once.
		if (starCatalogue.GetConstellation(name))
			highlightedConstellations.insert(name);
	}

	void SkyKeyframer::UnHighlightConstellation(const std::string &name)
	{
		highlightedConstellations.erase(name);
	}
}

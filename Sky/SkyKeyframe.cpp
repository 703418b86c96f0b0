#include "Sky/SkyKeyframe.h"
#include "Math/Constants.h"
#include "Math/FloatHelpers.h"
#include "Math/SaturatingCast.h"
#include "Platform/CrossPlatform/TextInput.h"
#include "Platform/CrossPlatform/TextOutput.h"
#include "Sky/PropertyNames.h"
#include "Sky/SequenceLimits.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace vanto::sky
{
	using math::Bits;
	namespace
	{
		// Upper limit first, then lower, so the result is always inside.
		void Limit(float &v, float lo, float hi)
		{
			if (v > hi)
				v = hi;
			if (v < lo)
				v = lo;
		}

		bool IsIdName(const char *name)
		{
			return NamesEqual(name, "uid") || NamesEqual(name, "uniqueid") || NamesEqual(name, "unique_id");
		}

		bool IsColourCountName(const char *name)
		{
			return NamesEqual(name, "numColourAltitudes") || NamesEqual(name, "numColourElevations") ||
				   NamesEqual(name, "numColourDistances");
		}

	}

	SkyKeyframe::SkyKeyframe(base::MemoryInterface *) {}

	const float *SkyKeyframe::FloatField(const char *name) const
	{
		return const_cast<SkyKeyframe *>(this)->FloatField(name);
	}

	float *SkyKeyframe::FloatField(const char *name)
	{
		struct Entry
		{
			const char *name;
			float *field;
		};
		const Entry entries[] = {
			{"haze", &Haze},
			{"daytime", &daytime},
			{"HazeBaseKm", &HazeBaseKm},
			{"HazeScaleKm", &HazeScaleKm},
			{"HazeEccentricity", &HazeEccentricity},
			{"SunElevation", &SunElevation},
			{"MoonElevation", &MoonElevation},
			{"SunAzimuth", &SunAzimuth},
			{"MoonAzimuth", &MoonAzimuth},
			{"SeaLevelTemperatureK", &SeaLevelTemperatureK},
			{"Horizon.x", &Horizon.x},
			{"Horizon.y", &Horizon.y},
			{"Horizon.z", &Horizon.z},
			{"Zenith.x", &Zenith.x},
			{"Zenith.y", &Zenith.y},
			{"Zenith.z", &Zenith.z},
		};
		for (const Entry &e : entries)
			if (NamesEqual(name, e.name))
				return e.field;
		return nullptr;
	}

	float *SkyKeyframe::MieComponent(const char *name)
	{
		if (NamesEqual(name, "MieRed"))
			return &Mie.x;
		if (NamesEqual(name, "MieGreen"))
			return &Mie.y;
		if (NamesEqual(name, "MieBlue"))
			return &Mie.z;
		return nullptr;
	}

	bool *SkyKeyframe::FlagField(const char *name)
	{
		if (NamesEqual(name, "AutoMie"))
			return &AutoMie;
		if (NamesEqual(name, "AutomaticSunPosition"))
			return &automaticSunPosition;
		if (NamesEqual(name, "AutomaticMoonPosition"))
			return &automaticMoonPosition;
		return nullptr;
	}

	bool SkyKeyframe::HasFloat(const char *name) const
	{
		return FloatField(name) || const_cast<SkyKeyframe *>(this)->MieComponent(name) || BaseKeyframe::HasFloat(name);
	}

	float SkyKeyframe::GetFloat(const char *name) const
	{
		if (const float *f = FloatField(name))
			return *f;
		if (const float *m = const_cast<SkyKeyframe *>(this)->MieComponent(name))
			return *m * 1000.0f;
		return BaseKeyframe::GetFloat(name);
	}

	void SkyKeyframe::SetFloat(const char *name, float value)
	{
		if (float *f = FloatField(name))
			*f = value;
		else if (float *m = MieComponent(name))
		{
			// With AutoMie the keyframer derives Mie from the haze.
			if (!AutoMie)
				*m = 0.001f * value;
		}
		BaseKeyframe::SetFloat(name, value);
		checksum = 0;
	}

	bool SkyKeyframe::HasInt(const char *name) const
	{
		return NamesEqual(name, "StoreAsColours") || const_cast<SkyKeyframe *>(this)->FlagField(name) ||
			   IsColourCountName(name) || BaseKeyframe::HasInt(name);
	}

	int SkyKeyframe::GetInt(const char *name) const
	{
		if (NamesEqual(name, "StoreAsColours"))
			return math::SaturatingCast<int>(StoreAsColours, -(1 << 30), 1 << 30);
		if (const bool *flag = const_cast<SkyKeyframe *>(this)->FlagField(name))
			return *flag ? 1 : 0;
		return BaseKeyframe::GetInt(name);
	}

	void SkyKeyframe::SetInt(const char *name, int value)
	{
		if (NamesEqual(name, "StoreAsColours"))
			StoreAsColours = value != 0 ? 1.0f : 0.0f;
		else if (bool *flag = FlagField(name))
			*flag = value != 0;
		BaseKeyframe::SetInt(name, value);
		checksum = 0;
	}

	bool SkyKeyframe::HasValue(const char *name) const
	{
		return NamesEqual(name, "sundirection") || NamesEqual(name, "moondirection") || HasInt(name) || HasFloat(name);
	}

	void SkyKeyframe::SetValue(const char *name, const float *values)
	{
		if (!values)
			return;
		if (NamesEqual(name, "sundirection"))
		{
			SunAzimuth = values[0];
			SunElevation = values[1];
		}
		else if (NamesEqual(name, "moondirection"))
		{
			MoonAzimuth = values[0];
			MoonElevation = values[1];
		}
		else if (HasInt(name))
		{
			// The host passes an int's own 32 bits in the float slot.
			int32_t i;
			memcpy(&i, values, sizeof(i));
			SetInt(name, i);
		}
		else if (HasFloat(name))
			SetFloat(name, values[0]);
	}

	KeyframeValue SkyKeyframe::GetValue(const char *name) const
	{
		KeyframeValue v;
		v.intValue = 0;
		if (HasInt(name))
			v.intValue = GetInt(name);
		else if (HasFloat(name))
			v.floatValue = GetFloat(name);
		return v;
	}

	int SkyKeyframe::GetHazeEccentricityBits() const
	{
		return int(Bits(HazeEccentricity));
	}

	int SkyKeyframe::GetChecksum() const
	{
		uint32_t sum = 0;
		for (float f : {Horizon.x, Horizon.y, Horizon.z, Zenith.x, Zenith.y, Zenith.z, Mie.x, Mie.y, Mie.z, Mie.w, Haze,
						HazeBaseKm, HazeScaleKm, SeaLevelTemperatureK})
			sum += Bits(f);
		sum += automaticSunPosition ? 111u : 0u;
		sum += automaticMoonPosition ? 111216u : 0u;
		sum += AutoMie ? 1361u : 0u;
		sum += Bits(daytime);
		for (float angle : {SunElevation, SunAzimuth, MoonElevation, MoonAzimuth})
			sum += Bits(std::sin(angle));
		if (StoreAsColours > 0.0f)
			sum += 1093874u;
		if (StoreAsColours != 0.0f)
			sum += Bits(StoreAsColours);
		return int(sum);
	}

	void SkyKeyframe::InitialiseLimits()
	{
		for (float *m : {&Mie.x, &Mie.y, &Mie.z, &Mie.w})
			Limit(*m, 0.0f, 1000.0f);
		Limit(Haze, 0.0f, 10000.0f);
		Limit(HazeBaseKm, 0.0f, 100.0f);
		Limit(HazeScaleKm, 0.01f, 100.0f);
		Limit(HazeEccentricity, -0.99999f, 0.99999f);
		Limit(SunAzimuth, -math::kTwoPiF, math::kTwoPiF);
		Limit(MoonAzimuth, -math::kTwoPiF, math::kTwoPiF);
		Limit(SunElevation, -math::kHalfPiF, math::kHalfPiF);
		Limit(MoonElevation, -math::kHalfPiF, math::kHalfPiF);
		// Kelvin, from the coldest to the hottest surface air a planet-like sky models.
		Limit(SeaLevelTemperatureK, 150.0f, 400.0f);
	}

	void SkyKeyframe::SaveToText(crossplatform::TextOutput &out) const
	{
		BaseKeyframe::SaveToText(out);
		out.Set("automaticSunPosition", automaticSunPosition);
		out.Set("automaticMoonPosition", automaticMoonPosition);
		out.Set("Haze", Haze);
		out.Set("HazeBaseKm", HazeBaseKm);
		out.Set("HazeScaleKm", HazeScaleKm);
		out.Set("SunAzimuth", SunAzimuth);
		out.Set("SunElevation", SunElevation);
		out.Set("MoonAzimuth", MoonAzimuth);
		out.Set("MoonElevation", MoonElevation);
		out.Set("Mie", crossplatform::vec4(Mie.x, Mie.y, Mie.z, Mie.w));
		out.Set("HazeEccentricity", HazeEccentricity);
		out.Set("daytime", daytime);
		out.Set("SeaLevelTemperatureK", SeaLevelTemperatureK);
		out.Set("StoreAsColours", StoreAsColours > 0.0f);
		out.Set("Horizon", Horizon);
		out.Set("Zenith", Zenith);
		out.Set("AutoMie", AutoMie);
	}

	void SkyKeyframe::LoadFromText(crossplatform::TextInput &in)
	{
		BaseKeyframe::LoadFromText(in);
		// Any property name stored as a key. The id was settled above, with
		// its checks; setting it again here would bypass them.
		for (int i = 0; const char *name = in.GetNameAt(i); i++)
		{
			// Times are read below, with their limit.
			if (IsIdName(name) || NamesEqual(name, "time") || NamesEqual(name, "daytime"))
				continue;
			if (HasFloat(name))
				SetFloat(name, in.Get(name, GetFloat(name)));
			if (HasInt(name))
				SetInt(name, in.Get(name, GetInt(name)));
		}
		automaticSunPosition = in.Get("automaticSunPosition", automaticSunPosition);
		automaticMoonPosition = in.Get("automaticMoonPosition", automaticMoonPosition);
		Haze = in.Get("Haze", Haze);
		HazeBaseKm = in.Get("HazeBaseKm", HazeBaseKm);
		HazeScaleKm = in.Get("HazeScaleKm", HazeScaleKm);
		SunAzimuth = in.Get("SunAzimuth", SunAzimuth);
		SunElevation = in.Get("SunElevation", SunElevation);
		MoonAzimuth = in.Get("MoonAzimuth", MoonAzimuth);
		MoonElevation = in.Get("MoonElevation", MoonElevation);
		Mie = in.Get("Mie", crossplatform::vec4(Mie.x, Mie.y, Mie.z, Mie.w));
		HazeEccentricity = in.Get("HazeEccentricity", HazeEccentricity);
		daytime = TimeFromText(in, "daytime", daytime);
		if (!IsSensibleTime(daytime))
			daytime = time;
		SeaLevelTemperatureK = in.Get("SeaLevelTemperatureK", SeaLevelTemperatureK);
		// Absent means false here, not the current value.
		StoreAsColours = in.Get("StoreAsColours", false) ? 1.0f : 0.0f;
		AutoMie = in.Get("AutoMie", AutoMie);
		Zenith = in.Get("Zenith", Zenith);
		Horizon = in.Get("Horizon", Horizon);
	}
}

/*
 * Gives the sky keyframe access to its values by name, a checksum over them, range limits and its
 * text form. One static property table maps names and text keys to fields; names it lacks fall
 * through to BaseKeyframe. SetFloat and SetInt clear the stored checksum, while GetChecksum works
 * out a new one without storing it. Loading depends on its order: the base, then property names,
 * then text keys, then whole vectors, with later steps replacing what earlier ones wrote.
 */
#include "Sky/SkyKeyframe.h"
#include "Math/Constants.h"
#include "Math/FloatHelpers.h"
#include "Math/SaturatingCast.h"
#include "Platform/CrossPlatform/Values/TextInput.h"
#include "Platform/CrossPlatform/Values/TextOutput.h"
#include "Sky/PropertyTable.h"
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

		// HasInt reports these names though the property table has no entry for them, so GetInt
		// passes them on to BaseKeyframe. Counting as ints also makes SetValue read their slot as
		// raw integer bits.
		bool IsColourCountName(const char *name)
		{
			return NamesEqual(name, "numColourAltitudes") || NamesEqual(name, "numColourElevations") ||
				   NamesEqual(name, "numColourDistances");
		}

	}

	SkyKeyframe::SkyKeyframe(base::MemoryInterface *) {}

	const PropertyTable<SkyKeyframe> &SkyKeyframe::Properties()
	{
		using Table = PropertyTable<SkyKeyframe>;
		using K = SkyKeyframe;
		using crossplatform::vec3;
		// Built on the first call and shared by all keyframes, so the accessors take the keyframe
		// as an argument. Entries marked kWithinOther have values that SaveToText and LoadFromText
		// handle themselves: the Mie, Horizon and Zenith vectors and the StoreAsColours bool.
		static const Table table{
			Table::Float<&K::Haze>({"haze"}, Table::OwnKey("Haze")),
			Table::Float<&K::daytime>({"daytime"}),
			Table::Float<&K::HazeBaseKm>({"HazeBaseKm"}),
			Table::Float<&K::HazeScaleKm>({"HazeScaleKm"}),
			Table::Float<&K::HazeEccentricity>({"HazeEccentricity"}),
			Table::Float<&K::SunElevation>({"SunElevation"}),
			Table::Float<&K::MoonElevation>({"MoonElevation"}),
			Table::Float<&K::SunAzimuth>({"SunAzimuth"}),
			Table::Float<&K::MoonAzimuth>({"MoonAzimuth"}),
			Table::Float<&K::SeaLevelTemperatureK>({"SeaLevelTemperatureK"}),
			Table::Float<&K::Horizon, &vec3::x>({"Horizon.x"}, Table::kWithinOther),
			Table::Float<&K::Horizon, &vec3::y>({"Horizon.y"}, Table::kWithinOther),
			Table::Float<&K::Horizon, &vec3::z>({"Horizon.z"}, Table::kWithinOther),
			Table::Float<&K::Zenith, &vec3::x>({"Zenith.x"}, Table::kWithinOther),
			Table::Float<&K::Zenith, &vec3::y>({"Zenith.y"}, Table::kWithinOther),
			Table::Float<&K::Zenith, &vec3::z>({"Zenith.z"}, Table::kWithinOther),
			// 1000 times the stored coefficients; with AutoMie the keyframer
			// derives Mie from the haze, so they cannot be set.
			Table::Float({"MieRed"}, [](const K &k) { return k.Mie.x * 1000.0f; },
						 [](K &k, float v) { k.SetMieComponent(k.Mie.x, v); }, Table::kWithinOther),
			Table::Float({"MieGreen"}, [](const K &k) { return k.Mie.y * 1000.0f; },
						 [](K &k, float v) { k.SetMieComponent(k.Mie.y, v); }, Table::kWithinOther),
			Table::Float({"MieBlue"}, [](const K &k) { return k.Mie.z * 1000.0f; },
						 [](K &k, float v) { k.SetMieComponent(k.Mie.z, v); }, Table::kWithinOther),
			// A float that is only ever 0 or 1; the text holds it as a bool.
			Table::Int({"StoreAsColours"}, [](const K &k) { return math::SaturatingCast<int>(k.StoreAsColours, -(1 << 30), 1 << 30); },
					   [](K &k, int v) { k.StoreAsColours = v != 0 ? 1.0f : 0.0f; }, Table::kWithinOther),
			Table::Bool<&K::AutoMie>({"AutoMie"}),
			Table::Bool<&K::automaticSunPosition>({"AutomaticSunPosition"}, Table::OwnKey("automaticSunPosition")),
			Table::Bool<&K::automaticMoonPosition>({"AutomaticMoonPosition"}, Table::OwnKey("automaticMoonPosition")),
		};
		return table;
	}

	void SkyKeyframe::SetMieComponent(float &component, float value)
	{
		// Setting MieRed to 4.6 stores 0.0046, which GetFloat gives back as about 4.6. While
		// AutoMie is on the value is dropped without a report, although SetFloat still clears the
		// checksum.
		if (!AutoMie)
			component = 0.001f * value;
	}

	bool SkyKeyframe::HasFloat(const char *name) const
	{
		return Properties().FindFloat(name) || BaseKeyframe::HasFloat(name);
	}

	float SkyKeyframe::GetFloat(const char *name) const
	{
		if (const auto *p = Properties().FindFloat(name))
			return p->getFloat(*this);
		return BaseKeyframe::GetFloat(name);
	}

	void SkyKeyframe::SetFloat(const char *name, float value)
	{
		Properties().SetFloat(*this, name, value);
		BaseKeyframe::SetFloat(name, value);
		checksum = 0;
	}

	bool SkyKeyframe::HasInt(const char *name) const
	{
		return Properties().FindInt(name) || IsColourCountName(name) || BaseKeyframe::HasInt(name);
	}

	int SkyKeyframe::GetInt(const char *name) const
	{
		if (const auto *p = Properties().FindInt(name))
			return p->getInt(*this);
		return BaseKeyframe::GetInt(name);
	}

	void SkyKeyframe::SetInt(const char *name, int value)
	{
		Properties().SetInt(*this, name, value);
		BaseKeyframe::SetInt(name, value);
		checksum = 0;
	}

	bool SkyKeyframe::HasValue(const char *name) const
	{
		return NamesEqual(name, "sundirection") || NamesEqual(name, "moondirection") || HasInt(name) || HasFloat(name);
	}

	void SkyKeyframe::SetValue(const char *name, const float *values)
	{
		// The direction names read two floats, the int and float names just the first slot, so the
		// array must hold at least that many.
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
			// Copying the bytes keeps the integer exact: 3 arrives looking like a float of about
			// 4.2e-45, which a numeric conversion would turn into 0.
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
		// Unsigned, because a sum of float bit patterns can pass 32 bits and wrap; the same
		// overflow in an int would be undefined.
		uint32_t sum = 0;
		for (float f : {Horizon.x, Horizon.y, Horizon.z, Zenith.x, Zenith.y, Zenith.z, Mie.x, Mie.y, Mie.z, Mie.w, Haze,
						HazeBaseKm, HazeScaleKm, SeaLevelTemperatureK})
			sum += Bits(f);
		// The three increments are chosen apart, so all eight combinations of these flags add a
		// different amount, from 0 with none set to 112688 with all set.
		sum += automaticSunPosition ? 111u : 0u;
		sum += automaticMoonPosition ? 111216u : 0u;
		sum += AutoMie ? 1361u : 0u;
		sum += Bits(daytime);
		for (float angle : {SunElevation, SunAzimuth, MoonElevation, MoonAzimuth})
			sum += Bits(std::sin(angle));
		// A blended keyframe can hold a fraction here. A value of 0 adds nothing, while 0.25 and
		// 0.5 both add the constant and then differ by their own bits.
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
		Limit(Haze, 0.0f, kMaxHaze);
		Limit(HazeBaseKm, 0.0f, 100.0f);
		Limit(HazeScaleKm, 0.01f, 100.0f);
		Limit(HazeEccentricity, -0.99999f, 0.99999f);
		// Azimuths are cut off, not wrapped: 7 radians becomes 2 pi, about 6.283, and not the
		// equivalent 0.717.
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
		Properties().Save(*this, out);
		out.Set("Mie", crossplatform::vec4(Mie.x, Mie.y, Mie.z, Mie.w));
		// Any positive value is written as true, so a blended 0.25 comes back from the text as 1.
		out.Set("StoreAsColours", StoreAsColours > 0.0f);
		out.Set("Horizon", Horizon);
		out.Set("Zenith", Zenith);
	}

	void SkyKeyframe::LoadFromText(crossplatform::TextInput &in)
	{
		// Comes first because the fallback for a bad daytime further down takes the time as this
		// call leaves it.
		BaseKeyframe::LoadFromText(in);
		// Any property name stored as a key. The id was settled above, with
		// its checks; setting it again here would bypass them. Times are
		// read below, with their limit.
		SetPropertiesFromText(*this, in, [](const char *name) {
			return IsUniqueIdName(name) || NamesEqual(name, "time") || NamesEqual(name, "daytime");
		});
		// The keys, straight into the fields: past the AutoMie rule, keeping the checksum.
		Properties().LoadKeys(*this, in, [](const char *key) { return NamesEqual(key, "daytime"); });
		// Read after the single-component names, so a stored Mie vector replaces what MieRed,
		// MieGreen or MieBlue set; without one, the current values stay.
		Mie = in.Get("Mie", crossplatform::vec4(Mie.x, Mie.y, Mie.z, Mie.w));
		daytime = TimeFromText(in, "daytime", daytime);
		if (!IsSensibleTime(daytime))
			daytime = time;
		// Absent means false here, not the current value.
		StoreAsColours = in.Get("StoreAsColours", false) ? 1.0f : 0.0f;
		Zenith = in.Get("Zenith", Zenith);
		Horizon = in.Get("Horizon", Horizon);
	}
}

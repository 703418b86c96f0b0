// Binary records of the keyframe, the keyframer, the sky keyframe and the sky
// keyframer in the sequence file, written field by field, little-endian.
#include "Sky/BaseKeyframer.h"
#include "Math/SaturatingCast.h"
#include "Sky/Calendar.h"
#include "Sky/SequenceChunks.h"
#include "Sky/SequenceLimits.h"
#include "Sky/SkyKeyframer.h"

#include <climits>
#include <cmath>
#include <iostream>

namespace vanto::sky
{
	namespace
	{
		// The smallest keyframe record (a magic and a size or a time), which
		// bounds how many a chunk can hold.
		constexpr uint32_t SmallestKeyframeRecord = 8;
		// Years far outside any sequence would overflow the calendar arithmetic.
		constexpr int32_t LargestYear = 1000000;
	}

	// Eight bytes, which is what SmallestKeyframeRecord counts on. A derived keyframe writes this
	// record first and its own chunk after it.
	void BaseKeyframe::Save(Output &out) const
	{
		WriteU32(out, Magic::Keyframe);
		WriteF32(out, time);
	}

	// Returns false when the stream ends or the magic differs. A refused time still returns true:
	// its bytes are consumed, so the stream stands at the next record, and the keyframe keeps the
	// time it had.
	bool BaseKeyframe::Load(Input &in, base::MemoryInterface *)
	{
		uint32_t magic = 0;
		if (!ReadU32(in, magic))
		{
			ReportTruncated("BaseKeyframe");
			return false;
		}
		if (magic != Magic::Keyframe)
		{
			SequenceReports() << "BaseKeyframe::Load - not found magic number in file - possibly out of date file." << std::endl;
			return false;
		}
		float read = 0.0f;
		if (!ReadF32(in, read))
		{
			ReportTruncated("BaseKeyframe");
			return false;
		}
		if (!std::isfinite(read))
			ReportRefused("BaseKeyframe", "time", read, "is not a finite number");
		else if (!IsSensibleTime(read))
			ReportRefused("BaseKeyframe", "time", read, "lies beyond the sequence time limit");
		else
			time = read;
		return true;
	}

	void BaseKeyframer::SaveKeyframeList(Output &out) const
	{
		WriteU32(out, uint32_t(keyframes.size()));
		for (const BaseKeyframe *k : keyframes)
			k->Save(out);
	}

	// False means the count was impossible and the old keyframes are untouched. A keyframe that
	// fails to load only marks the reader as failed and still gives true, so the caller must also
	// ask r.Failed().
	bool BaseKeyframer::LoadKeyframeList(ChunkReader &r, Input &in, uint32_t n, const std::function<BaseKeyframe *(uint32_t j)> &append)
	{
		// Dividing avoids the overflow a product would bring: in 32 bits, 0x20000001 records of 8
		// bytes would wrap round to 8 and seem to fit.
		if (n > r.Remaining() / SmallestKeyframeRecord)
		{
			r.Fail("the keyframe count does not fit in its chunk");
			return false;
		}
		DeleteAllKeyframes();
		for (uint32_t j = 0; j < n; ++j)
		{
			BaseKeyframe *k = append(j);
			if (!k || !k->Load(in, memoryInterface))
			{
				r.MarkFailed();
				break;
			}
			if (!r.CheckPosition())
				break;
		}
		return true;
	}

	void BaseKeyframer::Save(Output &out) const
	{
		ChunkWriter chunk(out, Magic::Keyframer);
		SaveKeyframeList(out);
		WriteBool(out, DayLoop);
		WriteF32(out, LoopRange);
		WriteF32(out, LoopStart);
		chunk.Close();
	}

	bool BaseKeyframer::Load(Input &in)
	{
		if (!in.Good())
		{
			ReportTruncated("BaseKeyframer");
			return false;
		}
		// Records come in file order, which need not be time order, so the flag is dropped before
		// the list is touched.
		keyframesSorted = false;
		ChunkReader r(in, "BaseKeyframer");
		if (!r.Open(Magic::Keyframer, "BaseKeyframer::Load - not found magic number in file - possibly out of date file."))
			return false;
		uint32_t n = 0;
		if (!r.U32(n))
			return r.Close();
		// Each keyframe starts from an even spread, 0, 0.25, 0.5 and 0.75 for n = 4. The division
		// runs only for j < n, so an empty list never divides by zero.
		if (!LoadKeyframeList(r, in, n, [&](uint32_t j) { return AppendLoadedKeyframe(float(double(j) / double(n))); }))
			return false;
		// Runs even after a keyframe failed to load, because the old list has already been
		// replaced by then.
		OnKeyframesLoaded();
		if (r.Failed())
			return false;
		// The chain stops at the first read that gives false, and the settings after it keep their
		// present values.
		r.Bool(DayLoop) && r.Time(LoopRange, "LoopRange") && r.Time(LoopStart, "LoopStart");
		return r.Close();
	}

	void SkyKeyframe::Save(Output &out) const
	{
		BaseKeyframe::Save(out);
		ChunkWriter chunk(out, Magic::SkyKeyframe);
		// These 16 bytes carry no setting. Load steps over them with Skip(16), so both sides must
		// change together.
		for (int i = 0; i < 4; ++i)
			WriteF32(out, 0.0f);
		WriteF32(out, Haze);
		WriteF32(out, HazeBaseKm);
		WriteF32(out, HazeScaleKm);
		WriteF32(out, SunAzimuth);
		WriteF32(out, SunElevation);
		WriteF32(out, MoonAzimuth);
		WriteF32(out, MoonElevation);
		// This byte and the float after it hold places too; Load reads them into locals it
		// discards.
		WriteU8(out, 0);
		WriteF32(out, 1.0f);
		WriteF32(out, Mie.x);
		WriteF32(out, Mie.y);
		WriteF32(out, Mie.z);
		WriteF32(out, Mie.w);
		WriteF32(out, HazeEccentricity);
		WriteF32(out, daytime);
		WriteF32(out, SeaLevelTemperatureK);
		// Only zero or non-zero survives the file: 0.5 is written as true and loads as 1.
		WriteBool(out, StoreAsColours != 0.0f);
		WriteBool(out, AutoMie);
		chunk.Close();
	}

	bool SkyKeyframe::Load(Input &in, base::MemoryInterface *memory)
	{
		if (!BaseKeyframe::Load(in, memory))
			return false;
		// Cleared before the chunk is read, so a load that stops halfway does not leave the old
		// checksum beside changed fields.
		checksum = 0;
		ChunkReader r(in, "SkyKeyframe");
		if (!r.Open(Magic::SkyKeyframe, "SkyKeyframe::Load - not found magic number in file - possibly out of date file."))
			return false;
		// Set ahead of the chain, so a record that ends before this field gets the standard
		// temperature and not the keyframe's former one.
		SeaLevelTemperatureK = 288.15f;
		float reservedFloat = 0.0f;
		uint8_t reservedByte = 0;
		uint8_t storeAsColours = StoreAsColours != 0.0f;
		// The order and widths must match Save exactly, as nothing in the chunk names its fields.
		r.Skip(16) && r.F32(Haze, "Haze") && r.F32(HazeBaseKm, "HazeBaseKm") && r.F32(HazeScaleKm, "HazeScaleKm") && r.F32(SunAzimuth, "SunAzimuth") && r.F32(SunElevation, "SunElevation") &&
			r.F32(MoonAzimuth, "MoonAzimuth") && r.F32(MoonElevation, "MoonElevation") && r.U8(reservedByte) && r.F32(reservedFloat) && r.F32(Mie.x, "Mie.x") &&
			r.F32(Mie.y, "Mie.y") && r.F32(Mie.z, "Mie.z") && r.F32(Mie.w, "Mie.w") && r.F32(HazeEccentricity, "HazeEccentricity") && r.Time(daytime, "daytime") &&
			r.F32(SeaLevelTemperatureK, "SeaLevelTemperatureK") && r.U8(storeAsColours) && r.Bool(AutoMie);
		StoreAsColours = storeAsColours ? 1.0f : 0.0f;
		return r.Close();
	}

	void SkyKeyframer::Save(Output &out) const
	{
		BaseKeyframer::Save(out);
		ChunkWriter chunk(out, Magic::SkyKeyframer);
		// The start day is stored as a year and a zero-based day within it: 1 January gives 0 and
		// 1 February gives 31. Load adds the two back together.
		int year = 2000, month = 1, day = 1;
		DateFromDayNumber(double(StartDayNumber), year, month, day);
		const int dayInYear = StartDayNumber - int(DayNumberFromDate(year, 1, 1));
		// Load takes 2 as leaving each keyframe's automatic sun and moon settings alone.
		WriteU8(out, 2);
		WriteU8(out, 2);
		WriteF32(out, LatitudeRadians);
		WriteF32(out, LongitudeRadians);
		WriteF32(out, TimezoneHours);
		WriteI32(out, year);
		WriteI32(out, dayInYear);
		WriteF32(out, MaxDistanceKm);
		WriteI32(out, NumAltitudes);
		WriteI32(out, NumElevations);
		WriteI32(out, NumDistances);
		WriteBool(out, LinkKeyframeTimeAndDaytime);
		WriteU8(out, 0);
		WriteF32(out, GetTime());
		WriteF32(out, MaxAltitudeKm);
		WriteF32(out, MaxStarMagnitude);
		WriteF32(out, StarBrightness);
		WriteF32(out, atmosphere.GetSunRadiusArcMinutes());
		WriteF32(out, atmosphere.GetMoonRadiusArcMinutes());
		WriteF32(out, OvercastEffectStrength);
		WriteF32(out, BackgroundBrightness);
		chunk.Close();
	}

	// Settings are applied as they are read and nothing is rolled back, so a false result can
	// leave new keyframes beside a mixture of old and new settings.
	bool SkyKeyframer::Load(Input &in)
	{
		if (!in.Good())
		{
			ReportTruncated("SkyKeyframer");
			return false;
		}
		// Linking is on while the keyframes load, whatever it was before; the file's own flag
		// replaces it further down.
		SetLinkKeyframeTimeAndDaytime(true);
		LinkKeyframeDaytimes();
		if (!BaseKeyframer::Load(in))
			return false;
		ChunkReader r(in, "SkyKeyframer");
		if (!r.Open(Magic::SkyKeyframer, "SkyKeyframer::Load::Load - not found magic number in file - possibly out of date file."))
			return false;

		// Any value but 2 overrides every keyframe: 0 turns the automatic position off, others
		// turn it on. Starting from 2 makes an unread flag change nothing.
		uint8_t sunFlag = 2, moonFlag = 2;
		r.U8(sunFlag) && r.U8(moonFlag);
		if (sunFlag != 2 || moonFlag != 2)
			for (BaseKeyframe *b : keyframes)
			{
				// The cast is unchecked, so this keyframer's list must hold nothing but
				// SkyKeyframe objects.
				SkyKeyframe *k = static_cast<SkyKeyframe *>(b);
				if (sunFlag != 2)
					k->automaticSunPosition = sunFlag != 0;
				if (moonFlag != 2)
					k->automaticMoonPosition = moonFlag != 0;
			}

		// Locals start from the present settings and reach the setters only when the read
		// succeeds.
		float latitude = LatitudeRadians, longitude = LongitudeRadians;
		if (r.F32(latitude, "LatitudeRadians"))
			SetLatitudeRadians(latitude);
		if (r.F32(longitude, "LongitudeRadians"))
			SetLongitudeRadians(longitude);
		r.F32(TimezoneHours, "TimezoneHours");
		int32_t year = 0, dayInYear = 0;
		if (r.I32(year) && r.I32(dayInYear))
		{
			// Only the year needs a check here. The day is added in double and the sum held to
			// half the int range, so a huge day cannot overflow.
			if (year < -LargestYear || year > LargestYear)
				r.Fail("the start year is out of range");
			else
				StartDayNumber = math::SaturatingCast<int>(DayNumberFromDate(year, 1, 1) + double(dayInYear), INT_MIN / 2, INT_MAX / 2);
		}
		float maxDistanceKm = MaxDistanceKm;
		if (r.F32(maxDistanceKm, "MaxDistanceKm"))
			SetMaxDistanceKm(maxDistanceKm);
		// All three counts are read before any is applied, and a failed reader returns first,
		// leaving the table sizes as they were.
		int32_t numAltitudes = 8, numElevations = 64, numDistances = 32;
		r.I32(numAltitudes) && r.I32(numElevations) && r.I32(numDistances);
		if (r.Failed())
			return false;
		SetNumAltitudes(numAltitudes);
		SetNumElevations(numElevations);
		SetNumDistances(numDistances);
		// Comes after the third setter, so it sees the file's counts together and not a mixture of
		// new and old.
		LimitTableCells();
		bool link = LinkKeyframeTimeAndDaytime;
		uint8_t reserved = 0;
		if (r.Bool(link))
			SetLinkKeyframeTimeAndDaytime(link);
		// Repeated now that the keyframes are loaded and the file's link flag is in place.
		LinkKeyframeDaytimes();
		float time = GetTime(), maxAltitudeKm = MaxAltitudeKm, maxStarMagnitude = MaxStarMagnitude,
			  starBrightness = StarBrightness;
		// The reserved byte must be consumed first, or the time would be read one byte early.
		if (r.U8(reserved) && r.Time(time, "Time"))
			SetTime(time);
		if (r.F32(maxAltitudeKm, "MaxAltitudeKm"))
			SetMaxAltitudeKm(maxAltitudeKm);
		if (r.F32(maxStarMagnitude, "MaxStarMagnitude"))
			SetMaxStarMagnitude(maxStarMagnitude);
		if (r.F32(starBrightness, "StarBrightness"))
		{
			SetStarBrightness(starBrightness);
			// Follows both star setters, so it works from the loaded magnitude as well as the
			// loaded brightness.
			RefilterStars();
		}
		float sunRadius = atmosphere.GetSunRadiusArcMinutes(), moonRadius = atmosphere.GetMoonRadiusArcMinutes();
		if (r.F32(sunRadius, "SunRadiusArcMinutes"))
			atmosphere.SetSunRadiusArcMinutes(sunRadius);
		if (r.F32(moonRadius, "MoonRadiusArcMinutes"))
			atmosphere.SetMoonRadiusArcMinutes(moonRadius);
		float overcastEffect = OvercastEffectStrength, backgroundBrightness = BackgroundBrightness;
		if (r.F32(overcastEffect, "OvercastEffectStrength"))
			SetOvercastEffectStrength(overcastEffect);
		if (r.F32(backgroundBrightness, "BackgroundBrightness"))
			SetBackgroundBrightness(backgroundBrightness);
		// The reads since the table counts return no failure of their own, so the result rests on
		// Close.
		return r.Close();
	}
}

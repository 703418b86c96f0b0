// SkyKeyframer: the ring of subdivision records, the per-frame update, the
// settings checksum, and the lighting facts the records are filled with.
#include "Base/Reports.h"
#include "Base/RuntimeError.h"
#include "Math/FloatHelpers.h"
#include "Sky/AtmosphericFormulas.h"
#include "Sky/SkyKeyframeInterpolation.h"
#include "Sky/SkyKeyframer.h"
#include "Sky/SkyKeyframerBodyTrack.h"
#include "Sky/SkyLightingMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vanto::sky
{
	using math::Bits;
	using crossplatform::vec3;

	namespace
	{
		// Ask for the next record's sun and moon only this far in: the first quiet frame after a step starts the new slot's tables.
		constexpr float kEphemerisAheadFromInterpolation = 0.05f;
	}

	// Here i is a position counted from the current subdivision, not an array index. ring.Slot
	// turns it into the array element, so stepping the ring moves no records, and a pointer got
	// here stands for another position after a step.
	BaseKeyframe *SkyKeyframer::GetSubdivisionKeyframe(int i)
	{
		return &subdivisions[ring.Slot(i)].keyframe;
	}

	const BaseKeyframe *SkyKeyframer::GetSubdivisionKeyframe(int i) const
	{
		return &subdivisions[ring.Slot(i)].keyframe;
	}

	// Positions 0 and 1 now show the records that were 1 and 2, and the element that was position
	// 0 comes round as position 2. Clearing it drops the old subdivision's contents, so that
	// UpdateSubdivisionSlot fills it for its new number.
	void SkyKeyframer::AdvanceSubdivisions()
	{
		StepRingForward();
		subdivisions[ring.Slot(2)].Clear();
	}

	// The mirror of AdvanceSubdivisions: here it is position 0 that holds a stale record after the
	// step and has to be filled again.
	void SkyKeyframer::RetreatSubdivisions()
	{
		StepRingBack();
		subdivisions[ring.Slot(0)].Clear();
	}

	void SkyKeyframer::UpdateSubdivisionSlot(int i)
	{
		SubdivisionState s = GetSubdivision(subdivisionNumber + i);
		FillSubdivision(subdivisions[ring.Slot(i)], s, i);
	}

	// Sums what a record is made from, without making it. FillSubdivision stores the result in the
	// record, and TakeRecordAhead compares it to tell whether a record made earlier still matches
	// its keyframes.
	uint32_t SkyKeyframer::GetRecordInputsChecksum(const SubdivisionState &s)
	{
		KeyframePosition p = GetKeyframeInterpolation(s.time);
		SkyKeyframe *k1 = GetSkyKeyframe(p.index);
		SkyKeyframe *k2 = GetSkyKeyframe(p.index + 1);
		// A keyframe checksum of 0 means out of date. The bodies are placed before the checksum is
		// taken, so that it covers the sun and moon angles the record will use.
		if (k1->checksum == 0 || k2->checksum == 0)
		{
			for (SkyKeyframe *k : {k1, k2})
				if (k->checksum == 0)
				{
					PlaceKeyframeBodies(*k);
					k->checksum = GetKeyframeChecksum(*k);
				}
		}
		// The different shifts make the order of the two keyframes count. With terms of 1 and 2
		// the first two parts give 65536 + 512 = 66048; swapped, they give 131072 + 256 = 131328.
		// The interpolation enters by its bits, so even the smallest change of it alters the sum.
		uint32_t sum = ((uint32_t(k1->checksum) + Bits(k1->HazeEccentricity)) << 16) +
					   ((uint32_t(k2->checksum) + Bits(k2->HazeEccentricity)) << 8) + Bits(s.interpolation);
		if (overrideFlags != 0)
			sum += uint32_t(overrideKeyframe.checksum);
		else
			overrideKeyframe.checksum = 0;
		return sum;
	}

	// Does one step of making a record, so that PrepareRecordAhead can spread the steps over
	// frames while FillSubdivision runs the later ones in a single loop. The pieces build on each
	// other in R and have to run in order.
	void SkyKeyframer::MakeRecordPiece(SkySubdivision &R, uint32_t sum, int piece)
	{
		switch (piece)
		{
		case RecordValues:
			InterpolateKeyframeAt(R.keyframe, nullptr, KeyframeBlend::AllButMoon);
			break;
		case RecordMoonAngles:
			InterpolateKeyframeAt(R.keyframe, nullptr, KeyframeBlend::MoonOnly);
			break;
		// Overrides go in before the keyframe's checksum is taken, so the checksum covers them.
		// The stored checksum also becomes nonzero for a nonzero sum, and that is what marks the
		// record as filled.
		case RecordChecksum:
			ApplyOverrides(R.keyframe);
			R.checksum = int(sum);
			R.keyframe.checksum = int(sum + uint32_t(GetKeyframeChecksum(R.keyframe)));
			// The record's own haze from here on: its brightness is worked out
			// with the Mie its tables are made with, so both share one
			// multiple-scattering table.
			if (R.keyframe.AutoMie)
				R.keyframe.Mie = MieCoefficientsFromHaze(ColourWavelengthsNm, R.keyframe.Haze);
			break;
		case RecordSun:
			R.directionToSun = GetDirectionToSunAt(R.keyframe.time);
			// Rounding can leave z slightly beyond 1, where asin would return NaN; the clamp
			// prevents that.
			R.keyframe.SunElevation = std::asin(std::clamp(R.directionToSun.z, -1.0f, 1.0f));
			// With x first, azimuth is measured from +y towards +x: a direction of (0, 1, 0) gives
			// 0 and (1, 0, 0) gives pi/2.
			R.keyframe.SunAzimuth = std::atan2(R.directionToSun.x, R.directionToSun.y);
			break;
		case RecordMoon:
			R.directionToMoon = GetDirectionToMoonAt(R.keyframe.time);
			R.keyframe.MoonElevation = std::asin(std::clamp(R.directionToMoon.z, -1.0f, 1.0f));
			R.keyframe.MoonAzimuth = std::atan2(R.directionToMoon.x, R.directionToMoon.y);
			break;
		}
	}

	// Fills R for the subdivision s, but only if R has been cleared: a nonzero checksum returns at
	// once. Whoever wants a record made again must clear it first. Positions 0 to 2 are ring
	// records, and callers pass 4 for a spare.
	void SkyKeyframer::FillSubdivision(SkySubdivision &R, const SubdivisionState &s, int position)
	{
		if (R.checksum != 0)
			return;
		// The pieces are given no time of their own; they read the moment back from the record, so
		// it must be set before any of them runs.
		R.keyframe.time = float(s.time);
		const uint32_t sum = GetRecordInputsChecksum(s);
		if (int(sum) != R.checksum)
		{
			// Only the first two positions count as a new generation; a refill of position 2
			// leaves the number alone.
			if (position == 0 || position == 1)
				subdivisionGeneration++;
			// A brightness still being worked out belongs to the old contents. Forgetting its
			// ticket keeps CollectBrightness from writing that answer into the new record. Spares
			// lie past the ring and have no entry here.
			if (&R - subdivisions < SubdivisionRing::kSlots)
				pendingBrightness[&R - subdivisions] = {};
			// A record made ahead saves the work of this frame. Otherwise everything is made now:
			// one full interpolation stands in for the first two pieces, and the loop does the
			// rest.
			if (!TakeRecordAhead(R, s, sum))
			{
				R.Clear();
				InterpolateKeyframeAt(R.keyframe);
				for (int piece = RecordChecksum; piece < RecordPieces; piece++)
					MakeRecordPiece(R, sum, piece);
			}
		}
		// A ring record's light level waits for the background; a spare's is asked for now.
		CompleteBrightness(R, position > 2);
	}

	// Makes the record the next forward step will need, one piece a call. Piece 0 sets the record
	// up, each later value n runs MakeRecordPiece with n - 1, and kMade means it is ready for
	// TakeRecordAhead. Update calls this on quiet frames only.
	void SkyKeyframer::PrepareRecordAhead(float interpolation)
	{
		// Late enough in the subdivision that the worker has placed the sun
		// and moon ahead, and that few edits come between making and taking.
		if (interpolation < 0.5f)
			return;
		RecordAhead &a = recordAhead;
		// The ring holds subdivisionNumber up to subdivisionNumber + kSlots - 1, so this is the
		// first one beyond it. With a current number of 10 and three slots, that is 13.
		const int ahead = subdivisionNumber + SubdivisionRing::kSlots;
		const int atmosphereSum = atmosphereInterface ? atmosphereInterface->GetChecksum() : 0;
		// Pieces made under different settings must not be mixed in one record, so a change in any
		// of these starts again from piece 0.
		if (a.subdivision != ahead || a.slot != ring.Slot(0) || a.settings != settingsChecksum ||
			a.atmosphere != atmosphereSum || a.overrides != overrideFlags)
		{
			a.piece = 0;
			a.subdivision = ahead;
			a.slot = ring.Slot(0);
			a.settings = settingsChecksum;
			a.atmosphere = atmosphereSum;
			a.overrides = overrideFlags;
		}
		if (a.piece == RecordAhead::kMade)
			return;
		// The state is fixed once piece 0 has run, so that all later pieces describe the same
		// moment and TakeRecordAhead can compare it with the one asked for.
		if (a.piece == 0)
			a.state = GetSubdivision(ahead);
		// A piece that needs the worker's sun and moon waits a few frames for
		// them rather than work them out here, unless the step draws near.
		if (interpolation < 0.9f && !IsRecordPieceReady())
			return;
		if (a.piece == 0)
		{
			// The step refills the current record: start from it, as the step would.
			a.record = subdivisions[a.slot];
			a.record.keyframe.time = float(a.state.time);
			// This sum is taken once, at the start. If a keyframe is edited while the pieces are
			// being made, the step computes a different sum and TakeRecordAhead turns the record
			// down.
			a.sum = GetRecordInputsChecksum(a.state);
			a.record.Clear();
		}
		else
			MakeRecordPiece(a.record, a.sum, a.piece - 1);
		a.piece++;
	}

	bool SkyKeyframer::IsRecordPieceReady() const
	{
		// Only what was asked for this record is waited for: a moment that is
		// not the piece's is soon done, and the piece then works out its own.
		const int piece = recordAhead.piece - 1;
		// Piece 0 calls GetRecordInputsChecksum, which may have to place the bodies of both
		// keyframes, so it waits for the two keyframe requests. The sun and moon pieces wait for
		// the record's own moment instead.
		if (piece < 0)
			return !keyframesAhead[0].IsPending() && !keyframesAhead[1].IsPending();
		return (piece != RecordSun && piece != RecordMoon) || !ephemerisAhead.IsPending();
	}

	// Copies the record made ahead into R if it is exactly the one wanted, and leaves R untouched
	// if not. The test on R's address limits this to the slot that was current when the record was
	// prepared, so spares never match.
	bool SkyKeyframer::TakeRecordAhead(SkySubdivision &R, const SubdivisionState &s, uint32_t sum)
	{
		RecordAhead &a = recordAhead;
		// Interpolations are compared by their bits because the checksum was formed from those
		// bits, so equal means identical here and not merely close.
		if (a.piece != RecordAhead::kMade || &R != &subdivisions[a.slot] || a.subdivision != s.index || a.sum != sum ||
			a.state.time != s.time || Bits(a.state.interpolation) != Bits(s.interpolation) ||
			a.settings != settingsChecksum || a.overrides != overrideFlags ||
			a.atmosphere != (atmosphereInterface ? atmosphereInterface->GetChecksum() : 0))
			return false;
		R = a.record;
		// Back to the start, so the same record cannot be taken twice and PrepareRecordAhead
		// begins afresh for the next subdivision.
		a.piece = 0;
		return true;
	}

	// Gives a record its brightness factor and shadow altitude. A factor of 0 means not yet known.
	// Without now, a ring record only has its inputs noted under a new ticket, and its factor
	// arrives later through CollectBrightness; with now, it is fetched or worked out here.
	void SkyKeyframer::CompleteBrightness(SkySubdivision &R, bool now)
	{
		if (R.brightnessFactor != 0.0f)
			return;
		// Spares get -1: they have no pending entry, so their factor is worked out on the spot.
		const int slot = &R - subdivisions < SubdivisionRing::kSlots ? int(&R - subdivisions) : -1;
		CpuSkyGenerator::BrightnessRequest *pending = slot >= 0 ? &pendingBrightness[slot] : nullptr;
		if (pending && pending->ticket != 0)
		{
			if (!now)
				return;
			// Whoever works it out first, the model's answer is the same.
			float factor = 0.0f;
			if (!cpuSkyGenerator.GetBrightness(slot, pending->ticket, factor))
				factor = KeptBrightnessFactor(pending->inputs, pending->power);
			// The shadow altitude needs no work on this path, as it was set when the ticket was
			// issued.
			R.brightnessFactor = factor;
			*pending = {};
			return;
		}
		if (BrightnessPower == 1.0f)
			R.brightnessFactor = 1.0f;
		else if (!now && pending)
		{
			// The inputs are copied beside the ticket, so an answer worked out here later uses the
			// same values as the request. Tickets count up, which lets an answer to an earlier
			// request for this slot be told apart.
			pending->ticket = ++brightnessTickets;
			pending->inputs = GetTotalLightInputs(R.keyframe, R.directionToSun, R.directionToMoon);
			pending->power = BrightnessPower;
		}
		else
			R.brightnessFactor =
				KeptBrightnessFactor(GetTotalLightInputs(R.keyframe, R.directionToSun, R.directionToMoon), BrightnessPower);
		float sz = R.directionToSun.z;
		// z is the sine of the sun's elevation, so c is the cosine. With the sun below the
		// horizon, the height is r / c - r: for r = 6000 and sz = -0.1, c is about 0.995 and h
		// about 30.2 km. With the sun above it the sign turns negative, and the clamp below stops
		// at -1.
		float c = std::sqrt(std::max(0.0f, 1.0f - sz * sz));
		float sign = sz > 0.0f ? -1.0f : 1.0f;
		float r = atmosphere.GetPlanetRadiusKm();
		// A sun on the horizon leaves c = 0: the shadow is then as high as the tables go.
		float h = c > 0.0f ? sign * r * (1.0f - c) / c - 0.001f : MaxAltitudeKm;
		R.shadowAltitudeKm = std::max(-1.0f, h);
		if (R.shadowAltitudeKm >= MaxAltitudeKm)
			R.shadowAltitudeKm = MaxAltitudeKm;
	}

	float SkyKeyframer::KeptBrightnessFactor(const TotalLightInputs &inputs, float power)
	{
		// A record keeps its factor: it is worked out with the model's light-path
		// table (waiting for one being made), never with the integrals standing in for it.
		atmosphere.GetLightPathTable();
		return BrightnessFactorOf(atmosphere, inputs, power);
	}

	// Finds the two records to blend for any subdivision. With subdivisionNumber 10 and s.index
	// 12, d is 2: u1 comes from the ring, while number 13 lies outside and u2 points at a spare.
	// Both pointers lead into this object's own array, so callers must not keep them across an
	// update.
	void SkyKeyframer::GetSubdivisionRecords(const SubdivisionState &s, const SkySubdivision *&u1, const SkySubdivision *&u2)
	{
		int d = s.index - subdivisionNumber;
		for (int i : {d, d + 1})
			if (i >= 0 && i <= 2)
				CompleteBrightness(subdivisions[ring.Slot(i)]);
		if (d >= 0 && d <= 2)
			u1 = &subdivisions[ring.Slot(d)];
		else
		{
			FillSubdivision(subdivisions[3], s, 4);
			u1 = &subdivisions[3];
		}
		if (d + 1 >= 0 && d + 1 <= 2)
			u2 = &subdivisions[ring.Slot(d + 1)];
		else
		{
			FillSubdivision(subdivisions[4], GetSubdivision(s.index + 1), 4);
			u2 = &subdivisions[4];
		}
	}

	// Tells whether a ring record is blended from this keyframe. Indices wrap round the number of
	// keyframes: with 4 of them, a record between index 3 and 4 uses keyframes 3 and 0. The early
	// return for no keyframes also avoids a remainder by zero.
	bool SkyKeyframer::IsKeyframeInUse(int index) const
	{
		int n = GetNumKeyframes();
		if (n == 0)
			return false;
		for (int r = 0; r < SubdivisionRing::kSlots; r++)
		{
			KeyframePosition p = GetKeyframeInterpolation(subdivisions[r].keyframe.time);
			if (index % n == p.index % n || index % n == (p.index + 1) % n)
				return true;
		}
		return false;
	}

	// Sums the settings that affect all keyframes alike. Update compares it with the last value
	// and, on a change, zeroes the keyframes' checksums. A new setting that influences the records
	// has to be added here to be noticed.
	int SkyKeyframer::GetChecksum() const
	{
		uint32_t sum = uint32_t(NumAltitudes) + uint32_t(NumDistances) + uint32_t(NumElevations);
		sum += Bits(atmosphere.GetMoonRadiusArcMinutes()) + Bits(MoonAlbedo) + Bits(MoonColour.x) + Bits(MoonColour.y) +
			   Bits(MoonColour.z) + uint32_t(StartDayNumber) + Bits(OzoneStrength) + Bits(BaseOzone.x) + Bits(BaseOzone.y) +
			   Bits(BaseOzone.z);
		if (ephemeris)
			sum += Bits(LatitudeRadians) + Bits(LongitudeRadians);
		if (atmosphereInterface)
			sum += Bits(Emissivity);
		sum += Bits(Rayleigh.x) + Bits(Rayleigh.y) + Bits(Rayleigh.z) + Bits(Rayleigh.w);
		sum += Bits(ColourWavelengthsNm.x) + Bits(ColourWavelengthsNm.y) + Bits(ColourWavelengthsNm.z);
		sum += Bits(SunIrradiance.x) + Bits(SunIrradiance.y) + Bits(SunIrradiance.z);
		if (LoopRange > 0.0f)
		{
			// Counts completed loops, so that passing into the next one changes the sum: with
			// LoopStart 2, LoopRange 3 and time 9 it is trunc(7 / 3) = 2. The limit below keeps
			// the conversion to int within range and also rejects NaN.
			double loops = std::trunc((double(GetTime()) - LoopStart) / LoopRange);
			if (std::fabs(loops) < 1e9)
				sum += uint32_t(int(loops));
		}
		// Reset raises this count, so the sum changes even when no setting's value did.
		sum += uint32_t(settingsChangeCount);
		return int(sum);
	}

	void SkyKeyframer::RegenerateSubdivisions()
	{
		for (int i = 0; i < SubdivisionRing::kSlots; i++)
		{
			// Without this, FillSubdivision would see a nonzero checksum and keep the old record.
			subdivisions[i].Clear();
			UpdateSubdivisionSlot(i);
		}
		needsRegeneration = false;
		// Remembered here so that the next Update does not take the same atmosphere for a new
		// change.
		atmosphereChecksum = atmosphereInterface ? atmosphereInterface->GetChecksum() : 0;
	}

	// Marks everything as out of date but makes nothing: the ring stays empty until the next
	// Update fills it. The half-made record is dropped too, since its pieces come from before the
	// reset.
	void SkyKeyframer::Reset()
	{
		needsRegeneration = true;
		ClearChecksums();
		spareKeyframe1.checksum = 0;
		spareKeyframe2.checksum = 0;
		settingsChangeCount++;
		subdivisionGeneration++;
		for (int i = 0; i < SubdivisionRing::kSlots; i++)
			subdivisions[i].Clear();
		recordAhead.piece = 0;
		timeStep = 0.0f;
	}

	void SkyKeyframer::OnSettingsChanged()
	{
		// The maximum gives way to the minimum: 5 and 3 become 5 and 5.
		if (MinAltitudeKm > MaxAltitudeKm)
			MaxAltitudeKm = MinAltitudeKm;
	}

	void SkyKeyframer::OnSettingsChangedIfReady()
	{
		if (atmosphereInterface)
			OnSettingsChanged();
	}

	void SkyKeyframer::OnSubdivisionMethodChanged()
	{
		RegenerateSubdivisions();
		VANTO_INFO << "SkyKeyframer Subdivision Method changed, new value is " << subdivisionMethod << std::endl;
	}

	void SkyKeyframer::OnNumSubdivisionsChanged()
	{
		VANTO_INFO << "SkyKeyframer Num Subdivisions changed, new value is " << numSubdivisions << std::endl;
	}

	// Brings the ring up to the current time, then derives the frame's state from it. The order
	// matters: keyframe checksums, then records, then the interpolated keyframe and light
	// directions that read those records, and only then the work ahead for a later frame.
	void SkyKeyframer::Update()
	{
		initialized = true;
		const int subdivisionBefore = subdivisionNumber;
		// Read now because RegenerateSubdivisions clears the flag before the test at the end.
		const bool regenerating = needsRegeneration;
		if (!keyframesSorted)
			SortKeyframes();
		for (int i = 0; i < SubdivisionRing::kSlots; i++)
		{
			SubdivisionState s = GetSubdivision(subdivisionNumber + i);
			KeyframePosition p = GetKeyframeInterpolation(s.time);
			for (BaseKeyframe *k : {GetKeyframe(p.index), GetKeyframe(p.index + 1)})
				k->SetChecksum(GetKeyframeChecksum(*k));
		}
		SubdivisionState target = GetSubdivisionAtTime(GetTime());
		if (atmosphereInterface)
		{
			int a = atmosphereInterface->GetChecksum();
			if (a != atmosphereChecksum)
			{
				atmosphereChecksum = a;
				needsRegeneration = true;
			}
		}
		int c = GetChecksum();
		if (c != settingsChecksum)
		{
			settingsChecksum = c;
			// A zero makes GetRecordInputsChecksum place the keyframe's bodies again, as a new
			// latitude or start day moves them.
			for (BaseKeyframe *k : keyframes)
				k->SetChecksum(0);
		}
		bool relight[SubdivisionRing::kSlots] = {false, false, false};
		for (int i = 0; i < SubdivisionRing::kSlots; i++)
			UpdateSubdivisionSlot(i);
		UpdateSubdivisions(relight, GetTime(), target);
		if (needsRegeneration)
		{
			cpuSkyGenerator.ResetProgress();
			RegenerateSubdivisions();
		}
		// The step may have left a cleared slot. Records already filled return at once, so running
		// this again costs little.
		for (int i = 0; i < SubdivisionRing::kSlots; i++)
			UpdateSubdivisionSlot(i);
		CheckErrno();
		UpdateInterpolatedKeyframe();
		CheckErrno();
		UpdateLightingState();
		CheckErrno();
		overcast = cloudKeyframer ? cloudKeyframer->GetOvercast(GetTime()) : vec3(0.0f, 0.0f, 1.0f);
		overcast.x *= OvercastEffectStrength;
		MakeCpuTables();
		CollectBrightness();
		// Not on a frame that stepped or made the ring again: it has done enough.
		if (subdivisionNumber == subdivisionBefore && !regenerating && !needsRegeneration)
		{
			if (target.interpolation >= kEphemerisAheadFromInterpolation)
				RequestEphemerisAhead();
			PrepareRecordAhead(target.interpolation);
		}
	}

	// Holds pointers to the members that differ between the sun and the moon, so that
	// GetDirectionToBodyAt and GetAutomaticDayNumber are written once for both. An entry has to
	// name the same body throughout.
	const SkyKeyframer::BodyTrack SkyKeyframer::sunTrack{&SkyKeyframe::SunAzimuth,
														 &SkyKeyframe::SunElevation,
														 &SkyKeyframe::automaticSunPosition,
														 OVERRIDE_SUN,
														 &AtmosphericScattering::GetDirectionToSun,
														 &Ephemeris::GetSunAzimuthElevation,
														 &EphemerisAhead::FindSun};
	const SkyKeyframer::BodyTrack SkyKeyframer::moonTrack{&SkyKeyframe::MoonAzimuth,
														  &SkyKeyframe::MoonElevation,
														  &SkyKeyframe::automaticMoonPosition,
														  OVERRIDE_MOON,
														  &AtmosphericScattering::GetDirectionToMoon,
														  &Ephemeris::GetMoonAzimuthElevation,
														  &EphemerisAhead::FindMoon};

	// Gives the day number at p if the body is placed automatically there. It returns false,
	// leaving dayNumber alone, if the body is overridden, if either keyframe is set by hand, or
	// without an atmosphere interface.
	bool SkyKeyframer::GetAutomaticDayNumber(const KeyframePosition &p, const BodyTrack &body, double &dayNumber) const
	{
		if ((overrideFlags & body.overrideFlag) || !atmosphereInterface)
			return false;
		if (!(GetSkyKeyframe(p.index)->*body.automatic && GetSkyKeyframe(p.index + 1)->*body.automatic))
			return false;
		float d1 = GetKeyframeDaytime(p.index), d2 = GetKeyframeDaytime(p.index + 1);
		// Daytimes are blended linearly: 0.5 and 0.9 at an interpolation of 0.25 give 0.6.
		float d = (1.0f - p.interpolation) * d1 + p.interpolation * d2;
		dayNumber = GetDayNumber(d);
		return true;
	}

	void SkyKeyframer::RequestEphemerisAhead()
	{
		// The record the next step of the ring fills.
		const int ahead = subdivisionNumber + SubdivisionRing::kSlots;
		// A step of the ring or a change of settings makes the earlier requests useless, so asking
		// starts over.
		if (ahead != ephemerisAheadFor || settingsChecksum != ephemerisAheadChecksum)
		{
			ephemerisAheadFor = ahead;
			ephemerisAheadChecksum = settingsChecksum;
			ephemerisAheadAsked = 0;
		}
		// The record's moment, then each of its keyframes: one task handed to
		// the pool a frame, as handing one over costs about a tenth of a frame.
		if (ephemerisAheadAsked >= 3)
			return;
		// The time is narrowed to float just as FillSubdivision narrows it for the record, so the
		// day number asked for here equals the one looked up later.
		const KeyframePosition p = GetKeyframeInterpolation(float(GetSubdivision(ahead).time));
		// The count goes up whether or not a request was handed over. Moments that need none are
		// passed over in the same frame, and the first that succeeds ends it.
		while (ephemerisAheadAsked < 3)
			if (RequestMomentAhead(p, ephemerisAheadAsked++))
				return;
	}

	bool SkyKeyframer::RequestMomentAhead(const KeyframePosition &p, int which)
	{
		if (which == 0)
		{
			// Sun and moon would get the same day number from p, so one request serves both.
			double dayNumber = 0.0;
			return (GetAutomaticDayNumber(p, sunTrack, dayNumber) || GetAutomaticDayNumber(p, moonTrack, dayNumber)) &&
				   ephemerisAhead.Request(dayNumber, LatitudeRadians, LongitudeRadians);
		}
		const SkyKeyframe *k = GetSkyKeyframe(p.index + which - 1);
		// Only keyframes with a checksum of 0 are asked for, since GetRecordInputsChecksum places
		// no others.
		return ephemeris && k->checksum == 0 && (k->automaticSunPosition || k->automaticMoonPosition) &&
			   keyframesAhead[which - 1].Request(GetDayNumber(k->daytime), LatitudeRadians, LongitudeRadians);
	}

	void SkyKeyframer::PlaceKeyframeBodies(SkyKeyframe &k)
	{
		if (!ephemeris)
			return;
		const double dayNumber = GetDayNumber(k.daytime);
		EphemerisAhead::Angles made;
		// Both entries are searched because they are matched by day number and place, not by
		// keyframe. Angles set by hand are left as they are.
		for (const EphemerisAhead &ahead : keyframesAhead)
			if (ahead.FindAngles(dayNumber, LatitudeRadians, LongitudeRadians, made))
			{
				if (k.automaticSunPosition)
				{
					k.SunAzimuth = made.sunAzimuth;
					k.SunElevation = made.sunElevation;
				}
				if (k.automaticMoonPosition)
				{
					k.MoonAzimuth = made.moonAzimuth;
					k.MoonElevation = made.moonElevation;
				}
				return;
			}
		UpdateAutomaticPositions(k);
	}

	// Chooses between three ways: an override wins; two automatic keyframes give the true position
	// at the blended day number; otherwise the keyframes' angles are interpolated.
	vec3 SkyKeyframer::GetDirectionToBodyAt(const KeyframePosition &p, const BodyTrack &body)
	{
		const SkyKeyframe *k1 = GetSkyKeyframe(p.index), *k2 = GetSkyKeyframe(p.index + 1);
		float az, el;
		if (overrideFlags & body.overrideFlag)
		{
			InterpolateAzimuthElevation(0.0f, overrideKeyframe.*body.azimuth, overrideKeyframe.*body.elevation,
										overrideKeyframe.*body.azimuth, overrideKeyframe.*body.elevation, az, el);
			return ToVec3(DirectionFromAzimuthElevation(az, el));
		}
		if (k1->*body.automatic && k2->*body.automatic)
		{
			double dayNumber = 0.0;
			if (!GetAutomaticDayNumber(p, body, dayNumber))
				return vec3(0.0f, 0.0f, 0.0f);
			float4 made;
			if ((ephemerisAhead.*body.ahead)(dayNumber, LatitudeRadians, LongitudeRadians, made))
				return ToVec3(made);
			return (atmosphere.*body.direction)(dayNumber, LatitudeRadians, LongitudeRadians);
		}
		// Working copies: the ephemeris may replace an automatic keyframe's angles below without
		// changing the keyframe itself.
		float az1 = k1->*body.azimuth, el1 = k1->*body.elevation, az2 = k2->*body.azimuth, el2 = k2->*body.elevation;
		if (ephemeris && k1->*body.automatic)
			(ephemeris->*body.azimuthElevation)(az1, el1, GetDayNumber(GetKeyframeTime(p.index)), LatitudeRadians,
												LongitudeRadians);
		if (ephemeris && k2->*body.automatic)
			(ephemeris->*body.azimuthElevation)(az2, el2, GetDayNumber(GetKeyframeTime(p.index + 1)), LatitudeRadians,
												LongitudeRadians);
		InterpolateAzimuthElevation(p.interpolation, az1, el1, az2, el2, az, el);
		return ToVec3(DirectionFromAzimuthElevation(az, el));
	}

	vec3 SkyKeyframer::GetDirectionToSunAt(float t)
	{
		KeyframePosition p = GetKeyframeInterpolation(t);
		// Written as a negated range test so that NaN, which fails every comparison, is reported
		// as well.
		if (!(p.interpolation >= 0.0f && p.interpolation <= 1.0f))
			VANTO_WARN << "interp out of range." << std::endl;
		return GetDirectionToBodyAt(p, sunTrack);
	}

	vec3 SkyKeyframer::GetDirectionToMoonAt(float t)
	{
		return GetDirectionToBodyAt(GetKeyframeInterpolation(t), moonTrack);
	}

	void SkyKeyframer::UpdateLightingState()
	{
		// Directions are blended along the arc between the two records instead of being worked out
		// anew, so both records must be filled before this runs.
		SubdivisionInterpolation g = GetInterpolation(GetTime());
		lightingState.DirectionToSun = SlerpDirection(subdivisions[g.currentSlot].directionToSun, subdivisions[g.nextSlot].directionToSun, g.interpolation);
		lightingState.DirectionToMoon = SlerpDirection(subdivisions[g.currentSlot].directionToMoon, subdivisions[g.nextSlot].directionToMoon, g.interpolation);
	}

	vec3 SkyKeyframer::GetDirectionToSun() const
	{
		vec3 v = lightingState.DirectionToSun;
		// A direction should have length 1, so 10 leaves wide room. NaN needs its own test, as a
		// comparison with it is false; the fallback points straight up.
		if (length(v) > 10.0f || std::isnan(v.x))
		{
			VANTO_WARN << "lightingState.DirectionToSun out of range." << std::endl;
			return vec3(0.0f, 0.0f, 1.0f);
		}
		return v;
	}

	vec3 SkyKeyframer::GetDirectionToMoon() const
	{
		vec3 v = lightingState.DirectionToMoon;
		if (length(v) > 10.0f)
			VANTO_WARN << "lightingState.DirectionToMoon out of range." << std::endl;
		return v;
	}

	HazeStruct SkyKeyframer::MakeHazeStruct(const SkyKeyframe &k) const
	{
		return sky::MakeHazeStruct(k, Rayleigh, BaseOzone, OzoneStrength);
	}

	TotalLightInputs SkyKeyframer::GetTotalLightInputs(const SkyKeyframe &k, const vec3 &toSun, const vec3 &toMoon)
	{
		TotalLightInputs in;
		in.directionToSun = toSun;
		in.directionToMoon = toMoon;
		in.haze = MakeHazeStruct(k);
		// Taken at the keyframe's own time, not the current one, so a record made ahead gets the
		// overcast of its own moment.
		in.overcast = cloudKeyframer ? cloudKeyframer->GetOvercast(k.time) : vec3(0.0f, 0.0f, 1.0f);
		in.overcast.x *= OvercastEffectStrength;
		in.sunIrradiance = SunIrradiance;
		in.moonColour = MoonColour * MoonAlbedo;
		in.starlight = starlightColour;
		in.wavelengthsNm = ColourWavelengthsNm;
		return in;
	}

	float SkyKeyframer::CalcTotalLight(const SkyKeyframe &k)
	{
		return sky::CalcTotalLight(atmosphere, GetTotalLightInputs(k, GetDirectionToSunAt(k.time), GetDirectionToMoonAt(k.time)));
	}

	// Picks up finished background answers without waiting. The ticket has to match, so a slot
	// refilled since cannot receive its former record's factor.
	void SkyKeyframer::CollectBrightness()
	{
		for (int r = 0; r < SubdivisionRing::kSlots; r++)
		{
			CpuSkyGenerator::BrightnessRequest &pending = pendingBrightness[r];
			if (pending.ticket != 0 && cpuSkyGenerator.GetBrightness(r, pending.ticket, subdivisions[r].brightnessFactor))
				pending = {};
		}
	}

	// Blends the factors of the two records round the current time: 2 and 4 at an interpolation of
	// 0.25 give 2.5. It reads the ring directly, so the time must lie in position 0 or 1, where a
	// following record exists.
	float SkyKeyframer::CurrentBrightness()
	{
		SubdivisionState s = GetSubdivisionAtTime(GetTime());
		WarnIfInvalid(s, GetTime());
		int d = s.index - subdivisionNumber;
		if (d < 0 || d > 1)
		{
			char text[160];
			snprintf(text, sizeof(text), "Out of active subdivision range %4.4g t=%4.4g sub=%d, method=%s", double(s.interpolation),
					 double(GetTime()), s.index, GetSubdivisionMethodName(subdivisionMethod));
			VANTO_WARN << text << std::endl;
		}
		SkySubdivision &r1 = subdivisions[ring.Slot(d)];
		SkySubdivision &r2 = subdivisions[ring.Slot(d + 1)];
		CompleteBrightness(r1);
		CompleteBrightness(r2);
		return (1.0f - s.interpolation) * r1.brightnessFactor + s.interpolation * r2.brightnessFactor;
	}

	float SkyKeyframer::GetCurrentStarBrightness()
	{
		return starlightColour.x * StarBrightness * CurrentBrightness();
	}

	float SkyKeyframer::GetCurrentBackgroundBrightness()
	{
		return BackgroundBrightness * CurrentBrightness();
	}

	// Unlike CurrentBrightness, this goes through GetSubdivisionRecords, which turns to the spare
	// records for a time outside the ring.
	float SkyKeyframer::GetBrightnessFactorAt(double t)
	{
		SubdivisionState s = GetSubdivisionAtTime(t);
		const SkySubdivision *u1, *u2;
		GetSubdivisionRecords(s, u1, u2);
		return (1.0f - s.interpolation) * u1->brightnessFactor + s.interpolation * u2->brightnessFactor;
	}
}

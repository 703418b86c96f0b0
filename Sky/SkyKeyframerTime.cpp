// SkyKeyframer: current time, keyframe daytimes, automatic sun and moon,
// keyframe creation and interpolation, default keyframes, sky rotation.
#include "Base/Reports.h"
#include "Math/Constants.h"
#include "Math/Quaternion.h"
#include "Sky/AtmosphericFormulas.h"
#include "Sky/SkyKeyframeInterpolation.h"
#include "Sky/SkyKeyframer.h"
#include "Sky/SkyKeyframerBodyTrack.h"

#include <cmath>

namespace vanto::sky
{
	// The step is taken before the old time is overwritten: going from 2.0 to 2.5 gives 0.5, and
	// going back gives a negative step.
	void SkyKeyframer::SetTime(float t)
	{
		timeStep = t - interpolatedKeyframe.time;
		interpolatedKeyframe.time = t;
	}

	void SkyKeyframer::PushTime()
	{
		timeStack.push_back(GetTime());
	}

	// Restores the time saved by the matching PushTime, and brings the interpolated sun and moon
	// back with it. Since it goes through SetTime, timeStep becomes the step back to the restored
	// time.
	void SkyKeyframer::PopTime()
	{
		// Unpaired pops have nothing to restore.
		if (timeStack.empty())
		{
			VANTO_WARN << "PopTime without PushTime." << std::endl;
			return;
		}
		float t = timeStack.back();
		UpdateAutomaticPositions(interpolatedKeyframe, t);
		SetTime(t);
		timeStack.pop_back();
	}

	// Where the base class has no keyframe to give, the default one stands in, so callers need no
	// null test.
	const BaseKeyframe *SkyKeyframer::GetKeyframe(int index) const
	{
		const BaseKeyframe *k = BaseKeyframer::GetKeyframe(index);
		return k ? k : &defaultKeyframe;
	}

	// The fallback is the member itself, not a copy: what is written through this pointer stays in
	// the default keyframe.
	BaseKeyframe *SkyKeyframer::GetKeyframe(int index)
	{
		BaseKeyframe *k = BaseKeyframer::GetKeyframe(index);
		return k ? k : &defaultKeyframe;
	}

	float SkyKeyframer::GetKeyframeDaytime(int i) const
	{
		const SkyKeyframe *k = GetSkyKeyframe(i);
		if (!LinkKeyframeTimeAndDaytime)
			return k->daytime;
		int n = GetNumKeyframes();
		if (n == 0)
			return k->time;
		// Division rounded down, so indices before the list count as earlier loops. With four
		// keyframes, 5 gives loop 1, -1 gives -1 and -5 gives -2, where plain division would put
		// -1 in loop 0.
		int c = i >= 0 ? i / n : (i - n + 1) / n;
		return k->time + LoopRange * float(c);
	}

	float SkyKeyframer::GetDaytimeAt(float t) const
	{
		if (LinkKeyframeTimeAndDaytime)
			return t;
		KeyframePosition p = GetKeyframeInterpolation(t);
		return (1.0f - p.interpolation) * GetSkyKeyframe(p.index)->daytime + p.interpolation * GetSkyKeyframe(p.index + 1)->daytime;
	}

	void SkyKeyframer::UpdateAutomaticPositions(SkyKeyframe &k)
	{
		UpdateAutomaticPositions(k, k.daytime);
	}

	// The sun and moon are placed separately, each only if its automatic flag is set. Without an
	// ephemeris the stored angles stay as they are.
	void SkyKeyframer::UpdateAutomaticPositions(SkyKeyframe &k, float daytime)
	{
		if (!ephemeris)
			return;
		double D = GetDayNumber(daytime);
		if (k.automaticSunPosition)
			ephemeris->GetSunAzimuthElevation(k.SunAzimuth, k.SunElevation, D, LatitudeRadians, LongitudeRadians);
		if (k.automaticMoonPosition)
			ephemeris->GetMoonAzimuthElevation(k.MoonAzimuth, k.MoonElevation, D, LatitudeRadians, LongitudeRadians);
	}

	void SkyKeyframer::UpdateKeyframeAutomaticPositions(int index)
	{
		int n = GetNumKeyframes();
		if (n == 0)
			return;
		// The remainder of a negative index is negative in C++: with four keyframes -1 stays -1
		// and is then raised to 3. Wrapping first also keeps whole loops out of the daytime asked
		// for below.
		index %= n;
		if (index < 0)
			index += n;
		UpdateAutomaticPositions(*GetSkyKeyframe(index), GetKeyframeDaytime(index));
	}

	void SkyKeyframer::RecalculateSunPositions()
	{
		RecalculatePositions(sunTrack);
	}

	void SkyKeyframer::RecalculateMoonPositions()
	{
		RecalculatePositions(moonTrack);
	}

	// The track holds member pointers to the flag, the two angles and the ephemeris call, so one
	// loop serves both sun and moon.
	void SkyKeyframer::RecalculatePositions(const BodyTrack &body)
	{
		if (!ephemeris)
			return;
		for (int i = 0; i < GetNumKeyframes(); i++)
		{
			SkyKeyframe *k = GetSkyKeyframe(i);
			if (k->*body.automatic)
				(ephemeris->*body.azimuthElevation)(k->*body.azimuth, k->*body.elevation, float(StartDayNumber) + GetKeyframeDaytime(i),
													LatitudeRadians, LongitudeRadians);
		}
	}

	void SkyKeyframer::ApplyOverrides(SkyKeyframe &k) const
	{
		if (overrideFlags & OVERRIDE_SUN)
		{
			k.SunAzimuth = overrideKeyframe.SunAzimuth;
			k.SunElevation = overrideKeyframe.SunElevation;
			// The flag is cleared as well, or the next automatic update would overwrite the angles
			// just set.
			k.automaticSunPosition = false;
		}
		if (overrideFlags & OVERRIDE_MOON)
		{
			k.MoonAzimuth = overrideKeyframe.MoonAzimuth;
			k.MoonElevation = overrideKeyframe.MoonElevation;
			k.automaticMoonPosition = false;
		}
	}

	void SkyKeyframer::LinkKeyframeDaytimes()
	{
		if (!LinkKeyframeTimeAndDaytime)
			return;
		for (BaseKeyframe *k : keyframes)
			static_cast<SkyKeyframe *>(k)->daytime = k->time;
	}

	void SkyKeyframer::ApplyAutoMie()
	{
		for (BaseKeyframe *b : keyframes)
		{
			SkyKeyframe *k = static_cast<SkyKeyframe *>(b);
			// Keyframes without AutoMie keep the coefficients they were given.
			if (k->AutoMie)
				k->Mie = MieCoefficientsFromHaze(ColourWavelengthsNm, k->Haze);
		}
	}

	// Fills k from the keyframes on either side of its time. The keyframe may be in the list
	// itself; if no other neighbour is found, false is returned with k and *before untouched.
	bool SkyKeyframer::InterpolateKeyframeAt(SkyKeyframe &k, const SkyKeyframe **before, KeyframeBlend blend)
	{
		double t = k.time;
		// Whole loops taken off the time: a linked daytime keeps them, so it
		// runs on with the time into the next loop instead of jumping back.
		double loopsUnwrapped = 0.0;
		if (DayLoop && LoopRange > 0.0f)
		{
			t = WrapTime(t, LoopStart, LoopRange);
			// Rounding absorbs the float error of the wrap. With a loop from 0 to 1, a time of
			// 2.25 wraps to 0.25 and leaves 2 loops, which are added back to a linked daytime at
			// the end.
			loopsUnwrapped = std::round((double(k.time) - t) / LoopRange);
		}
		KeyframePosition p = GetKeyframeInterpolation(t);
		const SkyKeyframe *k1 = GetSkyKeyframe(p.index);
		float d1 = GetKeyframeDaytime(p.index);
		// When k is found as its own neighbour, the keyframe before it stands in, and its daytime
		// must change along with it.
		if (k1 == &k)
		{
			k1 = GetSkyKeyframe(p.index - 1);
			d1 = GetKeyframeDaytime(p.index - 1);
		}
		const SkyKeyframe *k2 = GetSkyKeyframe(p.index + 1);
		if (k1 == &k || k2 == &k)
			return false;
		if (before)
			*before = k1;
		// The moon-only blend leaves before the daytime is written, so it changes nothing but the
		// moon's angles. The remaining mode is its counterpart: scalars, sun and daytime, with the
		// moon left alone.
		if (blend == KeyframeBlend::MoonOnly)
		{
			InterpolateMoonAngles(k, *k1, *k2, p.interpolation);
			return true;
		}
		if (blend == KeyframeBlend::All)
			InterpolateKeyframeValues(k, *k1, *k2, p.interpolation);
		else
		{
			InterpolateKeyframeScalars(k, *k1, *k2, p.interpolation);
			InterpolateSunAngles(k, *k1, *k2, p.interpolation);
		}
		float d2 = GetKeyframeDaytime(p.index + 1);
		k.daytime = (1.0f - p.interpolation) * d1 + p.interpolation * d2;
		if (LinkKeyframeTimeAndDaytime)
			k.daytime += float(loopsUnwrapped * LoopRange);
		return true;
	}

	BaseKeyframe *SkyKeyframer::CreateKeyframe(float t)
	{
		int i = GetKeyframeIndexAtTime(t);
		int n = GetNumKeyframes();
		int position = i + 1;
		// A time before the first keyframe goes to the front; otherwise the new one follows the
		// keyframe found at t.
		if (i <= 0 && n > 0 && t < keyframes[0]->time)
			position = i < 0 ? 0 : i;
		SkyKeyframe *k = new (memoryInterface) SkyKeyframe(memoryInterface);
		if (position >= 0 && position < n)
			keyframes.insert(keyframes.begin() + position, k);
		else
			keyframes.push_back(k);
		// The time must be set before interpolating, which reads it from k. A linked daytime set
		// here remains if there is no neighbour to blend from.
		k->time = t;
		if (LinkKeyframeTimeAndDaytime)
			k->daytime = t;
		// A new list keyframe takes the values of the one before it, its
		// automatic sun and moon included: blending clears them, which is
		// right for generated keyframes but would freeze a new keyframe's sun.
		const SkyKeyframe *before = nullptr;
		if (InterpolateKeyframeAt(*k, &before) && before)
		{
			k->automaticSunPosition = before->automaticSunPosition;
			k->automaticMoonPosition = before->automaticMoonPosition;
		}
		keyframesSorted = false;
		return k;
	}

	// Unlike CreateKeyframe, this neither searches for a position nor blends from neighbours;
	// clearing keyframesSorted leaves the order to a later sort.
	BaseKeyframe *SkyKeyframer::AppendLoadedKeyframe(float t)
	{
		SkyKeyframe *k = new (memoryInterface) SkyKeyframe(memoryInterface);
		keyframes.push_back(k);
		k->time = t;
		if (LinkKeyframeTimeAndDaytime)
			k->daytime = t;
		keyframesSorted = false;
		return k;
	}

	void SkyKeyframer::SortKeyframes()
	{
		BaseKeyframer::SortKeyframes();
		LinkKeyframeDaytimes();
	}

	void SkyKeyframer::OnKeyframesLoaded()
	{
		// The records were made from the keyframes just replaced: a sequence
		// loaded over one in use (as a host editor sends after every edit)
		// would otherwise go on showing the old one.
		Reset();
		OnSettingsChanged();
	}

	// The slot records are cleared first, as they hold values interpolated from the list that is
	// about to change.
	void SkyKeyframer::DeleteKeyframe(int index)
	{
		for (int i = 0; i < SubdivisionRing::kSlots; i++)
			subdivisions[i].Clear();
		BaseKeyframer::DeleteKeyframe(index);
	}

	SkyKeyframe *SkyKeyframer::GetNextModifiableKeyframe()
	{
		int n = GetNumKeyframes();
		if (n == 0)
			return nullptr;
		// The keyframe after the current one. With four keyframes and the time past the last, a
		// day loop wraps to index 0, while an open sequence stays at index 3.
		int i = GetKeyframeIndexAtTime(GetTime()) + 1;
		if (DayLoop)
		{
			i %= n;
			if (i < 0)
				i += n;
		}
		else
			i = i < 0 ? 0 : (i > n - 1 ? n - 1 : i);
		return static_cast<SkyKeyframe *>(keyframes[size_t(i)]);
	}

	void SkyKeyframer::CreateDefaultKeyframes(int n, float range)
	{
		DeleteAllKeyframes();
		LoopRange = range;
		LoopStart = 0.0f;
		int savedSubdivision = subdivisionNumber;
		// Set aside while keyframes are created and put back after the loop, so no return may be
		// added in between.
		subdivisionNumber = -100000;
		const float pi = math::kPiF;
		float t = 0.0f;
		for (int i = 0; i < n; i++)
		{
			SkyKeyframe *k = static_cast<SkyKeyframe *>(CreateKeyframe(t));
			k->daytime = LinkKeyframeTimeAndDaytime ? t : 0.5f;
			k->SunAzimuth = k->MoonAzimuth = -pi / 2.0f;
			// One full turn over the n keyframes, starting straight down. For n = 4 the sun stands
			// at -90, 0, 90 and 180 degrees, with the moon half a turn ahead.
			float e = pi * (2.0f * float(i) / float(n) - 0.5f);
			k->SunElevation = e;
			k->MoonElevation = e + pi;
			// Beyond the zenith the angle is folded back and the azimuth flipped to the other
			// side: 180 degrees becomes elevation 0 at azimuth pi/2.
			if (k->SunElevation > pi / 2.0f)
			{
				k->SunAzimuth = pi / 2.0f;
				k->SunElevation = pi - k->SunElevation;
			}
			if (k->MoonElevation > pi / 2.0f)
			{
				k->MoonAzimuth = pi / 2.0f;
				k->MoonElevation = pi - k->MoonElevation;
			}
			// The last keyframe lies one step short of the range, where the loop returns to the
			// first: 0, 0.25, 0.5 and 0.75 for four over a range of 1.
			t += range / float(n);
		}
		subdivisionNumber = savedSubdivision;
	}

	const char *SkyKeyframer::GetSubdivisionMethodName(int method)
	{
		switch (method)
		{
		case FIXED_NUMBER:
			return "FIXED_NUMBER";
		case FIXED_GAMETIME:
			return "FIXED_GAMETIME";
		case FIXED_REALTIME:
			return "FIXED_REALTIME";
		default:
			return "UNKNOWN";
		}
	}

	void SkyKeyframer::WarnIfInvalid(const SubdivisionState &s, float t) const
	{
		// Written as a negated range test so that NaN is reported too.
		if (!(s.interpolation >= 0.0f && s.interpolation <= 1.0f))
		{
			char text[160];
			snprintf(text, sizeof(text), "Invalid interpolation %4.4g t=%4.4g sub=%d, method=%s", double(s.interpolation),
					 double(t), s.index, GetSubdivisionMethodName(subdivisionMethod));
			VANTO_WARN << text << std::endl;
		}
	}

	// Blends the records of the two current ring slots, not the keyframes of the list, so those
	// records must be up to date first.
	void SkyKeyframer::UpdateInterpolatedKeyframe()
	{
		SubdivisionInterpolation g = GetInterpolation(GetTime());
		const SkyKeyframe &k1 = subdivisions[g.currentSlot].keyframe;
		const SkyKeyframe &k2 = subdivisions[g.nextSlot].keyframe;
		InterpolateKeyframeValues(interpolatedKeyframe, k1, k2, g.interpolation);
		interpolatedKeyframe.daytime = (1.0f - g.interpolation) * k1.daytime + g.interpolation * k2.daytime;
	}

	math::Matrix4x4 SkyKeyframer::GetInterpolatedSkyRotation()
	{
		SubdivisionState s = GetSubdivisionAtTime(GetTime());
		WarnIfInvalid(s, GetTime());
		const SkySubdivision *u1, *u2;
		GetSubdivisionRecords(s, u1, u2);
		math::Quaternion q1, q2;
		if (ephemeris)
		{
			q1 = math::MatrixToQuaternion(ephemeris->GetSkyRotationMatrix(GetDayNumber(u1->keyframe.time), LatitudeRadians, LongitudeRadians));
			q2 = math::MatrixToQuaternion(ephemeris->GetSkyRotationMatrix(GetDayNumber(u2->keyframe.time), LatitudeRadians, LongitudeRadians));
		}
		// Blending quaternions keeps the result a rotation, which averaging the two matrices
		// element by element would not.
		math::Quaternion q = math::Slerp(q1, q2, s.interpolation);
		math::Matrix4x4 m;
		m.Identity();
		math::QuaternionToMatrix(m, q);
		return m;
	}
}

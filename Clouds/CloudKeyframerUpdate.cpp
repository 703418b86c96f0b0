// Per-frame update, keyframe interpolation with wind drift, and the ring of slot keyframes.
#include "Base/Reports.h"
#include "Clouds/CloudKeyframer.h"
#include "Clouds/DefaultHumidityCallback.h"
#include "Math/Constants.h"
#include "Math/FloatHelpers.h"
#include "Math/SaturatingCast.h"
#include "Sky/SkyInterface.h"

#include <bit>
#include <cmath>

namespace vanto::clouds
{
	using math::Bits;
	namespace
	{

		// The signed difference b - a of two angles, taken the short way round.
		float AngleDifference(float a, float b)
		{
			// The fmod leaves a value strictly between -2 pi and 2 pi, so one correction is enough
			// to bring it within half a turn. For a = 6.2 and b = 0.1 it gives -6.1, below -pi,
			// and adding 2 pi yields about 0.183.
			double d = std::fmod(double(b) - double(a), math::kTwoPi);
			if (d > math::kTwoPi / 2.0)
				d -= math::kTwoPi;
			else if (d < -math::kTwoPi / 2.0)
				d += math::kTwoPi;
			return float(d);
		}
	}

	// Brings the wind offsets, the ring of subdivision slots and the blended keyframe up to date
	// for time t. The order matters: slots are built from keyframes whose offsets must already be
	// current, and the blended keyframe is built from the slots. Without a density interface it
	// stops after sorting the keyframes.
	void CloudKeyframer::Update(float t)
	{
		// Stays zero while no real time has been given, so the real-time drift below adds nothing.
		float realDelta = 0.0f;
		if (now_real_time != 0.0)
			realDelta = float(now_real_time - lastUpdateRealTime);
		if (next_subdivision_time - current_subdivision_time <= 0.0)
			UpdateRealTimeSubdivisionTimes();
		if (!keyframesSorted)
			SortKeyframes();
		if (!densityInterface)
			return;
		CheckWindOffsets();
		EnsureSubdivisionCapacity();

		interpolatedKeyframe.time = t;
		sky::SubdivisionState target = GetSubdivisionAtTime(t);
		bool relight[sky::SubdivisionRing::kSlots] = {false, false, false};
		UpdateSubdivisions(relight, t, target);
		for (int i = 0; i < sky::SubdivisionRing::kSlots; ++i)
			UpdateSubdivisionSlot(i);
		UpdateRealTimeSubdivisionTimes();
		// A slot already built in the first pass returns at once from UpdateSubdivisionSlot, so
		// this second pass builds only slots whose checksum is still zero.
		for (int j = 0; j < sky::SubdivisionRing::kSlots; ++j)
		{
			UpdateSubdivisionSlot(j);
			// The first two ring positions are to be generated in full, while the third only needs
			// to be as far along as the current interpolation.
			subdivisionStates[ring.Slot(j)].generationTarget = j < 2 ? 1.0f : target.interpolation;
			UpdateSlotProgress(j);
		}
		GetInterpolation(t);
		ApplyKeyframeToGrid(GetSubdivisionKeyframe(2));
		UpdateInterpolatedKeyframe(interpolatedKeyframe);
		windSpeed = interpolatedKeyframe.windSpeed;
		windHeadingDegrees = interpolatedKeyframe.windDirection * 180.0f / math::kPiF;
		// Refreshing a slot leaves that slot's keyframe in the grid, so the blended keyframe has
		// to be applied after all slot work for the grid to end the update with the values of time
		// t.
		ApplyKeyframeToGrid(&interpolatedKeyframe);

		const bool realTimeDrift = OverrideWind || subdivisionMethod == sky::FIXED_REALTIME;
		churnPhase = (interpolatedKeyframe.time / 86400.0f) * interpolatedKeyframe.churn;
		if (realTimeDrift)
		{
			churnPhase += realDelta * interpolatedKeyframe.churn;
			// Heading is measured from the y axis, so sine drives x and cosine drives y: speed 10
			// at 90 degrees for half a second moves x by 5 and leaves y nearly unchanged. Under
			// OverrideWind, InterpolateKeyframe leaves the offsets alone, so these steps add up
			// from one update to the next.
			const float h = windHeadingDegrees * math::kPiF / 180.0f;
			interpolatedKeyframe.offsetx += windSpeed * std::sin(h) * realDelta;
			interpolatedKeyframe.offsety += windSpeed * std::cos(h) * realDelta;
		}
		lastUpdateTime = t;
		for (Storm *storm : storms)
		{
			// Old strikes go first, so a storm whose last strike has just expired can start a new
			// one in the same update.
			storm->PruneStrikes(t, float(now_real_time));
			if (storm->strikes.empty())
				storm->SpawnLightning(interpolatedKeyframe.cloudBase, t, float(now_real_time));
		}
	}

	// The index is a position in the ring, not a storage slot. After the ring steps, the same
	// index names another state, so a pointer obtained earlier no longer belongs to that position.
	CloudKeyframe *CloudKeyframer::GetSubdivisionKeyframe(int i)
	{
		return &subdivisionStates[ring.Slot(i)].keyframe;
	}

	const CloudKeyframe *CloudKeyframer::GetSubdivisionKeyframe(int i) const
	{
		return &subdivisionStates[ring.Slot(i)].keyframe;
	}

	void CloudKeyframer::UpdateSubdivisionSlot(int i)
	{
		const sky::SubdivisionState s = GetSubdivision(subdivisionNumber + i);
		RefreshSubdivision(ring.Slot(i), s, i);
	}

	// Builds the keyframe of one slot when its checksum is zero. A slot with a nonzero checksum is
	// left as it is, so an edit reaches it only after something has cleared the checksum, as
	// InvalidateSubdivisions does.
	void CloudKeyframer::RefreshSubdivision(int slot, const sky::SubdivisionState &s, int i)
	{
		CloudSubdivisionState &state = subdivisionStates[slot];
		if (state.checksum != 0 || keyframes.empty())
			return;
		CloudKeyframe &k = state.keyframe;
		k.time = float(s.time);
		const sky::KeyframePosition p = GetKeyframeInterpolation(k.time);
		CloudKeyframe *k1 = GetKeyframe(p.index);
		CloudKeyframe *k2 = GetKeyframe(p.index + 1);

		// The grid and cloud volume settings are part of each keyframe's cached checksum. When
		// they change, all cached values are zeroed so that the two needed here are computed again
		// with the new settings.
		const int c = GetChecksum();
		if (c != checksumSnapshot)
		{
			for (sky::BaseKeyframe *keyframe : keyframes)
				keyframe->checksum = 0;
			checksumSnapshot = c;
		}
		for (CloudKeyframe *keyframe : {k1, k2})
			if (keyframe->checksum == 0)
				keyframe->checksum = int(uint32_t(keyframe->GetChecksum()) + uint32_t(c));
		// The different weights make the order of the two keyframes count: checksums 1 and 2
		// contribute 66048, but 2 and 1 contribute 131328. Unsigned arithmetic lets the sum wrap
		// without undefined behaviour.
		const int stamp =
			int(uint32_t(k1->checksum) * 65536u + uint32_t(k2->checksum) * 256u + Bits(s.interpolation));
		if (stamp == state.checksum)
			return;

		// The reset must leave k.time intact, because the interpolation below reads it.
		state.Reset();
		if (i == 0 || i == 1)
		{
			// Only the first two ring positions move the generation on, which changes the result
			// of GetChangeStamp. Rebuilding the third leaves it alone.
			++subdivisionGeneration;
			VANTO_INFO_DETAIL << "Cloud subdivision Restart" << std::endl;
		}
		const sky::KeyframePosition p2 = GetKeyframeInterpolation(k.time);
		*smoothingFrom = subdivisionStates[ring.Slot(i - 1)].keyframe;
		// InterpolateKeyframe reads the output's time to place the wind drift but does not set it,
		// so the time has to be filled in first.
		smoothingTo->time = k.time;
		InterpolateKeyframe(*smoothingTo, *GetKeyframe(p2.index), *GetKeyframe(p2.index + 1), p2.interpolation);
		const int n = numSubdivisions > 0 ? numSubdivisions : 1;
		// Each slot moves only part of the way from its predecessor to the keyframes' own value,
		// chosen so that n such steps leave a tenth of the original difference. With n = 1 the
		// share is 0.9, and with n = 2 it is about 0.684. The guard above keeps n at 1 or more, so
		// there is no division by zero.
		const float a = 1.0f - std::exp(std::log(0.1f) / float(n));
		InterpolateKeyframe(k, *smoothingFrom, *smoothingTo, a);

		state.checksum = stamp;
		k.checksum = GetKeyframeChecksum(k);
		PrepareSubdivision(slot);
	}

	// Restarts generation for a slot and fixes its light space for the slot's own time. Without a
	// sky the light comes from straight above and the stored sun and moon directions keep their
	// old values. The grid is left holding this slot's keyframe.
	void CloudKeyframer::PrepareSubdivision(int slot)
	{
		CloudSubdivisionState &state = subdivisionStates[slot];
		const CloudKeyframe &k = state.keyframe;
		math::Vector3 light(0.0f, 0.0f, 1.0f);
		if (skyInterface)
		{
			const crossplatform::vec3 l = skyInterface->GetDirectionToLightAt(k.time);
			const crossplatform::vec3 sun = skyInterface->GetDirectionToSunAt(k.time);
			const crossplatform::vec3 moon = skyInterface->GetDirectionToMoonAt(k.time);
			light = math::Vector3(l.x, l.y, l.z);
			state.sunDirection = math::Vector3(sun.x, sun.y, sun.z);
			state.moonDirection = math::Vector3(moon.x, moon.y, moon.z);
		}
		ApplyKeyframeToGrid(&k);
		cloudGrid.GetLightSpaceSetup(state.lightSpace, light, k.cloudBase * 1000.0f, k.cloudWidth * 1000.0f,
									 k.cloudHeight * 1000.0f);
		state.complete = false;
		state.progress = 0;
	}

	// The ring is stepped first, so position 2 then names the newly exposed slot. Clearing it lets
	// the next UpdateSubdivisionSlot fill it for its new subdivision number.
	void CloudKeyframer::AdvanceSubdivisions()
	{
		StepRingForward();
		CloudSubdivisionState &exposed = subdivisionStates[ring.Slot(2)];
		exposed.Reset();
	}

	// Mirror of AdvanceSubdivisions: position 0 is the newly exposed slot and is cleared. The slot
	// now in last place keeps its contents only if it was complete.
	void CloudKeyframer::RetreatSubdivisions()
	{
		StepRingBack();
		subdivisionStates[ring.Slot(0)].Reset();
		CloudSubdivisionState &last = subdivisionStates[ring.Slot(2)];
		if (!last.complete)
			last.Reset();
	}

	void CloudKeyframer::EnsureSubdivisionCapacity()
	{
		// The first factor is widened so that the whole product is computed in 64 bits. A 2D grid
		// counts as one layer high.
		const int64_t n = int64_t(sizeInterface->GetGridWidth()) * sizeInterface->GetGridLength() *
						  (is2D ? 1 : sizeInterface->GetGridHeight());
		for (CloudSubdivisionState &state : subdivisionStates)
		{
			// Completion is cleared on every update and decided again by UpdateSlotProgress, so a
			// larger grid cannot leave a slot marked complete by its old size. Capacity only
			// grows.
			state.complete = false;
			if (n > state.capacity)
				state.capacity = int(std::min<int64_t>(n, INT32_MAX));
		}
	}

	void CloudKeyframer::UpdateSlotProgress(int j)
	{
		CloudSubdivisionState &state = subdivisionStates[ring.Slot(j)];
		if (is2D)
		{
			state.complete = true;
			return;
		}
		if (state.complete)
			return;
		const CloudGeneratorParameters p = GetGeneratorParameters(j);
		// Counted in 64 bits, since 2048 by 2048 by 1024 is already more than an int can hold. A
		// grid with a zero dimension has no texels and is complete at once.
		const int64_t texels = int64_t(p.densityGridSize[0]) * p.densityGridSize[1] * p.densityGridSize[2];
		if (state.progress >= texels)
			state.complete = true;
	}

	void CloudKeyframer::OnNumSubdivisionsChanged()
	{
		VANTO_INFO << "CloudKeyframer Num Subdivisions changed, new value is " << numSubdivisions << std::endl;
	}

	bool CloudKeyframer::IsKeyframeInUse(int index) const
	{
		const int n = int(keyframes.size());
		// With no keyframes the answer is true, and returning here also avoids a modulo by zero.
		if (n == 0)
			return true;
		const int a = index % n;
		const int s = subdivisionNumber % n;
		const int e = (subdivisionNumber + 2) % n;
		return s <= a && a <= e;
	}

	int CloudKeyframer::GetChecksum() const
	{
		uint32_t sum = cloudGrid.GetWrap() ? 1u : 0u;
		sum += uint32_t(cloudGrid.GetNoiseResolution());
		sum += Bits(cloudGrid.GetNoisePeriod());
		const uint32_t h = uint32_t(cloudGrid.GetGridHeight());
		sum += h;
		sum += 3u * uint32_t(cloudGrid.GetGridWidth());
		sum += 5u * uint32_t(cloudGrid.GetGridLength());
		sum += 7u * h;
		// Lets Reset change the checksum even when no grid setting has moved.
		sum += uint32_t(changeCounter);
		for (const auto &[id, volume] : cloudVolumes)
		{
			for (float v : volume.transform)
				sum += Bits(v);
			for (float v : volume.extents)
				sum += Bits(v);
			for (float v : volume.value)
				sum += Bits(v);
		}
		return int(sum);
	}

	// Both levels have to be cleared: the slot checksum so that RefreshSubdivision does not return
	// early, and the keyframe checksums so that edited values enter the new stamp.
	void CloudKeyframer::InvalidateSubdivisions()
	{
		for (sky::BaseKeyframe *k : keyframes)
			k->checksum = 0;
		for (CloudSubdivisionState &state : subdivisionStates)
			state.Reset();
	}

	void CloudKeyframer::Reset()
	{
		lastUpdateTime = 0.0f;
		++changeCounter;
		if (!densityInterface)
			return;
		for (CloudSubdivisionState &state : subdivisionStates)
			state.Reset();
		for (sky::BaseKeyframe *k : keyframes)
			k->checksum = 0;
		// PrepareSubdivision does not set the slot's checksum, so the next Update still builds the
		// keyframes of these slots.
		for (int slot = 0; slot < sky::SubdivisionRing::kSlots; ++slot)
			PrepareSubdivision(slot);
		++changeCounter;
		churnPhase = 0.0f;
		VANTO_INFO << "Cloud Keyframer Reset" << std::endl;
	}

	int CloudKeyframer::GetChangeStamp() const
	{
		uint32_t stamp = uint32_t(subdivisionGeneration);
		if (subdivisionMethod == sky::FIXED_REALTIME)
			stamp += uint32_t(std::bit_cast<uint64_t>(now_real_time));
		else
			stamp += Bits(interpolatedKeyframe.time);
		return int(stamp);
	}

	void CloudKeyframer::ApplyKeyframeToGrid(const CloudKeyframe *k)
	{
		if (!k || !densityInterface)
			return;
		cloudGrid.SetNoiseOctaves(k->octaves);
		cloudGrid.SetDirectLight(k->directLight);
		cloudGrid.SetIndirectLight(k->indirectLight);
		cloudGrid.SetAmbientLight(k->ambientLight);
		cloudGrid.SetChurn(k->churn);
		cloudGrid.SetLightAsymmetry(k->lightAsymmetry);
		// The height profile goes to the default humidity callback and not to the grid, so the
		// keyframe applied last determines both.
		GetDefaultHumidityCallback().SetProfile(k->distributionBaseLayer, k->distributionTransition, k->upperDensity);
	}

	void CloudKeyframer::CheckWindOffsets()
	{
		// The stamp includes the offsets themselves, so overwriting a computed offset by hand also
		// triggers a recalculation.
		if (GetWindStamp() != windStamp)
			RecalculateOffsets();
	}

	int CloudKeyframer::GetWindStamp() const
	{
		uint32_t sum = Bits(secondsPerDay) + Bits(originOffset.x) + Bits(originOffset.y);
		for (size_t i = 0; i < keyframes.size(); ++i)
		{
			const CloudKeyframe *k = CloudKeyframeAt(i);
			sum += Bits(k->windSpeed) + Bits(k->windDirection) + Bits(k->offsetx) + Bits(k->offsety);
		}
		return int(sum);
	}

	void CloudKeyframer::RecalculateOffsets()
	{
		if (ExplicitOffsets || keyframes.empty())
			return;
		// A copy of the first keyframe one loop later closes the cycle, so the last keyframe
		// drifts towards the wind with which the loop begins again.
		CloudKeyframe wrap = *CloudKeyframeAt(0);
		wrap.time += LoopRange;
		const size_t n = keyframes.size();
		for (size_t i = 0; i < n; ++i)
		{
			CloudKeyframe *k = CloudKeyframeAt(i);
			CloudKeyframe *next = i + 1 < n ? CloudKeyframeAt(i + 1) : &wrap;
			if (i == 0)
			{
				k->offsetx = originOffset.x;
				k->offsety = originOffset.y;
				// The wrap copy starts from the same origin as the first keyframe.
				if (n == 1)
				{
					wrap.offsetx = k->offsetx;
					wrap.offsety = k->offsety;
				}
			}
			// Integrates the wind between two keyframes by the trapezoid rule, which is exact for
			// a velocity that changes linearly. With winds of 10 and 20 along y and 100 seconds
			// between them, y grows by 50 * 30 = 1500.
			const float dt = (next->time - k->time) * secondsPerDay;
			next->offsetx = k->offsetx + dt / 2.0f * (k->windSpeed * std::sin(k->windDirection) +
														next->windSpeed * std::sin(next->windDirection));
			next->offsety = k->offsety + dt / 2.0f * (k->windSpeed * std::cos(k->windDirection) +
														next->windSpeed * std::cos(next->windDirection));
		}
		loopWindOffset = crossplatform::vec2(wrap.offsetx, wrap.offsety);
		// Taken after the offsets are written, because they are part of the stamp. Taken earlier,
		// it would not match at the next check and the offsets would be computed on each update.
		windStamp = GetWindStamp();
	}

	void CloudKeyframer::ApplyWindHeadingToEditableKeyframe()
	{
		if (OverrideWind)
			return;
		if (CloudKeyframe *k = GetNextModifiableKeyframe())
			k->windDirection = windHeadingDegrees * math::kPiF / 180.0f;
	}

	void CloudKeyframer::InterpolateKeyframeAtItsTime(CloudKeyframe &k) const
	{
		const sky::KeyframePosition p = GetKeyframeInterpolation(k.time);
		const sky::BaseKeyframe *k1 = BaseKeyframer::GetKeyframe(p.index);
		const sky::BaseKeyframe *k2 = BaseKeyframer::GetKeyframe(p.index + 1);
		// With no keyframe to read, only the cloudiness is zeroed and the other fields keep what
		// the caller had in them.
		if (!k1 || !k2)
		{
			k.cloudiness = 0.0f;
			return;
		}
		InterpolateKeyframe(k, *static_cast<const CloudKeyframe *>(k1), *static_cast<const CloudKeyframe *>(k2),
							p.interpolation);
	}

	void CloudKeyframer::UpdateInterpolatedKeyframe(CloudKeyframe &k)
	{
		const sky::SubdivisionInterpolation q = GetInterpolation(k.time);
		const CloudKeyframe *ka = &subdivisionStates[q.currentSlot].keyframe;
		const CloudKeyframe *kb = &subdivisionStates[q.nextSlot].keyframe;
		const CloudKeyframe *K = &k;
		const CloudKeyframe *K1 = ka, *K2 = kb;
		// Blending into one of the inputs would overwrite its wind direction before the drift
		// formula reads it, so the output has to be a separate keyframe.
		VANTO_ASSERT(K1 && K2 && K1 != K && K2 != K);
		InterpolateKeyframe(k, *ka, *kb, q.interpolation);
	}

	// Blends two keyframes into out, which must already carry its time. The fraction f weights the
	// plain fields, while the wind offsets also depend on where out.time lies between the two
	// keyframe times.
	void CloudKeyframer::InterpolateKeyframe(CloudKeyframe &out, const CloudKeyframe &k1, const CloudKeyframe &k2,
											 float f) const
	{
		if (std::isnan(f))
		{
			VANTO_WARN << "Invalid interpolation" << std::endl;
			f = 0.0f;
		}
		auto lerp = [f](float a, float b) { return a + (b - a) * f; };
		// A float field that is neither listed here nor handled separately below keeps its old
		// value in out, so a new keyframe field has to be added by hand.
		float CloudKeyframe::*const blended[] = {
			&CloudKeyframe::cloudiness,		 &CloudKeyframe::distributionBaseLayer, &CloudKeyframe::distributionTransition,
			&CloudKeyframe::upperDensity,	 &CloudKeyframe::persistence,			&CloudKeyframe::windSpeed,
			&CloudKeyframe::cloudBase,		 &CloudKeyframe::cloudHeight,			&CloudKeyframe::cloudWidth,
			&CloudKeyframe::directLight,	 &CloudKeyframe::indirectLight,			&CloudKeyframe::ambientLight,
			&CloudKeyframe::precipitation,	 &CloudKeyframe::fractalAmplitude,		&CloudKeyframe::fractalWavelength,
			&CloudKeyframe::EdgeWorleyNoise, &CloudKeyframe::EdgeWorleyScale,		&CloudKeyframe::edgeSharpness,
			&CloudKeyframe::churn,			 &CloudKeyframe::lightAsymmetry,		&CloudKeyframe::extinction,
			&CloudKeyframe::simulation,		 &CloudKeyframe::WorleyNoise,			&CloudKeyframe::WorleyScale,
			&CloudKeyframe::rainToSnow,		 &CloudKeyframe::precipitationWindEffect, &CloudKeyframe::precipitationWaver,
			&CloudKeyframe::diffusivity,	 &CloudKeyframe::godrayStrength,		&CloudKeyframe::baseNoiseFactor,
		};
		for (float CloudKeyframe::*member : blended)
			out.*member = lerp(k1.*member, k2.*member);
		// The heading goes the short way round: 6.2 to 0.1 radians passes through 2 pi, not pi.
		out.windDirection = k1.windDirection + AngleDifference(k1.windDirection, k2.windDirection) * f;
		// The fraction is kept beside the whole number: 3 and 4 octaves at f = 0.25 give 3.25
		// here.
		out.fractionalOctaves = lerp(float(k1.octaves), float(k2.octaves));
		out.octaves = math::SaturatingCast<int>(out.fractionalOctaves);

		float t1 = k1.time, t2 = k2.time;
		float o1x = k1.offsetx, o1y = k1.offsety, o2x = k2.offsetx, o2y = k2.offsety;
		if (DayLoop && LoopRange > 0.0f)
		{
			const float L = LoopRange, Wx = loopWindOffset.x, Wy = loopWindOffset.y;
			// A first keyframe later than the second means that the pair spans the loop's seam.
			// With a loop of 1 and times 0.9 and 0.1, the second becomes 1.1. For an output time
			// of 2.05, q is 1.15, so both move one loop on, to 1.9 and 2.1, and their offsets gain
			// one loop's wind.
			if (t1 > t2)
			{
				t2 += L;
				o2x += Wx;
				o2y += Wy;
			}
			const float q = (out.time - t1) / L;
			float n = std::trunc(q);
			// Truncation rounds towards zero, so negative values need one more step: -0.3 gives
			// -1. An exact -2 gives -3, which the forward loop below corrects when the pair is
			// less than a loop apart.
			if (q < 0.0f)
				n -= 1.0f;
			// A quotient that is infinite or not a number would spoil the times and offsets, so
			// the shift is then skipped.
			if (std::isfinite(n))
			{
				t1 += n * L;
				t2 += n * L;
				o1x += n * Wx;
				o1y += n * Wy;
				o2x += n * Wx;
				o2y += n * Wy;
			}
			// Bounded: after the whole-loop shift at most a step or two remain.
			for (int guard = 0; out.time > t2 && guard < 4; ++guard)
			{
				t1 += L;
				t2 += L;
				o1x += Wx;
				o1y += Wy;
				o2x += Wx;
				o2y += Wy;
			}
			for (int guard = 0; t1 > out.time && guard < 4; ++guard)
			{
				t1 -= L;
				t2 -= L;
				o1x -= Wx;
				o1y -= Wy;
				o2x -= Wx;
				o2y -= Wy;
			}
		}
		const float dt = (out.time - t1) * secondsPerDay;
		// Under OverrideWind the offsets in out are left for Update to accumulate.
		if (!OverrideWind)
		{
			if (ExplicitOffsets)
			{
				out.offsetx = lerp(o1x, o2x);
				out.offsety = lerp(o1y, o2y);
			}
			else
			{
				// Integrates a wind that changes linearly from the first keyframe's to the
				// second's. With 10 and 20 over 100 seconds, halfway gives 500 + 125 = 625 and the
				// end gives 1500, the same as RecalculateOffsets, so the drift is continuous
				// across keyframes.
				const float w1x = k1.windSpeed * std::sin(k1.windDirection), w1y = k1.windSpeed * std::cos(k1.windDirection);
				const float w2x = k2.windSpeed * std::sin(k2.windDirection), w2y = k2.windSpeed * std::cos(k2.windDirection);
				out.offsetx = o1x + w1x * dt + dt * f / 2.0f * (w2x - w1x);
				out.offsety = o1y + w1y * dt + dt * f / 2.0f * (w2y - w1y);
			}
		}

		PrecipitationRegion &r = out.precipitationRegion;
		const PrecipitationRegion &r1 = k1.precipitationRegion, &r2 = k2.precipitationRegion;
		r.rainCentreXKm = lerp(r1.rainCentreXKm, r2.rainCentreXKm);
		r.rainCentreYKm = lerp(r1.rainCentreYKm, r2.rainCentreYKm);
		r.rainRadiusKm = lerp(r1.rainRadiusKm, r2.rainRadiusKm);
		r.edge = lerp(r1.edge, r2.edge);
		r.rainEffectStrength = lerp(r1.rainEffectStrength, r2.rainEffectStrength);
		r.regional = r1.regional || r2.regional;
		r.lockToClouds = r1.lockToClouds || r2.lockToClouds;

		// Copies first: out may be k1 or k2 itself.
		const std::map<int, Mask> masks1 = k1.masks, masks2 = k2.masks;
		// Masks already in out are marked with zero thickness. Those that neither keyframe
		// rewrites are then removed by the final erase.
		for (auto &[id, mask] : out.masks)
			mask.thickness = 0.0f;
		for (const auto &[id, m1] : masks1)
		{
			Mask &m = out.masks[id];
			auto found = masks2.find(id);
			if (found != masks2.end())
			{
				const Mask &m2 = found->second;
				// A mask in both keyframes is blended in full. One found in a single keyframe
				// stays in place while its radius and thickness fade: a thickness of 0.8 only in
				// the first becomes 0.6 at f = 0.25.
				m = Mask{lerp(m1.x, m2.x), lerp(m1.y, m2.y), lerp(m1.radius, m2.radius), lerp(m1.thickness, m2.thickness)};
			}
			else
				m = Mask{m1.x, m1.y, lerp(m1.radius, 0.0f), lerp(m1.thickness, 0.0f)};
		}
		for (const auto &[id, m2] : masks2)
			if (!masks1.count(id))
				out.masks[id] = Mask{m2.x, m2.y, lerp(0.0f, m2.radius), lerp(0.0f, m2.thickness)};
		std::erase_if(out.masks, [](const auto &entry) { return entry.second.thickness == 0.0f; });
	}
}

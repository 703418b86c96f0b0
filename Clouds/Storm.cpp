/*
 * Times lightning in equal slots and describes the strike to draw. SpawnLightning finds the
 * current slot, derives a start time from its number and stores a strike in the map; PruneStrikes
 * removes strikes, and FillLightningProperties turns the one with the lowest id into drawing
 * parameters. Times follow the storm's clock, seconds when realTime is set and days otherwise. The
 * generator is shared, so each run of draws begins with a Seed, and the order of the FRand calls
 * after it is part of the result.
 */
#include "Clouds/Storm.h"
#include "Math/Constants.h"
#include "Math/RandomNumberGenerator.h"
#include "Math/SaturatingCast.h"
#include "Platform/CrossPlatform/Values/TextInput.h"
#include "Platform/CrossPlatform/Values/TextOutput.h"
#include "Sky/PropertyTable.h"

#include <algorithm>
#include <cmath>

namespace vanto::clouds
{
	namespace
	{
		using math::kSecondsPerDay;

		// Seeds wrap instead of overflowing: the generator only needs them to be deterministic.
		int WrapToInt(int64_t value)
		{
			// Keeps the low 32 bits: 4294967301 gives 5.
			return int(uint32_t(uint64_t(value)));
		}
	}

	Storm::Storm(math::RandomNumberGenerator *r) : random(r)
	{
	}

	const sky::PropertyTable<Storm> &Storm::Properties()
	{
		using Table = sky::PropertyTable<Storm>;
		using crossplatform::vec2;
		using crossplatform::vec3;
		// Built once, on the first call. The two centre components are marked kWithinOther, and
		// SaveToText writes the vector itself under centreKm.
		static const Table table{
			Table::Float<&Storm::radiusKm>({"radiusKm"}),
			Table::Float<&Storm::centreKm, &vec2::x>({"centreKmx"}, Table::kWithinOther),
			Table::Float<&Storm::centreKm, &vec2::y>({"centreKmy"}, Table::kWithinOther),
			Table::Float<&Storm::start_time>({"start_time"}),
			Table::Float<&Storm::end_time>({"end_time"}),
			Table::Float<&Storm::sheet>({"sheet"}),
			Table::Float<&Storm::strikeDurationSeconds>({"StrikeDurationSeconds"}, Table::OwnKey("strikeDurationSeconds")),
			Table::Float<&Storm::strikeFrequencyPerSecond>({"strikeFrequencyPerSecond"}),
			Table::Float<&Storm::strikeThicknessMetres>({"StrikeThicknessMetres"}, Table::OwnKey("strikeThicknessMetres")),
			Table::Float<&Storm::roughness>({"roughness"}),
			Table::Float<&Storm::motion>({"motion"}),
			Table::Float<&Storm::branchAngleDegrees>({"branchAngleDegrees"}),
			Table::Float<&Storm::maxRadiance>({"maxRadiance"}),
			Table::Float<&Storm::minPixelWidth>({"minPixelWidth"}),
			Table::Float<&Storm::colour, &vec3::x>({"colour.x", "Red"}),
			Table::Float<&Storm::colour, &vec3::y>({"colour.y", "Green"}),
			Table::Float<&Storm::colour, &vec3::z>({"colour.z", "Blue"}),
			Table::Int<&Storm::seed>({"seed", "randomSeed"}),
			Table::Int<&Storm::numBranches>({"numBranches"}),
			Table::Int<&Storm::numLevels>({"numLevels"}),
			Table::Bool<&Storm::realTime>({"realTime"}),
		};
		return table;
	}

	bool Storm::HasFloat(const char *name) const
	{
		return Properties().FindFloat(name) != nullptr;
	}

	float Storm::GetFloat(const char *name) const
	{
		return Properties().GetFloat(*this, name);
	}

	void Storm::SetFloat(const char *name, float value)
	{
		Properties().SetFloat(*this, name, value);
	}

	bool Storm::HasInt(const char *name) const
	{
		return Properties().FindInt(name) != nullptr;
	}

	int Storm::GetInt(const char *name) const
	{
		return Properties().GetInt(*this, name);
	}

	void Storm::SetInt(const char *name, int value)
	{
		Properties().SetInt(*this, name, value);
	}

	float Storm::GetDefaultFloat(const char *name) const
	{
		// A fresh Storm holds the member initialisers, which are the defaults; its constructor
		// only stores the generator pointer.
		return Storm(random).GetFloat(name);
	}

	int Storm::GetDefaultInt(const char *name) const
	{
		return Storm(random).GetInt(name);
	}

	void Storm::SaveToText(crossplatform::TextOutput &out) const
	{
		out.Set("centreKm", centreKm);
		Properties().Save(*this, out);
	}

	void Storm::LoadFromText(crossplatform::TextInput &in)
	{
		centreKm = in.Get("centreKm", centreKm);
		// Read second, so this key decides when a text holds both.
		centreKm = in.Get("centre", centreKm);
		sky::SetPropertiesFromText(*this, in);
	}

	bool Storm::HasStrikeSlots() const
	{
		// An infinite frequency is refused as well, since its slots would have no length; NaN
		// already fails the first comparison.
		return strikeFrequencyPerSecond > 0.0f && std::isfinite(strikeFrequencyPerSecond);
	}

	double Storm::Now(float time, float realTimeSeconds) const
	{
		return realTime ? double(realTimeSeconds) : double(time);
	}

	double Storm::StrikeDuration() const
	{
		return realTime ? double(strikeDurationSeconds) : double(strikeDurationSeconds) / kSecondsPerDay;
	}

	double Storm::SlotLength() const
	{
		// The default 0.5 strikes per second gives slots of 2 seconds, or the same span in days on
		// the game clock.
		return realTime ? 1.0 / double(strikeFrequencyPerSecond)
						: 1.0 / (double(strikeFrequencyPerSecond) * kSecondsPerDay);
	}

	int64_t Storm::CurrentSlot(float time, float realTimeSeconds) const
	{
		// Real-time slots count from clock zero, game-time slots from start_time. At 0.5 strikes
		// per second, 5 seconds gives 2.5, so slot 2, which spans 4 to 6 seconds.
		if (realTime)
			return math::SaturatingCast<int64_t>(double(realTimeSeconds * strikeFrequencyPerSecond));
		return math::SaturatingCast<int64_t>(double(time - start_time) * (double(strikeFrequencyPerSecond) * kSecondsPerDay));
	}

	float Storm::GetStrikeStartTime(int64_t n) const
	{
		// Seeding from the slot number alone makes repeated calls for one slot agree on its start
		// time.
		random->Seed(WrapToInt(n * 1010));
		const double u = random->FRand(0.0f, 1.0f);
		double lo, hi;
		if (realTime)
		{
			lo = double(float(n) / strikeFrequencyPerSecond);
			// The latest start leaves a full strike duration before the slot ends: slot 2 at 0.5
			// strikes per second with a 0.5 second duration starts between 4 and 5.5 seconds.
			hi = double(n + 1) / double(strikeFrequencyPerSecond) - double(strikeDurationSeconds);
		}
		else
		{
			const double f = double(strikeFrequencyPerSecond) * kSecondsPerDay;
			const double d = double(strikeDurationSeconds) / kSecondsPerDay;
			lo = double(start_time) + double(n) / f;
			hi = double(start_time) + double(n + 1) / f - d;
		}
		return float(lo + (hi - lo) * u);
	}

	float Storm::GetCurrentStrikeStartTime(float time, float realTimeSeconds) const
	{
		return GetStrikeStartTime(CurrentSlot(time, realTimeSeconds));
	}

	int Storm::AddStrike(float startTime, const crossplatform::vec3 &startPos, const crossplatform::vec3 &endPos,
						 bool cloudToCloud, float duration, float buildUpTime)
	{
		// Incremented before use, so the initial 1 is never handed out first. The id also serves
		// as the strike's seed until a caller replaces it.
		nextStrikeId = WrapToInt(int64_t(nextStrikeId) + 1);
		Strike &strike = strikes[nextStrikeId] = Strike{};
		strike.seed = nextStrikeId;
		strike.startPos = startPos;
		strike.endPos = endPos;
		strike.startTime = startTime;
		strike.duration = duration;
		strike.buildUpTime = buildUpTime;
		strike.cloudToCloud = cloudToCloud;
		return nextStrikeId;
	}

	void Storm::SpawnLightning(float cloudBaseKm, float time, float realTimeSeconds)
	{
		// Without a positive frequency there are no slots to place a strike in.
		if (!HasStrikeSlots())
			return;
		const double s = realTime ? double(realTimeSeconds) : double(time) * kSecondsPerDay;
		// After a long uptime s * 999.5 passes the int range: keep the arithmetic
		// wide and wrap the sum instead of overflowing a conversion.
		const int64_t whole = math::SaturatingCast<int64_t>(s);
		// The seed depends on the moment of spawning, not on the slot: at 2 seconds, whole is 2
		// and fine is 1999, whose remainder by 35 is 4, giving seed 6.
		const int64_t fine = math::SaturatingCast<int64_t>(s * 999.5);
		const int strikeSeed = WrapToInt(whole + fine % 35);

		const double now = Now(time, realTimeSeconds);
		const double d = StrikeDuration();
		// This call reseeds the shared generator, so it must stay ahead of the Seed below or the
		// position draws would follow the slot's sequence instead.
		const float t0 = GetCurrentStrikeStartTime(time, realTimeSeconds);
		// A strike still to come passes this test and is stored with its future start time.
		if (now > double(t0) + d)
			return;

		random->Seed(strikeSeed);
		const float angle = random->FRand(0.0f, math::kTwoPiF);
		// Kilometres become metres here, and the strike falls in the outer half of the radius: a
		// 10 km storm places it 5000 to 10000 m from the centre.
		const float r = random->FRand(500.0f * radiusKm, 1000.0f * radiusKm);
		crossplatform::vec3 startPos(1000.0f * centreKm.x + r * std::cos(angle), 1000.0f * centreKm.y + r * std::sin(angle),
									 0.0f);
		startPos.z = 1000.0f * (cloudBaseKm + random->FRand(0.25f, 4.0f));
		crossplatform::vec3 endPos(startPos.x, startPos.y, 0.0f);
		// The sheet value is the share of strikes that run between clouds; with 0 they end at
		// height 0, directly below their start.
		const bool cloudToCloud = random->FRand(0.0f, 1.0f) < sheet;
		if (cloudToCloud)
		{
			const float length = 1000.0f * random->FRand(1.5f, 8.0f);
			const float a2 = random->FRand(0.0f, math::kTwoPiF);
			const float rise = 1000.0f * random->FRand(0.0f, 1.0f);
			endPos = crossplatform::vec3(startPos.x + length * std::cos(a2), startPos.y + length * std::sin(a2),
										 startPos.z + rise);
		}
		// The strike lasts 0.2 to 1.2 times the nominal duration and builds up over 0.2 to 0.8 of
		// it, drawn separately, so a short strike can end before its build-up does.
		const float duration = float(d * double(random->FRand(0.0f, 1.0f) + 0.2f));
		const float buildUpTime = float(d * double(random->FRand(0.2f, 0.8f)));
		const int id = AddStrike(t0, startPos, endPos, cloudToCloud, duration, buildUpTime);
		// Replaces the id that AddStrike used as seed, so the shape does not depend on how many
		// strikes came before.
		strikes[id].seed = strikeSeed;
	}

	void Storm::PruneStrikes(float time, float realTimeSeconds)
	{
		const double now = Now(time, realTimeSeconds);
		// A zero frequency makes this infinite, which switches off the future test below and
		// leaves the finished test working.
		const double interval = SlotLength();
		for (auto it = strikes.begin(); it != strikes.end(); ++it)
		{
			const Strike &strike = it->second;
			// The second test catches a clock that was set back: with 2 second slots, a strike
			// more than 1 second ahead is removed.
			if (now > double(strike.startTime) + double(strike.duration) ||
				now < double(strike.startTime) - interval * 0.5)
			{
				strikes.erase(it);
				// Erasing invalidates the iterator, so the loop must not advance after it.
				return;
			}
		}
	}

	Strike Storm::GetFirstStrike() const
	{
		return strikes.empty() ? Strike() : strikes.begin()->second;
	}

	LightningProperties Storm::FillLightningProperties(float time, float realTimeSeconds) const
	{
		LightningProperties p;
		p.minPixelWidth = minPixelWidth;
		const Strike strike = GetFirstStrike();
		static_cast<Strike &>(p) = strike;
		p.fractalSeed = WrapToInt(int64_t(seed) + strike.seed);

		// Days per second on the game clock, so that now / scale below is in seconds for either
		// clock.
		const double scale = realTime ? 1.0 : 1.1574074e-5;
		const double now = Now(time, realTimeSeconds);
		// Outside its active time, a strike is returned with just its own data, the pixel width
		// and the fractal seed filled in.
		if (double(strike.startTime) > now || now - double(strike.startTime) > double(strike.duration) ||
			strike.duration <= 0.0f)
			return p;

		p.strikeThicknessMetres = strikeThicknessMetres;
		p.roughness = roughness;
		p.motion = motion;
		p.numLevels = numLevels;
		p.numBranches = numBranches;
		if (numBranches > 0)
		{
			double branches = double(numBranches);
			if (std::fabs(branches) < 1e-8)
				branches = 1.0;
			// Rounds down to whole levels: 5 branches give 2 levels and mask 3. The limit of 30
			// keeps the shift below within an int.
			p.branchLevels = std::min(30, int(std::log2(branches)));
		}
		p.branchMask = (1 << p.branchLevels) - 1;

		// The same seed on each call gives the same u1 and u2 throughout a strike, so its flicker
		// rates stay fixed and only the time moves.
		random->Seed(p.fractalSeed);
		p.progress = float((now - double(strike.startTime)) / double(strike.buildUpTime));
		const double u1 = random->FRand(0.0f, 1.0f);
		const double a = 0.25 * (1.0 + std::cos(1000000.0 * u1 * now / scale));
		const double u2 = random->FRand(0.0f, 1.0f);
		// The first factor lies in 0 to 0.5 and the second in 0 to 2, so the flicker stays within
		// 0 to 1. During the build-up it is replaced by a steady 1.
		p.brightness = float(a * (1.0 + std::cos(5700000.0 * u2 * now / scale)));
		if (p.progress < 1.0f)
			p.brightness = 1.0f;
		p.brightness *= strike.magnitude;

		// Leaves the shared generator at the start of this strike's sequence, whatever was drawn
		// above.
		random->Seed(p.fractalSeed);
		p.branchAngleRadians = branchAngleDegrees * math::kPiF / 180.0f;
		p.cosBranchAngle = std::cos(p.branchAngleRadians);
		p.sinBranchAngle = std::sin(p.branchAngleRadians);
		p.colour = strike.hasOwnColour ? strike.ownColour : colour;
		p.maxRadiance = maxRadiance;
		return p;
	}
}

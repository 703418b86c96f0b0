/*
 * Decides before a trace whether a view's kept texels can still be used. Trace compares the new
 * state with the last one through IsJump, whose helpers measure turns in degrees, moves as
 * distances and scalars as fractions, and runs a countdown of whole traces that a jump refills.
 * The last state is replaced on every call, so changes are measured from trace to trace and slow
 * drift does not add up to a jump. Call Trace once for a trace that really runs.
 */
#include "Clouds/CloudTraceChange.h"

#include "Math/Constants.h"

#include <algorithm>
#include <cmath>

namespace vanto::clouds
{
	using crossplatform::vec3;
	using crossplatform::vec4;
	using crossplatform::dot;
	using crossplatform::length;

	namespace
	{
		// Between two directions; unit length is not assumed, and a zero
		// vector (no moon, a view not set up) against another zero is no turn.
		bool TurnedBeyond(const vec3 &a, const vec3 &b, float degrees)
		{
			const float la = length(a), lb = length(b);
			if (la == 0.0f || lb == 0.0f)
				return (la == 0.0f) != (lb == 0.0f);
			// The cosine falls as the angle grows, so a value below the limit's cosine means a
			// larger turn.
			const float cosine = dot(a, b) / (la * lb);
			return cosine < std::cos(degrees * math::kRadiansPerDegreeF);
		}

		bool MovedBeyond(const vec3 &a, const vec3 &b, float distance)
		{
			return length(a - b) > distance;
		}

		bool RelativeBeyond(float a, float b, float fraction)
		{
			// Measured against the larger magnitude, so the order of a and b does not matter and
			// two zeros are no change. With a fraction of 0.05, 1.0 to 1.04 passes (0.04 against
			// 0.052) and 1.0 to 1.06 does not (0.06 against 0.053).
			return std::fabs(a - b) > fraction * std::max(std::fabs(a), std::fabs(b));
		}

		template <typename V>
		bool AnyRelativeBeyond(const V &a, const V &b, int n, float fraction)
		{
			for (int i = 0; i < n; i++)
				if (RelativeBeyond(a[i], b[i], fraction))
					return true;
			return false;
		}
	}

	bool CloudTraceChange::IsJump(const CloudTraceState &a, const CloudTraceState &b)
	{
		// Not finite (a host's bad matrix or time): nothing kept can be trusted.
		if (!std::isfinite(a.timeDays) || !std::isfinite(b.timeDays) || !std::isfinite(length(b.cameraMetres)))
			return true;
		return TurnedBeyond(a.directionToSun, b.directionToSun, kMaxLightDegrees) || TurnedBeyond(a.directionToMoon, b.directionToMoon, kMaxLightDegrees) ||
			   TurnedBeyond(a.viewDirection, b.viewDirection, kMaxTurnDegrees) || MovedBeyond(a.cameraMetres, b.cameraMetres, kMaxCameraMetres) ||
			   MovedBeyond(a.layerCornerKm, b.layerCornerKm, kMaxLayerShiftKm) || std::fabs(a.cloudiness - b.cloudiness) > kMaxCloudinessChange ||
			   RelativeBeyond(a.extinction, b.extinction, kMaxRelativeChange) ||
			   AnyRelativeBeyond(a.layerScales, b.layerScales, 3, kMaxRelativeChange) ||
			   AnyRelativeBeyond(a.lightResponse, b.lightResponse, 4, kMaxRelativeChange) ||
			   std::fabs(a.lightAsymmetry - b.lightAsymmetry) > kMaxAsymmetryChange ||
			   AnyRelativeBeyond(a.mieRayleighRatio, b.mieRayleighRatio, 3, kMaxRelativeChange) ||
			   RelativeBeyond(a.exposure, b.exposure, kMaxRelativeChange) || std::fabs(a.timeDays - b.timeDays) > kMaxTimeDays || a.skyGeneration != b.skyGeneration;
	}

	bool CloudTraceChange::Trace(const CloudTraceState &state)
	{
		const bool jumped = !traced || IsJump(last, state);
		// A jump gives 3, and calm traces after it 2, 1 and 0: the jump's own trace and the next
		// two are whole. Another jump in between starts the count again.
		wholeTracesLeft = jumped ? kWholeTracesPerJump : std::max(wholeTracesLeft - 1, 0);
		last = state;
		traced = true;
		return wholeTracesLeft > 0;
	}
}

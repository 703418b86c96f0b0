/*
 * Decides whether two fade draws match, with exact tests first and tolerances last; because of the
 * tolerances, a chain of matching neighbours does not make its two ends match.
 */
#include "Sky/FadeSource.h"

#include "Sky/CameraRounding.h"

#include <algorithm>
#include <cmath>

namespace vanto::sky
{
	bool FadeSource::SameAs(const FadeSource &o) const
	{
		if (!followed || !o.followed || width != o.width || height != o.height)
			return false;
		if (altitudeRangeKm[0] != o.altitudeRangeKm[0] || altitudeRangeKm[1] != o.altitudeRangeKm[1])
			return false;
		for (int i = 0; i < 2; i++)
			if (tables[i] != o.tables[i] || checksums[i] != o.checksums[i] || progress[i] != o.progress[i])
				return false;
		// The larger distance sets the tolerance, so the answer is the same whichever source is
		// asked.
		const float altitudeRounding = CameraRoundingMetres(std::max(cameraDistanceMetres, o.cameraDistanceMetres));
		// Written so that a value that is not a number is never the same.
		return std::fabs(interpolation - o.interpolation) <= kRounding && std::fabs(altitudeMetres - o.altitudeMetres) <= altitudeRounding;
	}
}

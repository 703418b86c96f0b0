/*
 * Packs the pixel ranges of up to six faces into one run of consecutive group numbers, then folds
 * that run into rows for one dispatch.
 */
#include "Clouds/FaceDispatch.h"
#include "Math/GroupsToCover.h"

#include <algorithm>

namespace vanto::clouds
{
	FaceDispatch::FaceDispatch()
	{
		for (crossplatform::uint4 &e : entries)
			e = crossplatform::uint4(0, ~0u, 0, 0);
	}

	void FaceDispatch::AddFace(unsigned face, unsigned width, unsigned height, unsigned edge)
	{
		if (width == 0 || height == 0 || edge == 0 || faceCount >= 6)
			return;
		const unsigned gx = math::GroupsToCover(width, edge), gy = math::GroupsToCover(height, edge);
		// After a face of 6 groups, the next one starts at 6.
		entries[faceCount++] = crossplatform::uint4(face, totalGroups, gx, 0);
		totalGroups += gx * gy;
	}

	unsigned FaceDispatch::GroupsX() const
	{
		return std::min(totalGroups, kRowGroups);
	}

	unsigned FaceDispatch::GroupsY() const
	{
		return math::GroupsToCover(totalGroups, kRowGroups);
	}
}

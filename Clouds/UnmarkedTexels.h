#pragma once
// The texels of a view's update ranges that the last depth downscale did not
// mark updated (it marked its own update ranges whole): per face, the parts
// of the range outside the last one, columns beside it and rows above and
// below it between them. They make one compute dispatch whose entry k, (face,
// first group, groups per row, 0), covers range k, numbered as a FaceDispatch
// numbers its groups; past kMaxParts parts, each face's bounds of its parts.
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

#include <cstdint>

namespace vanto::clouds
{
	struct UnmarkedTexels
	{
		static constexpr int kFaces = 6;
		// The entries the constants hold room for.
		static constexpr int kMaxParts = 8;
		crossplatform::uint4 entries[kMaxParts];
		crossplatform::int4 ranges[kMaxParts];
		int parts = 0;
		unsigned totalGroups = 0;
		// Texels of the ranges, which hold every unmarked texel.
		int64_t texels = 0;

		UnmarkedTexels();
		// Ranges (x0, y0, x1, y1), ends excluded; groups of edge by edge texels.
		UnmarkedTexels(const crossplatform::int4 (&update)[kFaces], const crossplatform::int4 (&last)[kFaces], unsigned edge);
		unsigned GroupsX() const;
		unsigned GroupsY() const;

	private:
		void Add(unsigned face, const crossplatform::int4 &range, unsigned edge);
	};
}

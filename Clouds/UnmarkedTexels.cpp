/*
 * Subtracts each face's last range from its update range and numbers the compute groups that cover
 * the rest. The constructor counts the rectangles of all faces first, because that total decides
 * between exact parts and one box per face. Add then appends them in face order, each starting at
 * the running group total, which GroupsX and GroupsY fold into rows.
 */
#include "Clouds/UnmarkedTexels.h"
#include "Clouds/FaceDispatch.h"
#include "Math/GroupsToCover.h"

#include <algorithm>

namespace vanto::clouds
{
	using crossplatform::int4;
	using crossplatform::uint4;

	namespace
	{
		bool IsEmpty(const int4 &r)
		{
			return r.z <= r.x || r.w <= r.y;
		}

		// The parts of range outside last, none of them empty; their count.
		int PartsOutside(const int4 &range, const int4 &last, int4 (&parts)[4])
		{
			if (IsEmpty(range))
				return 0;
			// Without this case an empty last range could still split the result: (4, 4, 4, 4)
			// would cut (0, 0, 10, 10) into two columns.
			if (IsEmpty(last))
			{
				parts[0] = range;
				return 1;
			}
			const int x0 = std::max(range.x, last.x), x1 = std::min(range.z, last.z);
			// The parts never overlap: (0, 0, 10, 10) outside (2, 3, 8, 10) gives (0, 0, 2, 10),
			// (8, 0, 10, 10) and (2, 0, 8, 3).
			const int4 candidates[4] = {int4(range.x, range.y, std::min(range.z, last.x), range.w),
										int4(std::max(range.x, last.z), range.y, range.z, range.w),
										int4(x0, range.y, x1, std::min(range.w, last.y)),
										int4(x0, std::max(range.y, last.w), x1, range.w)};
			int n = 0;
			for (const int4 &c : candidates)
				if (!IsEmpty(c))
					parts[n++] = c;
			return n;
		}
	}

	UnmarkedTexels::UnmarkedTexels()
	{
		for (uint4 &e : entries)
			e = uint4(0, ~0u, 0, 0);
		for (int4 &r : ranges)
			r = int4(0, 0, 0, 0);
	}

	UnmarkedTexels::UnmarkedTexels(const int4 (&update)[kFaces], const int4 (&last)[kFaces], unsigned edge) : UnmarkedTexels()
	{
		int4 found[kFaces][4];
		int counts[kFaces], total = 0;
		for (int f = 0; f < kFaces; f++)
			total += counts[f] = PartsOutside(update[f], last[f], found[f]);
		for (int f = 0; f < kFaces; f++)
		{
			if (total <= kMaxParts)
			{
				for (int i = 0; i < counts[f]; i++)
					Add(unsigned(f), found[f][i], edge);
				continue;
			}
			if (counts[f] == 0)
				continue;
			// One box per face always fits the entries, but it can take in marked texels, which
			// the texel count then includes.
			int4 bounds = found[f][0];
			for (int i = 1; i < counts[f]; i++)
			{
				const int4 &p = found[f][i];
				bounds = int4(std::min(bounds.x, p.x), std::min(bounds.y, p.y), std::max(bounds.z, p.z), std::max(bounds.w, p.w));
			}
			Add(unsigned(f), bounds, edge);
		}
	}

	void UnmarkedTexels::Add(unsigned face, const int4 &range, unsigned edge)
	{
		// The range must not be empty: a negative extent would wrap to a huge unsigned one.
		const unsigned gx = math::GroupsToCover(unsigned(range.z - range.x), edge), gy = math::GroupsToCover(unsigned(range.w - range.y), edge);
		entries[parts] = uint4(face, totalGroups, gx, 0);
		ranges[parts++] = range;
		totalGroups += gx * gy;
		texels += int64_t(range.z - range.x) * int64_t(range.w - range.y);
	}

	unsigned UnmarkedTexels::GroupsX() const
	{
		return std::min(totalGroups, FaceDispatch::kRowGroups);
	}

	unsigned UnmarkedTexels::GroupsY() const
	{
		return math::GroupsToCover(totalGroups, FaceDispatch::kRowGroups);
	}
}

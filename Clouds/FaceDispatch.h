#pragma once
// One compute dispatch over the thread groups of several cube faces' pixel
// ranges, each face's groups numbered on from the previous face's. A
// dispatch of the largest range times the face count ran mostly idle groups:
// a view's faces are seen over very different areas.
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

namespace vanto::clouds
{
	struct FaceDispatch
	{
		// Groups in a row of the dispatch; FaceDispatch.glsl numbers them alike.
		static constexpr unsigned kRowGroups = 32768;
		// Entry k: (face, first group, groups per row of the face's range, 0).
		// Entries past the last face start at the largest group number, so that
		// no group takes them.
		crossplatform::uint4 entries[6];
		int faceCount = 0;
		unsigned totalGroups = 0;

		FaceDispatch();
		// Adds a face whose range spans width by height invocations in groups
		// of edge by edge; an empty range adds nothing.
		void AddFace(unsigned face, unsigned width, unsigned height, unsigned edge);
		// The dispatch's group counts in x and y (z is 1); none without faces.
		unsigned GroupsX() const;
		unsigned GroupsY() const;
	};
}

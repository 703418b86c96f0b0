#pragma once
// The amortized raytrace's cells that came into a face's range since its
// last trace: each is traced whole (its every texel), since its texels
// would otherwise wait for the jitter's turn with nothing in them. While
// the other cells keep their texels, these rectangles let the trace be
// dispatched over those cells alone.
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

namespace vanto::clouds
{
	using crossplatform::int2;
	using crossplatform::int4;

	// A face's cells, on the grid of cells of `scale` texels fixed to the face,
	// clipped to range and to the face's size, one of whose texels lies
	// outside traced: up to four rectangles of texels (x0, y0, x1, y1), ends
	// exclusive, that hold them all and no cell whose texels were all traced
	// (below, above, then left and right of the traced cells' rows). Their
	// edges lie on the grid or on the range's, so a cell inside one clips to
	// it as to the range. Unused rectangles are empty (x1 <= x0).
	void GetCellsComingIntoView(const int4 &range, const int4 &traced, int2 scale, int2 size, int4 rects[4]);
}

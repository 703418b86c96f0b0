#pragma once
// The rows of a view's viewport in which the planet's ground can show: the
// ground pass draws only these, since a CPU rasterizer spends as much on a
// pixel it discards as on one it shades.
namespace vanto::sky
{
	struct RowRange
	{
		int first = 0; // from the viewport's top
		int end = 0;   // one past the last
		bool Empty() const { return end <= first; }
	};

	// invViewProj: the camera-centred inverse view-projection that the ground
	// shader applies to (ndc x, ndc y, 0.5, 1) as a row vector, ndc y up and
	// rows counted down. A row is kept when any direction along its pixel
	// centres lies below horizonSine (the sine of the horizon's elevation),
	// widened by a row each way; an unusable matrix keeps every row.
	RowRange GroundRows(const float invViewProj[16], int width, int height, float horizonSine);
}

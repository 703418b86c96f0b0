#pragma once
// The terrain's vertex and the one triangle strip that covers the height
// grid: rows of quads along x, serpentine so that the strip never jumps.
#include <cstddef>

namespace vanto::crossplatform
{
	struct LayoutDesc;
}

namespace vanto::terrain
{
	class HeightMapInterface;

	struct TerrainVertex
	{
		float position[3]; // metres, z up
		float normal[3];   // (0, 0, 1): the shader takes facet normals
		float texCoords[2];
		float value;
	};
	static_assert(sizeof(TerrainVertex) == 36);

	// The four elements of TerrainVertex, all from input slot 0.
	const crossplatform::LayoutDesc *GetTerrainVertexLayout();
	inline constexpr int kTerrainVertexLayoutCount = 4;

	// The vertex buffer's capacity; grids above 708 samples a side are drawn in part.
	inline constexpr int kMaxTerrainVertices = 1000000;

	// Writes the strip into out (room for capacity vertices) and returns the
	// count. Strip row i pairs grid columns i and i + 1 at each row c (y),
	// c rising on even rows and falling on odd ones, where the two vertices
	// of each pair are swapped; for N samples a side, 2 (N - 1)^2 vertices.
	int BuildTerrainStrip(HeightMapInterface &heightMap, TerrainVertex *out, int capacity);
}

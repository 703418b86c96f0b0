/*
 * Turns a height map into the vertices of a single triangle strip and describes their layout to
 * the graphics platform. Heights are read through the height map's interface and written straight
 * into the caller's buffer.
 */
#include "Terrain/TerrainMesh.h"

#include "Platform/CrossPlatform/Layout.h"
#include "Terrain/HeightMapInterface.h"

#include <utility>

namespace vanto::terrain
{
	const crossplatform::LayoutDesc *GetTerrainVertexLayout()
	{
		using crossplatform::PixelFormat;
		static const crossplatform::LayoutDesc desc[kTerrainVertexLayoutCount] = {
			{"POSITION", 0, PixelFormat::RGB_32_FLOAT, 0, 0, false, 0},
			{"TEXCOORD", 0, PixelFormat::RGB_32_FLOAT, 0, 12, false, 0},
			{"TEXCOORD", 1, PixelFormat::RG_32_FLOAT, 0, 24, false, 0},
			{"TEXCOORD", 2, PixelFormat::R_32_FLOAT, 0, 32, false, 0},
		};
		return desc;
	}

	int BuildTerrainStrip(HeightMapInterface &heightMap, TerrainVertex *out, int capacity)
	{
		if (!out || capacity <= 0)
			return 0;
		const int n = heightMap.GetNumSamples();
		const math::Vector3 origin = heightMap.GetOrigin();
		const float ex = heightMap.GetExtentX(), ey = heightMap.GetExtentY();
		int count = 0;
		auto put = [&](float x, float y, float z) {
			// Vertices beyond the capacity are dropped while the loops run on, so the returned
			// count stays within the buffer.
			if (count >= capacity)
				return;
			out[count++] = TerrainVertex{{x, y, z}, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f}, 0.0f};
		};
		for (int i = 0; i < n - 1; i++)
		{
			const float x1 = origin.x + float(i) * ex / float(n);
			const float x2 = origin.x + float(i + 1) * ex / float(n);
			const bool odd = (i & 1) != 0;
			for (int j = 0; j < n - 1; j++)
			{
				// With n = 5 an odd row visits c = 3, 2, 1, 0, starting where the even row before
				// it ended.
				const int c = odd ? n - 2 - j : j;
				const float y = origin.y + float(c) * ey / float(n);
				float a[3] = {x1, y, heightMap.GetHeight(i, c)};
				float b[3] = {x2, y, heightMap.GetHeight(i + 1, c)};
				// Reversing y alone would flip the triangles' winding; swapping each pair restores
				// it.
				if (odd)
					std::swap(a, b);
				put(a[0], a[1], a[2]);
				put(b[0], b[1], b[2]);
			}
		}
		return count;
	}
}

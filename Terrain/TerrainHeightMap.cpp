/*
 * Holds a square grid of heights generated from layered noise and answers height, normal and ray
 * queries from it. Changed adjusts the sizes and marks the grid dirty; the next height query then
 * rebuilds it, so several changes in a row cost one rebuild. SetHeight, SetHeights and Smooth edit
 * the grid in place, and a rebuild replaces their results with noise, so edits belong after the
 * settings are final and the grid has been regenerated.
 */
#include "Terrain/TerrainHeightMap.h"

#include "Base/MemoryInterface.h"
#include "Base/Reports.h"
#include "Math/Noise2D.h"
#include "Terrain/RidgeFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vanto::terrain
{
	using math::Vector3;

	namespace
	{
		// The largest power of two not above n; n below 1 counts as 1.
		int64_t PowerOfTwoBelow(int64_t n)
		{
			// 64-bit arithmetic keeps p * 2 from overflowing for every int passed in; 599 gives
			// 512.
			int64_t p = 1;
			while (p * 2 <= n)
				p *= 2;
			return p;
		}

		bool IsFinite(const Vector3 &v)
		{
			return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
		}

		// A grid coordinate in [0, n - 1] and the fraction past it in [0, 1];
		// positions off the grid (and NaN) take the nearest edge.
		int CellOf(float f, int n, float &fraction)
		{
			// Written as a negation so that NaN also becomes 0.
			if (!(f > 0.0f))
				f = 0.0f;
			const float top = float(n - 1);
			// Comparing before converting keeps huge values out of the int conversion. With n =
			// 513, f = 512.5 gives cell 512 and fraction 0.5.
			const int i = f >= top ? n - 1 : int(f);
			fraction = std::min(f - float(i), 1.0f);
			return i;
		}
	}

	TerrainHeightMap::TerrainHeightMap(base::MemoryInterface *m) : memoryInterface(m)
	{
		EnsureGrid();
	}

	TerrainHeightMap::~TerrainHeightMap()
	{
		// AddFilter allocates the filters through the memory interface, so they are returned to it
		// here.
		for (Filter *f : filters)
			base::DeleteWithMemoryInterface(f, memoryInterface);
		filters.clear();
		FreeGrid();
	}

	void TerrainHeightMap::Changed()
	{
		// Before the clamp, 600 samples go to 599, then 512, then 513. The tile size is handled
		// second because it is compared with the rounded sample count: in a 513 grid a tile of
		// 1025 is cut to 257.
		const int64_t n = std::clamp<int64_t>(PowerOfTwoBelow(int64_t(numSamples) - 1) + 1, kMinSamples, kMaxSamples);
		numSamples = int(n);
		tileSize = int(PowerOfTwoBelow(int64_t(tileSize) - 1) + 1);
		if (tileSize >= numSamples)
			tileSize = int(PowerOfTwoBelow((numSamples - 1) / 2) + 1);
		dirty = true;
		changeCount++;
	}

	void TerrainHeightMap::ChangePositive(float &member, float metres, const char *what, const char *noun)
	{
		// The negated comparison refuses NaN as well as zero and negative values.
		if (!(metres > 0.0f) || !std::isfinite(metres))
		{
			VANTO_WARN << "Terrain " << what << " " << metres << " m is not a positive " << noun << "; it stays " << member << " m." << std::endl;
			return;
		}
		Change(member, metres);
	}

	void TerrainHeightMap::SetOrigin(const Vector3 &o)
	{
		if (o.x != origin.x || o.y != origin.y || o.z != origin.z)
		{
			origin = Vector3(o.x, o.y, o.z);
			Changed();
		}
	}

	void TerrainHeightMap::FreeGrid()
	{
		if (heights)
			base::ReleaseTo(heights, memoryInterface);
		heights = nullptr;
		gridSamples = 0;
	}

	void TerrainHeightMap::EnsureGrid()
	{
		// A grid of the right size keeps its content; a size change discards it and starts from
		// zeros.
		if (heights && gridSamples == numSamples)
			return;
		FreeGrid();
		const size_t count = size_t(numSamples) * size_t(numSamples);
		heights = static_cast<float *>(base::AllocateOrThrow(count * sizeof(float), memoryInterface, "operator new[]"));
		std::fill(heights, heights + count, 0.0f);
		// Recorded after the allocation, so if that throws, the empty state left by FreeGrid still
		// holds.
		gridSamples = numSamples;
	}

	void TerrainHeightMap::Regenerate()
	{
		heightScale = maxHeight - minHeight;
		FreeGrid();
		EnsureGrid();
		clouds::Noise2D noise(nullptr);
		noise.Init(noiseGridSize, 2, octaves, persistence);
		const int n = numSamples;
		for (int r = 0; r < n; r++)
			for (int c = 0; c < n; c++)
			{
				// Dividing by n - 1 puts the last sample on the full extent: 500000 m with a
				// period of 270000 m spans about 1.85 in noise coordinates.
				const float u = extentX / noisePeriod * float(r) / float(n - 1);
				const float v = extentY / noisePeriod * float(c) / float(n - 1);
				// With heights from -3000 to 4000 m, a noise value of 0.5 gives 0.5 * 7000 - 3000
				// = 500 m.
				float h = noise.GetValue(u, v) * heightScale + minHeight;
				if (h < floorHeight)
					h = floorHeight;
				heights[size_t(c) + size_t(r) * size_t(n)] = h;
			}
		dirty = false;
	}

	void TerrainHeightMap::RegenerateIfDirty()
	{
		if (dirty)
			Regenerate();
	}

	// The pointer stays valid until the grid is reallocated, which a rebuild and Smooth both do.
	const float *TerrainHeightMap::GetHeights()
	{
		RegenerateIfDirty();
		return heights;
	}

	float TerrainHeightMap::GetHeight(int column, int row)
	{
		RegenerateIfDirty();
		return Sample(column, row);
	}

	void TerrainHeightMap::SetHeight(int column, int row, float metres)
	{
		EnsureGrid();
		heights[size_t(column) + size_t(row) * size_t(numSamples)] = metres;
	}

	void TerrainHeightMap::SetHeights(const float *values, int count, int stride)
	{
		if (!values || count < 1 || count > numSamples || stride < 1)
		{
			VANTO_WARN << "SetHeights needs a block of 1 to " << numSamples << " samples a side with a positive stride, not " << count
					   << " with stride " << stride << "; the heights stay as they were." << std::endl;
			return;
		}
		EnsureGrid();
		const size_t n = size_t(numSamples);
		// The range starts from the first value and covers just the copied block; the padding
		// below repeats values already counted.
		storedMin = storedMax = values[0];
		for (int r = 0; r < count; r++)
		{
			// Source rows lie count * stride floats apart: with count 3 and stride 2, row 1,
			// column 2 is at 6 + 4 = 10.
			const float *source = values + size_t(r) * size_t(count) * size_t(stride);
			float *row = heights + size_t(r) * n;
			for (int c = 0; c < count; c++)
			{
				const float v = source[size_t(c) * size_t(stride)];
				row[c] = v;
				storedMin = std::min(storedMin, v);
				storedMax = std::max(storedMax, v);
			}
			// A smaller block is extended by its last column, and below by its last row: 257
			// values in a 513 grid fill columns 257 to 512 from column 256.
			std::fill(row + count, row + n, row[count - 1]);
		}
		for (size_t r = size_t(count); r < n; r++)
			std::memcpy(heights + r * n, heights + size_t(count - 1) * n, n * sizeof(float));
	}

	float TerrainHeightMap::GetHeightAt(float x, float y)
	{
		RegenerateIfDirty();
		const int n = numSamples;
		float fx, fy;
		const int i = CellOf(float(n) * (x - origin.x) / extentX, n, fx);
		const int j = CellOf(float(n) * (y - origin.y) / extentY, n, fy);
		// The far edge keeps its own height: the grid does not tile.
		const int i1 = std::min(i + 1, n - 1), j1 = std::min(j + 1, n - 1);
		// Bilinear: blend along x in the two neighbouring rows, then along y between the results.
		const float a = Sample(i, j) + (Sample(i1, j) - Sample(i, j)) * fx;
		const float b = Sample(i, j1) + (Sample(i1, j1) - Sample(i, j1)) * fx;
		return a + (b - a) * fy;
	}

	// Takes slopes between points half a cell either side of the sample. The result is a reference
	// to a member that the next call overwrites, so callers that need two normals must copy the
	// first.
	const Vector3 &TerrainHeightMap::GetGridNormal(int column, int row)
	{
		RegenerateIfDirty();
		const float n = float(numSamples);
		float fx = float(column), fy = float(row);
		// Moves an edge sample half a cell inward so both points stay on the grid: column 0 uses
		// coordinates 0 and 1.
		if (fx < 0.5f)
			fx += 0.5f;
		if (fx > n - 0.5f)
			fx -= 0.5f;
		if (fy < 0.5f)
			fy += 0.5f;
		if (fy > n - 0.5f)
			fy -= 0.5f;
		auto position = [&](float gx, float gy) {
			const float x = origin.x + gx / n * extentX, y = origin.y + gy / n * extentY;
			return Vector3(x, y, GetHeightAt(x, y));
		};
		const Vector3 here = position(fx + 0.5f, fy + 0.5f);
		Vector3 left = position(fx - 0.5f, fy + 0.5f) - here;
		Vector3 down = position(fx + 0.5f, fy - 0.5f) - here;
		left.Normalise();
		down.Normalise();
		math::CrossProduct(normal, left, down);
		normal.Normalise();
		return normal;
	}

	const Vector3 &TerrainHeightMap::GetNormalAt(float x, float y)
	{
		const int n = numSamples;
		float unused;
		const int column = CellOf((x - origin.x) / extentX * float(n - 1), n, unused);
		const int row = CellOf((y - origin.y) / extentY * float(n - 1), n, unused);
		return GetGridNormal(column, row);
	}

	void TerrainHeightMap::GetGridPointPosition(int column, int row, Vector3 &out) const
	{
		const float last = float(numSamples - 1);
		out = Vector3(origin.x + float(column) / last * extentX, origin.y + float(row) / last * extentY, 0.0f);
	}

	// Neighbouring tiles share their border samples: with 65 samples a tile, tile 1 starts at
	// sample 64. The vertical bounds are the height settings, not the tile's actual heights.
	void TerrainHeightMap::GetTileBounds(int tileX, int tileY, Vector3 &min, Vector3 &max) const
	{
		const float last = float(numSamples - 1), t = float(tileSize);
		min = Vector3(origin.x + float(tileX) * (t - 1.0f) / last * extentX, origin.y + float(tileY) * (t - 1.0f) / last * extentY, minHeight);
		// One sample beyond the tile's last sample.
		max = Vector3(origin.x + (float(tileX) * (t - 1.0f) + t) / last * extentX, origin.y + (float(tileY) * (t - 1.0f) + t) / last * extentY,
					  maxHeight);
	}

	// Returns a reference to a member with z at 0, not the ground height.
	const Vector3 &TerrainHeightMap::GetCentre()
	{
		centre = Vector3(origin.x + extentX / 2.0f, origin.y + extentY / 2.0f, 0.0f);
		return centre;
	}

	// Steps along the ray until a point lies below the ground, then interpolates back. When it
	// returns false, out is untouched.
	bool TerrainHeightMap::IntersectRay(const Vector3 &start, const Vector3 &direction, Vector3 &out)
	{
		// The march ends by descending, so a level or rising ray is refused; the negated test
		// catches NaN too.
		if (!(direction.z < 0.0f) || !IsFinite(start) || !IsFinite(direction))
			return false;
		const float endZ = storedMin;
		// For a unit direction this is one grid spacing along the ray, about 977 m for 500000 m
		// and 513 samples.
		const Vector3 step = direction * (extentX / float(numSamples - 1));
		const float x0 = origin.x, x1 = origin.x + extentX, y0 = origin.y, y1 = origin.y + extentY;
		Vector3 current = start, previous = start;
		while (current.z > endZ)
		{
			current += step;
			// Off the grid and moving away from it: the edge heights would be sampled forever.
			if ((current.x < x0 && step.x <= 0.0f) || (current.x > x1 && step.x >= 0.0f) || (current.y < y0 && step.y <= 0.0f) ||
				(current.y > y1 && step.y >= 0.0f))
				return false;
			const float h = GetHeightAt(current.x, current.y);
			if (h > current.z)
			{
				// Picks the point on the last step whose z equals h: from 100 m down to 0 m with
				// ground at 25 m, t = 0.25 and the hit is at 25 m.
				const float t = (h - current.z) / (previous.z - current.z);
				out = current * (1.0f - t) + previous * t;
				return true;
			}
			previous = current;
		}
		return false;
	}

	void TerrainHeightMap::IntersectSegment(const Vector3 &start, const Vector3 &end, Vector3 &out)
	{
		if (!IsFinite(start) || !IsFinite(end))
		{
			VANTO_WARN << "A terrain segment needs finite ends; the start is returned." << std::endl;
			out = start;
			return;
		}
		const Vector3 d = end - start;
		if (d.x == 0.0f && d.y == 0.0f)
		{
			// Sample is read directly below, so a pending rebuild has to happen first. The result
			// is the cell's own sample, without interpolation.
			RegenerateIfDirty();
			const int n = numSamples;
			float unused;
			const int i = CellOf(float(n) * (start.x - origin.x) / extentX, n, unused);
			const int j = CellOf(float(n) * (start.y - origin.y) / extentY, n, unused);
			out = Vector3(start.x, start.y, Sample(i, j));
			return;
		}
		Vector3 position = start;
		// A high start is first moved along the line to the maxHeight plane, so no steps are spent
		// on the air above it.
		if (start.z > maxHeight)
			math::IntersectLineWithPlane(position, Vector3(0.0f, 0.0f, maxHeight), Vector3(0.0f, 0.0f, 1.0f), start, d);
		Vector3 previous = position;
		Vector3 step = d;
		step.Normalise();
		step *= extentX / float(numSamples);
		const float x0 = origin.x, x1 = origin.x + extentX, y0 = origin.y, y1 = origin.y + extentY;
		// The step limit bounds the march to twice extentX; end supplies just the direction.
		for (int k = 0; k < 2 * numSamples; k++)
		{
			const float h = GetHeightAt(position.x, position.y);
			if (h > position.z || position.x < x0 || position.y < y0 || position.x > x1 || position.y > y1)
				break;
			previous = position;
			position += step;
		}
		// The last point that passed the test, or the starting position if that one already
		// failed.
		out = previous;
	}

	void TerrainHeightMap::Smooth(float strength)
	{
		EnsureGrid();
		const int n = numSamples;
		// Strength 0 gives w = 1 and changes nothing; strength 1 gives 0.5 to the sample and 0.125
		// to each of its four neighbours.
		const float w = 1.0f / (1.0f + strength);
		const size_t count = size_t(n) * size_t(n);
		float *smoothed = static_cast<float *>(base::AllocateOrThrow(count * sizeof(float), memoryInterface, "operator new[]"));
		// Results go into a copy so each sample is computed from unsmoothed neighbours. The copy
		// also supplies the border, which the loops skip.
		std::memcpy(smoothed, heights, count * sizeof(float));
		for (int r = 1; r < n - 1; r++)
			for (int c = 1; c < n - 1; c++)
			{
				const float around = Sample(c - 1, r) + Sample(c + 1, r) + Sample(c, r - 1) + Sample(c, r + 1);
				smoothed[size_t(c) + size_t(r) * size_t(n)] = w * Sample(c, r) + (1.0f - w) / 4.0f * around;
			}
		base::ReleaseTo(heights, memoryInterface);
		heights = smoothed;
	}

	void TerrainHeightMap::AddFilter(int index)
	{
		Filter *filter = new (memoryInterface) RidgeFilter();
		// An index outside the list appends instead of failing.
		if (index >= 0 && index < int(filters.size()))
			filters.insert(filters.begin() + index, filter);
		else
			filters.push_back(filter);
	}

	void TerrainHeightMap::RemoveFilter(int index)
	{
		if (index < 0 || index >= int(filters.size()))
			return;
		// Pointers obtained earlier from GetFilter for this entry become invalid here, and later
		// filters move down by one index.
		base::DeleteWithMemoryInterface(filters[size_t(index)], memoryInterface);
		filters.erase(filters.begin() + index);
	}

	Filter *TerrainHeightMap::GetFilter(int index)
	{
		return index >= 0 && index < int(filters.size()) ? filters[size_t(index)] : nullptr;
	}

	const Filter *TerrainHeightMap::GetFilter(int index) const
	{
		return index >= 0 && index < int(filters.size()) ? filters[size_t(index)] : nullptr;
	}
}

#pragma once
// Read and write access to a square height grid of N x N samples. Positions
// are world positions in metres (z up); sample (column, row) lies at
// x = origin.x + column x extentX / N, y = origin.y + row x extentY / N,
// which is where the terrain mesh puts it.
#include "Math/Vector3.h"

namespace vanto::terrain
{
	class HeightMapInterface
	{
	public:
		virtual int GetNumSamples() const = 0;
		virtual void SetNumSamples(int n) = 0;
		virtual int GetTileSize() const = 0;
		virtual void SetTileSize(int n) = 0;
		virtual float GetExtentX() const = 0;
		virtual void SetExtentX(float metres) = 0;
		virtual float GetExtentY() const = 0;
		virtual void SetExtentY(float metres) = 0;
		virtual float GetMinHeight() const = 0;
		virtual void SetMinHeight(float metres) = 0;
		virtual math::Vector3 GetOrigin() const = 0;
		virtual void SetOrigin(const math::Vector3 &origin) = 0;
		virtual float GetMaxHeight() const = 0;
		virtual void SetMaxHeight(float metres) = 0;
		virtual int GetIntParameter() const = 0;
		virtual void SetIntParameter(int value) = 0;
		// Copies a count x count block, each value stride floats after the
		// previous; refused (with a report) for a count outside [1, N].
		virtual void SetHeights(const float *values, int count, int stride) = 0;
		// The grid, N x N heights in metres, element column + row x N.
		virtual const float *GetHeights() = 0;
		// Marches from start towards end and writes the last point above the
		// ground (or the grid's top plane entry) to out.
		virtual void IntersectSegment(const math::Vector3 &start, const math::Vector3 &end, math::Vector3 &out) = 0;
		// No bounds check: the caller keeps both indices below N.
		virtual float GetHeight(int column, int row) = 0;
		virtual float GetHeightAt(float x, float y) = 0;
		virtual const math::Vector3 &GetNormalAt(float x, float y) = 0;
		virtual const math::Vector3 &GetGridNormal(int column, int row) = 0;
		virtual void SetHeight(int column, int row, float metres) = 0;
		virtual void GetTileBounds(int tileX, int tileY, math::Vector3 &min, math::Vector3 &max) const = 0;
		virtual void GetGridPointPosition(int column, int row, math::Vector3 &out) const = 0;
		// For a unit direction: true with the first ground point in out.
		virtual bool IntersectRay(const math::Vector3 &start, const math::Vector3 &direction, math::Vector3 &out) = 0;

	protected:
		~HeightMapInterface() = default;
	};
}

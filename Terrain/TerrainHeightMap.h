#pragma once
// The procedural height field of the terrain: N x N heights from fractal 2D
// value noise, scaled between minHeight and maxHeight and raised to a floor.
// Every stored parameter change marks the grid dirty and raises the change
// count; reads regenerate lazily on the calling thread.
#include "Base/StoreIfChanged.h"
#include "Terrain/HeightMapInterface.h"

#include <vector>

namespace vanto::base
{
	class MemoryInterface;
}

namespace vanto::terrain
{
	class Filter;

	class TerrainHeightMap : public HeightMapInterface
	{
	public:
		// Largest samples per side: a 64 MiB grid.
		static constexpr int kMaxSamples = 4097;
		static constexpr int kMinSamples = 5;

		explicit TerrainHeightMap(base::MemoryInterface *memoryInterface = nullptr);
		TerrainHeightMap(const TerrainHeightMap &) = delete;
		TerrainHeightMap &operator=(const TerrainHeightMap &) = delete;
		virtual ~TerrainHeightMap();
		int GetChangeCount() const { return changeCount; }

		int GetNumSamples() const override { return numSamples; }
		void SetNumSamples(int n) override { Change(numSamples, n); }
		int GetTileSize() const override { return tileSize; }
		void SetTileSize(int n) override { Change(tileSize, n); }
		float GetExtentX() const override { return extentX; }
		void SetExtentX(float metres) override { ChangePositive(extentX, metres, "extent", "size"); }
		float GetExtentY() const override { return extentY; }
		void SetExtentY(float metres) override { ChangePositive(extentY, metres, "extent", "size"); }
		float GetMinHeight() const override { return minHeight; }
		void SetMinHeight(float metres) override { Change(minHeight, metres); }
		math::Vector3 GetOrigin() const override { return origin; }
		void SetOrigin(const math::Vector3 &o) override;
		float GetMaxHeight() const override { return maxHeight; }
		void SetMaxHeight(float metres) override { Change(maxHeight, metres); }
		int GetIntParameter() const override { return intParameter; }
		void SetIntParameter(int value) override { Change(intParameter, value); }
		void SetHeights(const float *values, int count, int stride) override;
		const float *GetHeights() override;
		void IntersectSegment(const math::Vector3 &start, const math::Vector3 &end, math::Vector3 &out) override;
		float GetHeight(int column, int row) override;
		float GetHeightAt(float x, float y) override;
		const math::Vector3 &GetNormalAt(float x, float y) override;
		const math::Vector3 &GetGridNormal(int column, int row) override;
		void SetHeight(int column, int row, float metres) override;
		void GetTileBounds(int tileX, int tileY, math::Vector3 &min, math::Vector3 &max) const override;
		void GetGridPointPosition(int column, int row, math::Vector3 &out) const override;
		bool IntersectRay(const math::Vector3 &start, const math::Vector3 &direction, math::Vector3 &out) override;

		int GetOctaves() const { return octaves; }
		void SetOctaves(int n) { Change(octaves, n); }
		int GetNoiseGridSize() const { return noiseGridSize; }
		void SetNoiseGridSize(int n) { Change(noiseGridSize, n); }
		float GetPersistence() const { return persistence; }
		void SetPersistence(float p) { Change(persistence, p); }
		float GetNoisePeriod() const { return noisePeriod; }
		void SetNoisePeriod(float metres) { ChangePositive(noisePeriod, metres, "noise period", "length"); }
		float GetFloorHeight() const { return floorHeight; }
		void SetFloorHeight(float metres) { Change(floorHeight, metres); }
		bool IsDirty() const { return dirty; }
		// The least and greatest value SetHeights copied; the lowest is the bottom of IntersectRay.
		float GetStoredMin() const { return storedMin; }
		float GetStoredMax() const { return storedMax; }

		// Rebuilds the grid from the parameters.
		void Regenerate();
		// Each interior sample moves towards the mean of its four neighbours,
		// keeping 1 / (1 + strength) of itself; border samples stay.
		void Smooth(float strength);
		// The middle of the grid.
		const math::Vector3 &GetCentre();

		// A ridge filter inserted before position index, or appended when the
		// index is outside the list. Filters are kept for the map's users.
		void AddFilter(int index);
		void RemoveFilter(int index);
		int GetNumFilters() const { return int(filters.size()); }
		Filter *GetFilter(int index);
		const Filter *GetFilter(int index) const;

	private:
		void Changed();
		// Stores the value and marks the map changed when it differs (a NaN
		// always does).
		template <typename T>
		void Change(T &member, T value)
		{
			if (base::StoreIfChanged(member, value))
				Changed();
		}
		// The same for a size that must be positive and finite; another value
		// is reported as not a positive `noun` and the member kept.
		void ChangePositive(float &member, float metres, const char *what, const char *noun);
		void RegenerateIfDirty();
		// Gives the grid N x N (zeroed) samples when it has another size.
		void EnsureGrid();
		void FreeGrid();
		float Sample(int column, int row) const { return heights[size_t(column) + size_t(row) * size_t(numSamples)]; }

		int numSamples = 513;
		int tileSize = 65;
		float extentX = 600000.0f, extentY = 600000.0f;
		float minHeight = -1000.0f;
		math::Vector3 origin{-300000.0f, -300000.0f, 0.0f};
		float floorHeight = 0.0f;
		float maxHeight = 200.0f;
		float noisePeriod = 250000.0f;
		int octaves = 7;
		int noiseGridSize = 32;
		float persistence = 0.45f;
		int intParameter = 1;
		float storedMin = 0.0f, storedMax = 0.0f;
		base::MemoryInterface *memoryInterface;
		std::vector<Filter *> filters; // owned, made through the memory interface
		float heightScale = 0.0f;
		float *heights = nullptr;
		int gridSamples = 0; // samples per side of the allocated grid
		bool dirty = true;
		int changeCount = 0;
		math::Vector3 normal{0.0f, 0.0f, 1.0f};
		math::Vector3 centre{0.0f, 0.0f, 0.0f};
	};
}

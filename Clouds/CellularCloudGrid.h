#pragma once
#include "Clouds/CloudDensityInterface.h"
#include "Clouds/CloudGridInterface.h"
#include "Clouds/GridSizeInterface.h"
#include "Math/MemoryUsageInterface.h"

#include <cstdint>

namespace vanto::sky
{
	class Input;
	class Output;
}

namespace vanto::clouds
{
	class CloudNoise3D;

	// The cell counts, wrap, seed and noise settings of a cloud layer's grid,
	// with the rules that keep them consistent: sizes are powers of two, the
	// noise resolution never exceeds the horizontal size, and the finest noise
	// octave fits the grid.
	class CellularCloudGrid : public MemoryUsageInterface,
							  public CloudGridInterface,
							  public CloudDensityInterface,
							  public GridSizeInterface
	{
	public:
		CellularCloudGrid();
		~CellularCloudGrid() override;

		// Density of one cell with the grid's edge and wrap rules, in [0, 1].
		virtual float GetCellDensity(int i, int j, int k, float phase, float humidity, float reserved,
									 float divisor) const = 0;
		// Trilinear interpolation of cell densities at fractional cell coordinates.
		virtual float GetInterpolatedDensity(float x, float y, float z, float phase, float humidity, float reserved,
											 float divisor) const;
		// The three sizes (length, width, height) as 12 little-endian bytes.
		virtual void Save(sky::Output &out) const;
		// Reads the sizes as they were saved, without rounding or follow-ups.
		// A short stream changes nothing and returns false; sizes outside the
		// setters' ranges are reported and limited to them.
		virtual bool Load(sky::Input &in);
		virtual void OnSettingsChanged() = 0;
		virtual void OnSizeChanged();
		virtual void OnNoiseSettingsChanged();

		bool GetWrap() const override { return Wrap; }
		void SetWrap(bool wrap) override;
		unsigned GetRandomSeed() const override { return RandomSeed; }
		void SetRandomSeed(unsigned seed) override;
		int GetNoiseResolution() const override { return NoiseResolution; }
		void SetNoiseResolution(int resolution) override;
		int GetNoiseOctaves() const override { return NoiseOctaves; }
		void SetNoiseOctaves(int octaves) override;

		int GetGridLength() const override { return GridLength; }
		void SetGridLength(int length) override;
		int GetGridWidth() const override { return GridWidth; }
		void SetGridWidth(int width) override;
		int GetGridHeight() const override { return GridHeight; }
		void SetGridHeight(int height) override;

		static constexpr int MinimumHorizontalSize = 8;
		static constexpr int MaximumHorizontalSize = 1024;
		static constexpr int MinimumHeight = 1;
		static constexpr int MaximumHeight = 64;
		static constexpr unsigned MinimumSeed = 1;
		static constexpr unsigned MaximumSeed = 1000;
		static constexpr int MinimumNoiseResolution = 4;
		static constexpr int MaximumNoiseResolution = 128;
		static constexpr int MinimumNoiseOctaves = 1;
		static constexpr int MaximumNoiseOctaves = 12;

		// The seven grid settings as one 25-byte little-endian record.
		void SaveSettings(sky::Output &out) const;
		// Passes each field to its setter as soon as it is read, so clamps and
		// follow-ups apply. Stops at a short stream, reports it and returns false.
		bool LoadSettings(sky::Input &in);

	protected:
		// Rounds the three sizes to powers of two.
		void RoundSizes();
		// Keeps the noise resolution within the grid and its finest octave on it.
		void ReconcileNoiseSettings();
		// Copies the settings of this part (not the noise reference).
		void CopyGridSettings(const CellularCloudGrid &other);
		bool HasPendingChange() const { return changed; }

		int GridLength = 0;
		int GridWidth = 0;
		int GridHeight = 0;
		unsigned RandomSeed = 1;
		bool Wrap = true;
		int NoiseResolution = 0;
		int NoiseOctaves = 3;
		// Owned by the derived node; borrowed here for the size follow-ups.
		CloudNoise3D *noise = nullptr;
		bool changed = true;
	};
}

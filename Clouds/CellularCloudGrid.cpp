/*
 * Holds a cloud grid's cell counts, wrap, seed and noise settings and keeps them consistent as
 * they change. A setter that changes its value rounds or fits the fields that depend on it and has
 * OnSettingsChanged called, which the derived class supplies. Sizes have to be set before the
 * noise settings, because a noise resolution is cut to the sizes of that moment. Load and
 * CopyGridSettings write the fields directly and skip this path, while LoadSettings goes through
 * the setters.
 */
#include "Clouds/CellularCloudGrid.h"
#include "Clouds/CloudNoise3D.h"
#include "Clouds/PowerOfTwo.h"
#include "Math/LatticeIndex.h"
#include "Base/Reports.h"
#include "Base/StoreIfChanged.h"
#include "Sky/InputOutput.h"

#include <algorithm>

namespace vanto::clouds
{
	namespace
	{
		float Lerp(float a, float b, float t)
		{
			return a + (b - a) * t;
		}
	}

	CellularCloudGrid::CellularCloudGrid() = default;

	CellularCloudGrid::~CellularCloudGrid() = default;

	void CellularCloudGrid::RoundSizes()
	{
		GridWidth = NearestPowerOfTwo(GridWidth);
		GridLength = NearestPowerOfTwo(GridLength);
		GridHeight = NearestPowerOfTwo(GridHeight);
	}

	// Cuts the resolution to the smaller horizontal size, then lowers the octave count until the
	// finest octave fits. A resolution of 128 on a grid of width 64 and length 32 becomes 64, then
	// 32.
	void CellularCloudGrid::ReconcileNoiseSettings()
	{
		if (NoiseResolution > GridWidth)
			NoiseResolution = GridWidth;
		if (NoiseResolution > GridLength)
			NoiseResolution = GridLength;
		// A resolution of 0 (before the owner sets the sizes) has no octaves to fit.
		if (NoiseResolution <= 0 || NoiseOctaves < 1)
			return;
		// Each octave doubles the resolution, so the finest has NoiseResolution << (octaves - 1)
		// cells. The 64-bit type and the shift limit of 31 keep a large octave count from
		// overflowing.
		const int64_t finest = int64_t(NoiseResolution) << std::min(NoiseOctaves - 1, 31);
		if (finest > GridLength || finest > GridWidth)
		{
			const int smallest = std::min(GridLength, GridWidth);
			// With resolution 32, 5 octaves and a smaller side of 128, the finest octave would be
			// 512. The quotient 4 has exponent 2, which gives 3 octaves, and 32 << 2 is 128 again.
			NoiseOctaves = NearestPowerOfTwoExponent(smallest / NoiseResolution) + 1;
		}
	}

	void CellularCloudGrid::OnSizeChanged()
	{
		// The order matters: the noise is fitted to the rounded sizes, and the noise object is
		// told the sizes only once they are final.
		RoundSizes();
		ReconcileNoiseSettings();
		OnSettingsChanged();
		if (noise)
			noise->SetGridSize(GridWidth, GridLength, GridHeight);
	}

	void CellularCloudGrid::OnNoiseSettingsChanged()
	{
		NoiseResolution = NearestPowerOfTwo(NoiseResolution);
		ReconcileNoiseSettings();
		OnSettingsChanged();
	}

	void CellularCloudGrid::SetWrap(bool wrap)
	{
		if (!base::StoreIfChanged(Wrap, wrap))
			return;
		// Load can leave sizes that are not powers of two, so they are rounded before
		// OnSettingsChanged runs.
		RoundSizes();
		OnSettingsChanged();
	}

	void CellularCloudGrid::SetRandomSeed(unsigned seed)
	{
		if (!base::StoreClamped(RandomSeed, seed, MinimumSeed, MaximumSeed))
			return;
		RoundSizes();
		OnSettingsChanged();
	}

	void CellularCloudGrid::SetNoiseResolution(int resolution)
	{
		if (base::StoreClamped(NoiseResolution, resolution, MinimumNoiseResolution, MaximumNoiseResolution))
			OnNoiseSettingsChanged();
	}

	void CellularCloudGrid::SetNoiseOctaves(int octaves)
	{
		if (base::StoreClamped(NoiseOctaves, octaves, MinimumNoiseOctaves, MaximumNoiseOctaves))
			OnNoiseSettingsChanged();
	}

	void CellularCloudGrid::SetGridLength(int length)
	{
		if (base::StoreClamped(GridLength, length, MinimumHorizontalSize, MaximumHorizontalSize))
			OnSizeChanged();
	}

	void CellularCloudGrid::SetGridWidth(int width)
	{
		if (base::StoreClamped(GridWidth, width, MinimumHorizontalSize, MaximumHorizontalSize))
			OnSizeChanged();
	}

	void CellularCloudGrid::SetGridHeight(int height)
	{
		if (base::StoreClamped(GridHeight, height, MinimumHeight, MaximumHeight))
			OnSizeChanged();
	}

	float CellularCloudGrid::GetInterpolatedDensity(float x, float y, float z, float phase, float humidity,
													float reserved, float divisor) const
	{
		const int i0 = SaturatingFloorIndex(x);
		const int j0 = SaturatingFloorIndex(y);
		const int k0 = SaturatingFloorIndex(z);
		// The fractions are taken in double, since a float cannot hold every int index above 2^24
		// exactly. An x of 2.25 gives cell 2 and fraction 0.25.
		const float tx = float(double(x) - i0), ty = float(double(y) - j0), tz = float(double(z) - k0);
		// Neighbours saturate too, so a coordinate at the int limit stays defined.
		const int i1 = i0 < std::numeric_limits<int>::max() ? i0 + 1 : i0;
		const int j1 = j0 < std::numeric_limits<int>::max() ? j0 + 1 : j0;
		const int k1 = k0 < std::numeric_limits<int>::max() ? k0 + 1 : k0;
		auto cell = [&](int i, int j, int k) { return GetCellDensity(i, j, k, phase, humidity, reserved, divisor); };
		// Eight cells are blended along x into four values, those along y into two, and these
		// along z into one.
		const float x00 = Lerp(cell(i0, j0, k0), cell(i1, j0, k0), tx);
		const float x10 = Lerp(cell(i0, j1, k0), cell(i1, j1, k0), tx);
		const float x01 = Lerp(cell(i0, j0, k1), cell(i1, j0, k1), tx);
		const float x11 = Lerp(cell(i0, j1, k1), cell(i1, j1, k1), tx);
		return Lerp(Lerp(x00, x10, ty), Lerp(x01, x11, ty), tz);
	}

	// Assigns the fields without any follow-up, so the caller has to pass the settings on to its
	// own noise object afterwards.
	void CellularCloudGrid::CopyGridSettings(const CellularCloudGrid &other)
	{
		GridLength = other.GridLength;
		GridWidth = other.GridWidth;
		GridHeight = other.GridHeight;
		RandomSeed = other.RandomSeed;
		Wrap = other.Wrap;
		NoiseResolution = other.NoiseResolution;
		NoiseOctaves = other.NoiseOctaves;
		changed = other.changed;
	}

	void CellularCloudGrid::Save(sky::Output &out) const
	{
		sky::WriteI32(out, GridLength);
		sky::WriteI32(out, GridWidth);
		sky::WriteI32(out, GridHeight);
	}

	bool CellularCloudGrid::Load(sky::Input &in)
	{
		// The sizes are read into a local array, so a stream that ends early leaves the members
		// untouched.
		int32_t sizes[3] = {GridLength, GridWidth, GridHeight};
		for (int32_t &size : sizes)
		{
			if (!sky::ReadI32(in, size))
			{
				VANTO_WARN << "Cloud grid sizes are truncated; the grid is left as it was." << std::endl;
				return false;
			}
		}
		const int limits[3] = {MaximumHorizontalSize, MaximumHorizontalSize, MaximumHeight};
		for (int a = 0; a < 3; ++a)
		{
			if (sizes[a] < 0 || sizes[a] > limits[a])
			{
				VANTO_WARN << "Cloud grid size " << sizes[a] << " is outside [0, " << limits[a] << "]; it is limited to that range."
						   << std::endl;
				// The lower limit is 0 and not the setters' minimum, so sizes saved before they
				// were set load back as 0.
				sizes[a] = std::clamp(sizes[a], 0, limits[a]);
			}
		}
		GridLength = sizes[0];
		GridWidth = sizes[1];
		GridHeight = sizes[2];
		return true;
	}

	void CellularCloudGrid::SaveSettings(sky::Output &out) const
	{
		// The record starts with the sizes as this class saves them (not an override).
		CellularCloudGrid::Save(out);
		sky::WriteU32(out, RandomSeed);
		sky::WriteBool(out, Wrap);
		sky::WriteI32(out, NoiseResolution);
		sky::WriteI32(out, NoiseOctaves);
	}

	bool CellularCloudGrid::LoadSettings(sky::Input &in)
	{
		int32_t value = 0;
		uint32_t seed = 0;
		bool wrap = false;
		bool complete = false;
		// The block runs once; a break leaves it at the first field that can't be read, with the
		// earlier fields already applied.
		do
		{
			if (!sky::ReadI32(in, value))
				break;
			SetGridLength(value);
			if (!sky::ReadI32(in, value))
				break;
			SetGridWidth(value);
			if (!sky::ReadI32(in, value))
				break;
			SetGridHeight(value);
			if (!sky::ReadU32(in, seed))
				break;
			SetRandomSeed(seed);
			if (!sky::ReadBool(in, wrap))
				break;
			SetWrap(wrap);
			if (!sky::ReadI32(in, value))
				break;
			// The noise fields come after the sizes, because their setters cut them to the grid
			// just loaded.
			SetNoiseResolution(value);
			if (!sky::ReadI32(in, value))
				break;
			SetNoiseOctaves(value);
			complete = true;
		} while (false);
		if (!complete)
			VANTO_WARN << "Cloud grid settings record is truncated; the fields after the last complete one are unchanged."
					   << std::endl;
		return complete;
	}
}

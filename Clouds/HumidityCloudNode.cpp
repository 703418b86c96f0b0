/*
 * Gives a cloud cell's density from animated noise and a humidity that callbacks scale by
 * position. GetCellDensity accepts signed indices, wraps or rejects them, and hands the rest to
 * ComputeCellDensity, which samples the noise and gets the humidity from GetCellHumidity.
 * Callbacks are kept as bare pointers, so each must be removed before it is destroyed.
 */
#include "Clouds/HumidityCloudNode.h"
#include "Clouds/CloudNoise3D.h"
#include "Clouds/HumidityCallbackInterface.h"

#include <algorithm>

namespace vanto::clouds
{
	HumidityCloudNode::HumidityCloudNode(base::MemoryInterface *m)
		: CellularCloudNode(m), humidityCallbacks(base::MemoryInterfaceAllocator<const HumidityCallbackInterface *>(m))
	{
		NoisePeriod = 0.0f;
	}

	HumidityCloudNode &HumidityCloudNode::operator=(const HumidityCloudNode &other)
	{
		if (this == &other)
			return *this;
		CellularCloudNode::operator=(other);
		// Only the pointers are copied, so both nodes call the same callbacks; assign leaves this
		// node's allocator in place.
		humidityCallbacks.assign(other.humidityCallbacks.begin(), other.humidityCallbacks.end());
		return *this;
	}

	uint32_t HumidityCloudNode::GetMemoryUsage() const
	{
		uint32_t bytes = uint32_t(sizeof(HumidityCloudNode));
		if (noise)
			bytes += noise->GetMemoryUsage();
		return bytes;
	}

	void HumidityCloudNode::AddHumidityCallback(const HumidityCallbackInterface *callback)
	{
		// A callback listed twice would multiply the humidity twice.
		if (std::find(humidityCallbacks.begin(), humidityCallbacks.end(), callback) == humidityCallbacks.end())
			humidityCallbacks.push_back(callback);
	}

	void HumidityCloudNode::RemoveHumidityCallback(const HumidityCallbackInterface *callback)
	{
		auto found = std::find(humidityCallbacks.begin(), humidityCallbacks.end(), callback);
		if (found != humidityCallbacks.end())
			humidityCallbacks.erase(found);
	}

	void HumidityCloudNode::ClearHumidityCallbacks()
	{
		humidityCallbacks.clear();
	}

	float HumidityCloudNode::GetCellHumidity(unsigned i, unsigned j, unsigned k, float humidity) const
	{
		// The fraction is taken at the cell's lower edge, so it never reaches 1: four layers give
		// 0, 0.25, 0.5 and 0.75.
		const float x = float(i) / float(GridWidth);
		const float y = float(j) / float(GridLength);
		const float z = float(k) / float(GridHeight);
		for (const HumidityCallbackInterface *callback : humidityCallbacks)
			if (callback)
				humidity *= callback->GetHumidityMultiplier(x, y, z);
		return humidity;
	}

	float HumidityCloudNode::ComputeCellDensity(unsigned i, unsigned j, unsigned k, float phase, float humidity,
												float, float divisor) const
	{
		// Sizes below 1 (a grid read but not yet settled) hold no cells.
		if (GridWidth <= 0 || GridLength <= 0 || GridHeight <= 0)
			return 0.0f;
		if (i >= unsigned(GridWidth) || j >= unsigned(GridLength) || k >= unsigned(GridHeight))
			return 0.0f;
		// The bottom and top layers stay empty so clouds never touch the box's faces.
		if (GridHeight > 2 && (k == 0 || k >= unsigned(GridHeight - 1)))
			return 0.0f;
		// Cell centres in table periods: the lattice then steps evenly from cell
		// to cell in all three directions, and the field wraps with the grid.
		float n = 0.0f;
		if (noise)
			n = noise->GetAnimatedValue((float(i) + 0.5f) / float(GridWidth), (float(j) + 0.5f) / float(GridLength),
										(float(k) + 0.5f) / float(GridHeight), phase);
		const float h = GetCellHumidity(i, j, k, humidity);
		// Humidity shifts the noise up or down: n = 0.1 with h = 0.7 and divisor 1 gives 0.5,
		// while h = 0.4 gives -0.1, which is clamped to 0.
		float v = float((double(n) + 2.0 * double(h) - 1.0) / double(divisor));
		// Written as a negation so that NaN becomes 1 as well.
		if (!(v <= 1.0f))
			v = 1.0f;
		if (v < 0.0f)
			v = 0.0f;
		return v;
	}

	float HumidityCloudNode::GetCellDensity(int i, int j, int k, float phase, float humidity, float reserved,
											float divisor) const
	{
		if (GridWidth <= 0 || GridLength <= 0)
			return 0.0f;
		if (!Wrap)
		{
			if (i <= 0 || j <= 0 || k < 0 || i >= GridWidth - 1 || j >= GridLength - 1 || k >= GridHeight)
				return 0.0f;
		}
		else
		{
			if (k < 0 || k >= GridHeight)
				return 0.0f;
			// The remainder keeps the sign of i, hence the correction: at width 64, -1 stays -1
			// and becomes 63.
			i %= GridWidth;
			if (i < 0)
				i += GridWidth;
			j %= GridLength;
			if (j < 0)
				j += GridLength;
		}
		return ComputeCellDensity(unsigned(i), unsigned(j), unsigned(k), phase, humidity, reserved, divisor);
	}
}

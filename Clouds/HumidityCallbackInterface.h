#pragma once

namespace vanto::clouds
{
	// Shapes the humidity of a cloud-grid cell by its position. The arguments are
	// the cell's indices as fractions of the grid size (0 at the first cell).
	// Callbacks are borrowed by the grid, never deleted through this interface.
	class HumidityCallbackInterface
	{
	public:
		virtual float GetHumidityMultiplier(float x, float y, float heightFraction) const = 0;

	protected:
		~HumidityCallbackInterface() = default;
	};
}

#pragma once
#include "Base/MemoryInterfaceAllocator.h"
#include "Clouds/CellularCloudNode.h"

#include <vector>

namespace vanto::clouds
{
	class HumidityCallbackInterface;

	// The cloud grid that layers own: cell density from the animated noise and
	// a humidity shaped by an ordered list of borrowed callbacks.
	class HumidityCloudNode : public CellularCloudNode
	{
	public:
		explicit HumidityCloudNode(base::MemoryInterface *memoryInterface = nullptr);
		HumidityCloudNode &operator=(const HumidityCloudNode &other);

		uint32_t GetMemoryUsage() const override;
		float GetCellDensity(int i, int j, int k, float phase, float humidity, float reserved,
							 float divisor) const override;
		// Density of a cell addressed without edge rules; 0 outside the grid and
		// in the bottom and top layers of a grid of more than two layers.
		virtual float ComputeCellDensity(unsigned i, unsigned j, unsigned k, float phase, float humidity,
										 float reserved, float divisor) const;

		// Appends a callback unless it is listed already; the grid never deletes it.
		void AddHumidityCallback(const HumidityCallbackInterface *callback);
		void RemoveHumidityCallback(const HumidityCallbackInterface *callback);
		void ClearHumidityCallbacks();
		size_t GetHumidityCallbackCount() const { return humidityCallbacks.size(); }
		// Base humidity times every callback's multiplier for the cell, in list order.
		float GetCellHumidity(unsigned i, unsigned j, unsigned k, float humidity) const;

	private:
		std::vector<const HumidityCallbackInterface *, base::MemoryInterfaceAllocator<const HumidityCallbackInterface *>>
			humidityCallbacks;
	};
}

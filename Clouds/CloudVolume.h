#pragma once
#include <cstdint>

namespace vanto::clouds
{
	// A shape the GPU cloud generator adds to a layer's volume; the layer stores
	// the fields and does not interpret them.
	struct CloudVolume
	{
		int32_t type = 0;
		float transform[16] = {};
		float extents[3] = {};
		float value[2] = {};
	};

	// An entry the cloud renderer's simulation reads; the layer only holds the map.
	struct CloudAffector
	{
		int32_t type = 0;
		float transform[16] = {};
		float strength = 0.0f;
	};
}

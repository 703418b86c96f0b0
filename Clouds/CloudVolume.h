#pragma once
#include "Platform/CrossPlatform/BufferRecordTable.h"
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

#include <cstddef>
#include <cstdint>

namespace vanto::clouds
{
	// A shape the GPU cloud generator adds to a layer's volume; the layer stores
	// the fields and does not interpret them. The generator reads transform
	// (row-major, column-vector convention) as taking layer coordinates (0 to 1
	// over the cloud box) to the shape's own, where it spans -extents to
	// extents; type 0 is a box, 1 an ellipsoid; value[0] is the density inside.
	struct CloudVolume
	{
		int32_t type = 0;
		float transform[16] = {};
		float extents[3] = {};
		float value[2] = {};
	};

	// A force on the GPU cloud dynamics, uploaded unchanged as a 48-byte
	// element: a sphere of the radius (km) around the position (km) that pushes
	// the air with the velocity (m/s) times the strength. A new entry is all zero.
	struct CloudAffector
	{
		crossplatform::vec3 position;
		int32_t type = 0;
		crossplatform::vec3 velocity;
		float strength = 0.0f;
		crossplatform::vec3 direction; // not written by the cloud tool
		float radius = 0.0f;
	};
	VANTO_CHECK_STRUCTURED_BUFFER_ELEMENT(CloudAffector, "CloudAffector");
	static_assert(offsetof(CloudAffector, type) == 12 && offsetof(CloudAffector, strength) == 28 && offsetof(CloudAffector, radius) == 44);
}

#pragma once
// The weather renderer's cloud grid, read for the scene renderer's cloud-cell
// object (BaseSceneRenderer::AddCloudCellObject): the cloud keyframer's grid
// size, offset and interpolated extent, and the cloud renderer's volume.
#include "Scene/BaseSceneRenderer.h"

namespace vanto::clouds
{
	class BaseWeatherRenderer;

	// True when the grid's cells were read. Without a cloud keyframer or a
	// readable volume the grid keeps its size and extent but no cells, which
	// makes an object of no boxes. The volume arrives from the GPU a few
	// frames after it is first asked for: until then the cells read as empty.
	bool ReadCloudCellGrid(BaseWeatherRenderer &weather, scene::CloudCellGrid &grid);

	// AddCloudCellObject fed from the weather renderer's grid.
	scene::Object *AddCloudCellObject(scene::BaseSceneRenderer &scene, scene::SceneListener *listener, BaseWeatherRenderer &weather,
									  uint64_t value);
}

/*
 * Fills a plain grid struct from the cloud keyframer and then the cloud renderer's volume, and
 * feeds it to the scene's cloud-cell object; size and extent are written before the volume is
 * tried, so a failed read still leaves them set.
 */
#include "Frame/CloudCellObject.h"

#include "Clouds/BaseCloudRenderer.h"
#include "Clouds/CloudKeyframe.h"
#include "Clouds/CloudKeyframer.h"
#include "Clouds/Environment.h"
#include "Weather/BaseWeatherRenderer.h"

namespace vanto::clouds
{
	bool ReadCloudCellGrid(BaseWeatherRenderer &weather, scene::CloudCellGrid &grid)
	{
		grid = scene::CloudCellGrid{};
		Environment *environment = weather.GetEnvironment();
		CloudKeyframer *keyframer = environment ? environment->cloudKeyframer : nullptr;
		if (!keyframer)
			return false;
		unsigned x = 0, y = 0, z = 0;
		keyframer->GetGridSize(x, y, z);
		grid.gridX = int(x), grid.gridY = int(y), grid.gridZ = int(z);
		const math::Vector3 offset = keyframer->GetCloudOffset();
		grid.offset[0] = offset.x, grid.offset[1] = offset.y, grid.offset[2] = offset.z;
		const CloudKeyframe &k = *keyframer->GetInterpolatedKeyframe();
		grid.cloudBaseKm = k.cloudBase;
		grid.cloudHeightKm = k.cloudHeight;
		grid.cloudWidthKm = k.cloudWidth;

		BaseCloudRenderer *cloudRenderer = weather.GetCloudRenderer();
		// Widened before multiplying: 2048 x 2048 x 2048 is 2^33, which would wrap to 0 in 32-bit
		// unsigned arithmetic.
		const size_t count = size_t(x) * size_t(y) * size_t(z);
		if (!cloudRenderer || count == 0)
			return false;
		std::vector<int> texels(count, 0);
		if (!cloudRenderer->ReadExternalCloudTexture(texels.data(), count))
			return false;
		grid.cells.assign(texels.begin(), texels.end());
		return true;
	}

	scene::Object *AddCloudCellObject(scene::BaseSceneRenderer &scene, scene::SceneListener *listener, BaseWeatherRenderer &weather,
									  uint64_t value)
	{
		scene::CloudCellGrid grid;
		// The result is not checked: an object is added even when the grid has no cells.
		ReadCloudCellGrid(weather, grid);
		return scene.AddCloudCellObject(listener, grid, value);
	}
}

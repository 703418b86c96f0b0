// The frame owner's colour table: a sky keyframe's loss and inscatter tables
// read back into host memory.
#include "Frame/CelvaneRenderer.h"

#include "Clouds/Environment.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Sky/BaseSkyRenderer.h"
#include "Sky/SkyKeyframe.h"
#include "Sky/SkyKeyframer.h"
#include "Weather/BaseWeatherRenderer.h"

#include <climits>

namespace vanto::clouds
{
	bool CelvaneRenderer::FillColourTable(int keyframeUniqueId, int x, int y, int z, float *colours)
	{
		return renderPlatform && FillColourTable(renderPlatform->GetImmediateContext(), keyframeUniqueId, x, y, z, colours);
	}

	bool CelvaneRenderer::FillColourTable(crossplatform::DeviceContext &deviceContext, int keyframeUniqueId, int x, int y, int z,
										  float *colours)
	{
		// The host's sizes say how much of its memory is written: each must be
		// positive and their product within an int (compared by division: the
		// product of three ints can pass even 64 bits).
		if (!colours || x <= 0 || y <= 0 || z <= 0)
			return false;
		if (static_cast<long long>(x) * y > INT_MAX / z)
			return false;
		if (!environment || !environment->skyKeyframer || !renderPlatform || !weatherRenderer)
			return false;
		sky::BaseSkyRenderer *skyRenderer = weatherRenderer->GetSkyRenderer();
		auto *keyframe = dynamic_cast<sky::SkyKeyframe *>(environment->skyKeyframer->GetKeyframeByUniqueId(keyframeUniqueId));
		if (!skyRenderer || !keyframe)
			return false;
		return skyRenderer->FillColourTable(deviceContext, keyframe, crossplatform::int3(x, y, z),
											reinterpret_cast<sky::float4 *>(colours));
	}
}

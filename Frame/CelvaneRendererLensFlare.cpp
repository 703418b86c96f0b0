// The frame owner's lens flare: drawn over a view once the sky is in it,
// for the sun, with the sunlight that reaches the camera.
#include "Frame/CelvaneRenderer.h"

#include "Platform/CrossPlatform/DeviceContext.h"
#include "Platform/CrossPlatform/ProfileScope.h"
#include "Sky/OpticsRenderer.h"
#include "Sky/SkyKeyframer.h"
#include "Weather/BaseWeatherRenderer.h"

#include <algorithm>

namespace vanto::clouds
{
	void CelvaneRenderer::RenderLensFlare(crossplatform::DeviceContext &deviceContext, float exposure)
	{
		sky::SkyKeyframer *sky = weatherRenderer ? weatherRenderer->GetSkyKeyframer() : nullptr;
		if (!renderLensFlare || !opticsRenderer || !sky || !sky->IsInitialized())
			return;
		crossplatform::ProfileScope scope(deviceContext, "Lens flare");
		const crossplatform::vec3 toSun = sky->GetDirectionToSun();
		const float altitudeKm = std::max(deviceContext.viewStruct.cam_pos.z, 0.0f) / 1000.0f;
		const crossplatform::vec4 sunlight = weatherRenderer->GetSunlightColour(altitudeKm);
		// A sun that sends no light to the camera (set, or eclipsed) makes no
		// flare; the optics renderer itself drops it outside its cone of view.
		const bool lit = sunlight.x > 0.0f || sunlight.y > 0.0f || sunlight.z > 0.0f;
		const float direction[4] = {toSun.x, toSun.y, toSun.z, 0.0f};
		const float colour[3] = {sunlight.x * exposure, sunlight.y * exposure, sunlight.z * exposure};
		opticsRenderer->Render(deviceContext, lit ? 1.0f : 0.0f, direction, colour);
	}
}

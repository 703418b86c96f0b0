#pragma once
// One view's atmospheric scattering volumes, owned by the AtmosphericsRenderer
// (layout in Sky/AtmosphericsMaths.h): what the air between the camera and
// each distance of the grid scatters in along each direction around it
// (worldspaceInscatterTexture, radiance in the sky's units) and its loss
// (worldspaceLossTexture), with the god-ray map and volume the god-ray
// passes make on the way. A colour c seen at a distance d in direction v
// reaches the camera as c * loss + inscatter, both sampled at
// ScatteringVolumeTexCoord(v, d, ...) with a sampler that repeats in u.
//
// The volume is updated in whole when it is not valid (made anew, resized,
// or the sky changed); once complete it is valid, and while nothing moves
// its amortization spreads the update over several frames; once every cell
// holds the inputs that still hold, it is hardly updated at all.
#include "Base/NonCopyable.h"
#include "Platform/CrossPlatform/AmortizationPattern.h"
#include "Platform/CrossPlatform/Forward.h"
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"
#include "Sky/SteadyVolumeUpdates.h"

#include <cstdint>

namespace vanto::sky
{
	struct ScatteringVolume : public base::NonCopyable
	{
		// The radiance scattered in, packed 11-11-10-bit float. First member: the cloud raytrace reads it.
		crossplatform::Texture *worldspaceInscatterTexture = nullptr;
		// The god-ray volume: (visibility of the light past the clouds, 0, 0, 1).
		crossplatform::Texture *lightspaceGodraysTexture = nullptr;
		// The god-ray map: the cloud shadow's transmittance at the cloud base.
		crossplatform::Texture *tempTexture = nullptr;
		crossplatform::mat4 lightSpaceMatrix;
		bool valid = false;
		// Whether the last update ran the god-ray passes: the inscatter then
		// holds the cloud shadow. None has before the first update.
		bool godrays = false;
		// Without it the update is never spread over frames. On: a frame in
		// which neither the sun nor the camera's height moves (nor, with god
		// rays, the clouds) fills only one cell of the grid, the rest stays as
		// the earlier frames filled it.
		bool amortize = true;
		int skyChangeCount = 0;
		int64_t lastUsedFrame = 0;
		crossplatform::AmortizationPattern amortization;
		crossplatform::vec4 previousChangeVector;
		// The loss (transmittance) at the same texels, 16-bit float.
		crossplatform::Texture *worldspaceLossTexture = nullptr;
		// The device context's frame whose Render last wrote the volume (-1:
		// none yet); readers take the air from it only while it is current.
		int64_t filledFrame = -1;
		// The cloud layer's corner (km) and cloudiness at the last update, and
		// the god-ray updates since they (or the god rays) last changed.
		crossplatform::vec4 previousCloudState;
		int steadyCloudFrames = 0;
		static constexpr int kWholeFillsAfterCloudChange = 3;
		// Leaves out the updates of a volume that holds what they would write.
		SteadyVolumeUpdates steadyUpdates;

		ScatteringVolume() = default;
		~ScatteringVolume() { InvalidateDeviceObjects(); }
		// Makes the texture objects anew (unsized) and the volume not valid.
		void RestoreDeviceObjects(crossplatform::RenderPlatform *renderPlatform);
		void InvalidateDeviceObjects();
	};
}

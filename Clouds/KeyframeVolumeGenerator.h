#pragma once
// What the cloud renderer asks of the generator that fills its ring of three
// keyframe cloud volumes on the GPU, a few slices a frame, and that steps the
// cloud dynamics when a keyframe asks for them. The renderer owns one and
// drives it every frame; a renderer without one keeps whatever the ring
// textures hold (a host or a test may upload them).
#include "Clouds/CloudGeneratorParameters.h"
#include "Clouds/CloudVolume.h"

#include <cstdint>
#include <map>
#include <optional>

namespace vanto::crossplatform
{
	class RenderPlatform;
	class Texture;
	struct DeviceContext;
}

namespace vanto::clouds
{
	class KeyframeVolumeGenerator
	{
	public:
		virtual ~KeyframeVolumeGenerator() = default;

		virtual void RestoreDeviceObjects(crossplatform::RenderPlatform *renderPlatform) = 0;
		virtual void InvalidateDeviceObjects() = 0;
		virtual void RecompileShaders() = 0;
		// The three ring textures, or null to forget them.
		virtual void SetTargetTextures(crossplatform::Texture *const *textures) = 0;
		// Every slot starts again at its next Update.
		virtual void ResetSlots() = 0;
		virtual bool GetEnabled() const = 0;
		// Advances ring slot `slot` by the share of its work the record's completion makes due.
		virtual void Update(crossplatform::DeviceContext &deviceContext, int slot, const CloudGeneratorParameters &parameters) = 0;
		// How many times the generator has written ring slot `slot`'s texture
		// (or made it anew), so that what is made from it can be kept while it
		// holds; none from a generator that does not count.
		virtual std::optional<uint64_t> GetSlotWrites(int slot) const
		{
			(void)slot;
			return std::nullopt;
		}
		// The large Worley volume the density pass samples.
		virtual void SetNoiseTexture(crossplatform::Texture *texture) = 0;
		// One step of the cloud dynamics into target; reset starts from the record's volume.
		virtual void StepDynamics(crossplatform::DeviceContext &deviceContext, const CloudGeneratorParameters &parameters,
								  crossplatform::Texture *target, float timeStepDays, bool reset, float vorticityConfinement, float viscosity,
								  const std::map<int, CloudAffector> &affectors) = 0;
	};
}

#pragma once
// CPU twins of the "clouds" effect's volume passes (Platform/Vulkan/GLSL/
// clouds.glsl), for checking them and for answers on the CPU. A cloud volume
// here is width x length x height RGBA8 texels, x fastest, density in the
// first channel; (u, v, w) are the layer's unit coordinates.
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

#include <cstdint>

namespace vanto::clouds
{
	struct CloudVolumeView
	{
		const uint8_t *texels = nullptr; // four bytes a texel
		int width = 0, length = 0, height = 0;
		bool wrap = false; // horizontally; vertically the volume is clamped
	};

	// The two texels a linear sampler blends along one axis of size texels at
	// a texture coordinate, and the weight of the second; wrapped or clamped.
	void LinearTexelPair(float coordinate, int size, bool wrap, int &i0, int &i1, float &weight);

	// mix_clouds: the texel between the earlier and the later keyframe's, as 8-bit unsigned normalised values.
	void MixCloudTexel(const uint8_t earlier[4], const uint8_t later[4], float interpolation, uint8_t out[4]);

	// The density (0 to 1) at unit coordinates, filtered trilinearly.
	float SampleCloudDensity(const CloudVolumeView &volume, crossplatform::vec3 unitPos);

	// cloud_shadow: the optical depth from the point (u, v) of the layer's base
	// along an upward unit direction to the layer's top, by the shader's
	// midpoint rule; extinction is per metre at density 1.
	float CloudShadowOpticalDepth(const CloudVolumeView &volume, float u, float v, crossplatform::vec3 direction, float widthMetres, float heightMetres,
								  float extinction);
}

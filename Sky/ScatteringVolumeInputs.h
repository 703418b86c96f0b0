#pragma once
// What one update of a view's scattering volume is made from: the values its
// passes read from their constant blocks, the grids, the textures they read
// and versions that move on with those textures' texels. Two frames whose
// inputs match write the same volume.
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

#include <array>
#include <cstdint>

namespace vanto::crossplatform
{
	class Texture;
}

namespace vanto::sky
{
	struct ScatteringVolumeInputs
	{
		static constexpr int kMaxValues = 64;
		// Within this share of their size (at least 1) values are the same;
		// the camera within its rounding (Sky/CameraRounding.h).
		static constexpr float kRounding = 1e-6f;
		static constexpr int kTextures = 5;

		crossplatform::vec3 cameraMetres;
		std::array<float, kMaxValues> values{};
		int valueCount = 0;
		crossplatform::int3 grid, godraysGrid;
		bool godrays = false;
		// The fades' loss, inscatter and skylight, the cloud volume and its
		// shadow, and their sizes (a texture made again at another size holds
		// nothing its version says).
		std::array<const crossplatform::Texture *, kTextures> textures{};
		std::array<crossplatform::int3, kTextures> sizes{};
		uint64_t fadeVersion = 0;
		// The cloud volume's (and so its shadow's) version; below 0 while
		// something no version follows writes it, when no two inputs with the
		// volume match.
		int cloudVersion = 0;
		int skyGeneration = 0;

		// Adds a value (false when there is no room: the inputs then match nothing).
		bool Add(float value);
		bool Matches(const ScatteringVolumeInputs &other) const;
	};
}

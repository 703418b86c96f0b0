#pragma once
// The CPU twin of the GPU cloud generator's programs (vanto_gpu_clouds.glsl):
// the density of a cell from a generation record, with its masks, Worley
// erosion and cloud volumes, and the keyframe-volume texel made from a
// density grid. Same arithmetic in the same order, so the GPU's results can
// be checked cell for cell.
#include "Clouds/CloudGeneratorParameters.h"
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

#include <vector>

namespace vanto::clouds
{
	class GpuCloudDensity
	{
	public:
		explicit GpuCloudDensity(const CloudGeneratorParameters &record);

		// The Perlin-Worley volume (RGBA, 8 bits a channel, size cubed, x fastest) that erosion reads.
		void SetWorleyVolume(const unsigned char *rgba, int size);
		// Cloud taken away at cell column (i, j) by the record's masks: the largest of theirs.
		float MaskRemoval(int i, int j) const;
		// The density of cell (i, j, k), in [0, 1].
		float CellDensity(int i, int j, int k) const;

		// The density of every cell, x fastest.
		std::vector<float> Grid() const;
		// The keyframe-volume texel of cell (i, j, k) from a density grid: (density,
		// optical depth toward the light, optical depth straight up, 1), the depths
		// encoded for eight bits (EncodeOpticalDepth); extinction per km.
		static crossplatform::vec4 TransformTexel(const std::vector<float> &density, const crossplatform::int3 &grid,
												  const crossplatform::vec3 &extentKm, const crossplatform::vec3 &lightDirection,
												  float extinctionPerKm, bool wrap, int i, int j, int k);
		// Optical depth (density times km) from the centre of a cell toward a unit direction.
		static float DensityPath(const std::vector<float> &density, const crossplatform::int3 &grid, const crossplatform::vec3 &extentKm,
								 const crossplatform::vec3 &direction, bool wrap, int i, int j, int k);

	private:
		float NoiseEntry(int i, int j, int k) const;
		float CentredNoiseSample(float x, float y, float z) const;
		float AnimatedNoise(float x, float y, float z) const;
		float HeightProfile(float h) const;
		float WorleyErosion(float x, float y, float z) const;
		float CloudVolumeDensity(float x, float y, float z, float density) const;

		const CloudGeneratorParameters &r;
		crossplatform::int3 grid;
		float octaveNormalisation = 1.0f;
		const unsigned char *worley = nullptr;
		int worleySize = 0;
	};
}

#pragma once
#include "Clouds/Noise3D.h"

namespace vanto::clouds
{
	// The noise of a cloud grid: 3D value noise whose lattice values act as phase
	// offsets of a cosine, so that the field evolves smoothly with a phase and
	// repeats only when the phase has grown by 1.
	class CloudNoise3D : public Noise3D
	{
	public:
		explicit CloudNoise3D(base::MemoryInterface *memoryInterface);

		// x, y, z are in table periods along the grid's width; the vertical and
		// lengthwise scales follow the grid's proportions. Result in [-1, 1].
		float GetAnimatedValue(float x, float y, float z, float phase) const;

		void SetVerticalResolution(float value) { verticalResolution = value; }
		float GetVerticalResolution() const { return verticalResolution; }

	private:
		// Centred trilinear sample: lattice values sit at cell centres.
		float CentredSample(float x, float y, float z) const;

		// Kept for the record layout the GPU generator mirrors; the CPU sampling
		// does not read them.
		float reservedScale = 1000000.0f;
		float reservedOffset = 0.0f;
		float verticalResolution = 0.0f;
	};
}

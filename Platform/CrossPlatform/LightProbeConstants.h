#pragma once
// Records shared with the "spherical_harmonics" and "light_probes" effects.
#include "Platform/CrossPlatform/BufferRecordTable.h"
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

#include <cstddef>

namespace vanto::crossplatform
{
	struct SphericalHarmonicsConstants
	{
		static constexpr int bindingIndex = 10;
		int numBands;
		int sqrtJitterSamples;
		int numJitterSamples;
		float invNumJitterSamples;
		int3 probeStart; // x, y and layer of the first texel a probe query reads
		int randomSeed;
		int2 probeGridSize;
		int numCoefficients;
		int reserved;
	};

	struct LightProbeConstants
	{
		static constexpr int bindingIndex = 9;
		mat4 invViewProj; // of the cube face being drawn
		int numSHBands;
		float alpha; // 1 - blend
		int face;
		int mip; // the mip being written
		int numMips;
		float roughness;
	};

	// One jittered sample: its direction and the basis values of up to 16 coefficients.
	struct SphericalHarmonicsSample
	{
		vec3 direction;
		float shaderData[5];
		float coefficients[16];
	};

	VANTO_CHECK_CONSTANT_BUFFER_RECORD(SphericalHarmonicsConstants);
	VANTO_CHECK_CONSTANT_BUFFER_RECORD(LightProbeConstants);
	VANTO_CHECK_STRUCTURED_BUFFER_ELEMENT(SphericalHarmonicsSample, "SphericalHarmonicsSample");
	static_assert(offsetof(SphericalHarmonicsSample, coefficients) == 32);
}

#pragma once
#include "Clouds/CloudKeyframe.h"
#include "Clouds/CloudVolume.h"

#include <cstdint>
#include <map>

namespace vanto::clouds
{
	// What the GPU cloud generator receives to build the cloud volume of one ring
	// slot (or of the current moment). The field order is the order it reads them.
	struct CloudGeneratorParameters
	{
		int32_t densityGridSize[3] = {0, 0, 0};
		int32_t lightGridSize[3] = {0, 0, 0};
		float cloudiness = 0.0f;
		float distributionBaseLayer = 0.0f;
		float distributionTransition = 0.0f;
		float upperDensity = 0.0f;
		float diffusivity = 0.0f;
		float noisePhase = 0.0f;
		int32_t noiseOctaves = 0;
		float persistence = 0.0f;
		int32_t noiseResolution = 0;
		float lightToGridMatrix[16] = {};
		float flipMatrix[16] = {};
		float gridToLightMatrix[16] = {};
		float cornerMetres[3] = {};
		float extentMetres[3] = {};
		float extinctions[4] = {};
		bool wrap = false;
		bool wrapAlongLight = false;
		const std::map<int, Mask> *masks = nullptr;
		const std::map<int, CloudVolume> *cloudVolumes = nullptr;
		const float *noiseValues = nullptr;
		int32_t noiseGeneration = 0;
		float generationTarget = 0.0f;
		bool wrapCopy = false;
		int32_t stamp = 0;
		float lightDirection[3] = {};
		float temperatureK = 0.0f;
		float reserved = 0.0f;
		float WorleyNoise = 0.0f;
		float WorleyScale = 0.0f;
		int32_t valid = 0;
	};
}

#pragma once
// The constant block of the "vanto_gpu_clouds" effect, shared by the GPU
// cloud generator's phases and its cloud dynamics; each phase sets the
// fields it uses and the others keep the last value written. Its fields and
// offsets are those of GpuCloudConstants.sl. Also the element of the
// effect's "cloudVolumes" buffer.
#include "Platform/CrossPlatform/BufferRecordTable.h"
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

#include <cstdint>

namespace vanto::clouds
{
	struct GpuCloudConstants
	{
		static constexpr int bindingIndex = 8;
		crossplatform::mat4 transformMatrix; // transposed: the shaders read it as a column-vector transform
		crossplatform::vec4 zRange;			 // (first, count) of the x range dispatched, as fractions of the grid width
		crossplatform::vec3 noiseScale;		 // (1, Y / X, Z / X)
		float noiseDimension = 0.0f;
		crossplatform::vec2 extinctions; // per km
		float stepLength = 0.0f;
		float baseAltitudeKm = 0.0f;
		crossplatform::int3 reserved0;
		int32_t octaves = 0;
		crossplatform::int3 threadOffset; // first cell of the dispatch
		float reserved1 = 0.0f;
		float noisePhase = 0.0f;
		float persistence = 0.0f;
		float cloudiness = 0.0f;
		float inverseSecondaryGridDepth = 0.0f;
		float inverseGridDepth = 0.0f;
		float gridDepth = 0.0f;
		float baseLayer = 0.0f;
		float transition = 0.0f;
		float upperDensity = 0.0f;
		float diffusivity = 0.0f;
		float octaveNormalisation = 0.0f;
		float maskThickness = 0.0f;
		crossplatform::vec2 maskCentre; // metres
		float maskRadius = 0.0f;		// metres
		float maskHalfRadius = 0.0f;
		crossplatform::vec3 extentKm;
		float timeStepSeconds = 0.0f;
		crossplatform::vec3 lightDirection;
		float jacobiParameterA = 0.0f;
		float jacobiParameterB = 0.0f;
		int32_t wrap = 0;
		float viscosityTerm = 0.0f;
		float temperature = 0.0f; // kelvin at sea level
		crossplatform::vec3 originKm;
		float vorticityConfinement = 0.0f;
		float worleyNoise = 0.0f;
		float worleyScale = 0.0f;
		float reserved2 = 0.0f;
		int32_t affectorCount = 0;
		float saturation = 0.0f;
		int32_t cloudVolumeCount = 0;
		float zeroTerm = 0.0f;
		float dynamicsConstant = 0.0f;
		float layerHeightKm = 0.0f;
	};

	VANTO_CHECK_CONSTANT_BUFFER_RECORD(GpuCloudConstants);

	// One element of the "cloudVolumes" buffer: a layer's CloudVolume as the
	// density program reads it (see GpuCloudConstants.sl).
	struct GpuCloudVolume
	{
		crossplatform::mat4 transform; // transposed CloudVolume::transform
		crossplatform::vec3 extents;
		int32_t type = 0;
		crossplatform::vec2 value;
		crossplatform::vec2 padding;
	};
	VANTO_CHECK_STRUCTURED_BUFFER_ELEMENT(GpuCloudVolume, "CloudVolume");
}

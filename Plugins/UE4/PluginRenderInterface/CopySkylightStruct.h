#pragma once
// The request to copy a skylight cubemap (and its probe) into host memory.
#include "Plugins/UE4/PluginRenderInterface/HostBool.h"

#include <cstddef>

namespace vanto
{
	struct CopySkylightStruct
	{
		// The skylight of cube id c is rendered as view c + kCubeViewOffset.
		static constexpr int kCubeViewOffset = 100000;

		int version;
		void *context;
		void *texture; // null: no texture copy
		int cubeId;
		float *probeColours; // order x order RGB triples; may be null
		int order;
		int updatePeriodFrames;
		float blend;
		int amortization;
		bool allFaces;
		bool allMips;
		float orientation[16]; // row-major, engine to host
		float exposure;
		float gamma;
		float groundColour[3] = {0.0f, 0.0f, 0.0f};
		int cubemapSize;
		int pixelFormat;
		int padding[2];

		CopySkylightStruct() {}
		bool UpdatesAllFaces() const { return ReadHostBool(allFaces); }
		bool UpdatesAllMips() const { return ReadHostBool(allMips); }
	};

	static_assert(sizeof(CopySkylightStruct) == 160);
	// Field offsets of the contract.
	static_assert(offsetof(CopySkylightStruct, context) == 8 && offsetof(CopySkylightStruct, texture) == 16 &&
	              offsetof(CopySkylightStruct, cubeId) == 24 && offsetof(CopySkylightStruct, probeColours) == 32 &&
	              offsetof(CopySkylightStruct, order) == 40 && offsetof(CopySkylightStruct, updatePeriodFrames) == 44 &&
	              offsetof(CopySkylightStruct, blend) == 48 && offsetof(CopySkylightStruct, amortization) == 52 &&
	              offsetof(CopySkylightStruct, allFaces) == 56 && offsetof(CopySkylightStruct, allMips) == 57 &&
	              offsetof(CopySkylightStruct, orientation) == 60 && offsetof(CopySkylightStruct, exposure) == 124 &&
	              offsetof(CopySkylightStruct, gamma) == 128 && offsetof(CopySkylightStruct, groundColour) == 132 &&
	              offsetof(CopySkylightStruct, cubemapSize) == 144 && offsetof(CopySkylightStruct, pixelFormat) == 148);

	// The blend a skylight copy uses: within [0, 0.99]; a NaN or infinite value
	// gives 0.5.
	float SkylightCopyBlend(float requested);
} // namespace vanto

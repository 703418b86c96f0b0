#pragma once
// Every constant-buffer record and structured-buffer element type of the
// system, with the size and binding slot the shaders declare for it. Owners
// check their records against this table where they define them:
//   VANTO_CHECK_CONSTANT_BUFFER_RECORD(SkyConstants);
// Sizes are of the records themselves, not rounded up to 16 bytes.
#include <string_view>

namespace vanto::crossplatform
{
	struct BufferRecordSpec
	{
		std::string_view name;
		int bytes;
		int slot; // -1 for structured-buffer elements, which bind by name
	};

	inline constexpr BufferRecordSpec kConstantBufferRecords[] = {
		{"DebugConstants", 240, 7},
		{"SolidConstants", 208, 13},
		{"TextConstants", 48, 8},
		{"EarthShadowConstants", 64, 9},
		{"SkyConstants", 352, 10},
		{"GroundShadowConstants", 80, 11},
		{"GpuSkyConstants", 288, 8},
		{"OpticsConstants", 320, 10},
		{"AtmosphericsPerViewConstants", 320, 12},
		{"AtmosphericsUniforms", 128, 11},
		{"GpuCloudConstants", 308, 8},
		{"CloudConstants", 320, 9},
		{"CloudLightpassConstants", 48, 10},
		{"CloudPerViewConstants", 480, 13},
		{"CloudStaticConstants", 384, 12},
		{"RendernoiseConstants", 32, 10},
		{"Cloud2DConstants", 664, 11},
		{"Detail2DConstants", 64, 13},
		{"MixedResolutionConstants", 1240, 11},
		{"CompositorPerViewConstants", 384, 13},
		{"HdrConstants", 348, 12},
		{"HdrExtraConstants", 32, 13},
		{"LightProbeConstants", 88, 9},
		{"SphericalHarmonicsConstants", 48, 10},
		{"RainConstants", 208, 10},
		{"RainPerViewConstants", 496, 8},
		{"LightningConstants", 112, 10},
		{"LightningPerViewConstants", 192, 8},
		{"TerrainConstants", 272, 10},
	};

	inline constexpr BufferRecordSpec kStructuredBufferElements[] = {
		{"vec4", 16, -1},
		{"FontChar", 32, -1},
		{"LightingQueryResult", 80, -1},
		{"LineQueryResult", 64, -1},
		{"VolumeQueryResult", 48, -1},
		{"CloudAffector", 48, -1},
		{"CloudVolume", 96, -1},
		{"LightningVertex", 32, -1},
		{"SphericalHarmonicsSample", 96, -1},
	};

	// The entry of that name in either table; bytes 0 when there is none,
	// which fails every check below.
	constexpr BufferRecordSpec FindBufferRecordSpec(std::string_view name)
	{
		for (const BufferRecordSpec &spec : kConstantBufferRecords)
			if (spec.name == name)
				return spec;
		for (const BufferRecordSpec &spec : kStructuredBufferElements)
			if (spec.name == name)
				return spec;
		return {name, 0, -1};
	}
}

#define VANTO_CHECK_CONSTANT_BUFFER_RECORD(T)                                                                 \
	static_assert(sizeof(T) == ::vanto::crossplatform::FindBufferRecordSpec(#T).bytes, #T " has the wrong size"); \
	static_assert(T::bindingIndex == ::vanto::crossplatform::FindBufferRecordSpec(#T).slot, #T " has the wrong binding slot")

#define VANTO_CHECK_STRUCTURED_BUFFER_ELEMENT(T, name) \
	static_assert(sizeof(T) == ::vanto::crossplatform::FindBufferRecordSpec(name).bytes, name " has the wrong size")

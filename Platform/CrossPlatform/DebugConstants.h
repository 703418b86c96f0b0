#pragma once
// The platform's own constant blocks, shared with its "debug" and "solid" effects.
#include "Platform/CrossPlatform/BufferRecordTable.h"
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

#include <cstddef>

namespace vanto::crossplatform
{
	struct DebugConstants
	{
		static constexpr int bindingIndex = 7;
		mat4 debugWorldViewProj;
		vec4 rect; // clip-space left, bottom, width, height
		vec4 multiplier;
		vec4 reserved0;
		int latitudes;
		int longitudes;
		float radius;
		float reserved1;
		vec4 viewportTexCoords;
		vec4 debugColour;
		vec4 depthToLinFadeDistParams;
		vec4 frustumTangents;
		int4 textureSize;
		float displayLod;
		float displayLayer;
		int2 queryPos;
		float gamma;
		float reserved2;
		vec2 reserved3;
	};

	struct SolidConstants
	{
		static constexpr int bindingIndex = 13;
		mat4 worldViewProj;
		mat4 world;
		vec4 reserved0;
		// The composite's depth to distance over the fade tables' range: fraction = x / (depth y + z).
		vec4 depthToLinFadeDistParams;
		vec3 lightIrradiance;
		float reserved2;
		vec3 lightDir;
		float reserved3;
		vec3 cameraPosition;
		float reserved5;
	};

	VANTO_CHECK_CONSTANT_BUFFER_RECORD(DebugConstants);
	VANTO_CHECK_CONSTANT_BUFFER_RECORD(SolidConstants);
	static_assert(offsetof(DebugConstants, rect) == 64 && offsetof(DebugConstants, multiplier) == 80);
	static_assert(offsetof(DebugConstants, latitudes) == 112 && offsetof(DebugConstants, longitudes) == 116 && offsetof(DebugConstants, radius) == 120);
	static_assert(offsetof(DebugConstants, viewportTexCoords) == 128 && offsetof(DebugConstants, debugColour) == 144);
	static_assert(offsetof(DebugConstants, depthToLinFadeDistParams) == 160 && offsetof(DebugConstants, frustumTangents) == 176);
	static_assert(offsetof(DebugConstants, textureSize) == 192 && offsetof(DebugConstants, displayLod) == 208);
	static_assert(offsetof(DebugConstants, displayLayer) == 212 && offsetof(DebugConstants, queryPos) == 216);
	static_assert(offsetof(DebugConstants, gamma) == 224 && offsetof(DebugConstants, reserved3) == 232);
	static_assert(offsetof(SolidConstants, world) == 64 && offsetof(SolidConstants, lightIrradiance) == 160);
	static_assert(offsetof(SolidConstants, lightDir) == 176 && offsetof(SolidConstants, cameraPosition) == 192);
}

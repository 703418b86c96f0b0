#pragma once
// The platform's own constant blocks, shared with its "debug" and "solid" effects.
#include "Platform/CrossPlatform/BufferRecordTable.h"
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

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
}

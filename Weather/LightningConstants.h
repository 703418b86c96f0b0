#pragma once
// The constant blocks of the "lightning" effect: LightningConstants (slot 10)
// for the bolt and the level being built or drawn, LightningPerViewConstants
// (slot 8) for one view; and the element of the bolt's vertex buffers.
// Positions in metres; radiance in the sky model's radiometric units.
#include "Platform/CrossPlatform/BufferRecordTable.h"
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

#include <cstdint>

namespace vanto::clouds
{
	struct LightningConstants
	{
		static constexpr int bindingIndex = 10;
		crossplatform::vec3 colour;
		float branchAngleRadians;
		crossplatform::vec3 startPos;
		int32_t segmentsLog2; // 2 to this power segments a channel
		crossplatform::vec3 endPos;
		float strikeThicknessMetres;
		float roughness;
		float motion;
		int32_t numLevels;
		int32_t numBranches;
		int32_t parentCount; // channels of the level above
		float length;		 // of a channel of this level, metres
		int32_t branchSpacing;
		float motionPhase;
		int32_t seed;
		float maxRadiance;
		float progress; // share of the leader built; 0 once it is complete
		float lightningReserved0;
		int32_t firstVertex;
		int32_t level;
		crossplatform::vec2 lightningReserved1;
	};

	struct LightningPerViewConstants
	{
		static constexpr int bindingIndex = 8;
		crossplatform::mat4 viewProj; // view times projection, untransposed
		crossplatform::vec4 depthToDistance;
		crossplatform::vec4 depthViewport; // (w, h, x, y) in texture coordinates
		crossplatform::vec4 cloudViewParams;
		crossplatform::vec2 viewportSize;
		crossplatform::vec2 glowShape; // (4, 0)
		crossplatform::vec2 depthFlags; // x: the depth is multisampled, y: there is a depth texture
		float brightnessScale;
		float minPixelWidth;
		crossplatform::vec4 frustumTangents;
		crossplatform::vec3 cameraPosition;
		float maxDistanceMetres;
		float largestRadiance; // the most a pixel is drawn with
		float lightningPerViewReserved1;
		crossplatform::vec2 lightningPerViewReserved2;
	};

	// One point of a channel, as the compute passes write it.
	struct LightningVertex
	{
		crossplatform::vec4 position; // xyz metres; w: the channel's width over the strike's
		crossplatform::vec4 info;	  // x: share of the main channel's length before it, y: brightness, z: level
	};

	VANTO_CHECK_CONSTANT_BUFFER_RECORD(LightningConstants);
	VANTO_CHECK_CONSTANT_BUFFER_RECORD(LightningPerViewConstants);
	VANTO_CHECK_STRUCTURED_BUFFER_ELEMENT(LightningVertex, "LightningVertex");
}

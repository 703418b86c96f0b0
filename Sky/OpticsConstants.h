#pragma once
// The constant block of the "optics" effect (slot 10, 320 bytes); its fields
// and offsets are those of OpticsConstants.sl.
#include "Platform/CrossPlatform/BufferRecordTable.h"
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

namespace vanto::sky
{
	struct OpticsConstants
	{
		static constexpr int bindingIndex = 10;
		crossplatform::mat4 worldViewProj; // the sprite's frame x view x projection, not transposed
		crossplatform::vec4 colour;		   // xyz: the sprite's radiance scale; w: the flare's visibility
		crossplatform::mat4 view;		   // transposed
		crossplatform::mat4 invProj;	   // transposed
		crossplatform::mat4 invViewProj;   // not transposed
		crossplatform::vec3 direction;	   // of the sprite
		float radius;					   // the sprite's angular radius
		crossplatform::vec4 depthToDistanceParams;
		float flareConstant1;
		float flareConstant2;
		float reserved0;
		float reserved1;
	};

	VANTO_CHECK_CONSTANT_BUFFER_RECORD(OpticsConstants);
}

#pragma once
// The cloud queries' records: what a point query (density and light at a
// position) and a line query (what lies along a segment) answer. They are
// also the elements of the GPU result buffers and cross the plug-in's C
// interface unchanged. Positions in km.
#include "Platform/CrossPlatform/BufferRecordTable.h"
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

#include <cstddef>

namespace vanto::clouds
{
	struct VolumeQueryResult
	{
		crossplatform::vec4 pos; // km, w 1
		int valid = 0;			 // 1 once a result has been read back
		float density = 0.0f;	 // 0 to 1
		float directLight = 0.0f; // transmittance toward the sun within the layer; the host's cloud shadow is 1 minus it
		float indirectLight = 0.0f; // transmittance toward the sky
		float reserved32 = 0.0f;
		float precipitation = 0.0f;
		float reserved40 = 0.0f;
		float reserved44 = 0.0f;
	};

	struct LineQueryResult
	{
		crossplatform::vec4 pos1; // start, km, w 1
		crossplatform::vec4 pos2; // end, km, w 1
		float reserved32[3] = {0.0f, 0.0f, 0.0f};
		int valid = 0;
		float density = 0.0f;		 // the densest point along the line
		float visibility = 0.0f;	 // transmittance along the line
		float opticalDepth = 0.0f;	 // along the line
		float cloudDistanceKm = 0.0f;	 // from the start to the first cloud; the line's length when there is none
	};

	// The w of the first position carries a dispatch's serial to the GPU and back.
	inline float QuerySerial(const VolumeQueryResult &r) { return r.pos.w; }
	inline void SetQuerySerial(VolumeQueryResult &r, float serial) { r.pos.w = serial; }
	inline float QuerySerial(const LineQueryResult &r) { return r.pos1.w; }
	inline void SetQuerySerial(LineQueryResult &r, float serial) { r.pos1.w = serial; }

	VANTO_CHECK_STRUCTURED_BUFFER_ELEMENT(VolumeQueryResult, "VolumeQueryResult");
	VANTO_CHECK_STRUCTURED_BUFFER_ELEMENT(LineQueryResult, "LineQueryResult");
	static_assert(offsetof(VolumeQueryResult, valid) == 16 && offsetof(VolumeQueryResult, density) == 20);
	static_assert(offsetof(VolumeQueryResult, directLight) == 24 && offsetof(VolumeQueryResult, precipitation) == 36);
	static_assert(offsetof(LineQueryResult, valid) == 44 && offsetof(LineQueryResult, density) == 48);
	static_assert(offsetof(LineQueryResult, visibility) == 52 && offsetof(LineQueryResult, cloudDistanceKm) == 60);
}

#pragma once
// Blending of two sky keyframes, the building block of the sky keyframer's
// ring keyframes and interpolated keyframe.
#include "Sky/SkyKeyframe.h"

namespace vanto::sky
{
	// Directions are blended on the sphere, the shorter way round, so the
	// azimuth result lies in (-pi, pi].
	void InterpolateAzimuthElevation(float f, float azimuth1, float elevation1, float azimuth2, float elevation2,
									 float &azimuth, float &elevation);

	// out = k1 blended toward k2 by f: linear for the scalar, Mie and colour
	// values (daytime included), spherical for the sun and moon directions.
	// out's automatic positions are switched off (its angles are final) and
	// its AutoMie is on only when both are. Time, id and checksum stay out's.
	void InterpolateKeyframeValues(SkyKeyframe &out, const SkyKeyframe &k1, const SkyKeyframe &k2, float f);
	// Its parts, for callers that spread the work: everything but the sun and
	// moon angles, then the sun's and the moon's angles.
	void InterpolateKeyframeScalars(SkyKeyframe &out, const SkyKeyframe &k1, const SkyKeyframe &k2, float f);
	void InterpolateSunAngles(SkyKeyframe &out, const SkyKeyframe &k1, const SkyKeyframe &k2, float f);
	void InterpolateMoonAngles(SkyKeyframe &out, const SkyKeyframe &k1, const SkyKeyframe &k2, float f);
}

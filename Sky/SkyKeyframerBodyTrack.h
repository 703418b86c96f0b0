#pragma once
// Where one body's direction comes from: its keyframe angles, its override
// flag and the models that can place it automatically. The sky keyframer's
// sun and moon paths share their code through it.
#include "Sky/Ephemeris.h"
#include "Sky/EphemerisAhead.h"
#include "Sky/SkyKeyframer.h"

namespace vanto::sky
{
	struct SkyKeyframer::BodyTrack
	{
		float SkyKeyframe::*azimuth;
		float SkyKeyframe::*elevation;
		bool SkyKeyframe::*automatic;
		int overrideFlag;
		crossplatform::vec3 (AtmosphericScattering::*direction)(double, float, float);
		void (Ephemeris::*azimuthElevation)(float &, float &, double, float, float) const;
		bool (EphemerisAhead::*ahead)(double, float, float, float4 &) const;
	};
}

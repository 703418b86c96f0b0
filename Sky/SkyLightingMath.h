#pragma once
// Small pure pieces of the sky keyframer's lighting: direction blending, the
// eclipse dimming of the sun, and the records it hands the atmosphere model.
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"
#include "Sky/Float4.h"
#include "Sky/HazeStruct.h"
#include "Sky/SkyKeyframe.h"

namespace vanto::sky
{
	// Spherical blend of two unit directions by f; opposite directions, which
	// span no plane, give a * cos(pi f).
	crossplatform::vec3 SlerpDirection(const crossplatform::vec3 &a, const crossplatform::vec3 &b, float f);

	// The sky's dominant light: the sun while its height (the z of its unit
	// direction) is at least -0.19, turning along the great circle to the
	// moon by -0.2.
	crossplatform::vec3 DominantLightDirection(const crossplatform::vec3 &toSun, const crossplatform::vec3 &toMoon);
	// How far the dominant light has turned back to the sun: 1 while the
	// sun's height is at least -0.19, 0 from -0.2 down, the moon's then.
	float DominantLightSunShare(const crossplatform::vec3 &toSun);

	// The fraction of the sun's disc that the moon's disc leaves visible:
	// 1 when they do not overlap (or the moon is behind the observer), 0 for
	// coincident centres. One disc wholly inside the other counts as no
	// overlap, as the lens formula gives.
	float CalcSunVisibleFraction(const crossplatform::vec3 &sunDirection, float sunRadiusArcMinutes,
								 const crossplatform::vec3 &moonDirection, float moonRadiusArcMinutes);

	// The keyframe's haze and scattering with the keyframer's air settings.
	HazeStruct MakeHazeStruct(const SkyKeyframe &k, const float4 &rayleigh, const float4 &baseOzone, float ozoneStrength);

	// Red, green and blue: (630, 540, 450) nm, w 0.
	float4 GetDefaultColourWavelengthsNm();
	// Extraterrestrial solar irradiance at the three wavelengths.
	crossplatform::vec3 GetSolarIrradianceRgb(const float4 &wavelengthsNm);
}

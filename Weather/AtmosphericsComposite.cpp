#include "Weather/AtmosphericsComposite.h"

#include <algorithm>
#include <cmath>

namespace vanto::clouds
{
	namespace
	{
		float RayleighPhase(float cosine) { return 0.0596831f * (1.0f + cosine * cosine); }

		float HenyeyGreenstein(float g, float cosine)
		{
			const float d = 1.0f + g * g - 2.0f * g * cosine;
			return (1.0f - g * g) / (12.566371f * std::pow(d, 1.5f));
		}
	}

	vec3 PhaseWeightedInscatter(const sky::float4 &inscatter, float cosine, const vec2 &mieRatioOverRed, float eccentricity)
	{
		const float mieLight = inscatter.w, rayleighLight = inscatter.x - inscatter.w;
		float ratio = 0.0f;
		if (mieLight > 0.0f)
			ratio = rayleighLight > 1e-6f * inscatter.x ? mieLight / rayleighLight : 1e6f;
		const float mie = HenyeyGreenstein(eccentricity, cosine), rayleigh = RayleighPhase(cosine);
		const float m[3] = {ratio, ratio * mieRatioOverRed.x, ratio * mieRatioOverRed.y};
		const float light[3] = {inscatter.x, inscatter.y, inscatter.z};
		float out[3];
		for (int c = 0; c < 3; c++)
			out[c] = light[c] * (m[c] * mie + rayleigh) / (m[c] + 1.0f);
		return vec3(out[0], out[1], out[2]);
	}

	vec2 FadeTableCoordinates(float distanceFraction, float sineElevation)
	{
		return vec2(std::sqrt(std::clamp(distanceFraction, 0.0f, 1.0f)), std::clamp(0.5f * (1.0f - sineElevation), 0.0f, 1.0f));
	}

	vec4 CompositeOver(const vec4 &cloud, const vec3 &loss, const vec3 &inscatter, bool surface, float exposure)
	{
		const float transmittance = std::clamp(cloud.w, 0.0f, 1.0f);
		const float airLoss = surface ? (loss.x + loss.y + loss.z) / 3.0f : 1.0f;
		return vec4(exposure * (cloud.x + transmittance * inscatter.x), exposure * (cloud.y + transmittance * inscatter.y),
					exposure * (cloud.z + transmittance * inscatter.z), transmittance * airLoss);
	}
}

#include "Sky/GroundCloudShadow.h"

#include "Sky/AtmosphericsMaths.h"

#include <algorithm>
#include <cmath>

namespace vanto::sky
{
	GroundShadowConstants MakeGroundShadowConstants(const clouds::CloudShadowStruct &record, const vec3 &cameraMetres, const vec3 &toSun)
	{
		GroundShadowConstants c{};
		c.groundCloudShadow = record.cloudShadowTexture ? 1.0f : 0.0f;
		c.groundCloudWrap = record.wrap ? 1.0f : 0.0f;
		const float length = std::sqrt(toSun.x * toSun.x + toSun.y * toSun.y + toSun.z * toSun.z);
		vec3 beam = length > 0.0f ? toSun / length : vec3(0.0f, 0.0f, 1.0f);
		beam.z = std::max(beam.z, kGroundShadowMinSunHeight);
		// A ground point at (x, y, 0) metres from below the camera sends its
		// beam through the base at (x, y) + shift: the record's matrix taken
		// at that point of the base is one affine map of (x, y).
		const float baseMetres = record.baseKm * 1000.0f, rise = baseMetres / beam.z;
		const vec3 base(cameraMetres.x + beam.x * rise, cameraMetres.y + beam.y * rise, baseMetres);
		const vec3 origin = CloudUnitCoordinates(record.shadowMatrix, base);
		const float *m = record.shadowMatrix.m;
		float *g = c.groundToCloudShadow.m;
		for (int i = 0; i < 16; i++)
			g[i] = 0.0f;
		for (int k = 0; k < 3; k++)
		{
			g[k] = m[k];
			g[4 + k] = m[4 + k];
		}
		g[12] = origin.x;
		g[13] = origin.y;
		g[14] = origin.z;
		g[15] = 1.0f;
		return c;
	}

	float GroundSunVisibility(const GroundShadowConstants &c, const vec2 &offsetMetres, const SampledTexture2D &shadowMap)
	{
		if (!(c.groundCloudShadow > 0.5f))
			return 1.0f;
		const bool wrap = c.groundCloudWrap > 0.5f;
		const vec3 unit = CloudUnitCoordinates(c.groundToCloudShadow, vec3(offsetMetres.x, offsetMetres.y, 0.0f));
		if (!wrap && (unit.x < 0.0f || unit.x > 1.0f || unit.y < 0.0f || unit.y > 1.0f))
			return 1.0f;
		return std::clamp(shadowMap.Sample(unit.x, unit.y, wrap).x, 0.0f, 1.0f);
	}
}

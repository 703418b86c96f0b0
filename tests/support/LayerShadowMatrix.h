#pragma once
// The cloud-shadow record's matrix of a square layer centred over the world
// origin: world metres to unit layer coordinates, as the shaders multiply it.
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

namespace vanto::test
{
	inline crossplatform::mat4 LayerShadowMatrix(float widthMetres, float baseKm, float topKm)
	{
		crossplatform::mat4 m;
		m.m[0] = m.m[5] = 1.0f / widthMetres;
		m.m[10] = 1.0f / ((topKm - baseKm) * 1000.0f);
		m.m[12] = m.m[13] = 0.5f;
		m.m[14] = -baseKm / (topKm - baseKm);
		m.m[15] = 1.0f;
		return m;
	}
}

// The frame owner's skylights, one per view id. No operation here makes a
// skylight yet, so every view answers as one without a skylight: nothing to
// render, copy or probe.
#include "Clouds/CelvaneRenderer.h"

namespace vanto::clouds
{
	void CelvaneRenderer::UpdateSkylights(crossplatform::DeviceContext &) {}

	void CelvaneRenderer::SetupSkylight(int, int, int, crossplatform::PixelFormat, const float *, int, int, float, float, float,
										const crossplatform::vec3 &, int, bool, bool)
	{
	}

	bool CelvaneRenderer::CopySkylight(crossplatform::DeviceContext &, crossplatform::Texture *, float *, int, const float *, int, float,
									   float, float, const crossplatform::vec3 *, int, bool, bool)
	{
		return false;
	}

	bool CelvaneRenderer::ProbeSkylight(crossplatform::DeviceContext &, int, int, int, crossplatform::int2, crossplatform::int2,
										crossplatform::vec4 *)
	{
		return false;
	}
}

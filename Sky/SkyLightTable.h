#pragma once
// The light table of a ring slot on the CPU: what the GPU sky generator's
// light-table pass writes, texel for texel (CS_LightTable in
// vanto_gpu_sky.glsl). Texel x of a table of width texels lies at an
// altitude between the slot's light-table base altitude and the top of the
// sky tables; its four rows are the sunlight, the moonlight, the ambient
// light from the sky above, and the transmittance toward the sun with the
// sun's visible fraction in w.
#include "Sky/AtmosphereInterface.h"
#include "Sky/Float4.h"
#include "Sky/SkyGeneratorParameters.h"

namespace vanto::sky
{
	constexpr int kLightTableRows = 4;

	// Texel centres from the base altitude over max(1, top - base) km; the
	// sky keyframer's shadow-altitude transform maps altitudes back onto them.
	float LightTableAltitudeKm(int x, int width, float baseAltitudeKm, float maxAltitudeKm);

	// The four rows of texel x; the base altitude is the parameters' shadow altitude.
	void GetLightTableTexel(AtmosphereInterface &atmosphere, const SkyGeneratorParameters &parameters,
							const float4 &wavelengthsNm, int x, int width, float4 rows[kLightTableRows]);
}

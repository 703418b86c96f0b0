#pragma once
// A subdivision's total light level (sunlight, moonlight, starlight and the
// skylight of every order, at 2 km), from which its brightness factor is
// made. The inputs are gathered where the keyframer's state is read; the
// level itself only asks the atmosphere model, so it can be worked out on
// any thread with a model of the same settings and gives the same value.
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"
#include "Sky/AtmosphereModel.h"
#include "Sky/Float4.h"
#include "Sky/HazeStruct.h"

namespace vanto::sky
{
	struct TotalLightInputs
	{
		crossplatform::vec3 directionToSun{0.0f, 0.0f, 0.0f};
		crossplatform::vec3 directionToMoon{0.0f, 0.0f, 0.0f};
		HazeStruct haze;
		// The cloud layer (fraction already scaled by its effect strength, base km, thickness km).
		crossplatform::vec3 overcast{0.0f, 0.0f, 1.0f};
		crossplatform::vec3 sunIrradiance{0.0f, 0.0f, 0.0f};
		// The moon's colour times its albedo.
		crossplatform::vec3 moonColour{0.0f, 0.0f, 0.0f};
		float4 starlight{0.0f, 0.0f, 0.0f, 0.0f};
		float4 wavelengthsNm{0.0f, 0.0f, 0.0f, 0.0f};
	};

	// The mean of the three colours of every light, clamped to [1e-16, 1e16].
	float CalcTotalLight(AtmosphereModel &atmosphere, const TotalLightInputs &in);
	// The factor that normalises a sky of that light level: level^(power - 1), 1 for power 1.
	float BrightnessFactorOf(AtmosphereModel &atmosphere, const TotalLightInputs &in, float brightnessPower);
}
